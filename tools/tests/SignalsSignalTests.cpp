/*
 * Exercises a signal that calls its connected slots with a value, and the observers those
 * connections belong to. A connection is known at both ends, so cutting it from the signal, from
 * the observer or by destroying either one has to show in the other's count. The later tests
 * change connections while an emit is running, first from inside a slot and then from a second
 * thread.
 */
#include "tools/signals/Signal.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace signals_signal_tests_testfile
{

using quor::signals::Observer;
using quor::signals::Signal;

namespace signals_tests
{
struct Recorder : Observer
{
    // Disconnecting here, in the derived destructor, happens while values still exists. Members
    // are destroyed before the base destructor runs, so leaving it to the base would let a running
    // onValue write to a dead vector.
    ~Recorder() override { disconnectAllSignals(); }
    void onValue (int v) { values.push_back (v); }
    std::vector<int> values;
};
} // namespace signals_tests

using signals_tests::Recorder;

TEST (SignalsSignal, CallsConnectedSlotsInOrderUntilBlockedOrDisconnected)
{
    Signal<int> s;
    Recorder a, b;
    std::vector<char> order;

    // Observer a gets two connections, this lambda and the member function below, so one
    // disconnect (a) must remove both and take the count from 3 to 1.
    s.connect (a, [&] (int) { order.push_back ('a'); });
    s.connect (b, [&] (int) { order.push_back ('b'); });
    s.connect (a, &Recorder::onValue);
    EXPECT_EQ (s.getNumConnected(), 3);

    s.emit (1);
    EXPECT_EQ (order, (std::vector<char> { 'a', 'b' }));
    EXPECT_EQ (a.values, std::vector<int> { 1 });

    s.setBlocked (true);
    s.emit (2);
    EXPECT_EQ (a.values.size(), 1u);
    s.setBlocked (false);

    s.disconnect (a);
    EXPECT_EQ (s.getNumConnected(), 1);
    EXPECT_FALSE (s.isConnected (a));
    EXPECT_TRUE (s.isConnected (b));
    s.emit (3);
    EXPECT_EQ (a.values.size(), 1u);
    // Emits 1 and 3 reach b and emit 1 alone reaches a, which makes three entries; the blocked
    // emit 2 adds none and is not delivered later.
    EXPECT_EQ (order.size(), 3u);

    s.disconnectAll();
    EXPECT_EQ (s.getNumConnected(), 0);
}

TEST (SignalsSignal, ASlotRemovedDuringAnEmitIsNotCalledFromThatEmit)
{
    Signal<int> s;
    Recorder first, second;

    // first is connected before second, so its slot runs while second is still waiting for its
    // turn in the same emit.
    s.connect (first, [&] (int) { s.disconnect (second); });
    s.connect (second, &Recorder::onValue);

    s.emit (1);
    EXPECT_TRUE (second.values.empty());
}

TEST (SignalsSignal, ASlotMayDisconnectItselfAndConnectOthersWhileRunning)
{
    Signal<int> s;
    Recorder self, late;

    s.connect (self, [&] (int v) {
        self.values.push_back (v);
        self.disconnectAllSignals(); // from inside its own call: must not wait for itself
        s.connect (late, &Recorder::onValue);
    });

    s.emit (1);
    s.emit (2);
    EXPECT_EQ (self.values, std::vector<int> { 1 });
    // late was connected during emit 1 but holds only 2: a new connection takes part from the next
    // emit on.
    EXPECT_EQ (late.values, std::vector<int> { 2 });
}

TEST (SignalsSignal, DestroyedObserverOrSignalCutsTheConnection)
{
    Signal<int> s;
    {
        Recorder temporary;
        s.connect (temporary, &Recorder::onValue);
        EXPECT_EQ (temporary.getNumConnections(), 1);
    }
    EXPECT_EQ (s.getNumConnected(), 0);
    s.emit (1); // must not reach the destroyed observer

    Recorder survivor;
    {
        Signal<int> shortLived;
        shortLived.connect (survivor, &Recorder::onValue);
    }
    EXPECT_EQ (survivor.getNumConnections(), 0);
}

TEST (SignalsSignal, ObserverDestroyedOnAnotherThreadWaitsForARunningCall)
{
    // An emitting thread is inside the slot while the owner destroys the observer: the
    // destruction must wait, and no call may start afterwards.
    Signal<int> s;
    auto observer = std::make_unique<Recorder>();
    std::atomic<bool> inside { false }, stop { false };
    std::atomic<int> callsAfterDestruction { 0 };
    std::atomic<bool> destroyed { false };

    s.connect (*observer, [&] (int) {
        // The slot captures locals of the test and not the observer, so a late call could be
        // counted here without touching freed memory.
        if (destroyed)
            callsAfterDestruction.fetch_add (1);
        inside = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    std::thread emitter ([&] {
        while (! stop)
            s.emit (1);
    });

    while (! inside)
        std::this_thread::yield();

    observer.reset();
    destroyed = true;
    // The emitter keeps emitting during this pause, which gives a wrongly surviving connection
    // time to show up in the counter.
    std::this_thread::sleep_for (std::chrono::milliseconds (10));
    stop = true;
    emitter.join();

    EXPECT_EQ (callsAfterDestruction.load(), 0);
}

} // namespace signals_signal_tests_testfile
