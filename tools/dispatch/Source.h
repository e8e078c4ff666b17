#pragma once

#include "tools/dispatch/RootObject.h"
#include "tools/dispatch/VoiceBitMap.h"
#include "tools/events/PooledUIUpdater.h"
#include "tools/signals/Signal.h"

namespace quor::dispatch
{

class Source;

/** One queue of listeners of a slot sender. While suspended its signal is blocked:
    flushes deliver nothing and keep the pending bits. */
struct ListenerQueue
{
    /** What a listener hears: which sender of which source changed, and the pending bits. */
    struct EventData
    {
        Source* source = nullptr;
        ConnectionMode mode = ConnectionMode::emitted;
        uint8_t senderIndex = 0;
        uint8_t slotIndex = 0;
        VoiceBitMap<32> changed;
    };

    std::atomic<int> state { static_cast<int> (State::running) };
    signals::Signal<const EventData&> signal;
};

/** A numbered group of up to 32 slots of a source (a processor's attributes 0-31, its
    bypass state, ...). A change marks the slot's bit in all three queues; a flush of a
    queue hands its pending bits to that queue's listeners at once.

    Thread contract: sendChangeMessage may be called from any thread, the audio thread
    included: with async or asyncHiPriority it only sets three atomic bits (no lock, no
    allocation). A flush takes the pending bits with one atomic exchange before it
    delivers, so a change marked during a flush (also by a listener) is kept for the
    next one. Synchronous types deliver on the sending thread.
*/
class SlotSender
{
public:
    static constexpr int maxSlots = 32;

    SlotSender (Source& source, uint8_t index, const HashedCharPtr& id);

    /** Clears the pending bits and disconnects every listener. */
    ~SlotSender();

    /** Marks the slot in all three queues; allQueues and sync also flush the synchronous
        queue at once. False (nothing marked) when the slot is not below getNumSlots(). */
    bool sendChangeMessage (int slotIndex, DispatchType type);

    /** Flushes the queue of the type, after the synchronous queue (and for async the
        high-priority one). Returns whether any listener was connected to a delivered queue. */
    bool flush (DispatchType type);

    /** Applies a state change to the queues when the path's sender element matches this
        sender and its slot element is a wildcard; resuming flushes the synchronous queue. */
    void setState (const HashedPath& path, State newState);

    void setNumSlots (int n) noexcept { numSlots.store (juce::jlimit (0, maxSlots, n)); }

    /** Raises the number of slots to n (never lowers it). */
    void ensureNumSlots (int n) noexcept;
    int getNumSlots() const noexcept { return numSlots.load(); }

    uint8_t getIndex() const noexcept { return index; }
    const HashedCharPtr& getId() const noexcept { return id; }
    Source& getSource() const noexcept { return source; }

    ListenerQueue& getQueue (QueueIndex q) noexcept { return queues[static_cast<int> (q)]; }

    /** The pending bits of a queue (for tests and diagnostics). */
    uint32_t getPendingBits (QueueIndex q) const noexcept { return pending[static_cast<int> (q)].load(); }

private:
    bool flushQueue (QueueIndex q);

    Source& source;
    const uint8_t index;
    const HashedCharPtr id;
    std::atomic<uint32_t> pending[3] = { { 0 }, { 0 }, { 0 } };
    ListenerQueue queues[3];
    std::atomic<int> numSlots { 0 };

    JUCE_DECLARE_NON_COPYABLE (SlotSender)
};

/** An object that announces changes through numbered slot senders. Belongs to one
    source manager, which flushes it on its timer while both are running.

    Thread contract: constructed and destroyed on the message thread; the manager's lock
    keeps a flush from reaching a source that is being removed. A derived class calls
    detachFromManager() first in its destructor, before its senders are destroyed.
*/
class Source : public Suspendable
{
public:
    /** With attachNow false the source joins its manager only when the subclass calls
        attachToManager at the end of its constructor, so that a flush on another thread
        never reaches a source whose senders are still being built. */
    Source (SourceManager& manager, SourceOwner& owner, const HashedCharPtr& id, bool attachNow = true);
    ~Source() override;

    HashedCharPtr getDispatchId() const override { return id; }

    /** The manager matches element 0 and this source's id element 1. */
    bool matchesPath (const HashedPath& path) const override;

    void setState (const HashedPath& path, State newState) override;
    State getState() const override { return static_cast<State> (state.load()); }

    virtual int getNumSlotSenders() const = 0;
    virtual SlotSender* getSlotSender (int index) = 0;

    SourceManager& getManager() const noexcept { return manager; }
    SourceOwner& getOwner() const noexcept { return owner; }

protected:
    /** The id text is not owned: it must outlive the source (or the next setDispatchId). */
    void setDispatchId (const HashedCharPtr& newId) noexcept { id = newId; }

    /** Leaves the manager, so that no flush reaches this source any more. Idempotent. */
    void detachFromManager();

    /** Joins the manager (flushes reach the source from now on). Idempotent. */
    void attachToManager();

private:
    std::atomic<int> state { static_cast<int> (State::running) };
    SourceManager& manager;
    HashedCharPtr id;
    SourceOwner& owner;
    bool attached = false;
};

/** Holds sources of one kind (the processors' manager has the id "modules") and flushes
    them on every tick of the root's pooled updater: high-priority queues, then the
    asynchronous ones.

    Thread contract: the source list is guarded by a juce::ReadWriteLock: flushes and
    state changes read, sources add and remove themselves under the write side. The timer
    runs on the message thread.
*/
class SourceManager : public Suspendable,
                      public PooledUIUpdater::SimpleTimer
{
public:
    SourceManager (RootObject& root, const HashedCharPtr& id);
    ~SourceManager() override;

    HashedCharPtr getDispatchId() const override { return id; }
    bool matchesPath (const HashedPath& path) const override { return id.matches (path.elements[HashedPath::manager]); }

    void setState (const HashedPath& path, State newState) override;
    State getState() const override { return static_cast<State> (state.load()); }

    /** Flushes every running source with the type (message thread). */
    void flush (DispatchType type);

    void timerCallback() override;

    int getNumSources() const;

private:
    friend class Source;

    void addSource (Source* s);
    void removeSource (Source* s);

    const HashedCharPtr id;
    std::atomic<int> state { static_cast<int> (State::running) };
    juce::ReadWriteLock sourceLock;
    juce::Array<Source*> sources;
};

} // namespace quor::dispatch
