#pragma once

#include "tools/dispatch/Source.h"

namespace quor::dispatch
{

/** Receives the changes of sources it registered for, filtered by the mode of each
    registration (see ConnectionMode), through slotChanged.

    A listener keeps at most 32 registrations. A registration that does not fit is refused
    (the call returns false and the refusal is logged) instead of silently never being
    delivered.

    Thread contract:
    - Register and remove on the message thread. Deliveries arrive on the sending thread
      (synchronous queue) or the message thread (asynchronous queues).
    - The registration records are guarded by a spin lock held only while they are copied
      or changed, never while slotChanged runs, so slotChanged may register or remove.
    - Once removeFromSource or disconnectAllSources returns, the listener is not called
      from that queue any more, also not by a delivery running on another thread (the
      call waits for it). A derived class whose slotChanged uses its own members calls
      disconnectAllSources() first in its destructor.
*/
class Listener : public Queueable,
                 public signals::Observer
{
public:
    using EventData = ListenerQueue::EventData;

    static constexpr int maxConnections = 32;

    /** One registration: the queue (and which of its sender's queues it is), the source,
        the mode and its filter. */
    struct Connection
    {
        ListenerQueue* queue = nullptr;
        QueueIndex queueIndex = QueueIndex::async;
        Source* source = nullptr;
        ConnectionMode mode = ConnectionMode::emitted;
        uint8_t senderIndex = 0;
        uint8_t slotIndex = 0;
        DispatchType type = DispatchType::allQueues;
        VoiceBitMap<32> mask;
    };

    Listener (RootObject& root, ListenerOwner& owner);
    ~Listener() override;

    HashedCharPtr getDispatchId() const override { return "listener"; }

    /** Called with the event and the mode of the registration it matched. */
    virtual void slotChanged (const EventData& e) = 0;

    /** Mode wholeSender on the sender's queue for the type. */
    bool registerForSender (Source& source, int senderIndex, DispatchType type);

    /** Mode singleSlot: only changes of that slot. A slot above 31 throws std::out_of_range. */
    bool registerForSlot (Source& source, int senderIndex, int slotIndex, DispatchType type);

    /** Mode slotSet: changes of any of the slots. A slot above 31 throws std::out_of_range. */
    bool registerForSlots (Source& source, int senderIndex, const uint8_t* slots, int numSlots, DispatchType type);

    /** Mode unfiltered on sender 0. */
    bool registerUnfiltered (Source& source, DispatchType type);

    /** Mode wholeSource on every sender's queue for the type (all three for allQueues).
        All or nothing: refused when the registrations would not fit. */
    bool registerForSource (Source& source, DispatchType type);

    /** Removes the registrations on the queues of the type (all three for allQueues) of
        every sender of the source. Walks this listener's records only, so its cost does not
        grow with the number of senders of the source. */
    void removeFromSource (Source& source, DispatchType type);

    /** Cuts every registration; returns when no delivery to this listener runs elsewhere. */
    void disconnectAllSources();

    int getNumConnections() const;
    bool hasNoRegistrations() const noexcept { return noRegistrations.load(); }

    ListenerOwner& getOwner() const noexcept { return owner; }

private:
    void deliver (const ListenerQueue* queue, const EventData& e);
    bool addConnections (const Connection* newConnections, int num);
    bool addSenderConnection (Source& source, int senderIndex, DispatchType type, ConnectionMode mode, int slotIndex, const VoiceBitMap<32>& mask);
    bool isStillRegistered (const Connection& c) const;

    /** Whether the record's queue is the one the type selects of its sender (any for
        allQueues). Reads the record only: it runs under the record lock, where no call
        into a source (which might take locks of its own) belongs. */
    static bool isQueueOfType (const Connection& c, DispatchType type) noexcept;
    static bool reportCapacityExceeded (int wanted);

    ListenerOwner& owner;
    std::atomic<bool> noRegistrations { true };
    mutable juce::SpinLock recordLock;
    Connection records[maxConnections];
    int numRecords = 0;
};

} // namespace quor::dispatch
