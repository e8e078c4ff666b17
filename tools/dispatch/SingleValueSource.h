#pragma once

#include "tools/dispatch/Listener.h"

#include <atomic>
#include <functional>

namespace quor::dispatch
{

template <typename T>
class SingleValueSource;

/** A source that carries one float value and the index of the slot it stands for (a custom
    automation slot is one). A change marks slot 0 of its only sender; listeners attached with
    addValueListener hear (slot index, value) on the queue of their dispatch type.

    Thread contract: setValue from any thread, the audio thread included when the type is
    async or asyncHiPriority (an atomic store and three atomic bits, no lock, no allocation);
    sync delivers on the calling thread. Listeners attach and go on the message thread. The
    value is an atomic, so a delivery reads the latest value: two changes between two flushes
    arrive once, with the last value.
*/
template <>
class SingleValueSource<float> : public Source
{
public:
    /** Turns a change of the source into a call of a plain function with the slot index and
        the value. Destroying it disconnects it first, so a destroyed listener is never called.
        An empty function is never called (a delivery to it does nothing). */
    class Listener : public dispatch::Listener
    {
    public:
        using ValueCallback = std::function<void (int slotIndex, float value)>;

        Listener (RootObject& root, ListenerOwner& owner, ValueCallback f);
        ~Listener() override;

        void slotChanged (const EventData& e) override;

        ValueCallback valueCallback;
    };

    /** The id text must outlive the source (a literal). */
    SingleValueSource (SourceManager& manager, SourceOwner& owner, const HashedCharPtr& id, int slotIndex, float initialValue = 0.0f);
    ~SingleValueSource() override;

    /** Stores the value and marks the change for the dispatch type (nothing for dontDispatch). */
    void setValue (float newValue, DispatchType n);

    float getValue() const noexcept { return value.load(); }
    int getSlotIndex() const noexcept { return slotIndex; }

    /** Connects the listener to the queue of the type (sync, asyncHiPriority, anything else the
        asynchronous one) and, when asked, calls it at once on this thread with the current
        slot index and value. False when the listener has no room for the registration. */
    bool addValueListener (Listener& l, bool sendCurrentValueNow, DispatchType type);

    int getNumSlotSenders() const override { return 1; }
    SlotSender* getSlotSender (int index) override { return index == 0 ? &sender : nullptr; }

private:
    SlotSender sender;
    std::atomic<float> value;
    const int slotIndex;

    JUCE_DECLARE_NON_COPYABLE (SingleValueSource)
};

} // namespace quor::dispatch
