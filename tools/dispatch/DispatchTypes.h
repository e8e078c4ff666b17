#pragma once

#include <cstdint>

namespace quor::dispatch
{

/** When a change reaches listeners. Sending with allQueues or sync marks every queue and
    delivers the synchronous queue at once on the sending thread; async and
    asyncHiPriority only mark, and the flush timer delivers on the message thread (the
    high-priority queue before the asynchronous one). Callers that want no notification
    at all do not send: dontDispatch, passed on, marks like async.

    When registering a listener the type selects the queue: sync the synchronous one,
    asyncHiPriority the high-priority one, anything else the asynchronous one (allQueues
    registers a whole source on all three). */
enum class DispatchType : uint8_t
{
    dontDispatch = 0,
    allQueues = 1,
    sync = 2,
    async = 3,
    asyncHiPriority = 4
};

/** Running, suspended (changes collect until resumed) or shut down (nothing is flushed). */
enum class State : int
{
    running = 1,
    suspended = 2,
    shutdown = 4
};

/** How a listener's connection filters what it hears. Events are emitted with `emitted`
    and handed to the listener with the mode of the connection that matched. */
enum class ConnectionMode : uint8_t
{
    emitted = 6,
    wholeSender = 8, ///< one sender: `changed` arrives cleared and empty
    unfiltered = 9,  ///< sender 0: the event as emitted
    singleSlot = 10, ///< one slot: only when its bit is set; `slotIndex` is that slot
    slotSet = 11,    ///< several slots: when any is set; `changed` keeps every pending bit
    wholeSource = 12 ///< every sender: `changed` arrives cleared and empty
};

/** The three queues of a slot sender, in flush order. */
enum class QueueIndex : int
{
    sync = 0,
    asyncHiPriority = 1,
    async = 2,
    numQueues = 3
};

/** The queue a listener registration of the given type connects to. */
constexpr QueueIndex getQueueIndexForRegistration (DispatchType t) noexcept
{
    return t == DispatchType::sync ? QueueIndex::sync
         : t == DispatchType::asyncHiPriority ? QueueIndex::asyncHiPriority
                                              : QueueIndex::async;
}

} // namespace quor::dispatch
