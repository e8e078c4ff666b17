/*
 * Checks how the syncer relays tempo, transport and resync calls to its listeners. Calls go in at
 * the syncer, directly or from a controller it is registered with, and come out at listeners that
 * record values or detect overlapping calls. A newly added listener is told the current state at
 * once, on the adding thread, which the expected counts and the threaded test build on.
 */
#include "core/main_controller/DllBoundaryTempoSyncer.h"
#include "core/main_controller/MainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using sigex::Types::DllBoundaryTempoSyncer;

namespace
{
// Keeps what it hears in order, one list per kind of call, so that a test can tell a call held
// back from a call repeated.
struct RecordingListener : public quor::TempoListener
{
    void tempoChanged (double t) override { tempos.push_back (t); }
    void onTransportChange (bool p, double pos) override { transports.push_back ({ p, pos }); }
    void onResync (double pos) override { resyncs.push_back (pos); }

    std::vector<double> tempos;
    std::vector<std::pair<bool, double>> transports;
    std::vector<double> resyncs;
};

// Counts calls and notices two calls that overlap in time.
struct OverlapDetector : public quor::TempoListener
{
    void tempoChanged (double) override { enter(); }
    void onTransportChange (bool, double) override { enter(); }
    void onResync (double) override { enter(); }

    void enter()
    {
        // exchange hands back the previous value, so true means another thread is between this
        // line and the store below.
        if (inside.exchange (true))
            overlaps.fetch_add (1);

        calls.fetch_add (1);
        inside.store (false);
    }

    std::atomic<bool> inside { false };
    std::atomic<int> overlaps { 0 };
    std::atomic<int> calls { 0 };
};
} // namespace

TEST (DllBoundaryTempoSyncer, PassesOnChangesOnlyAndResyncAlways)
{
    DllBoundaryTempoSyncer syncer;
    RecordingListener l;
    syncer.addTempoListener (&l);
    syncer.addTempoListener (&l); // once only

    ASSERT_EQ (l.tempos.size(), 1u); // a new listener hears the current state
    EXPECT_EQ (l.tempos[0], 120.0);
    ASSERT_EQ (l.transports.size(), 1u);
    EXPECT_EQ (syncer.getNumListeners(), 1);

    // 120 is already the current tempo and is held back; 90 passes once and its repeat is held
    // back, which leaves 120, 90.
    syncer.tempoChanged (120.0);
    syncer.tempoChanged (90.0);
    syncer.tempoChanged (90.0);
    EXPECT_EQ (l.tempos, (std::vector<double> { 120.0, 90.0 }));

    syncer.onTransportChange (false, 0.0); // unchanged
    syncer.onTransportChange (true, 0.0);
    // A new position alone counts as a change: the three entries are the initial state, the start
    // at 0 and the move to 4.
    syncer.onTransportChange (true, 4.0);
    EXPECT_EQ (l.transports.size(), 3u);

    syncer.onResync (4.0);
    syncer.onResync (4.0);
    EXPECT_EQ (l.resyncs.size(), 2u);

    syncer.removeTempoListener (&l);
    syncer.tempoChanged (100.0);
    EXPECT_EQ (l.tempos.size(), 2u);
    EXPECT_EQ (syncer.getNumListeners(), 0);
}

TEST (DllBoundaryTempoSyncer, FixedTableCountsAtMost255AndSkipsDeadListeners)
{
    DllBoundaryTempoSyncer syncer;
    // Holding the listeners by pointer keeps their addresses fixed while the vector grows.
    std::vector<std::unique_ptr<RecordingListener>> ls;

    for (int i = 0; i < 257; ++i)
    {
        ls.push_back (std::make_unique<RecordingListener>());
        syncer.addTempoListener (ls.back().get());
    }

    EXPECT_EQ (syncer.getNumListeners(), 255);

    syncer.tempoChanged (140.0);
    // Index 254 is the 255th listener and so the last one that is called.
    EXPECT_EQ (ls[254]->tempos.back(), 140.0);
    EXPECT_TRUE (ls[255]->tempos.empty()); // stored, never called, then replaced
    EXPECT_TRUE (ls[256]->tempos.empty());

    // A dead listener stays in the table but hears nothing; removal moves the last in.
    ls[3].reset();
    syncer.tempoChanged (150.0);
    // The last counted listener, index 254, moves into the freed first slot. The count goes from
    // 255 to 254 with the dead entry still included, and the next tempo has to reach the moved
    // listener.
    syncer.removeTempoListener (ls[0].get());
    EXPECT_EQ (syncer.getNumListeners(), 254);
    syncer.tempoChanged (160.0);
    EXPECT_EQ (ls[254]->tempos.back(), 160.0);
    EXPECT_EQ (ls[0]->tempos.back(), 150.0);
}

TEST (DllBoundaryTempoSyncer, RegisteredWithTheControllerFollowsItsTempo)
{
    quor::MainController mc;
    DllBoundaryTempoSyncer syncer;
    RecordingListener l;
    syncer.addTempoListener (&l);
    // The syncer is itself a tempo listener, so a change runs from the controller through the
    // syncer to the recorder.
    mc.addTempoListener (&syncer);

    mc.updateCurrentBpm (133.0);
    EXPECT_EQ (syncer.getTempo(), 133.0);
    EXPECT_EQ (l.tempos.back(), 133.0);

    // The syncer is destroyed before the controller, so it has to be taken off the controller's
    // list first.
    mc.removeTempoListener (&syncer);
}

TEST (DllBoundaryTempoSyncer, ListenerAddedWhileTheClockCallsNeverOverlaps)
{
    DllBoundaryTempoSyncer syncer;
    OverlapDetector detector;
    std::atomic<bool> stop { false };

    std::thread clock ([&]
    {
        double t = 100.0;

        while (! stop.load())
        {
            syncer.tempoChanged (t);
            syncer.onResync (t);
            // The tempo climbs from 100 to 201 and starts over, so it differs on each turn and is
            // not held back as unchanged.
            t = t > 200.0 ? 100.0 : t + 1.0;
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        // Adding reports the current state on this thread while the clock thread may be calling
        // the same listener; those are the two calls that must not overlap.
        syncer.addTempoListener (&detector);
        syncer.removeTempoListener (&detector);
    }

    stop.store (true);
    clock.join();

    EXPECT_EQ (detector.overlaps.load(), 0);
    // Each of the 2000 additions makes two calls, tempo and transport, which gives 4000 before any
    // call from the clock thread.
    EXPECT_GE (detector.calls.load(), 4000);
}
