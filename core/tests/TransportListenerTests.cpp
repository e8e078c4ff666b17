/*
 * Checks which calls a MainController makes to its tempo, musical and preview listeners, in what
 * order and, for long previews, on which thread. The recorders store each callback, so a test
 * triggers an action and then compares the whole sequence. The transport tests hand pairs of
 * positions straight to sendMusicalUpdates and need no audio processing. The preview tests prepare
 * the controller first, and the one for long buffers also processes a block before it starts a
 * preview.
 */
#include "MainControllerTestSupport.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

using namespace quor;

namespace
{
// Writes each callback as a line of text into one shared list, so the order across different
// callbacks is checked too. Flags are written as 0 or 1: "beat 4 1" is beat 4 with newBar set.
struct RecordingListener : public TempoListener
{
    void tempoChanged (double t) override { calls.add ("tempo " + juce::String (t)); }
    void onTransportChange (bool p, double ppq) override { calls.add ("transport " + juce::String ((int) p) + " " + juce::String (ppq)); }
    void onResync (double ppq) override { calls.add ("resync " + juce::String (ppq)); }
    void onBeatChange (int beat, bool newBar) override { calls.add ("beat " + juce::String (beat) + " " + juce::String ((int) newBar)); }
    void onGridChange (int index, uint16_t ts, bool first) override { calls.add ("grid " + juce::String (index) + " " + juce::String (ts) + " " + juce::String ((int) first)); }
    void onSignatureChange (int n, int d) override { calls.add ("signature " + juce::String (n) + "/" + juce::String (d)); }

    juce::StringArray calls;
};

// Starts from the defaults so that fields not set here have defined values. With barStart left at
// 0, bars are counted from the start of the song.
MainController::PositionInfo position (double ppq, int numerator, int denominator, bool playing = true, double barStart = 0.0)
{
    MainController::PositionInfo p;
    p.resetToDefault();
    p.ppqPosition = ppq;
    p.timeSigNumerator = numerator;
    p.timeSigDenominator = denominator;
    p.isPlaying = playing;
    p.ppqPositionOfLastBarStart = barStart;
    return p;
}

// The vectors have no lock, so they are to be read only when no other thread can be calling. The
// atomic numCalls can be read at any time, and it is raised last, after the entries of that call
// are stored.
struct PreviewRecorder : public BufferPreviewListener
{
    void previewStateChanged (bool playing, const juce::AudioSampleBuffer& b) override
    {
        states.push_back (playing);
        lengths.push_back (b.getNumSamples());
        threads.push_back (juce::Thread::getCurrentThreadId());
        numCalls.fetch_add (1);
    }

    std::atomic<int> numCalls { 0 };

    std::vector<bool> states;
    std::vector<int> lengths;
    std::vector<juce::Thread::ThreadID> threads;
};
} // namespace

TEST (TransportListeners, AddingATempoListenerTellsItTheCurrentStateEachTime)
{
    MainController mc;
    RecordingListener l;

    // After a tempo of 0 the listener is expected to hear 120.
    mc.updateCurrentBpm (0.0);
    mc.addTempoListener (&l);
    mc.addTempoListener (&l);

    const juce::StringArray initial { "tempo 120", "signature 4/4", "transport 0 0" };
    juce::StringArray twice (initial);
    // Each add reports tempo, signature and transport, so two adds give six lines.
    twice.addArray (initial);
    EXPECT_EQ (l.calls, twice);

    l.calls.clear();
    mc.updateCurrentBpm (133.0);
    EXPECT_EQ (l.calls, juce::StringArray ("tempo 133")) << "one entry despite two adds";

    // A single remove is enough even after two adds, because the listener is held once.
    mc.removeTempoListener (&l);
    l.calls.clear();
    mc.updateCurrentBpm (90.0);
    EXPECT_TRUE (l.calls.isEmpty());
}

TEST (TransportListeners, BeatsBarsAndGridFollowTheSignature)
{
    // Beats count in units of the denominator: in 6/8 a ppq of 0.5 is 0.5 * 8 / 4 = beat 1, and
    // 3.0 is beat 6, which opens a new bar. With the bar starting at 8, ppq 10 in 4/4 is two beats
    // in, so the flag is 0. An empty expectation means no call at all.
    struct Case { const char* label; MainController::PositionInfo last, now; juce::String expectedBeat; };
    const std::vector<Case> cases {
        { "4/4 bar line", position (3.9, 4, 4), position (4.0, 4, 4), "beat 4 1" },
        { "4/4 mid bar", position (4.9, 4, 4), position (5.0, 4, 4), "beat 5 0" },
        { "3/4 bar line", position (2.9, 3, 4), position (3.0, 3, 4), "beat 3 1" },
        { "6/8 counts eighths", position (0.4, 6, 8), position (0.5, 6, 8), "beat 1 0" },
        { "6/8 bar line", position (2.9, 6, 8), position (3.0, 6, 8), "beat 6 1" },
        { "bar start given", position (9.9, 4, 4, true, 8.0), position (10.0, 4, 4, true, 8.0), "beat 10 0" },
        { "same beat", position (4.1, 4, 4), position (4.2, 4, 4), "" },
    };

    for (auto& c : cases)
    {
        MainController mc;
        RecordingListener musical;
        mc.addMusicalUpdateListener (&musical);
        EXPECT_TRUE (musical.calls.isEmpty()) << "nothing is called on adding";

        // The new position goes first and the previous one second, the reverse of the order in
        // Case.
        mc.sendMusicalUpdates (c.now, c.last, {});

        // An empty label has to become an empty array, since an array holding one empty string
        // would not equal a list without calls.
        const juce::StringArray expected = c.expectedBeat.isEmpty() ? juce::StringArray() : juce::StringArray (c.expectedBeat);
        EXPECT_EQ (musical.calls, expected) << c.label;
    }

    MainController mc;
    RecordingListener musical;
    mc.addMusicalUpdateListener (&musical);
    EngineClock::GridEvent grid;
    grid.changed = true;
    grid.gridIndex = 7;
    grid.timestamp = 33;
    grid.isFirst = true;
    // Both positions are the same, so no beat changes and the grid event alone causes a call.
    mc.sendMusicalUpdates (position (1.0, 4, 4), position (1.0, 4, 4), grid);
    EXPECT_EQ (musical.calls, juce::StringArray ("grid 7 33 1"));
}

TEST (TransportListeners, TempoListenersHearTransportResyncAndSignatureWithoutMusicalListeners)
{
    MainController mc;
    RecordingListener l;
    mc.addTempoListener (&l);
    // Drops the state reported on adding, so that only the update below is compared.
    l.calls.clear();

    EngineClock::GridEvent g;
    g.resync = true;
    // Play state and signature both differ between the two positions, and the event asks for a
    // resync. The resync has to be heard first, and the ppq of 2 comes from the new position.
    mc.sendMusicalUpdates (position (2.0, 3, 4, true), position (1.0, 4, 4, false), g);

    EXPECT_EQ (l.calls, juce::StringArray ({ "resync 2", "transport 1 2", "signature 3/4" }));
}

TEST (TransportListeners, ListenersThatDieWithoutUnregisteringAreSkipped)
{
    MainController mc;
    auto l = std::make_unique<RecordingListener>();
    mc.addTempoListener (l.get());
    mc.addMusicalUpdateListener (l.get());
    // Destroyed while still registered in both lists, so the controller has to notice by itself
    // that the listener is gone.
    l.reset();

    mc.updateCurrentBpm (100.0);
    // Beat, play state and signature all change here, giving both lists a reason to call. The test
    // passes by getting through these calls.
    mc.sendMusicalUpdates (position (4.0, 4, 4), position (3.0, 3, 4, false), {});
    SUCCEED();
}

TEST (PreviewListeners, ShortBuffersStartAtOnceAndStoppingTakesTwoCalls)
{
    MainController mc;
    mc.prepareToPlay (44100.0, 512);
    PreviewRecorder r;

    mc.addPreviewListener (&r);
    // Adding a preview listener reports the current state at once, here "not playing".
    EXPECT_EQ (r.states, (std::vector<bool> { false }));
    EXPECT_EQ (mc.getPreviewBufferPosition(), -1);

    // Exactly the limit, the longest buffer that still starts within the call. The next test uses
    // one sample more.
    juce::AudioSampleBuffer b (2, MainController::maxPreviewCopyOnCallingThread);
    b.clear();
    mc.setBufferToPlay (b, 88200.0);

    EXPECT_EQ (r.states, (std::vector<bool> { false, true }));
    // The reported length is that of the buffer itself, although its rate of 88200 is twice that
    // of the controller.
    EXPECT_EQ (r.lengths.back(), MainController::maxPreviewCopyOnCallingThread);
    EXPECT_EQ (mc.getPreviewBufferPosition(), 0);

    mc.stopBufferToPlay();
    EXPECT_EQ (r.states.size(), 2u) << "the first stop only asks for a fade-out";

    // No block is processed between the two stops, so it is the second call itself that ends the
    // preview and reports it.
    mc.stopBufferToPlay();
    EXPECT_EQ (r.states, (std::vector<bool> { false, true, false }));

    mc.removePreviewListener (&r);
    mc.setBufferToPlay (b, 44100.0);
    // Still three entries, as the removed listener does not hear the new start.
    EXPECT_EQ (r.states.size(), 3u);
}

TEST (PreviewListeners, LongBuffersAreCopiedOnTheLoadingThread)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    mc.processBlockChunked (block, midi); // the handler is active from now on

    PreviewRecorder r;
    mc.addPreviewListener (&r);

    juce::AudioSampleBuffer b (1, MainController::maxPreviewCopyOnCallingThread + 1);
    b.clear();
    mc.setBufferToPlay (b, 44100.0);

    // The one call so far is the state report from adding the listener.
    EXPECT_EQ (r.numCalls.load(), 1) << "deferred, not copied on the message thread";
    ASSERT_TRUE (test::pumpUntil ([&] { return mc.getPreviewBufferPosition() == 0; }, 3000));

    // The listener walk of the loading thread is guarded against the message thread.
    for (int i = 0; i < 50; ++i)
    {
        PreviewRecorder temporary;
        mc.addPreviewListener (&temporary);
        mc.removePreviewListener (&temporary);
    }

    // Waits until no ticket is pending, so that the loading thread's work is over before r is
    // removed and its unlocked vectors are read.
    ASSERT_TRUE (test::pumpUntil ([&] { return mc.getKillStateHandler().hasNoPendingTickets(); }, 3000));
    mc.removePreviewListener (&r);

    ASSERT_EQ (r.states.size(), 2u);
    EXPECT_TRUE (r.states[1]);
    // Entry 0 came from adding the listener on this thread; entry 1 is the start, reported by the
    // loading thread.
    EXPECT_EQ (r.threads[1], mc.getSampleManager().getLoadingThreadId());
}
