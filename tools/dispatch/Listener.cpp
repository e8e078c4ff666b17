/*
 * Turns registrations into records and uses them to filter what the queues emit. Each register
 * call builds one or more records, which addConnections stores before it connects the queue's
 * signal to deliver. An emitted event then runs through deliver, which picks the records of that
 * queue, applies their modes and calls slotChanged. The records are shared between registering,
 * removing and delivering threads under recordLock, which is released before signals are connected
 * or cut and before slotChanged runs.
 */
#include "tools/dispatch/Listener.h"

#include <algorithm>

namespace quor::dispatch
{

Listener::Listener (RootObject& r, ListenerOwner& o) : Queueable (r), owner (o) {}

Listener::~Listener()
{
    disconnectAllSources();
    markAsRemoved();
}

bool Listener::reportCapacityExceeded (int wanted)
{
    juce::Logger::writeToLog ("dispatch: a listener cannot take " + juce::String (wanted)
                              + " more registration(s); it holds at most " + juce::String (maxConnections));
    return false;
}

bool Listener::addConnections (const Connection* newConnections, int num)
{
    {
        const juce::SpinLock::ScopedLockType sl (recordLock);

        // Checked for the whole batch before anything is written, so a refusal leaves the records
        // as they were: with 30 held, a batch of 3 is refused entirely. Duplicates are not merged;
        // registering the same slot twice stores two records, and one change then calls
        // slotChanged twice.
        if (numRecords + num > maxConnections)
            return reportCapacityExceeded (num);

        for (int i = 0; i < num; ++i)
            records[numRecords++] = newConnections[i];
    }

    noRegistrations.store (false);

    // One signal connection per queue: deliver() walks every record of that queue.
    for (int i = 0; i < num; ++i)
    {
        auto* q = newConnections[i].queue;

        // A second record on the same queue finds the signal connected already, and the one call
        // to deliver serves both.
        if (! q->signal.isConnected (*this))
            q->signal.connect (*this, [this, q] (const EventData& e) { deliver (q, e); });
    }

    return true;
}

bool Listener::addSenderConnection (Source& source, int senderIndex, DispatchType type, ConnectionMode mode, int slotIndex, const VoiceBitMap<32>& mask)
{
    auto* sender = source.getSlotSender (senderIndex);

    if (sender == nullptr)
        return false;

    Connection c;
    // A single sender registration takes exactly one queue, so allQueues lands on the asynchronous
    // one here.
    c.queueIndex = getQueueIndexForRegistration (type);
    c.queue = &sender->getQueue (c.queueIndex);
    c.source = &source;
    c.mode = mode;
    c.senderIndex = static_cast<uint8_t> (senderIndex);
    c.slotIndex = static_cast<uint8_t> (slotIndex);
    c.type = type;
    c.mask = mask;
    return addConnections (&c, 1);
}

bool Listener::registerForSender (Source& source, int senderIndex, DispatchType type)
{
    return addSenderConnection (source, senderIndex, type, ConnectionMode::wholeSender, 0, {});
}

bool Listener::registerForSlot (Source& source, int senderIndex, int slotIndex, DispatchType type)
{
    VoiceBitMap<32> mask;
    // Runs before any record is stored, so a throw leaves the registrations unchanged.
    mask.setBit (slotIndex); // throws for a slot above 31
    return addSenderConnection (source, senderIndex, type, ConnectionMode::singleSlot, slotIndex, mask);
}

bool Listener::registerForSlots (Source& source, int senderIndex, const uint8_t* slots, int numSlots, DispatchType type)
{
    // The slots share one mask and therefore one record, so they use up one of the 32 places
    // however many there are.
    VoiceBitMap<32> mask;

    for (int i = 0; i < numSlots; ++i)
        mask.setBit (slots[i]); // throws for a slot above 31

    return addSenderConnection (source, senderIndex, type, ConnectionMode::slotSet, 0, mask);
}

bool Listener::registerUnfiltered (Source& source, DispatchType type)
{
    return addSenderConnection (source, 0, type, ConnectionMode::unfiltered, 0, {});
}

namespace listener_detail
{
/** Calls f (sender, queue index) for the queues of every sender of the source that the
    type selects (all three for allQueues); stops when f returns false. */
template <typename Function>
bool forEachSelectedQueue (Source& source, DispatchType type, Function&& f)
{
    for (int k = 0; k < source.getNumSlotSenders(); ++k)
    {
        auto* sender = source.getSlotSender (k);

        if (sender == nullptr)
            continue;

        for (int qi = 0; qi < static_cast<int> (QueueIndex::numQueues); ++qi)
        {
            const auto queueIndex = static_cast<QueueIndex> (qi);

            if (type != DispatchType::allQueues && queueIndex != getQueueIndexForRegistration (type))
                continue;

            if (! f (*sender, queueIndex))
                return false;
        }
    }

    return true;
}
} // namespace listener_detail

bool Listener::registerForSource (Source& source, DispatchType type)
{
    // Collected locally first, so that a source too large for the array changes nothing. With
    // allQueues each sender needs three records: 10 senders take 30, while 11 would need 33 and
    // are refused.
    Connection toAdd[maxConnections];
    int num = 0;

    const bool fits = listener_detail::forEachSelectedQueue (source, type, [&] (SlotSender& sender, QueueIndex queueIndex) {
        if (num == maxConnections)
            return false;

        auto& c = toAdd[num++];
        c.queue = &sender.getQueue (queueIndex);
        c.queueIndex = queueIndex;
        c.source = &source;
        c.mode = ConnectionMode::wholeSource;
        c.senderIndex = sender.getIndex();
        c.type = type;
        return true;
    });

    // The walk stopped at the first record without room, so the number logged is 33 and not the
    // full need of the source.
    if (! fits)
        return reportCapacityExceeded (num + 1);

    return addConnections (toAdd, num);
}

void Listener::removeFromSource (Source& source, DispatchType type)
{
    markAsRemoved();

    // Only this listener's own records are walked, not every queue of the source: a
    // processor with thousands of attributes has hundreds of senders, and a walk over them
    // for each removed listener would make tearing down an interface quadratic.
    ListenerQueue* queuesToCut[maxConnections];
    int numQueuesToCut = 0;

    {
        const juce::SpinLock::ScopedLockType sl (recordLock);

        // Runs downwards because a removed record is replaced by the last one: whatever moves into
        // place i comes from a higher index and has been examined already.
        for (int i = numRecords; --i >= 0;)
        {
            auto* queue = records[i].queue;

            if (records[i].source != &source || ! isQueueOfType (records[i], type))
                continue;

            // Several records can share a queue, which needs cutting only once.
            if (std::find (queuesToCut, queuesToCut + numQueuesToCut, queue) == queuesToCut + numQueuesToCut)
                queuesToCut[numQueuesToCut++] = queue;

            records[i] = records[numRecords - 1];
            records[--numRecords] = Connection();
        }

        noRegistrations.store (numRecords == 0);
    }

    // Done after the lock is released: disconnect waits for a delivery running on another thread,
    // and that delivery takes recordLock itself, so holding it here could block both for good.
    for (int i = 0; i < numQueuesToCut; ++i)
        queuesToCut[i]->signal.disconnect (*this);
}

bool Listener::isQueueOfType (const Connection& c, DispatchType type) noexcept
{
    // Compares the queue actually used, not the type given at registration. A source registered
    // with allQueues can thus lose its synchronous records alone and keep the others.
    return type == DispatchType::allQueues || c.queueIndex == getQueueIndexForRegistration (type);
}

void Listener::disconnectAllSources()
{
    // Signals are cut before the lock is taken, for the same reason as in removeFromSource;
    // afterwards no delivery needs the records being cleared.
    disconnectAllSignals();

    const juce::SpinLock::ScopedLockType sl (recordLock);

    for (int i = 0; i < numRecords; ++i)
        records[i] = Connection();

    numRecords = 0;
    noRegistrations.store (true);
}

bool Listener::isStillRegistered (const Connection& c) const
{
    const juce::SpinLock::ScopedLockType sl (recordLock);

    for (int i = 0; i < numRecords; ++i)
    {
        const auto& r = records[i];

        // Compared by content, since removals move records and a position identifies nothing. The
        // queue already implies the sender, so senderIndex is left out. A record removed and added
        // again unchanged counts as still registered.
        if (r.queue == c.queue && r.source == c.source && r.mode == c.mode && r.slotIndex == c.slotIndex && r.mask == c.mask)
            return true;
    }

    return false;
}

int Listener::getNumConnections() const
{
    const juce::SpinLock::ScopedLockType sl (recordLock);
    return numRecords;
}

void Listener::deliver (const ListenerQueue* queue, const EventData& e)
{
    // Only the records of the emitting queue match: each sender has its own queues, so
    // the event's bits are that sender's slot numbers and never meet another sender's
    // records. Copied first, since slotChanged may register or remove listeners.
    Connection matching[maxConnections];
    int numMatching = 0;

    {
        const juce::SpinLock::ScopedLockType sl (recordLock);

        for (int i = 0; i < numRecords; ++i)
            if (records[i].queue == queue && records[i].source == e.source)
                matching[numMatching++] = records[i];
    }

    for (int i = 0; i < numMatching; ++i)
    {
        const auto& c = matching[i];

        if (! isStillRegistered (c))
            continue; // removed meanwhile: by an earlier call of this delivery or by another thread

        // A fresh copy for each record, so that bits cleared for one mode are still there for the
        // next.
        auto copy = e;

        switch (c.mode)
        {
            case ConnectionMode::wholeSender:
            case ConnectionMode::wholeSource:
                // These registrations leave their mask empty, so this assignment clears the bits.
                copy.changed = c.mask;
                break;

            case ConnectionMode::unfiltered:
                break;

            case ConnectionMode::singleSlot:
                // With bits 3 and 5 pending, a record for slot 5 is called with slotIndex 5 and
                // one for slot 4 is passed over. The continue leaves the switch and goes on to the
                // next record.
                if (e.changed.isEmpty() || ! e.changed.isBitSet (c.slotIndex))
                    continue;

                copy.slotIndex = c.slotIndex;
                break;

            case ConnectionMode::slotSet:
                // One call covers all the slots: a mask of 1, 3 and 5 with bits 3 and 5 pending
                // leads to a single slotChanged.
                if (e.changed.isEmpty() || ! c.mask.intersects (e.changed))
                    continue;

                break;

            case ConnectionMode::emitted:
            default:
                continue;
        }

        copy.mode = c.mode;
        slotChanged (copy);
    }
}

} // namespace quor::dispatch
