#include "tools/signals/Signal.h"
#include "tools/threading/NestingRecordPool.h"

#include <algorithm>
#include <thread>

namespace quor::signals
{

namespace signal_detail
{
// The connections whose slots the calling thread is inside, innermost last. A disconnect
// from inside a slot must not wait for the call it is made from. The lists come from a pool
// rather than thread-local storage (see NestingRecordPool): 64 threads may be inside slots at
// the same moment; a call beyond that, as one nested deeper than maxNestedCalls, is not listed.
constexpr int maxNestedCalls = 32;

struct CallsOnThisThread
{
    const Connection* calls[maxNestedCalls] = {};
    int num = 0;
};

using CallLists = NestingRecordPool<CallsOnThisThread, 64>;

int countCallsOnThisThread (const Connection* c) noexcept
{
    const auto* list = CallLists::held();
    int n = 0;

    for (int i = 0; list != nullptr && i < list->num; ++i)
        n += list->calls[i] == c ? 1 : 0;

    return n;
}
} // namespace signal_detail

Connection::CallScope::CallScope (Connection& c) noexcept : connection (c)
{
    // Counted before the check: a disconnect either sees this call and waits for it,
    // or this call sees the disconnection and does not enter the slot.
    connection.numCallsInFlight.fetch_add (1);
    isActive = connection.connected.load();

    if (! isActive)
        return;

    if (auto* list = signal_detail::CallLists::enter())
    {
        if (list->num < signal_detail::maxNestedCalls)
        {
            list->calls[list->num++] = &connection;
            recorded = true;
        }
        else
        {
            signal_detail::CallLists::leave();
        }
    }
}

Connection::CallScope::~CallScope() noexcept
{
    if (recorded)
    {
        --signal_detail::CallLists::held()->num;
        signal_detail::CallLists::leave();
    }

    connection.numCallsInFlight.fetch_sub (1);
}

void Connection::disconnect() noexcept
{
    connected.store (false);

    const int own = signal_detail::countCallsOnThisThread (this);

    while (numCallsInFlight.load() > own)
        std::this_thread::yield();
}

void Observer::disconnectAllSignals() noexcept
{
    std::vector<std::shared_ptr<Connection>> toCut;

    {
        const std::lock_guard<std::mutex> sl (mutex);
        toCut.swap (connections);
    }

    for (const auto& c : toCut)
        c->disconnect();
}

int Observer::getNumConnections() const
{
    const std::lock_guard<std::mutex> sl (mutex);
    int n = 0;

    for (const auto& c : connections)
        n += c->isConnected() ? 1 : 0;

    return n;
}

void Observer::addConnection (std::shared_ptr<Connection> c)
{
    const std::lock_guard<std::mutex> sl (mutex);

    connections.erase (std::remove_if (connections.begin(), connections.end(),
                                       [] (const std::shared_ptr<Connection>& x) { return ! x->isConnected(); }),
                       connections.end());

    connections.push_back (std::move (c));
}

} // namespace quor::signals
