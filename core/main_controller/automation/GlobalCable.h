#pragma once

#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace quor
{

/** A named global cable: one value in 0..1 that any number of targets share. Sending a
    value stores it (clamped to 0..1, non-finite values as 0) and passes it to every target
    except the one that sent it, so a target never hears its own value echoed.

    This is the least part of the node network's global routing manager that custom
    automation slots need; the routing manager's cables replace it when they land.

    Thread contract: the value is an atomic that any thread may send or read. Targets are
    added and removed on the message thread under the write side of the cable's spin lock;
    sendValue delivers under its read side (it never allocates), so a target removed on
    another thread is never called after removeTarget returned. The list keeps weak
    references: a target that died without removing itself is passed over. A target must
    not add or remove targets of the same cable from inside its sendValue.
*/
class GlobalCable : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GlobalCable>;

    /** Something that hears a cable's values. */
    class Target
    {
    public:
        virtual ~Target() = default;

        /** Called on the sending thread with the stored value (0..1). */
        virtual void sendValue (double normalisedValue) = 0;

        /** The label that lists of the cable's targets show. */
        virtual juce::String getTargetLabel() const = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
    };

    explicit GlobalCable (const juce::String& cableId) : id (cableId) {}

    const juce::String& getId() const noexcept { return id; }

    /** Stores the value and passes it to every target except the source (which may be null). */
    void sendValue (Target* source, double newValue);

    double getValue() const noexcept { return value.load(); }

    void addTarget (Target* t);
    void removeTarget (Target* t);

    /** The number of listed targets that still exist. */
    int getNumTargets() const;

private:
    const juce::String id;
    std::atomic<double> value { 0.0 };
    mutable quor::ReadWriteSpinLock targetLock;
    juce::Array<juce::WeakReference<Target>> targets;
};

/** The cables of one main controller by id, made on first request.

    Thread contract: the message thread (or the loading thread while the audio is silent)
    asks for cables; the list is guarded by its own critical section. */
class GlobalCableRegistry
{
public:
    /** The first cable with this id, or a new one. */
    GlobalCable::Ptr getOrCreateCable (const juce::String& id);

    /** The cable with this id, or null. */
    GlobalCable::Ptr findCable (const juce::String& id) const;

    int getNumCables() const;

private:
    juce::CriticalSection lock;
    juce::ReferenceCountedArray<GlobalCable> cables;
};

} // namespace quor
