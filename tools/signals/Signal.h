#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quor::signals
{

class Observer;

/** The state of one connection, shared by its signal and its observer.

    Disconnecting marks the connection dead and then waits until calls of it that are
    running on other threads have returned, so that once disconnect() returns the slot is
    never entered again and its observer may be freed. A call on the disconnecting thread
    itself (an observer that disconnects from inside its own slot) is not waited for.
*/
class Connection
{
public:
    explicit Connection (Observer* o) noexcept : observer (o) {}

    bool isConnected() const noexcept { return connected.load(); }
    const Observer* getObserver() const noexcept { return observer; }

    /** Any thread. Returns once no other thread is inside this connection's slot. */
    void disconnect() noexcept;

    /** Brackets one call of the slot; active() is false when the connection is dead. */
    class CallScope
    {
    public:
        explicit CallScope (Connection& c) noexcept;
        ~CallScope() noexcept;
        bool active() const noexcept { return isActive; }

    private:
        Connection& connection;
        bool isActive = false;
        bool recorded = false;
    };

private:
    std::atomic<bool> connected { true };
    std::atomic<int> numCallsInFlight { 0 };
    Observer* const observer;
};

/** Base of objects whose functions are connected to signals. Its connections are cut when
    it is destroyed; a derived class whose slots use its own members calls
    disconnectAllSignals() first in its destructor, before those members are gone.

    Thread contract: connecting and disconnecting may happen on any thread; the observer's
    own mutex guards its connection list.
*/
class Observer
{
public:
    Observer() = default;
    virtual ~Observer() { disconnectAllSignals(); }

    Observer (const Observer&) = delete;
    Observer& operator= (const Observer&) = delete;

    /** Cuts every connection; when it returns no slot of this observer runs on another thread. */
    void disconnectAllSignals() noexcept;

    int getNumConnections() const;

private:
    template <typename...>
    friend class Signal;

    void addConnection (std::shared_ptr<Connection> c);

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Connection>> connections;
};

/** A signal that calls the connected slots in connection order.

    Thread contract:
    - connect, disconnect and setBlocked may be called from any thread.
    - emit may run on any thread and on several at once: it copies the slot list under
      the signal's mutex (a shared copy, no allocation) and calls the slots without it, so
      slots may connect or disconnect (also themselves) while they run.
    - A slot that was disconnected (from either side) is never called again, even from a
      copy taken before the disconnection.
*/
template <typename... Args>
class Signal
{
public:
    Signal() = default;
    ~Signal() { disconnectAll(); }

    Signal (const Signal&) = delete;
    Signal& operator= (const Signal&) = delete;

    /** Connects a function that is called while the observer stays connected. */
    template <typename Function>
    void connect (Observer& observer, Function&& f)
    {
        auto slot = std::make_shared<Slot>();
        slot->connection = std::make_shared<Connection> (&observer);
        slot->function = std::forward<Function> (f);

        observer.addConnection (slot->connection);

        const std::lock_guard<std::mutex> sl (mutex);
        auto newList = std::make_shared<SlotList>();

        if (slots != nullptr)
            for (const auto& s : *slots)
                if (s->connection->isConnected())
                    newList->push_back (s);

        newList->push_back (std::move (slot));
        slots = std::move (newList);
    }

    /** Connects a member function of the observer. */
    template <typename T>
    void connect (T& observer, void (T::*memberFunction) (Args...))
    {
        T* target = &observer;
        connect (static_cast<Observer&> (observer), [target, memberFunction] (Args... args) { (target->*memberFunction) (args...); });
    }

    /** Cuts every connection of the observer to this signal. */
    void disconnect (const Observer& observer) noexcept
    {
        for (const auto& s : takeSlots())
            if (s->connection->getObserver() == &observer)
                s->connection->disconnect();
    }

    void disconnectAll() noexcept
    {
        for (const auto& s : takeSlots())
            s->connection->disconnect();

        const std::lock_guard<std::mutex> sl (mutex);
        slots.reset();
    }

    /** Calls every connected slot in connection order, unless the signal is blocked. */
    void emit (Args... args) const
    {
        if (blocked.load())
            return;

        const auto list = getSlots();

        if (list == nullptr)
            return;

        for (const auto& s : *list)
        {
            Connection::CallScope scope (*s->connection);

            if (scope.active() && ! blocked.load())
                s->function (args...);
        }
    }

    int getNumConnected() const noexcept
    {
        int n = 0;

        if (const auto list = getSlots())
            for (const auto& s : *list)
                n += s->connection->isConnected() ? 1 : 0;

        return n;
    }

    bool isConnected (const Observer& observer) const noexcept
    {
        if (const auto list = getSlots())
            for (const auto& s : *list)
                if (s->connection->getObserver() == &observer && s->connection->isConnected())
                    return true;

        return false;
    }

    /** A blocked signal calls nothing; emits during the block are not replayed. */
    void setBlocked (bool shouldBeBlocked) noexcept { blocked.store (shouldBeBlocked); }
    bool isBlocked() const noexcept { return blocked.load(); }

private:
    struct Slot
    {
        std::shared_ptr<Connection> connection;
        std::function<void (Args...)> function;
    };

    using SlotList = std::vector<std::shared_ptr<Slot>>;

    std::shared_ptr<const SlotList> getSlots() const noexcept
    {
        const std::lock_guard<std::mutex> sl (mutex);
        return slots;
    }

    SlotList takeSlots() const
    {
        const auto list = getSlots();
        return list != nullptr ? *list : SlotList();
    }

    mutable std::mutex mutex;
    std::shared_ptr<const SlotList> slots;
    std::atomic<bool> blocked { false };
};

} // namespace quor::signals
