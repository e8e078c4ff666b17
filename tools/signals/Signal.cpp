#include "tools/signals/Signal.h"

#include <algorithm>
#include <thread>

namespace quor::signals
{

namespace signal_detail
{
// The connections whose slots the calling thread is inside, innermost last. A disconnect
// from inside a slot must not wait for the call it is made from.
constexpr int maxNestedCalls = 32;
thread_local const Connection* callsOnThisThread[maxNestedCalls];
thread_local int numCallsOnThisThread = 0;

int countCallsOnThisThread (const Connection* c) noexcept
{
    int n = 0;

    for (int i = 0; i < numCallsOnThisThread; ++i)
        n += callsOnThisThread[i] == c ? 1 : 0;

    return n;
}
} // namespace signal_detail

Connection::CallScope::CallScope (Connection& c) noexcept : connection (c)
{
    // Counted before the check: a disconnect either sees this call and waits for it,
    // or this call sees the disconnection and does not enter the slot.
    connection.numCallsInFlight.fetch_add (1);
    isActive = connection.connected.load();

    if (isActive && signal_detail::numCallsOnThisThread < signal_detail::maxNestedCalls)
    {
        signal_detail::callsOnThisThread[signal_detail::numCallsOnThisThread++] = &connection;
        recorded = true;
    }
}

Connection::CallScope::~CallScope() noexcept
{
    if (recorded)
        --signal_detail::numCallsOnThisThread;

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
