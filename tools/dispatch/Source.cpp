/*
 * Carries a change from a sender to its listeners. sendChangeMessage sets the slot's bit in three
 * pending masks, one per queue, and a running queue empties only its own mask when flushed, so a
 * sync delivery leaves the same change waiting for the other two. The sync queue can flush inside
 * the send, while SourceManager's timer walks its sources and flushes the rest. State changes
 * travel from manager to source to sender, each level testing its part of the path.
 */
#include "tools/dispatch/Source.h"

namespace quor::dispatch
{

SlotSender::SlotSender (Source& s, uint8_t i, const HashedCharPtr& senderId)
    : source (s), index (i), id (senderId)
{
}

SlotSender::~SlotSender()
{
    for (auto& p : pending)
        p.store (0);

    for (auto& q : queues)
        q.signal.disconnectAll();
}

void SlotSender::ensureNumSlots (int n) noexcept
{
    const int wanted = juce::jlimit (0, maxSlots, n);
    int current = numSlots.load();

    // A failed exchange reloads current, so the loop also ends once another thread has raised the
    // count far enough. With 8 slots present and 5 wanted, nothing is written.
    while (current < wanted && ! numSlots.compare_exchange_weak (current, wanted)) {}
}

bool SlotSender::sendChangeMessage (int slotIndex, DispatchType type)
{
    if (slotIndex < 0 || slotIndex >= numSlots.load())
        return false;

    // numSlots is clamped to maxSlots, so the shift stays below 32; slot 5 gives the mask 0x20.
    const auto bit = 1u << slotIndex;

    for (auto& p : pending)
        p.fetch_or (bit);

    if (type == DispatchType::allQueues || type == DispatchType::sync)
        flushQueue (QueueIndex::sync);

    return true;
}

bool SlotSender::flush (DispatchType type)
{
    switch (type)
    {
        case DispatchType::allQueues:
        case DispatchType::sync:
            return flushQueue (QueueIndex::sync);

        case DispatchType::asyncHiPriority:
        {
            // The results are stored first because a || between the calls would skip the second
            // queue whenever the first one delivered.
            const bool a = flushQueue (QueueIndex::sync);
            const bool b = flushQueue (QueueIndex::asyncHiPriority);
            return a || b;
        }

        case DispatchType::dontDispatch:
        case DispatchType::async:
        default:
        {
            const bool a = flushQueue (QueueIndex::sync);
            const bool b = flushQueue (QueueIndex::asyncHiPriority);
            const bool c = flushQueue (QueueIndex::async);
            return a || b || c;
        }
    }
}

bool SlotSender::flushQueue (QueueIndex qi)
{
    auto& queue = queues[static_cast<int> (qi)];
    auto& bits = pending[static_cast<int> (qi)];

    // A running queue takes the bits before it delivers: a change marked meanwhile stays
    // for the next flush instead of being wiped after this one. Other states keep them.
    const bool running = queue.state.load() == static_cast<int> (State::running);
    const uint32_t changed = running ? bits.exchange (0) : bits.load();

    // A running queue has given up its bits by now even if nobody is connected, so a listener that
    // connects later does not hear of older changes.
    if (changed == 0 || queue.signal.getNumConnected() == 0)
        return false;

    ListenerQueue::EventData e;
    e.source = &source;
    e.senderIndex = index;

    for (int i = 0; i < maxSlots; ++i)
        if ((changed & (1u << i)) != 0)
            e.changed.setBit (i);

    queue.signal.emit (e); // nothing of this sender is touched after the listeners ran
    return true;
}

void SlotSender::setState (const HashedPath& path, State newState)
{
    if (! id.matches (path.elements[HashedPath::sender]) || ! path.elements[HashedPath::slot].isWildcard())
        return;

    for (int qi = 0; qi < static_cast<int> (QueueIndex::numQueues); ++qi)
    {
        auto& queue = queues[qi];

        if (queue.state.exchange (static_cast<int> (newState)) != static_cast<int> (newState))
            queue.signal.setBlocked (newState == State::suspended);

        // Sync changes marked during a suspension go out right here; the other two queues hold
        // theirs until a later flush.
        if (newState == State::running && qi == static_cast<int> (QueueIndex::sync))
            flushQueue (QueueIndex::sync);
    }
}

Source::Source (SourceManager& m, SourceOwner& o, const HashedCharPtr& sourceId, bool attachNow)
    : Suspendable (m.getRootObject(), &m), manager (m), id (sourceId), owner (o)
{
    if (attachNow)
        attachToManager();
}

void Source::attachToManager()
{
    if (attached)
        return;

    manager.addSource (this);
    attached = true;
}

Source::~Source()
{
    detachFromManager();
    markAsRemoved();
}

void Source::detachFromManager()
{
    if (! attached)
        return;

    manager.removeSource (this);
    attached = false;
}

bool Source::matchesPath (const HashedPath& path) const
{
    return manager.matchesPath (path) && id.matches (path.elements[HashedPath::source]);
}

void Source::setState (const HashedPath& path, State newState)
{
    if (! matchesPath (path))
        return;

    state.exchange (static_cast<int> (newState));

    for (int i = 0; i < getNumSlotSenders(); ++i)
        if (auto* s = getSlotSender (i))
            s->setState (path, newState);
}

SourceManager::SourceManager (RootObject& r, const HashedCharPtr& managerId)
    : Suspendable (r, nullptr),
      SimpleTimer (r.getUpdater(), false),
      id (managerId)
{
    r.addChild (this);
    start(); // registered once this manager stands (see SimpleTimer); no-op without an updater
}

SourceManager::~SourceManager()
{
    detachFromUpdater(); // a tick never reaches a manager that dies on another thread
    getRootObject().removeChild (this);

    {
        const juce::ScopedWriteLock sl (sourceLock);
        // Only pointers are dropped. An attached source calls removeSource from its destructor, so
        // sources must be destroyed before their manager.
        sources.clear();
    }

    markAsRemoved();
}

void SourceManager::setState (const HashedPath& path, State newState)
{
    if (! matchesPath (path))
        return;

    const juce::ScopedReadLock sl (sourceLock);

    for (int i = 0; i < sources.size(); ++i)
        sources.getUnchecked (i)->setState (path, newState);
}

void SourceManager::flush (DispatchType type)
{
    if (getState() != State::running)
        return;

    // A listener that removes a source requests the write lock while this thread holds the read
    // lock. JUCE grants it if no other thread is reading, and otherwise waits for those readers.
    const juce::ScopedReadLock sl (sourceLock);

    // Indices and the source are checked again after every sender: a listener may remove
    // sources (also the one being flushed) from inside its callback.
    for (int i = 0; i < sources.size() && getState() == State::running; ++i)
    {
        auto* s = sources.getUnchecked (i);

        if (s->getState() != State::running)
            continue;

        for (int k = 0; k < s->getNumSlotSenders(); ++k)
        {
            if (auto* sender = s->getSlotSender (k))
                sender->flush (type);

            // s is compared as a bare address and not dereferenced, since the callback may have
            // deleted it.
            if (i >= sources.size() || sources.getUnchecked (i) != s)
                break;
        }
    }
}

void SourceManager::timerCallback()
{
    // Two passes let the high-priority queues of all running sources go out before the async ones.
    // A single async flush would finish all three queues of one source before reaching the next.
    flush (DispatchType::asyncHiPriority);
    flush (DispatchType::async);
}

int SourceManager::getNumSources() const
{
    const juce::ScopedReadLock sl (sourceLock);
    return sources.size();
}

void SourceManager::addSource (Source* s)
{
    const juce::ScopedWriteLock sl (sourceLock);
    sources.addIfNotAlreadyThere (s);
}

void SourceManager::removeSource (Source* s)
{
    const juce::ScopedWriteLock sl (sourceLock);
    sources.removeAllInstancesOf (s);
}

} // namespace quor::dispatch
