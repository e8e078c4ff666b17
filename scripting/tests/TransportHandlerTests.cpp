// The script transport handler on a controller whose host play head the test moves: tempo,
// play state and signature callbacks, the inline-function rule of synchronous callbacks,
// grid steps on the sample positions a Python model computes, the clock settings,
// registrations while the audio thread reports, and a slow first call beside running blocks.

#include "EngineBlockOwner.h"
#include "MidiScriptTestSupport.h"
#include "quor_test/HangGuard.h"
#include "core/main_controller/ScopedTypeLock.h"
#include "scripting/processors/ScriptModuleBase.h"
#include "quor_test/ThreadCpuTime.h"
#include "quor_test/LockCounter.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PooledTimerDoubles.h"
#include "quor_test/PythonModel.h"
#include "quor_test/StubAudioProcessor.h"
#include "scripting/api_objects/TransportHandler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <malloc.h>
#include <thread>

namespace quor
{
namespace
{
/** A host play head the test sets before each block. */
struct HostPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! answers.load())
            return {};

        PositionInfo p;
        p.setBpm (bpm.load());
        p.setIsPlaying (playing.load());
        p.setPpqPosition (ppq.load());
        p.setTimeInSamples ((int64_t) (ppq.load() * 60.0 / bpm.load() * 48000.0));
        p.setTimeSignature (TimeSignature { numerator.load(), 4 });
        p.setPpqPositionOfLastBarStart (0.0);
        return p;
    }

    std::atomic<double> bpm { 120.0 }, ppq { 0.0 };
    std::atomic<bool> playing { false };
    std::atomic<bool> answers { true }; ///< off: a host that gives no position (getPosition answers nothing)
    std::atomic<int> numerator { 4 };
};

struct TransportFixture
{
    explicit TransportFixture (const juce::String& onInit)
    {
        host.setPlayHead (&head);
        base.mc.setAudioProcessor (&host);
        script = base.addScript ("Transport", midi_script_test::makeActionScript (onInit));
    }

    ~TransportFixture() { base.mc.setAudioProcessor (nullptr); }

    juce::String run (const juce::String& code)
    {
        const auto r = midi_script_test::MidiScriptFixture::execute (*script, code);
        return r.wasOk() ? juce::String() : r.getErrorMessage();
    }

    juce::var eval (const juce::String& expression)
    {
        EXPECT_EQ (run ("Out.v = " + expression + ";"), "") << expression;
        return base.outValue ("v");
    }

    /** Blocks of the engine with the host moving on by each block (while it plays). */
    void playBlocks (int numBlocks)
    {
        for (int i = 0; i < numBlocks; ++i)
        {
            base.renderEngineBlocks (1);

            // The host's position from its sample counter, as hosts give it.
            if (head.playing.load())
            {
                playedSamples += midi_script_test::MidiScriptFixture::blockSize;
                head.ppq.store ((double) playedSamples / rate * head.bpm.load() / 60.0);
            }
        }
    }

    ScriptingApi::TransportHandler& handler() { return *dynamic_cast<ScriptingApi::TransportHandler*> (eval ("th").getObject()); }

    /** Prepares the engine at the host's rate, its root rendered that many times oversampled;
        false when the oversampler never came. */
    bool prepare (double hostRate, int factor)
    {
        constexpr int blockSize = midi_script_test::MidiScriptFixture::blockSize;
        rate = hostRate;
        base.mc.prepareToPlay (hostRate, blockSize);

        if (factor == 1)
            return true;

        base.mc.setMinimumSampleRate (hostRate * factor);

        if (! test::pumpUntil ([&] { return base.mc.getOversamplingFactor() == factor; }))
            return false;

        // Waits for the loading thread's own prepare (under the audio lock) to end.
        base.mc.prepareToPlay (hostRate, blockSize);
        return true;
    }

    /** One engine block as playBlocks plays it, what it did on the audio thread that it must not
        do there counted. */
    midi_script_test::AudioThreadRunner::RealtimeCounts playCountedBlock()
    {
        constexpr int blockSize = midi_script_test::MidiScriptFixture::blockSize;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        constexpr int midiRoomBytes = 4096;
        midi.ensureSize (midiRoomBytes);
        buffer.clear();
        midi_script_test::AudioThreadRunner::RealtimeCounts counts;

        base.audio->run ([&]
        {
            const test::ScopedAllocationCounter allocations;
            const test::ScopedLockCounter locks;
            base.mc.processBlockChunked (buffer, midi, midiRoomBytes);
            counts.allocations = allocations.getNumAllocations();
            counts.locks = locks.getNumLocks();
        }, false);

        if (head.playing.load())
        {
            playedSamples += blockSize;
            head.ppq.store ((double) playedSamples / rate * head.bpm.load() / 60.0);
        }

        return counts;
    }

    double rate = midi_script_test::MidiScriptFixture::rate;
    int64_t playedSamples = 0;
    midi_script_test::MidiScriptFixture base { midi_script_test::makeActionScript(), midi_script_test::Host::rootChain };
    HostPlayHead head;
    test::StubAudioProcessor host;
    JavascriptMidiProcessor* script = nullptr;
};

/** Hears the controller's own reports, which come only from engine blocks that were
    processed (a block that finds the audio lock taken is skipped silently). */
struct ReportCounter : public TempoListener
{
    void tempoChanged (double) override { reports[0].fetch_add (1); }
    void onTransportChange (bool, double) override { reports[1].fetch_add (1); }
    void onSignatureChange (int, int) override { reports[2].fetch_add (1); }

    std::array<std::atomic<int>, 3> reports {};
};

/** "Out.enter()" and "Out.leave()" around a script function's body: counts the threads
    inside at once and the audio thread's calls; a call from any other thread waits in
    enter() while the gate is closed. */
struct FunctionProbe
{
    FunctionProbe (juce::DynamicObject& out, std::thread::id audioThread)
    {
        out.setMethod ("enter", [this, audioThread] (const juce::var::NativeFunctionArgs&)
        {
            if (inside.fetch_add (1) > 0)
                overlaps.fetch_add (1);

            if (std::this_thread::get_id() == audioThread)
            {
                audioCalls.fetch_add (1);
                return juce::var();
            }

            std::unique_lock<std::mutex> l (lock);
            ++heldCalls;
            changed.notify_all();
            changed.wait (l, [this] { return open || permits > 0; });

            if (! open)
                --permits;

            return juce::var();
        });

        out.setMethod ("leave", [this] (const juce::var::NativeFunctionArgs&)
        {
            inside.fetch_sub (1);
            return juce::var();
        });
    }

    /** Waits until that many calls of other threads have come to the gate. */
    bool waitUntilHeld (int count = 1)
    {
        std::unique_lock<std::mutex> l (lock);
        return changed.wait_for (l, std::chrono::minutes (2), [this, count] { return heldCalls >= count; });
    }

    /** As waitUntilHeld, but gives up (false) once stop is set. */
    bool waitUntilHeldUnless (int count, const std::atomic<bool>& stop)
    {
        std::unique_lock<std::mutex> l (lock);

        while (heldCalls < count)
        {
            if (stop.load())
                return false;

            changed.wait_for (l, std::chrono::milliseconds (50));
        }

        return true;
    }

    int getHeldCalls()
    {
        const std::lock_guard<std::mutex> l (lock);
        return heldCalls;
    }

    /** Lets one call waiting at the closed gate (or the next one to come) through. */
    void permitOne()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            ++permits;
        }

        changed.notify_all();
    }

    void setOpen (bool shouldBeOpen)
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            open = shouldBeOpen;
        }

        changed.notify_all();
    }

    std::atomic<int> inside { 0 }, overlaps { 0 }, audioCalls { 0 };

private:
    std::mutex lock;
    std::condition_variable changed;
    int heldCalls = 0, permits = 0;
    bool open = false;
};
/** A script that keeps the first 100 grid steps it hears (index, timestamp and first flag, in
    turn) in steps, the transport in the given sync mode. */
juce::String gridRecorder (const char* syncMode)
{
    return juce::String ("const var th = Engine.createTransportHandler();\n"
                         "const var steps = Buffer.create(300);\n"
                         "reg numSteps = 0;\n"
                         "inline function onGrid(index, timestamp, first) {\n"
                         "  if (numSteps < 100) { steps[3 * numSteps] = index; steps[3 * numSteps + 1] = timestamp; steps[3 * numSteps + 2] = first; numSteps = numSteps + 1; }\n"
                         "}\n"
                         "th.setSyncMode(")
         + syncMode + ");\nth.setOnGridChange(true, onGrid);\n";
}

/** The grid steps the script of gridRecorder heard against the model's (transport_models.py)
    for numBlocks blocks from 0 at 120 bpm and 48 kHz in sixteenth notes: each step's index and
    offset, and where asked its first flag (set on the first step only). */
void expectTheModelsGridSteps (TransportFixture& f, int numBlocks, int blockSize, bool firstFlags)
{
    juce::StringPairArray params;
    params.set ("bpm", "120");
    params.set ("rate", "48000");
    params.set ("quarters", "0.25");
    params.set ("samples", juce::String (numBlocks * blockSize));
    params.set ("block", juce::String (blockSize));
    const auto expected = test::runPythonModel ("scripting/tests/transport_models.py", "grid", {}, params);
    ASSERT_EQ (expected.size() % 3, 0u);

    const int numSteps = (int) f.eval ("numSteps");
    EXPECT_EQ ((size_t) numSteps, expected.size() / 3);

    for (int i = 0; i < juce::jmin (numSteps, (int) expected.size() / 3); ++i)
    {
        EXPECT_EQ ((int) f.eval ("steps[" + juce::String (3 * i) + "]"), (int) expected[(size_t) (3 * i)]) << "step " << i;
        EXPECT_EQ ((int) f.eval ("steps[" + juce::String (3 * i + 1) + "]"), (int) expected[(size_t) (3 * i + 2)]) << "offset of step " << i;

        if (firstFlags)
        {
            EXPECT_EQ ((int) f.eval ("steps[" + juce::String (3 * i + 2) + "]"), i == 0 ? 1 : 0) << "first flag of step " << i;
        }
    }
}
} // namespace

TEST (TransportHandler, TempoTransportAndSignatureCallAtOnceAndAfterEachHostChange)
{
    TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                        "var tempos = []; var states = []; var signatures = [];\n"
                        "th.setOnTempoChange(false, function(t) { tempos.push(t); });\n"
                        "th.setOnTransportChange(false, function(p) { states.push(p); });\n"
                        "th.setOnSignatureChange(false, function(n, d) { signatures.push(n + \"/\" + d); });\n");

    EXPECT_EQ (f.eval ("tempos.join(\",\")").toString(), "120.0") << "the current tempo at once";
    EXPECT_EQ (f.eval ("states.join(\",\")").toString(), "0");
    EXPECT_EQ (f.eval ("signatures.join(\",\")").toString(), "4/4");

    f.head.bpm.store (90.0);
    f.head.playing.store (true);
    f.head.numerator.store (3);
    f.playBlocks (3);

    ASSERT_TRUE (test::pumpUntil ([&] { return f.eval ("tempos.length + states.length + signatures.length").toString() == "6"; }, 5000))
        << f.eval ("tempos.join(\",\") + \" \" + states.join(\",\") + \" \" + signatures.join(\",\")").toString();
    EXPECT_EQ (f.eval ("tempos.join(\",\")").toString(), "120.0,90.0");
    EXPECT_EQ (f.eval ("states.join(\",\")").toString(), "0,1");
    EXPECT_EQ (f.eval ("signatures.join(\",\")").toString(), "4/4,3/4");
    EXPECT_EQ ((double) f.eval ("Engine.getPlayHead().bpm"), 90.0);
    EXPECT_TRUE ((bool) f.eval ("Engine.getPlayHead() == Engine.getPlayHead()")) << "one object";

    // Tempos the host should never send: nothing breaks, the clock keeps a usable grid.
    for (double bad : { 0.0, std::nan (""), 1.0e9 })
    {
        f.head.bpm.store (bad);
        f.playBlocks (2);
        EXPECT_GE (f.base.mc.getEngineClock().getSamplesPerGrid(), 1) << bad;
    }

    f.head.bpm.store (120.0);
    f.playBlocks (2);
}

TEST (TransportHandler, SynchronousCallbacksTakeInlineFunctionsOfTheirParameterCountOnly)
{
    TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                        "reg gridCalls = 0;\n"
                        "inline function twoArgs(a, b) {}\n"
                        "inline function onGrid(index, timestamp, first) { gridCalls = gridCalls + 1; }\n"
                        "function normal(t) {}\n");

    struct Case { const char* call; const char* error; };
    const Case cases[] = {
        { "th.setOnTempoChange(true, normal);", "Must use inline functions for synchronous callback" },
        { "th.setOnTempoChange(SyncNotification, function(t) {});", "Must use inline functions for synchronous callback" },
        { "th.setOnTempoChange(true, twoArgs);", "Parameter amount mismatch for callback. Expected 1" },
        { "th.setOnGridChange(true, twoArgs);", "Parameter amount mismatch for callback. Expected 3" },
    };

    for (const auto& c : cases)
    {
        const auto error = f.run (c.call);
        EXPECT_TRUE (error.contains (c.error)) << c.call << ": " << error;
    }

    EXPECT_FALSE (f.handler().hasCallback (ScriptingApi::TransportHandler::TempoSlot, true));

    // One function one way: async first, then sync keeps only the sync registration.
    ASSERT_EQ (f.run ("th.setOnGridChange(false, onGrid); th.setOnGridChange(true, onGrid);"), "");
    EXPECT_TRUE (f.handler().hasCallback (ScriptingApi::TransportHandler::GridSlot, true));
    EXPECT_FALSE (f.handler().hasCallback (ScriptingApi::TransportHandler::GridSlot, false));

    ASSERT_EQ (f.run ("th.setSyncMode(th.ExternalOnly); th.setEnableGrid(true, 11);"), "");
    f.head.playing.store (true);
    f.playBlocks (40);
    const int calls = (int) f.eval ("gridCalls");
    EXPECT_GT (calls, 2);

    // An undefined beat function takes the handler off the beat and grid reports.
    ASSERT_EQ (f.run ("th.setOnBeatChange(true, undefined);"), "");
    f.playBlocks (40);
    EXPECT_EQ ((int) f.eval ("gridCalls"), calls);

    // A new grid registration brings them back.
    ASSERT_EQ (f.run ("th.setOnGridChange(true, onGrid);"), "");
    f.playBlocks (40);
    EXPECT_GT ((int) f.eval ("gridCalls"), calls);
}

TEST (TransportHandler, GridStepsLandOnTheSamplePositionsOfTheModel)
{
    TransportFixture f (gridRecorder ("th.ExternalOnly"));

    constexpr int blockSize = midi_script_test::MidiScriptFixture::blockSize;
    f.rate = 48000.0;
    f.base.mc.prepareToPlay (48000.0, blockSize);
    ASSERT_EQ (f.run ("th.setEnableGrid(true, 11);"), ""); // sixteenth notes
    EXPECT_EQ (f.base.mc.getEngineClock().getSamplesPerGrid(), 6000);

    // Refused grids change nothing.
    for (const char* call : { "th.setEnableGrid(false, 19);", "th.setEnableGrid(false, -1);" })
    {
        ASSERT_EQ (f.run (call), "") << call;
        EXPECT_TRUE (f.base.mc.getEngineClock().isGridEnabled()) << call;
        EXPECT_EQ (f.base.mc.getEngineClock().getSamplesPerGrid(), 6000) << call;
    }

    EXPECT_TRUE (f.base.flushSoftErrors().joinIntoString ("\n").contains ("Illegal tempo value. Use 1-18"));

    const int numBlocks = 100;
    f.head.playing.store (true);
    f.playBlocks (numBlocks);

    expectTheModelsGridSteps (f, numBlocks, blockSize, true);
}

// Oversampled, the engine renders at twice the host's rate while a script's grid steps and its
// transport reading stay the host's: the clock counted the host's samples at the engine's rate,
// so following the host a script heard about half the grid steps, at twice their offsets, and
// on the internal clock it read half the samples and quarter notes, its steps twice as far
// apart. Following the host and on the internal clock, at the host's rate and oversampled twice,
// the steps land where the model puts them and Engine.getPlayHead() reads the time played.
TEST (TransportHandler, OversampledTheScriptsGridStepsAndPlayHeadAreTheHostsSamples)
{
    constexpr int blockSize = midi_script_test::MidiScriptFixture::blockSize;
    constexpr int numBlocks = 100;

    for (const auto factor : { 1, 2 })
    {
        for (const auto internal : { false, true })
        {
            SCOPED_TRACE (juce::String (internal ? "internal clock" : "following the host") + ", oversampled " + juce::String (factor)
                          + " times");
            TransportFixture f (gridRecorder (internal ? "th.InternalOnly" : "th.ExternalOnly"));
            f.rate = 48000.0;
            f.base.mc.prepareToPlay (48000.0, blockSize);

            if (factor > 1)
            {
                f.base.mc.setMinimumSampleRate (48000.0 * factor);
                ASSERT_TRUE (test::pumpUntil ([&] { return f.base.mc.getOversamplingFactor() == factor; }));

                // Waits for the loading thread's own prepare (under the audio lock) to end.
                f.base.mc.prepareToPlay (48000.0, blockSize);
            }

            ASSERT_EQ (f.run ("th.setEnableGrid(true, 11);"), ""); // sixteenth notes
            EXPECT_EQ (f.base.mc.getEngineClock().getSamplesPerGrid(), 6000) << "a sixteenth at 120 bpm in the host's samples";

            // The internal clock starts at the next block's first sample, as the host plays from 0.
            ASSERT_EQ (f.run (internal ? "th.startInternalClock(0);" : ""), "");
            f.head.playing.store (! internal);
            f.playBlocks (numBlocks);

            expectTheModelsGridSteps (f, numBlocks, blockSize, false);

            // The engine's position in the last block: the time played before its start.
            const auto played = (numBlocks - 1) * blockSize;
            EXPECT_TRUE ((bool) f.eval ("Engine.getPlayHead().isPlaying"));
            EXPECT_EQ ((double) f.eval ("Engine.getPlayHead().timeInSamples"), internal ? played + blockSize : played)
                << "the internal clock counts the samples up to its block's end";
            const auto quarters = (double) f.eval ("Engine.getPlayHead().ppqPosition");
            const auto wantSeconds = (internal ? played + blockSize : played) / 48000.0;

            // The internal clock's quarter note comes from the samples it counted.
            EXPECT_NEAR (quarters, wantSeconds * 2.0, 1.0e-9);

            // Its seconds and its bar (of 4/4, 96000 samples) as well; the host here gives neither.
            if (internal)
            {
                EXPECT_NEAR ((double) f.eval ("Engine.getPlayHead().timeInSeconds"), wantSeconds, 1.0e-12);
                EXPECT_EQ ((double) f.eval ("Engine.getPlayHead().ppqPositionOfLastBarStart"),
                           4.0 * ((played + blockSize) / 96000));
            }
        }
    }
}

// The internal clock counts samples: over ten seconds at 44.1 kHz a script hears each sixteenth
// within a sample of k x 5512.5 samples from the start and Engine.getPlayHead() reads the quarter
// note of the samples played. The clock kept whole milliseconds and whole-sample grid lengths:
// the steps fell behind by half a sample each (40 samples after ten seconds, and one step too
// many), and the synced clock, which without a host's position reads its own back each block,
// lost up to a millisecond per block (its steps thousands of samples late). At the host's rate
// and oversampled twice, the internal clock alone, synced and the host preferred, the host
// giving no position.
TEST (TransportHandler, TheScriptsGridStepsAndPlayHeadOnTheInternalClockNeverDrift)
{
    constexpr int blockSize = midi_script_test::MidiScriptFixture::blockSize;
    constexpr double rate = 44100.0;
    constexpr int numBlocks = (int) (10 * rate + blockSize - 1) / blockSize;
    const auto sixteenth = rate / 8.0;

    for (const auto factor : { 1, 2 })
    {
        for (const auto* mode : { "th.InternalOnly", "th.SyncInternal", "th.PreferExternal" })
        {
            SCOPED_TRACE (juce::String (mode) + ", oversampled " + juce::String (factor) + " times");
            TransportFixture f (gridRecorder (mode));
            f.rate = rate;
            f.head.answers.store (false);
            f.base.mc.prepareToPlay (rate, blockSize);

            if (factor > 1)
            {
                f.base.mc.setMinimumSampleRate (rate * factor);
                ASSERT_TRUE (test::pumpUntil ([&] { return f.base.mc.getOversamplingFactor() == factor; }));

                // Waits for the loading thread's own prepare (under the audio lock) to end.
                f.base.mc.prepareToPlay (rate, blockSize);
            }

            ASSERT_EQ (f.run ("th.setEnableGrid(true, 11); th.startInternalClock(0);"), ""); // sixteenth notes

            // The block each step was heard in: the steps are more than a block apart.
            std::vector<int> blockOfStep;
            int late = 0;
            double worst = 0.0;

            for (int block = 0; block < numBlocks; ++block)
            {
                f.playBlocks (1);

                for (int heard = (int) f.eval ("numSteps"); (int) blockOfStep.size() < heard;)
                    blockOfStep.push_back (block);
            }

            EXPECT_EQ ((int) blockOfStep.size(), (int) std::ceil (numBlocks * blockSize / sixteenth)) << "steps heard";

            for (int k = 0; k < (int) blockOfStep.size(); ++k)
            {
                EXPECT_EQ ((int) f.eval ("steps[" + juce::String (3 * k) + "]"), k) << "the index of step " << k;
                const auto heard = blockOfStep[(size_t) k] * blockSize + (int) f.eval ("steps[" + juce::String (3 * k + 1) + "]");
                worst = std::max (worst, std::abs (heard - k * sixteenth));
                late += std::abs (heard - k * sixteenth) < 1.0 ? 0 : 1;
            }

            EXPECT_EQ (late, 0) << "steps a sample or more from k x 5512.5; the worst is " << worst << " samples off";

            // The position of the last block: the samples up to its end.
            EXPECT_EQ ((double) f.eval ("Engine.getPlayHead().timeInSamples"), (double) numBlocks * blockSize);
            EXPECT_NEAR ((double) f.eval ("Engine.getPlayHead().ppqPosition"), numBlocks * blockSize / rate * 2.0, 1.0e-9);
            EXPECT_NEAR ((double) f.eval ("Engine.getPlayHead().timeInSeconds"), numBlocks * blockSize / rate, 1.0e-12);
            EXPECT_EQ ((double) f.eval ("Engine.getPlayHead().ppqPositionOfLastBarStart"), 4.0 * (numBlocks * blockSize / 88200))
                << "the bar of 4/4 (88200 samples) the samples played are in";
        }
    }
}

// Oversampled, a script inside the render (its MIDI callbacks and timers) hears the block's events
// at the engine's rate, the rate Engine.getSampleRate() gives: the offsets it hands the internal
// transport and the grid steps it hears there are at that rate too. The transport took the
// offset as the host's and reported the first step in the host's samples, so a script that
// started or stopped the transport at a note's time moved it to twice (four times) the note's
// place, or to the block's end, and heard the step at half the note's time. A note 100 host
// samples into a block, at 48 and 44.1 kHz, oversampled 1, 2 and 4 times, in each internal
// mode and the host preferred: the change happens at the note's host sample, the step there is
// heard at the note's own time and the steps after it, heard before the render, where the host's
// samples put them.
TEST (TransportHandler, InsideTheRenderTheTransportTakesAndGivesOffsetsAtTheRateOfTheEvents)
{
    constexpr int blockSize = midi_script_test::MidiScriptFixture::blockSize;
    constexpr int hostOffset = 100;
    struct Case { const char* mode; bool start; };
    const Case cases[] = { { "th.InternalOnly", true },   { "th.PreferInternal", true },  { "th.SyncInternal", true },
                           { "th.PreferExternal", true }, { "th.InternalOnly", false },   { "th.PreferInternal", false },
                           { "th.SyncInternal", false },  { "th.PreferExternal", false } };

    for (const auto rate : { 48000.0, 44100.0 })
    {
        for (const auto factor : { 1, 2, 4 })
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.start ? "started" : "stopped") + " in " + c.mode + " at " + juce::String (rate)
                              + " Hz, oversampled " + juce::String (factor) + " times");
                TransportFixture f (gridRecorder (c.mode) + "reg noteTime = -1;\n");
                auto& clock = f.base.mc.getEngineClock();
                f.rate = rate;
                f.base.mc.prepareToPlay (rate, blockSize);

                if (factor > 1)
                {
                    f.base.mc.setMinimumSampleRate (rate * factor);
                    ASSERT_TRUE (test::pumpUntil ([&] { return f.base.mc.getOversamplingFactor() == factor; }));

                    // Waits for the loading thread's own prepare (under the audio lock) to end.
                    f.base.mc.prepareToPlay (rate, blockSize);
                }

                ASSERT_EQ (f.run ("th.setEnableGrid(true, 11);"), ""); // sixteenth notes

                if (! c.start)
                {
                    ASSERT_EQ (f.run ("th.startInternalClock(0);"), "");
                    f.playBlocks (3);
                    ASSERT_EQ (clock.getCurrentState(), EngineClock::InternalRunning);
                }

                // The script moves the note to 100 host samples into the block, in its own time.
                const auto milliseconds = juce::String (hostOffset * 1000.0 / rate, 12);
                ASSERT_EQ (f.run ("noteOnAction = function() { Message.delayEvent(Math.round(Engine.getSamplesForMilliSeconds(" + milliseconds
                                  + "))); noteTime = Message.getTimestamp(); th." + (c.start ? "start" : "stop") + "InternalClock(noteTime); };"),
                           "");
                const int stepsBefore = (int) f.eval ("numSteps");
                ASSERT_TRUE (f.base.mc.getKeyboardState().addPendingInput (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
                f.playBlocks (1);

                EXPECT_EQ ((int) f.eval ("noteTime"), hostOffset * factor) << "the note's time at the engine's rate";
                EXPECT_EQ (clock.getCurrentState(), c.start ? EngineClock::InternalRunning : EngineClock::Stopped)
                    << "the change happened in the note's block";
                EXPECT_EQ (clock.getUptime(), blockSize - hostOffset) << "the host's samples from the change to the block's end";

                if (! c.start)
                    continue;

                ASSERT_EQ ((int) f.eval ("numSteps"), stepsBefore + 1) << "the first step, heard inside the render";
                EXPECT_EQ ((int) f.eval ("steps[1]"), hostOffset * factor) << "the first step at the note's own time";
                EXPECT_EQ ((int) f.eval ("steps[2]"), 1) << "its first flag";

                // The steps after it, heard before each block's render: the host's samples from the
                // note's block on, each in the sample holding 100 + k x a sixteenth.
                std::vector<int> blockOfStep (1, 0);

                for (int block = 1; block < 40; ++block)
                {
                    f.playBlocks (1);

                    for (int heard = (int) f.eval ("numSteps"); (int) blockOfStep.size() < heard;)
                        blockOfStep.push_back (block);
                }

                EXPECT_GE (blockOfStep.size(), 3u);

                for (int k = 1; k < (int) blockOfStep.size(); ++k)
                {
                    const auto heard = blockOfStep[(size_t) k] * blockSize + (int) f.eval ("steps[" + juce::String (3 * k + 1) + "]");
                    EXPECT_EQ (heard, hostOffset + (int) std::floor (k * rate / 8.0)) << "step " << k;
                }
            }
        }
    }
}

namespace
{
/** Each synchronous transport function's registration, and a change of the host's position
    that makes it run every few blocks. */
struct SynchronousFunctionRow
{
    const char* registration;
    std::function<void (HostPlayHead&, int block)> change;
};

const SynchronousFunctionRow synchronousFunctionRows[] = {
    { "th.setOnTempoChange(true, onTempo);", [] (HostPlayHead& h, int i) { h.bpm.store (i % 2 == 0 ? 120.0 : 121.0); } },
    { "th.setOnTransportChange(true, onTransport);", [] (HostPlayHead& h, int i) { h.playing.store (i % 4 < 2); } },
    { "th.setOnSignatureChange(true, onSignature);", [] (HostPlayHead& h, int i) { h.numerator.store (i % 2 == 0 ? 3 : 4); } },
    { "th.setOnBeatChange(true, onBeat);", [] (HostPlayHead& h, int) { h.playing.store (true); } },
    { "th.setOnGridChange(true, onGrid);", [] (HostPlayHead& h, int) { h.playing.store (true); } },
};
} // namespace

// A synchronous transport function runs inside the engine block, where the script engine asked
// JUCE whether it ran on the message thread before each call: JUCE's answer takes a lock, so
// each tempo, play-state, signature, beat and grid report took a blocking lock on the audio
// thread. With the host changing each of them every few blocks, every function runs and none
// of its blocks locks or allocates.
TEST (TransportHandler, ASynchronousTransportFunctionTakesNoLockOnTheAudioThread)
{
    const auto& rows = synchronousFunctionRows;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.registration);
        TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                            "reg calls = 0;\n"
                            "inline function onTempo(t) { calls = calls + 1; }\n"
                            "inline function onTransport(p) { calls = calls + 1; }\n"
                            "inline function onSignature(n, d) { calls = calls + 1; }\n"
                            "inline function onBeat(b, bar) { calls = calls + 1; }\n"
                            "inline function onGrid(i, t, first) { calls = calls + 1; }\n"
                            "th.setSyncMode(th.ExternalOnly); th.setEnableGrid(true, 11);\n");
        ASSERT_TRUE (f.prepare (48000.0, 1));
        ASSERT_EQ (f.run (row.registration), "");
        const int callsBefore = (int) f.eval ("calls");
        int allocations = 0, locks = 0;

        // The first block makes the function's first audio-thread call.
        row.change (f.head, 0);
        f.playBlocks (1);

        for (int block = 1; block < 200; ++block) // four beats at 120 bpm
        {
            row.change (f.head, block);
            const auto counts = f.playCountedBlock();
            allocations += counts.allocations;
            locks += counts.locks;
        }

        EXPECT_GE ((int) f.eval ("calls") - callsBefore, 3) << "the function ran on the audio thread";
        EXPECT_EQ (locks, 0) << "blocking locks on the audio thread";
        EXPECT_EQ (allocations, 0) << "allocations on the audio thread";
    }
}

// A script's synchronous grid function hears each step before the block's render, in the host's
// samples, and plays a note there: one at the step's offset and one 50 host samples into the
// block. At 48 and 44.1 kHz, the root rendered at the host's rate and oversampled 2 and 4 times,
// on the internal clock: each note lies in the step's block at its host sample (that sample times
// the oversampling factor in the render's events), and the blocks allocate and lock nothing.
TEST (TransportHandler, NotesAGridFunctionPlaysLieAtTheirHostSamples)
{
    constexpr int blockSize = midi_script_test::MidiScriptFixture::blockSize;
    constexpr int fixedOffset = 50;
    constexpr int numBlocks = 60;

    for (const auto rate : { 48000.0, 44100.0 })
    {
        for (const auto factor : { 1, 2, 4 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, oversampled " + juce::String (factor) + " times");
            TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                                "const var offsets = Buffer.create(64);\n"
                                "reg numSteps = 0;\n"
                                "inline function onGrid(index, timestamp, first) {\n"
                                "  if (numSteps < 64) { offsets[numSteps] = timestamp; numSteps = numSteps + 1; }\n"
                                "  Synth.addNoteOn(1, 60, 100, timestamp);\n"
                                "  Synth.addNoteOn(1, 72, 100, "
                                + juce::String (fixedOffset)
                                + ");\n"
                                  "}\n"
                                  "th.setSyncMode(th.InternalOnly);\n"
                                  "th.setOnGridChange(true, onGrid);\n");
            ASSERT_TRUE (f.prepare (rate, factor));
            ASSERT_EQ (f.run ("th.setEnableGrid(true, 11); th.startInternalClock(0);"), ""); // sixteenth notes

            int steps = 0, misplaced = 0, allocations = 0, locks = 0;

            for (int block = 0; block < numBlocks; ++block)
            {
                const auto counts = f.playCountedBlock();

                // The first block makes the script's first calls on the audio thread.
                if (block > 0)
                {
                    allocations += counts.allocations;
                    locks += counts.locks;
                }

                const auto notes = midi_script_test::ofType (f.base.handledEvents(), QuorEvent::Type::NoteOn);

                for (const int heard = (int) f.eval ("numSteps"); steps < heard; ++steps)
                {
                    const int offset = (int) f.eval ("offsets[" + juce::String (steps) + "]");
                    EXPECT_LT (offset, blockSize) << "step " << steps << " in the host's samples";

                    for (const auto& [number, hostSample] : { std::pair<int, int> { 60, offset }, { 72, fixedOffset } })
                    {
                        const auto found = std::find_if (notes.begin(), notes.end(), [&, n = number] (const QuorEvent& e)
                                                         { return e.getNoteNumber() == n; });
                        const int at = found != notes.end() ? (int) found->getTimestamp() : -1;
                        misplaced += at == hostSample * factor ? 0 : 1;
                        EXPECT_EQ (at, hostSample * factor) << "note " << number << " of step " << steps << " (block " << block
                                                            << "), meant for host sample " << hostSample;
                    }
                }
            }

            EXPECT_EQ (steps, (int) std::ceil (numBlocks * blockSize / (rate / 8.0))) << "steps heard";
            EXPECT_EQ (misplaced, 0) << "notes away from their host sample";
            EXPECT_EQ (allocations, 0) << "allocations on the audio thread";
            EXPECT_EQ (locks, 0) << "blocking locks on the audio thread";
        }
    }
}

// Every event maker a synchronous grid function can call takes its offsets as the step's own
// are given there, the host's samples from the block's start: the render's events lie that many
// host samples into the step's block (times the oversampling factor), and those that take no
// offset at the block's start (the fades and controllers at the current event, of which there
// is none). On the audio thread a MIDI callback's offsets lose the block's length; ahead of the
// render they lost it too, so every event went to the block's first sample, at every factor.
TEST (TransportHandler, EveryEventMakerOfAGridFunctionTakesTheHostsSamplesOfTheStepsBlock)
{
    constexpr int numBlocks = 36; // a step in blocks 0, 11, 23 and 35 at 48 kHz (0, 10, 21 and 32 at 44.1 kHz)
    using Type = QuorEvent::Type;

    enum class Place
    {
        step,             // the step's offset
        stepOrOneSample,  // a note-off: the step's offset, or a sample after the block's start
        oneSample,        // a note-off without an offset: a sample after the block's start
        blockStart,       // no offset taken: the block's first sample
        fadeEnd           // a sample of the render after a fade of 5 ms from the block's start
    };

    struct Row
    {
        const char* call; // the grid function's statement, with its timestamp
        Type type;
        Place place;
    };

    const Row rows[] = {
        { "Synth.addNoteOn(1, 60, 100, timestamp);", Type::NoteOn, Place::step },
        { "Synth.addNoteOff(1, 60, timestamp);", Type::NoteOff, Place::stepOrOneSample },
        { "Synth.addController(1, 7, 64, timestamp);", Type::Controller, Place::step },
        { "Synth.noteOffDelayedByEventId(Synth.addNoteOn(1, 60, 100, 0), timestamp);", Type::NoteOff, Place::step },
        { "holder.setTimestamp(timestamp); Synth.addMessageFromHolder(holder);", Type::NoteOn, Place::step },
        { "Synth.playNote(60, 100);", Type::NoteOn, Place::blockStart },
        { "Synth.playNoteWithStartOffset(1, 60, 100, 1000);", Type::NoteOn, Place::blockStart },
        { "Synth.noteOffByEventId(Synth.addNoteOn(1, 60, 100, 0));", Type::NoteOff, Place::blockStart },
        { "Synth.noteOff(60);", Type::NoteOff, Place::oneSample },
        { "Synth.sendController(7, 64);", Type::Controller, Place::blockStart },
        { "Synth.addVolumeFade(Synth.addNoteOn(1, 60, 100, 0), 5, -6);", Type::VolumeFade, Place::blockStart },
        { "Synth.addPitchFade(Synth.addNoteOn(1, 60, 100, 0), 5, 2, 0);", Type::PitchFade, Place::blockStart },
        { "Synth.addVolumeFade(Synth.addNoteOn(1, 60, 100, 0), 5, -100);", Type::NoteOff, Place::fadeEnd },
    };

    for (const auto rate : { 48000.0, 44100.0 })
    {
        for (const auto factor : { 1, 2, 4 })
        {
            for (const auto& row : rows)
            {
                SCOPED_TRACE (juce::String (row.call) + " at " + juce::String (rate) + " Hz, oversampled " + juce::String (factor) + " times");
                TransportFixture f (juce::String ("const var th = Engine.createTransportHandler();\n"
                                                  "const var holder = Engine.createMessageHolder();\n"
                                                  "holder.setType(1); holder.setChannel(1); holder.setNoteNumber(64); holder.setVelocity(100);\n"
                                                  "const var offsets = Buffer.create(16);\n"
                                                  "reg numSteps = 0;\n"
                                                  "inline function onGrid(index, timestamp, first) {\n"
                                                  "  if (numSteps < 16) { offsets[numSteps] = timestamp; numSteps = numSteps + 1; }\n  ")
                                    + row.call
                                    + "\n}\n"
                                      "th.setSyncMode(th.InternalOnly);\n"
                                      "th.setOnGridChange(true, onGrid);\n");
                ASSERT_TRUE (f.prepare (rate, factor));

                // The clock starts 30 samples into the first block: no step at a block's start.
                ASSERT_EQ (f.run ("th.setEnableGrid(true, 11); th.startInternalClock(30);"), ""); // sixteenth notes
                f.base.takeConsole();

                int steps = 0, misplaced = 0, allocations = 0, locks = 0;

                for (int block = 0; block < numBlocks; ++block)
                {
                    const auto counts = f.playCountedBlock();

                    if (block > 0)
                    {
                        allocations += counts.allocations;
                        locks += counts.locks;
                    }

                    const auto events = midi_script_test::ofType (f.base.handledEvents(), row.type);

                    for (const int heard = (int) f.eval ("numSteps"); steps < heard; ++steps)
                    {
                        const int offset = (int) f.eval ("offsets[" + juce::String (steps) + "]");
                        int want = 0;

                        switch (row.place)
                        {
                            case Place::step:            want = offset * factor; break;
                            case Place::stepOrOneSample: want = juce::jmax (1, offset) * factor; break;
                            case Place::oneSample:       want = factor; break;
                            case Place::blockStart:      want = 0; break;
                            case Place::fadeEnd:         want = (int) (0.005 * rate * factor + 1.0); break;
                        }

                        const int at = events.empty() ? -1 : (int) events.back().getTimestamp();
                        misplaced += at == want ? 0 : 1;
                        EXPECT_EQ (at, want) << "step " << steps << " (block " << block << ") at host sample " << offset;
                    }
                }

                EXPECT_EQ (steps, 4) << "steps heard";
                EXPECT_EQ (misplaced, 0) << "events away from their place";
                EXPECT_EQ (allocations, 0) << "allocations on the audio thread";
                EXPECT_EQ (locks, 0) << "blocking locks on the audio thread";

                const auto reported = f.base.flushSoftErrors();
                EXPECT_TRUE (reported.isEmpty()) << reported.joinIntoString ("\n");
            }
        }
    }
}

// Each synchronous transport function hears its report ahead of the block's render, as the grid
// function does, and a note it plays 50 host samples in lies there in the block of the report,
// at the host's rate and oversampled twice and four times: it went to the block's first sample.
TEST (TransportHandler, ANoteEverySynchronousTransportFunctionPlaysLiesAtItsHostSample)
{
    constexpr int offset = 50;

    const auto& rows = synchronousFunctionRows;

    for (const auto factor : { 1, 2, 4 })
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.registration) + " oversampled " + juce::String (factor) + " times");
            const auto play = "Synth.addNoteOn(1, 60, 100, " + juce::String (offset) + "); calls = calls + 1;";
            TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                                "reg calls = 0;\n"
                                "inline function onTempo(t) { " + play + " }\n"
                                "inline function onTransport(p) { " + play + " }\n"
                                "inline function onSignature(n, d) { " + play + " }\n"
                                "inline function onBeat(b, bar) { " + play + " }\n"
                                "inline function onGrid(i, t, first) { " + play + " }\n"
                                "th.setSyncMode(th.ExternalOnly); th.setEnableGrid(true, 11);\n");
            ASSERT_TRUE (f.prepare (48000.0, factor));
            ASSERT_EQ (f.run (row.registration), "");
            int calls = (int) f.eval ("calls"), blocksWithCalls = 0, misplaced = 0;

            for (int block = 0; block < 200; ++block) // four beats at 120 bpm
            {
                row.change (f.head, block);
                f.playBlocks (1);
                const int now = (int) f.eval ("calls");

                if (now == calls)
                    continue;

                calls = now;
                ++blocksWithCalls;
                const auto notes = midi_script_test::ofType (f.base.handledEvents(), QuorEvent::Type::NoteOn);
                const int at = notes.empty() ? -1 : (int) notes.back().getTimestamp();
                misplaced += at == offset * factor ? 0 : 1;
                EXPECT_EQ (at, offset * factor) << "block " << block;
            }

            EXPECT_GE (blocksWithCalls, 3) << "the function ran on the audio thread";
            EXPECT_EQ (misplaced, 0) << "notes away from their host sample";
        }
    }
}

TEST (TransportHandler, ClockSettingsAndTheOfflineFlag)
{
    TransportFixture f ("const var th = Engine.createTransportHandler();\n");
    auto& clock = f.base.mc.getEngineClock();

    EXPECT_EQ ((int) f.eval ("th.Inactive"), 0);
    EXPECT_EQ ((int) f.eval ("th.SyncInternal"), 5);

    // Inactive: starting the internal clock does nothing.
    ASSERT_EQ (f.run ("th.startInternalClock(0);"), "");
    f.playBlocks (2);
    EXPECT_EQ (clock.getCurrentState(), EngineClock::Stopped);

    ASSERT_EQ (f.run ("th.setSyncMode(th.InternalOnly); th.startInternalClock(100);"), "");
    f.playBlocks (2);
    EXPECT_EQ (clock.getCurrentState(), EngineClock::InternalRunning);
    ASSERT_EQ (f.run ("th.stopInternalClock(0);"), "");
    f.playBlocks (2);
    EXPECT_EQ (clock.getCurrentState(), EngineClock::Stopped);

    ASSERT_EQ (f.run ("th.setLinkBpmToSyncMode(true);"), "");
    EXPECT_TRUE (clock.isBpmLinkedToSyncMode());

    EXPECT_FALSE ((bool) f.eval ("th.isNonRealtime()"));
    f.base.mc.getSampleManager().setNonRealtime (true);
    EXPECT_TRUE ((bool) f.eval ("th.isNonRealtime()"));
    f.base.mc.getSampleManager().setNonRealtime (false);
}

TEST (TransportHandler, RegistrationsWhileTheAudioThreadReportsAreSafe)
{
    TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                        "reg n = 0;\n"
                        "inline function onTempo(t) { n = n + 1; }\n"
                        "inline function onGrid(i, t, first) { n = n + 1; }\n"
                        "function later(t) {}\n"
                        "th.setSyncMode(th.ExternalOnly); th.setEnableGrid(true, 17);\n");

    f.head.playing.store (true);
    std::atomic<bool> done { false };

    // The test thread registers and removes while the audio thread reports every block.
    std::thread audio ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            f.head.bpm.store (i % 2 == 0 ? 120.0 : 121.0);
            f.playBlocks (1);
        }

        done.store (true);
    });

    int rounds = 0;

    while (! done.load() || rounds < 50)
    {
        ASSERT_EQ (f.run ("th.setOnTempoChange(true, onTempo); th.setOnGridChange(true, onGrid);"
                          "th.setOnTempoChange(false, later); th.setOnBeatChange(true, undefined);"),
                   "");
        ++rounds;

        if (done.load() && rounds >= 50)
            break;
    }

    audio.join();
    EXPECT_GT ((int) f.eval ("n"), 0);
}

TEST (TransportHandler, AClockStartedInsideTheBlockChangesThatBlockAndTellsTheListenersAtOnce)
{
    TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                        "reg playingSeen = -1; reg transportCalls = 0; reg seenInCallback = -1; reg firstGridOffset = -1; reg started = 0;\n"
                        "inline function onTransport(p) { playingSeen = p; transportCalls = transportCalls + 1; }\n"
                        "inline function onGrid(index, timestamp, first) { if (first) firstGridOffset = timestamp; }\n"
                        "th.setSyncMode(th.InternalOnly);\n"
                        "th.setOnTransportChange(true, onTransport);\n"
                        "th.setOnGridChange(true, onGrid);\n"
                        "th.setEnableGrid(true, 11);\n");

    constexpr int blockSize = midi_script_test::MidiScriptFixture::blockSize;
    constexpr int offset = 100;
    auto& clock = f.base.mc.getEngineClock();
    f.playBlocks (2);
    const int callsBefore = (int) f.eval ("transportCalls");

    // The script's timer callback runs inside an engine block: it starts the clock once.
    ASSERT_EQ (f.run ("timerAction = function() { if (started == 0) { started = 1; th.startInternalClock(" + juce::String (offset)
                      + "); seenInCallback = playingSeen; Synth.stopTimer(); } };"
                        "Synth.startTimer(0.01);"), "");

    for (int i = 0; i < 200 && (int) f.eval ("started") == 0; ++i)
        f.playBlocks (1);

    ASSERT_EQ ((int) f.eval ("started"), 1) << "the timer never ran";
    EXPECT_EQ ((int) f.eval ("seenInCallback"), 1) << "the transport listener heard the start inside the callback";
    EXPECT_EQ (clock.getCurrentState(), EngineClock::InternalRunning) << "the change happened in the block of the call";
    EXPECT_EQ (clock.getUptime(), blockSize - offset);
    EXPECT_EQ ((int) f.eval ("firstGridOffset"), offset) << "the first grid step lies at the requested offset";

    // The next block goes on from there: the clock ran once per block, and the start was told once.
    f.playBlocks (1);
    EXPECT_EQ (clock.getUptime(), 2 * blockSize - offset);
    EXPECT_EQ ((int) f.eval ("transportCalls"), callsBefore + 1);
    EXPECT_TRUE (f.base.mc.isHostPlaying());

    // Outside the engine block nothing is processed at once: the stop waits for the next block.
    ASSERT_EQ (f.run ("th.stopInternalClock(0);"), "");
    EXPECT_FALSE (f.base.mc.processClockInsideBlock());
    EXPECT_EQ (clock.getCurrentState(), EngineClock::InternalRunning);
    f.playBlocks (1);
    EXPECT_EQ (clock.getCurrentState(), EngineClock::Stopped);
    EXPECT_EQ ((int) f.eval ("playingSeen"), 0);
}

// A registration calls the tempo, play-state and signature functions at once. While a slow
// first call of a synchronous function runs on the registering thread, the engine blocks
// are processed (none skipped for the audio lock) and the audio thread stays out of the
// function; the first call then takes the last report. Registrations beside an audio thread
// that reports every block never have both threads inside the function.
TEST (TransportHandler, ASlowFirstCallLeavesTheBlocksRunningAndNeverMeetsTheAudioThread)
{
    struct Case
    {
        const char* registration;
        int report; // which of the controller's reports each block makes
        std::function<void (HostPlayHead&, int block)> change;
        std::function<double (int block)> seenAfter; // the function's first argument
    };

    const Case cases[] = {
        { "th.setOnTempoChange(true, onTempo);", 0,
          [] (HostPlayHead& h, int i) { h.bpm.store (100.0 + i); }, [] (int i) { return 100.0 + i; } },
        { "th.setOnTransportChange(true, onTransport);", 1,
          [] (HostPlayHead& h, int i) { h.playing.store (i % 2 == 0); }, [] (int i) { return i % 2 == 0 ? 1.0 : 0.0; } },
        { "th.setOnSignatureChange(true, onSignature);", 2,
          [] (HostPlayHead& h, int i) { h.numerator.store (i % 2 == 0 ? 3 : 5); }, [] (int i) { return i % 2 == 0 ? 3.0 : 5.0; } },
    };

    constexpr int numHeldBlocks = 6;

    for (const auto& c : cases)
    {
        TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                            "reg seen = -1;\n"
                            "inline function onTempo(t) { Out.enter(); seen = t; Out.leave(); }\n"
                            "inline function onTransport(p) { Out.enter(); seen = p ? 1 : 0; Out.leave(); }\n"
                            "inline function onSignature(n, d) { Out.enter(); seen = n; Out.leave(); }\n");

        ReportCounter counter;
        f.base.mc.addTempoListener (&counter);
        counter.reports[(size_t) c.report] = 0;
        FunctionProbe probe (*f.base.out, f.base.audio->getId());

        // The host moves on every block while the first call waits at the probe's gate.
        bool firstCallHeld = false;
        int reportsWhileHeld = -1, audioCallsWhileHeld = -1;

        std::thread host ([&]
        {
            firstCallHeld = probe.waitUntilHeld();

            for (int i = 0; firstCallHeld && i < numHeldBlocks; ++i)
            {
                c.change (f.head, i);
                f.playBlocks (1);
            }

            reportsWhileHeld = counter.reports[(size_t) c.report].load();
            audioCallsWhileHeld = probe.audioCalls.load();
            probe.setOpen (true);
        });

        const auto error = f.run (c.registration);
        host.join();

        ASSERT_EQ (error, "") << c.registration;
        ASSERT_TRUE (firstCallHeld) << c.registration << ": the first call never ran";
        EXPECT_EQ (reportsWhileHeld, numHeldBlocks) << c.registration << ": engine blocks were skipped while the first call ran";
        EXPECT_EQ (audioCallsWhileHeld, 0) << c.registration << ": the audio thread ran the function beside the first call";
        EXPECT_EQ ((double) f.eval ("seen"), c.seenAfter (numHeldBlocks - 1)) << c.registration << ": the first call missed the last report";

        // From now on the audio thread calls the function at each report.
        for (int i = numHeldBlocks; i < 2 * numHeldBlocks; ++i)
        {
            c.change (f.head, i);
            f.playBlocks (1);
        }

        EXPECT_EQ (probe.audioCalls.load(), numHeldBlocks) << c.registration;
        EXPECT_EQ ((double) f.eval ("seen"), c.seenAfter (2 * numHeldBlocks - 1)) << c.registration;

        // Registrations again and again while the audio thread reports every block.
        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };

        std::thread audio ([&]
        {
            for (int i = 2 * numHeldBlocks; ! stop.load() || blocks.load() < 50; ++i)
            {
                c.change (f.head, i);
                f.playBlocks (1);
                blocks.fetch_add (1);
            }
        });

        juce::String registrationError;

        for (int round = 0; registrationError.isEmpty() && (round < 100 || blocks.load() < 50); ++round)
            registrationError = f.run (c.registration);

        stop.store (true);
        audio.join();

        EXPECT_EQ (registrationError, "") << c.registration;
        EXPECT_EQ (probe.overlaps.load(), 0) << c.registration << ": two threads were inside the function at once";
        f.base.mc.removeTempoListener (&counter);
    }
}


// While a slow first call of one synchronous function runs on the registering thread, no
// other audio-thread script run of the same engine starts: neither the handler's other
// synchronous functions nor the processor's own callbacks (its timer inside the engine
// blocks, a note). The blocks go on; the reports that the other functions missed reach
// them with their last values once the first call ends, and the runs that cannot come
// later are counted on the console. Registrations beside blocks that report everything and
// play notes never have two threads inside the script at once.
TEST (TransportHandler, AFirstCallKeepsEveryOtherAudioThreadRunOfTheEngineOut)
{
    TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                        "reg seenTempo = -1; reg seenPlaying = -1; reg seenNumerator = -1;\n"
                        "reg plays = 0; reg signatures = 0; reg grids = 0; reg notes = 0; reg timers = 0;\n"
                        "inline function onTempo(t) { Out.enter(); seenTempo = t; Out.leave(); }\n"
                        "inline function onTransport(p) { Out.enter(); seenPlaying = p ? 1 : 0; plays += 1; Out.leave(); }\n"
                        "inline function onSignature(n, d) { Out.enter(); seenNumerator = n; signatures += 1; Out.leave(); }\n"
                        "inline function onGrid(i, t, first) { Out.enter(); grids += 1; Out.leave(); }\n"
                        "noteOnAction = function() { Out.enter(); notes += 1; Out.leave(); };\n"
                        "timerAction = function() { Out.enter(); timers += 1; Out.leave(); };\n"
                        "th.setSyncMode(th.ExternalOnly); th.setEnableGrid(true, 18);\n");

    ReportCounter counter;
    f.base.mc.addTempoListener (&counter);
    FunctionProbe probe (*f.base.out, f.base.audio->getId());

    // Each row of the table: what the audio thread runs of the script in one step.
    struct AudioWork { const char* what; const char* counter; };
    const AudioWork work[] = {
        { "the play-state function", "plays" },
        { "the signature function", "signatures" },
        { "the grid function", "grids" },
        { "the processor's timer callback", "timers" },
        { "the processor's note callback", "notes" },
    };

    const auto step = [&f] (int i)
    {
        f.head.bpm.store (100.0 + i);
        f.head.playing.store (i % 4 != 3); // mostly playing, for the grid
        f.head.numerator.store (i % 2 == 0 ? 3 : 5);
        f.playBlocks (1);
        f.base.render ({ midi_script_test::MidiScriptFixture::noteOn (60 + i % 12, 0) });
    };

    probe.setOpen (true);
    ASSERT_EQ (f.run ("th.setOnTransportChange(true, onTransport); th.setOnSignatureChange(true, onSignature);"
                      "th.setOnGridChange(true, onGrid); Synth.startTimer(0.005);"), "");

    // Every row runs on the audio thread while nobody holds the engine.
    for (int i = 0; i < 8; ++i)
        step (i);

    for (const auto& w : work)
        EXPECT_GT ((int) f.eval (w.counter), 0) << w.what << " never ran";

    f.base.takeConsole();
    probe.setOpen (false);

    constexpr int numHeldBlocks = 6;
    bool firstCallHeld = false;
    int reportsWhileHeld = -1, audioCallsWhileHeld = -1;
    const int audioCallsBefore = probe.audioCalls.load();
    const int heldBefore = probe.getHeldCalls();
    counter.reports[0] = 0;

    std::thread host ([&]
    {
        firstCallHeld = probe.waitUntilHeld (heldBefore + 1);

        for (int i = 0; firstCallHeld && i < numHeldBlocks; ++i)
            step (100 + i);

        reportsWhileHeld = counter.reports[0].load();
        audioCallsWhileHeld = probe.audioCalls.load() - audioCallsBefore;
        probe.setOpen (true);
    });

    const auto error = f.run ("th.setOnTempoChange(true, onTempo);");
    host.join();

    ASSERT_EQ (error, "");
    ASSERT_TRUE (firstCallHeld) << "the first call never ran";
    EXPECT_EQ (reportsWhileHeld, numHeldBlocks) << "engine blocks were skipped while the first call ran";
    EXPECT_EQ (audioCallsWhileHeld, 0) << "the audio thread ran script code of the engine beside the first call";
    EXPECT_EQ (probe.overlaps.load(), 0);

    // The reports missed meanwhile arrived with their last values, without a further change.
    const int last = 100 + numHeldBlocks - 1;
    EXPECT_EQ ((double) f.eval ("seenTempo"), 100.0 + last) << "the first call missed the last tempo";
    EXPECT_EQ ((int) f.eval ("seenPlaying"), last % 4 != 3 ? 1 : 0) << "the play-state function missed the last report";
    EXPECT_EQ ((int) f.eval ("seenNumerator"), last % 2 == 0 ? 3 : 5) << "the signature function missed the last report";
    EXPECT_TRUE (f.base.waitForConsoleLine ("audio-thread script runs were skipped while a transport function ran"))
        << "the skipped timer and note runs were not reported";

    // From now on every row runs on the audio thread again.
    std::vector<int> afterHold;

    for (const auto& w : work)
        afterHold.push_back ((int) f.eval (w.counter));

    for (int i = 0; i < 8; ++i)
        step (200 + i);

    for (size_t i = 0; i < std::size (work); ++i)
        EXPECT_GT ((int) f.eval (work[i].counter), afterHold[i]) << work[i].what << " stopped running";

    // Registrations again and again while the blocks report everything and notes play.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        for (int i = 300; ! stop.load() || blocks.load() < 50; ++i)
        {
            step (i);
            blocks.fetch_add (1);
        }
    });

    juce::String registrationError;

    for (int round = 0; registrationError.isEmpty() && (round < 100 || blocks.load() < 50); ++round)
        registrationError = f.run (round % 2 == 0 ? "th.setOnTempoChange(true, onTempo);" : "th.setOnSignatureChange(true, onSignature);");

    stop.store (true);
    audio.join();

    EXPECT_EQ (registrationError, "");
    EXPECT_EQ (probe.overlaps.load(), 0) << "two threads were inside the script at once";
    f.base.mc.removeTempoListener (&counter);
}

// Reports that keep coming while a first call repeats for them: however many rounds that
// takes, the function ends with the last values without a further change (what the
// registering thread leaves after its rounds, the interface tick delivers).
TEST (TransportHandler, AFirstCallInterruptedAgainAndAgainEndsWithTheLastValues)
{
    TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                        "reg seen = -1; reg calls = 0;\n"
                        "inline function onTempo(t) { Out.enter(); seen = t; calls += 1; Out.leave(); }\n");

    FunctionProbe probe (*f.base.out, f.base.audio->getId());
    constexpr int numInterruptions = 12;
    std::atomic<bool> stop { false };
    std::atomic<int> interruptions { 0 };

    // Each call of the function off the audio thread meets a new tempo from a block.
    std::thread host ([&]
    {
        for (int i = 0; i < numInterruptions; ++i)
        {
            if (! probe.waitUntilHeldUnless (i + 1, stop))
                break;

            f.head.bpm.store (100.0 + i);
            f.playBlocks (1);
            interruptions.fetch_add (1);
            probe.permitOne();
        }

        probe.setOpen (true);
    });

    const auto error = f.run ("th.setOnTempoChange(true, onTempo);");
    const double lastTempo = 100.0 + numInterruptions - 1;
    const bool delivered = test::pumpUntil ([&] { return interruptions.load() == numInterruptions && (double) f.eval ("seen") == lastTempo; }, 20000);
    stop.store (true);
    host.join();

    ASSERT_EQ (error, "");
    EXPECT_TRUE (delivered) << "the function ended with " << (double) f.eval ("seen") << " after " << interruptions.load()
                            << " interruptions and " << (int) f.eval ("calls") << " calls";
    EXPECT_EQ (probe.audioCalls.load(), 0) << "the audio thread ran the function while it was held";
    EXPECT_EQ (probe.overlaps.load(), 0);
}

// A function may register another one for its own slot during the first call that its own
// registration makes. The replaced callback is still running then: it stays until that first
// call ends, and the new function takes the reports from then on. While the test runs the
// allocator fills the memory it frees with a pattern (where it does not keep it in its
// per-thread cache), so a callback used after it went is likely to act on garbage.
TEST (TransportHandler, AFunctionThatReplacesItselfDuringItsFirstCallFinishesThatCall)
{
    struct Case { const char* name; const char* first; const char* second; const char* registration; std::function<void (HostPlayHead&)> change; };
    const Case cases[] = {
        { "tempo, synchronous", "inline function first(t) { calls += 1; th.setOnTempoChange(true, second); }",
          "inline function second(t) { calls += 100; }", "th.setOnTempoChange(true, first);",
          [] (HostPlayHead& h) { h.bpm.store (97.0); } },
        { "play state, synchronous", "inline function first(p) { calls += 1; th.setOnTransportChange(true, second); }",
          "inline function second(p) { calls += 100; }", "th.setOnTransportChange(true, first);",
          [] (HostPlayHead& h) { h.playing.store (! h.playing.load()); } },
        { "signature, synchronous", "inline function first(n, d) { calls += 1; th.setOnSignatureChange(true, second); }",
          "inline function second(n, d) { calls += 100; }", "th.setOnSignatureChange(true, first);",
          [] (HostPlayHead& h) { h.numerator.store (h.numerator.load() == 3 ? 5 : 3); } },
        { "tempo, deferred", "function first(t) { calls += 1; th.setOnTempoChange(false, second); }",
          "function second(t) { calls += 100; }", "th.setOnTempoChange(false, first);",
          [] (HostPlayHead& h) { h.bpm.store (97.0); } },
        { "the same function again", "inline function first(t) { calls += 1; if (calls < 3) th.setOnTempoChange(true, first); }",
          "inline function second(t) {}", "th.setOnTempoChange(true, first);",
          [] (HostPlayHead& h) { h.bpm.store (97.0); } },
    };

    mallopt (M_PERTURB, 0xa5);
    const juce::ScopeGuard stopPerturbing { [] { mallopt (M_PERTURB, 0); } };

    for (const auto& c : cases)
    {
        TransportFixture f (juce::String ("const var th = Engine.createTransportHandler();\nreg calls = 0;\n")
                            + c.second + "\n" + c.first + "\n");

        ASSERT_EQ (f.run (c.registration), "") << c.name;
        const int afterRegistration = (int) f.eval ("calls");

        if (juce::String (c.name) == "the same function again")
        {
            EXPECT_EQ (afterRegistration, 3) << c.name << ": each registration calls the function once";
            continue;
        }

        EXPECT_EQ (afterRegistration, 101) << c.name << ": the first function once, then the one it registered";

        // From now on only the function registered last hears the host.
        c.change (f.head);
        f.playBlocks (2);

        if (juce::String (c.name).endsWith ("deferred"))
            EXPECT_TRUE (test::pumpUntil ([&] { return (int) f.eval ("calls") == 201; })) << c.name;
        else
            EXPECT_EQ ((int) f.eval ("calls"), 201) << c.name << ": a report reaches the new function only";
    }
}

/** A tempo report that the audio thread has to keep for the interface tick: the test thread
    holds the script engine's gate while a block reports the new tempo. */
void keepReportForTheTick (TransportFixture& f, double bpm)
{
    const AudioRunGate::OutsideScope held (f.script->getScriptEngine()->getAudioRunGate());
    ASSERT_TRUE (held.entered());
    f.head.bpm.store (bpm);
    f.playBlocks (1);
}

// The interface tick delivers a kept report under the script lock, but never waits for it:
// while another thread holds it (a long compile, say) the tick leaves the report pending and
// the message thread goes on; once the lock is free a tick delivers it with its last value.
TEST (TransportHandler, TheTickNeverWaitsForTheScriptLockAndDeliversTheKeptReportOnceItIsFree)
{
    TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                        "inline function onTempo(t) { Out.seen = t; }\n");
    ASSERT_EQ (f.run ("th.setOnTempoChange(true, onTempo);"), "");
    ASSERT_EQ ((double) f.base.outValue ("seen"), 120.0) << "the registration's first call";

    keepReportForTheTick (f, 133.0);
    ASSERT_EQ ((double) f.base.outValue ("seen"), 120.0) << "the audio thread ran the function while the gate was held";

    std::atomic<bool> locked { false }, release { false };
    std::thread holder ([&]
    {
        const juce::ScopedLock scriptLock (f.base.mc.getScriptLock());
        locked.store (true);

        while (! release.load())
            std::this_thread::yield();
    });

    while (! locked.load())
        std::this_thread::yield();

    // Ticks go on while the lock is held: the message thread is never stuck in one.
    std::atomic<int> ticks { 0 };
    test::CallbackTimer counter (f.base.mc.getGlobalUIUpdater());
    counter.onTick = [&ticks] { ticks.fetch_add (1); };

    test::HangGuard guard ([&release] { release.store (true); });
    const bool ticked = test::pumpUntil ([&] { return ticks.load() >= 3 || guard.hasFired(); });
    const double seenWhileLocked = (double) f.base.outValue ("seen");
    guard.dismiss();
    release.store (true);
    holder.join();

    EXPECT_TRUE (ticked);
    EXPECT_FALSE (guard.hasFired()) << "a tick waited for the script lock that another thread held";
    EXPECT_EQ (seenWhileLocked, 120.0) << "the kept report ran without the script lock";
    EXPECT_TRUE (test::pumpUntil ([&] { return (double) f.base.outValue ("seen") == 133.0; }))
        << "the kept report never arrived once the lock was free";
}

// The function that the tick delivers a kept report to may register another one for its own
// slot: the replaced callback is the one running, so it stays until that delivery returns,
// and the new function hears the reports from then on. The allocator fills freed memory with
// a pattern meanwhile, so a callback used after it went is likely to act on garbage.
TEST (TransportHandler, AFunctionThatReplacesItselfInTheTicksDeliveryFinishesThatCall)
{
    mallopt (M_PERTURB, 0xa5);
    const juce::ScopeGuard stopPerturbing { [] { mallopt (M_PERTURB, 0); } };

    TransportFixture f ("const var th = Engine.createTransportHandler();\nreg calls = 0;\n"
                        "inline function second(t) { calls += 100; }\n"
                        "inline function first(t) { calls += 1; if (t == 133) th.setOnTempoChange(true, second); }\n");
    ASSERT_EQ (f.run ("th.setOnTempoChange(true, first);"), "");
    ASSERT_EQ ((int) f.eval ("calls"), 1);

    keepReportForTheTick (f, 133.0);
    EXPECT_TRUE (test::pumpUntil ([&] { return (int) f.eval ("calls") == 102; }))
        << "the tick's delivery ended with " << (int) f.eval ("calls") << " calls";

    f.head.bpm.store (140.0);
    f.playBlocks (1);
    EXPECT_EQ ((int) f.eval ("calls"), 202) << "a report reaches the new function only";
}

// A synchronous function that fails or passes its budget inside the engine block stops quietly,
// from every synchronous caller (the transport's tempo function, a cable a node sends inside the
// block): the block takes no allocation and no blocking lock, its time is the thread's
// processor time, and the console gets the function's located line once, off the audio thread.
TEST (TransportHandler, ASynchronousFunctionFailingInsideTheEngineBlockStopsQuietlyFromEveryCaller)
{
    const auto& ways = test::stopWays;

    struct Caller
    {
        const char* what;
        const char* registration;
        bool sendsCable; // the block's trigger: a cable sent inside it, else a tempo change
    };

    const Caller callers[] = { { "the transport's tempo function", "th.setOnTempoChange(true, f);", false },
                               { "a cable's function", "const var c = Engine.getGlobalRoutingManager().getCable(\"stop\");\n"
                                                       "c.registerCallback(f, SyncNotification);", true } };

    for (const auto& caller : callers)
    {
        for (const auto& way : ways)
        {
            const auto label = juce::String (caller.what) + ", " + way.what;
            SCOPED_TRACE (label.toStdString());

            TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                                "var armed = false;\n"
                                "var calls = 0;\n"
                                "inline function f(v)\n{\n\tcalls = calls + 1;\n\tif (armed)\n\t{\n\t\t"
                                + juce::String (way.body) + "\n\t}\n}\n" + caller.registration);
            f.playBlocks (2);
            ASSERT_EQ (f.run ("armed = true; calls = 0;"), "");
            f.base.takeConsole();

            // The audio-thread callbacks' budget, which a call inside the block runs on.
            f.script->getScriptEngine()->maximumExecutionTime = ScriptModuleBase::audioCallbackTimeoutSeconds;

            using Manager = nodeflow::routing::GlobalRoutingManager;
            auto* manager = f.base.mc.getGlobalRoutingManager();
            auto slot = manager != nullptr ? manager->getSlot ("stop", Manager::SlotType::Cable) : nullptr;
            auto* cable = static_cast<Manager::Cable*> (slot.get());
            ASSERT_TRUE (! caller.sendsCable || cable != nullptr);

            midi_script_test::AudioThreadRunner::RealtimeCounts counts;
            counts.allocations = counts.locks = 0;
            double cpuSeconds = -1.0;

            for (int i = 0; i < 3; ++i)
            {
                if (caller.sendsCable)
                {
                    // A node's send inside the block: on the block's thread, holding the audio lock.
                    f.base.audio->run ([&]
                    {
                        const LockHelpers::ScopedTypeLock al (f.base.mc, LockHelpers::AudioLock);
                        const test::ScopedAllocationCounter allocations;
                        const test::ScopedLockCounter locks;
                        cpuSeconds = juce::jmax (cpuSeconds, test::threadSecondsFor ([&] { cable->sendValue (nullptr, 0.25 + 0.25 * i); }));
                        counts.allocations += allocations.getNumAllocations();
                        counts.locks += locks.getNumLocks();
                    }, false);
                }
                else
                {
                    f.head.bpm.store (130.0 + i);
                    const auto block = f.playCountedBlock();
                    counts.allocations += block.allocations;
                    counts.locks += block.locks;
                }
            }

            EXPECT_EQ (counts.allocations, 0) << "allocations inside the engine block";

            if (test::ScopedLockCounter::isAvailable())
            {
                EXPECT_EQ (counts.locks, 0) << "blocking locks inside the engine block";
            }

            if (caller.sendsCable)
            {
                EXPECT_LT (cpuSeconds, 1.0) << "the budget's 50 ms of processor time";
            }

            EXPECT_GE ((int) f.eval ("calls"), 1) << "the function ran inside the block";

            EXPECT_TRUE (f.base.waitForConsoleLine ("function() - ", 2000)) << "no console line";
            const auto lines = f.base.takeConsole().joinIntoString ("\n");
            EXPECT_TRUE (lines.contains (way.text)) << lines;
            EXPECT_EQ (lines.indexOf ("function() - "), lines.lastIndexOf ("function() - ")) << "once: " << lines;
        }
    }
}

// A synchronous function that fails or passes its budget inside an audio-thread callback that
// called it (the callback sets a cable whose function runs synchronously, or sends a realtime
// broadcaster's message) stops the callback with it, and the console tells the stop once, as
// the callback's: the function reported its stop and handed it to the callback, which reported
// it again.
TEST (TransportHandler, ASynchronousFunctionStoppedInsideAnAudioThreadCallbackIsReportedOnce)
{
    const auto& ways = test::stopWays;

    struct Callback
    {
        const char* name;   // the callback the keyboard's message reaches
        const char* action; // the variable it calls
        juce::MidiMessage message;
    };

    const Callback callbacks[] = { { "onNoteOn", "noteOnAction", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                   { "onController", "controllerAction", juce::MidiMessage::controllerEvent (1, 7, 90) } };

    struct Caller
    {
        const char* what;
        const char* registration; // makes f the synchronous function of s
        const char* send;         // calls it from the callback
    };

    const Caller callers[] = { { "a cable's function", "const var s = Engine.getGlobalRoutingManager().getCable(\"nested\");\n"
                                                       "s.registerCallback(f, SyncNotification);\n",
                                 "s.setValueNormalised(sent * 0.125);" },
                               { "a realtime broadcaster's listener", "const var s = Engine.createBroadcaster({\"v\": 0});\n"
                                                                      "s.setRealtimeMode(true);\n"
                                                                      "s.addListener(\"\", \"nested\", f);\n",
                                 "s.sendSyncMessage(sent);" } };

    for (const auto& caller : callers)
    {
        for (const auto& callback : callbacks)
        {
            for (const auto& way : ways)
            {
                const auto label = juce::String (caller.what) + " from " + callback.name + ", " + way.what;
                SCOPED_TRACE (label.toStdString());

                TransportFixture f (juce::String ("var armed = false;\n"
                                                  "var calls = 0;\n"
                                                  "var sent = 0;\n"
                                                  "inline function f(v)\n{\n\tcalls = calls + 1;\n\tif (armed)\n\t{\n\t\t")
                                    + way.body + "\n\t}\n}\n" + caller.registration
                                    + callback.action + " = function() { sent = sent + 1; " + caller.send + " };\n");
                f.playBlocks (2);
                ASSERT_EQ (f.run ("armed = true; calls = 0;"), "");
                f.base.takeConsole();
                f.script->getScriptEngine()->maximumExecutionTime = ScriptModuleBase::audioCallbackTimeoutSeconds;

                // The keyboard's message reaches the callback inside the next engine block.
                ASSERT_TRUE (f.base.mc.getKeyboardState().addPendingInput (callback.message));
                const auto block = f.playCountedBlock();

                EXPECT_EQ (block.allocations, 0) << "allocations inside the engine block";
                EXPECT_EQ ((int) f.eval ("sent"), 1) << "the callback ran inside the block";
                EXPECT_EQ ((int) f.eval ("calls"), 1) << "the function ran inside the callback";

                // Both reports, had there been two, go out through the same pooled updater: the
                // function's is queued before the callback's, so waiting for the callback's line
                // sees the function's too.
                EXPECT_TRUE (f.base.waitForConsoleLine (juce::String (callback.name) + "() - ")) << "the callback's stop";
                const auto lines = f.base.takeConsole().joinIntoString ("\n");
                EXPECT_TRUE (lines.contains (way.text)) << lines;
                EXPECT_EQ (lines.indexOf (way.text), lines.lastIndexOf (way.text)) << "once: " << lines;
                EXPECT_FALSE (lines.contains ("function() - ")) << "the callback's stop, told as the function's too: " << lines;
            }
        }
    }
}

// An endless synchronous function inside the engine block runs on the audio-thread callbacks'
// budget whatever ran on the engine before it: a compile (its time-out is seconds), a control
// callback (5 s) or an audio-thread callback. Its thread's processor time until it stops is the
// budget, from each synchronous caller (the transport's tempo function, a cable a node sends).
TEST (TransportHandler, AnEndlessSynchronousFunctionInsideTheEngineBlockTakesTheAudioCallbacksBudget)
{
    using Before = test::PriorRun;
    const auto& priors = test::priorRuns;

    struct Caller
    {
        const char* what;
        const char* registration;
        bool sendsCable; // the block's trigger: a cable sent inside it, else a tempo change
    };

    const Caller callers[] = { { "the transport's tempo function", "th.setOnTempoChange(true, f);", false },
                               { "a cable's function", "const var c = Engine.getGlobalRoutingManager().getCable(\"endless\");\n"
                                                       "c.registerCallback(f, SyncNotification);", true } };

    constexpr double budget = ScriptModuleBase::audioCallbackTimeoutSeconds;

    for (const auto& caller : callers)
    {
        for (const auto& prior : priors)
        {
            const auto label = juce::String (caller.what) + ", " + prior.what;
            SCOPED_TRACE (label.toStdString());

            TransportFixture f ("const var th = Engine.createTransportHandler();\n"
                                "var armed = false;\n"
                                "var calls = 0;\n"
                                "var heard = 0;\n"
                                "noteOnAction = function() { heard = heard + 1; };\n"
                                "inline function f(v)\n{\n\tcalls = calls + 1;\n\tif (armed)\n\t{\n\t\t"
                                "local i = 0; while (true) { i = i + 1; }\n\t}\n}\n"
                                + juce::String (caller.registration));
            f.playBlocks (2);
            ASSERT_EQ (f.run ("armed = true; calls = 0;"), "");

            using Manager = nodeflow::routing::GlobalRoutingManager;
            auto* manager = f.base.mc.getGlobalRoutingManager();
            auto slot = manager != nullptr ? manager->getSlot ("endless", Manager::SlotType::Cable) : nullptr;
            auto* cable = static_cast<Manager::Cable*> (slot.get());
            ASSERT_TRUE (! caller.sendsCable || cable != nullptr);

            constexpr int blockSize = midi_script_test::MidiScriptFixture::blockSize;
            constexpr int midiRoomBytes = 4096;
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (midiRoomBytes);

            if (prior.before == Before::controlCallback)
            {
                auto r = juce::Result::ok();
                f.script->runOnControlCallback (nullptr, 0.5, &r);
                ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
            }
            else if (prior.before == Before::audioCallback)
            {
                // A note the script's onNoteOn answers on the block's thread.
                f.base.render ({ midi_script_test::MidiScriptFixture::noteOn (60, 0) });
                ASSERT_EQ ((int) f.eval ("heard"), 1) << "the note reached onNoteOn";
            }

            midi_script_test::AudioThreadRunner::RealtimeCounts counts;
            double cpuSeconds = -1.0;

            f.base.audio->run ([&]
            {
                // A node's send inside the block: on the block's thread, holding the audio lock.
                std::optional<LockHelpers::ScopedTypeLock> audioLock;

                if (caller.sendsCable)
                    audioLock.emplace (f.base.mc, LockHelpers::AudioLock);

                const test::ScopedAllocationCounter allocations;
                const test::ScopedLockCounter locks;

                if (caller.sendsCable)
                {
                    cpuSeconds = test::threadSecondsFor ([&] { cable->sendValue (nullptr, 0.75); });
                }
                else
                {
                    f.head.bpm.store (140.0);
                    buffer.clear();
                    cpuSeconds = test::threadSecondsFor ([&] { f.base.mc.processBlockChunked (buffer, midi, midiRoomBytes); });
                }

                counts.allocations = allocations.getNumAllocations();
                counts.locks = locks.getNumLocks();
            }, false);

            std::printf ("%s: %.3f s of processor time, the audio-thread callbacks' budget %.3f s\n", label.toRawUTF8(), cpuSeconds, budget);

            EXPECT_GE ((int) f.eval ("calls"), 1) << "the function ran inside the block";
            EXPECT_GT (cpuSeconds, budget / 2) << "it ran on until its budget";
            EXPECT_LT (cpuSeconds, 4.0 * budget) << "the audio-thread callbacks' budget is " << budget << " s";
            EXPECT_EQ (counts.allocations, 0) << "allocations inside the engine block";

            if (test::ScopedLockCounter::isAvailable())
            {
                EXPECT_EQ (counts.locks, 0) << "blocking locks inside the engine block";
            }
        }
    }
}

} // namespace quor
