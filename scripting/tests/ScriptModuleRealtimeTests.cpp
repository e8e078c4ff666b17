// The script modules' audio-thread paths (network and script) neither allocate nor take a
// blocking lock over 10,000 blocks each; and a stress test for the thread sanitizer: audio
// runs while another thread reroutes, recompiles and swaps networks.

#include "ScriptModuleTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "scripting/native_midi/NodeflowVoiceKiller.h"
#include "scripting/processors/JavascriptEnvelopeModulator.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptPolyphonicEffect.h"
#include "scripting/processors/JavascriptSynthesiser.h"
#include "scripting/processors/JavascriptTimeVariantModulator.h"
#include "scripting/processors/JavascriptVoiceStartModulator.h"

#include <thread>

namespace quor::script_module_realtime_tests
{
using namespace script_module_test;
using F = midi_script_test::MidiScriptFixture;

// Every buffer handed to a module in the realtime tests has this many samples, the same figure
// that goes to prepareToPlay(), so no block is larger than what was prepared. The stress test uses
// its own size of 256.
constexpr int blockSize = 512;
// A multiple of 8, the length of the note cycle in eventFor(): 10000 / 8 gives 1250 whole cycles,
// and the last block, 9999, is step 7 of its cycle.
constexpr int numBlocks = 10000;

// Holds the controller and a runner that executes lambdas on the audio thread. The tests declare
// their modules after the fixture, so the modules are destroyed while the controller still exists.
struct RealtimeFixture
{
    // The runner was built with a reference to the controller, so it has to go first. Being the
    // last member it would be destroyed first anyway; the reset keeps that true if members are
    // added below it.
    ~RealtimeFixture() { audio.reset(); }

    /** Runs one warm-up block, then numBlocks counted blocks on the audio thread. */
    void expectRealtime (const char* what, const std::function<void (int)>& block)
    {
        // With -1 as the start value, a run that never reaches the end of the lambda fails the
        // comparison with 0 instead of passing by accident.
        int allocations = -1, locks = -1;

        // The results are captured by reference and read right after run(), so this relies on
        // run() returning only once the lambda has finished.
        audio->run ([&]
        {
            // The warm-up passes -1 as its index, outside the counters' scope. In C++ -1 % 4 is
            // -1, so a block lambda that derives a voice from the index must add an offset first.
            block (-1);

            test::ScopedAllocationCounter counter;
            test::ScopedLockCounter lockCounter;

            for (int i = 0; i < numBlocks; ++i)
                block (i);

            // The counts are copied out while the counters are alive, and the expectations stand
            // outside the lambda, so the text a failure builds isn't part of what is counted.
            allocations = counter.getNumAllocations();
            locks = lockCounter.getNumLocks();
        });

        EXPECT_EQ (allocations, 0) << what;

        // Where lock counting isn't available the number means nothing, so only the allocations
        // are judged there.
        if (test::ScopedLockCounter::isAvailable())
        {
            EXPECT_EQ (locks, 0) << what;
        }
    }

    // The declaration order matters: the controller is constructed before the runner that refers
    // to it and destroyed after it.
    MainController mc;
    test::DeferredDeletionWaiter waiter;
    std::unique_ptr<midi_script_test::AudioThreadRunner> audio { std::make_unique<midi_script_test::AudioThreadRunner> (mc) };
};

// Cycles of eight blocks: steps 0 to 3 give a note-on, steps 4 to 7 the note-off with the same
// numbers, so the pair matches. Block 5 with voice 2 gives the note-off for note 50 with 102 as
// its last argument. The warm-up's -1 counts as a note-on.
QuorEvent eventFor (int block, int voice)
{
    return (block % 8) < 4 ? F::noteOn (48 + voice, 0, 100 + voice) : F::noteOff (48 + voice, 0, 100 + voice);
}

TEST (ScriptModuleRealtime, EffectPathsNeitherAllocateNorLock)
{
    RealtimeFixture f;
    juce::AudioBuffer<float> buffer (3, blockSize);

    // The buffer keeps three channels in both rounds; only the matrix changes, first routing two
    // channels straight through and then three.
    for (int channels : { 2, 3 })
    {
        WithTestNodes<JavascriptMasterEffect> fx (&f.mc, "fx");
        auto& m = fx.getMatrix();
        m.setNumSourceChannels (channels);
        m.setNumDestinationChannels (channels);

        for (int c = 0; c < channels; ++c)
            m.addConnection (c, c);

        // Prepared before the networks arrive and again once they are set, so the preparation for
        // both gain nodes is over before a block is counted.
        fx.prepareToPlay (44100.0, blockSize);
        fx.setNetwork ({ nodeflow::testfamily::makeGainTree ("g1", 0.9), nodeflow::testfamily::makeGainTree ("g2", 1.1) });
        fx.prepareToPlay (44100.0, blockSize);

        f.expectRealtime (channels == 2 ? "ScriptFX network, channel pair" : "ScriptFX network, three channels",
                          [&] (int) { buffer.clear(); fx.processWholeBuffer (buffer); });

        // The same module now takes its other path: with no network left, the compiled
        // processBlock handles the audio.
        fx.clearAllNetworks();
        ASSERT_TRUE (compileModule (fx, { { "processBlock", "for (c in channels) c *= 0.5;" } }).r.wasOk());
        // The script halves the buffer in place, so it is refilled for each block; otherwise the
        // signal would fade towards zero within the run.
        f.expectRealtime ("ScriptFX script", [&] (int) { fillNoise (buffer, 1); fx.processWholeBuffer (buffer); });
        // A script that fails is no longer run, and blocks without a script would reach zero
        // allocations trivially. This makes the counts above mean something.
        EXPECT_TRUE (fx.isLastResultOk());
    }

    WithTestNodes<JavascriptPolyphonicEffect> poly (&f.mc, "poly", 16);
    poly.setNetwork ({ nodeflow::testfamily::makeGainTree ("g", 0.5) });
    poly.prepareToPlay (44100.0, blockSize);
    juce::AudioBuffer<float> voiceBuffer (2, blockSize);

    f.expectRealtime ("PolyScriptFX network", [&] (int block)
    {
        // Adding 16, a multiple of 4, leaves the result for normal blocks as it is and keeps the
        // warm-up valid: (-1 + 16) % 4 is voice 3, where -1 % 4 would be a negative index.
        const int voice = (block + 16) % 4;

        // The events here take a fixed step rather than the block index: eventFor (0, voice) is a
        // note-on and eventFor (4, voice) a note-off, whatever the block.
        if (block % 8 == 0)
            poly.startVoice (voice, eventFor (0, voice));

        if (block % 8 == 4)
            poly.handleQuorEvent (eventFor (4, voice));

        if (block % 8 == 7)
            poly.resetVoice (voice);

        voiceBuffer.clear();
        poly.renderVoice (voice, voiceBuffer, 0, blockSize);
    });
}

TEST (ScriptModuleRealtime, SynthAndModulatorPathsNeitherAllocateNorLock)
{
    RealtimeFixture f;

    WithTestNodes<JavascriptSynthesiser> synth (&f.mc, "synth", 16);
    // Added before the network is set and before any counting, so its construction isn't part of
    // the measured blocks. The handler is given the raw pointer; the test keeps none.
    synth.getGainChain()->getHandler()->add (new NodeflowVoiceKiller (&f.mc, "killer", 16, Modulation::GainMode), nullptr);
    auto osc = nodeflow::testfamily::makeNodeTree ("modtest.poly_osc", "osc");
    synth.setNetwork ({ osc });
    synth.prepareToPlay (44100.0, blockSize);
    juce::AudioBuffer<float> output (2, blockSize);
    QuorEventBuffer events;

    f.expectRealtime ("ScriptSynth network", [&] (int block)
    {
        events.clear();

        // Events come on every fourth block only, so most blocks render with an empty event
        // buffer. The warm-up has none either, as -1 % 4 is -1.
        if (block % 4 == 0)
        {
            const int voice = (block / 4) % 8;
            events.addEvent (eventFor ((block / 4) % 2 == 0 ? 0 : 4, voice));
        }

        output.clear();
        // The controller's audio lock is only tried, never waited for, so it isn't a blocking lock
        // and the expected count stays 0.
        const juce::ScopedTryLock sl (f.mc.getAudioLockSection());
        synth.renderNextBlock (output, events);
    });

    // Shows that notes really sounded: a synthesiser with no active voice would have little to do,
    // and its zero counts would prove nothing.
    EXPECT_GT (synth.getNumActiveVoices(), 0);

    // Shared by the envelope and time-variant runs below and not refilled between blocks. The
    // modulators work on them in place, and only the counts are checked, not the values.
    std::vector<float> values (blockSize, 1.0f), scratch (blockSize, 0.0f);

    WithTestNodes<JavascriptEnvelopeModulator> env (&f.mc, "env", 16, Modulation::GainMode);
    env.setNetwork ({ makeConstantTree ("c", 0.4) });
    env.prepareToPlay (44100.0, blockSize);

    f.expectRealtime ("ScriptEnvelopeModulator network", [&] (int block)
    {
        const int voice = (block + 16) % 4;
        // The event goes in before startVoice(), so on step 0 of a cycle the module has seen the
        // note-on by the time the voice starts.
        env.handleQuorEvent (eventFor (block, voice));

        if (block % 8 == 0)
            env.startVoice (voice);

        if (block % 8 == 7)
            env.reset (voice);

        env.render (voice, values.data(), scratch.data(), 0, blockSize);
    });

    // A new module for each round, so the script round starts without a network and the network
    // round without a compiled script.
    for (bool useNetwork : { true, false })
    {
        WithTestNodes<JavascriptTimeVariantModulator> tv (&f.mc, "tv", Modulation::GainMode);
        tv.prepareToPlay (44100.0, blockSize);

        if (useNetwork)
            tv.setNetwork ({ makeConstantTree ("c", 0.7) });
        else
            ASSERT_TRUE (compileModule (tv, { { "processBlock", "for (i = 0; i < buffer.length; i++) buffer[i] = 0.5 * buffer[i];" }, { "onNoteOn", "var n = Message.getNoteNumber();" } }).r.wasOk());

        tv.prepareToPlay (44100.0, blockSize);

        f.expectRealtime (useNetwork ? "ScriptTimeVariantModulator network" : "ScriptTimeVariantModulator script", [&] (int block)
        {
            // Note 48 goes on for four blocks and off for four. The script round has a callback
            // for note-ons and none for note-offs, so both cases occur while counting.
            tv.handleQuorEvent (eventFor (block, 0));
            tv.render (values.data(), scratch.data(), 0, blockSize);
        });

        EXPECT_TRUE (tv.isLastResultOk());
    }

    WithTestNodes<JavascriptVoiceStartModulator> vs (&f.mc, "vs", 16, Modulation::GainMode);
    // The counted blocks use voices 0 to 7, so the returned value runs from 0 to 0.7 and stays
    // within the range of a gain modulator.
    ASSERT_TRUE (compileModule (vs, { { "onVoiceStart", "return 0.1 * voiceIndex;" }, { "onVoiceStop", "var v = voiceIndex;" } }).r.wasOk());

    f.expectRealtime ("ScriptVoiceStartModulator script", [&] (int block)
    {
        const int voice = (block + 16) % 8;
        vs.handleQuorEvent (eventFor (block, voice));
        vs.startVoice (voice);
        vs.stopVoice (voice);
    });

    EXPECT_TRUE (vs.isLastResultOk());
}

/** The allocations and locks of one call on the audio thread. */
struct Counted
{
    int allocations = -1, locks = -1;
};

// Unlike expectRealtime() this has no warm-up: whatever the very first call allocates or locks is
// counted. That is what the tests of a first block after a compile, or of a block that times out,
// need.
Counted countOnAudio (RealtimeFixture& f, const std::function<void()>& block)
{
    Counted c;

    f.audio->run ([&]
    {
        test::ScopedAllocationCounter counter;
        test::ScopedLockCounter lockCounter;
        block();
        c.allocations = counter.getNumAllocations();
        c.locks = lockCounter.getNumLocks();
    });

    return c;
}

/** The console lines so far that contain the text. */
juce::StringArray consoleLinesWith (MainController& mc, juce::StringArray& console, const juce::String& text)
{
    // Draining takes the new messages out of the handler, so they are kept in the caller's array.
    // Repeated calls must pass the same array, or lines drained by an earlier call are lost to the
    // search.
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
    juce::StringArray found;

    for (const auto& l : console)
        if (l.contains (text))
            found.add (l);

    return found;
}

void expectNone (const Counted& c, const char* what)
{
    EXPECT_EQ (c.allocations, 0) << what;

    if (test::ScopedLockCounter::isAvailable())
    {
        EXPECT_EQ (c.locks, 0) << what;
    }
}

// An endless processBlock times out after its budget of the audio thread's processor time,
// whatever the load: the block that times out allocates and locks nothing, the module runs
// no script afterwards, and the message thread writes the located text once.
TEST (ScriptModuleRealtime, AnEndlessProcessBlockTimesOutWithoutAllocatingOrLockingAndIsReportedOnce)
{
    RealtimeFixture f;
    juce::StringArray console;
    std::vector<float> values (blockSize, 1.0f), scratch (blockSize, 0.0f);

    WithTestNodes<JavascriptTimeVariantModulator> tv (&f.mc, "tv", Modulation::GainMode);
    tv.prepareToPlay (44100.0, blockSize);
    ASSERT_TRUE (compileModule (tv, { { "processBlock", "buffer[0] = 0.25;\nwhile (true) {}" } }).r.wasOk());
    tv.prepareToPlay (44100.0, blockSize);

    // The first block after the compile is the one that times out.
    expectNone (countOnAudio (f, [&] { tv.render (values.data(), scratch.data(), 0, blockSize); }), "the block that times out");
    // Checked before the message loop is pumped, so the stop must already be in force when the
    // block returns and can't depend on the message thread.
    EXPECT_TRUE (tv.areAudioCallbacksStopped());

    // Afterwards no script runs: the values stay as the chain gave them, still without allocating.
    std::fill (values.begin(), values.end(), 1.0f);
    expectNone (countOnAudio (f, [&] { for (int i = 0; i < 4; ++i) tv.render (values.data(), scratch.data(), 0, blockSize); }),
                "the blocks after the time-out");
    // The script's first statement writes 0.25 into this sample, so a value of 1 shows that not
    // even the start of the callback ran.
    EXPECT_FLOAT_EQ (values[0], 1.0f);

    // The report is written on the message thread, so the loop has to be pumped until it arrives.
    // The polling call gathers the lines in console, where the next call finds them again.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! consoleLinesWith (f.mc, console, "Execution timed out").isEmpty(); }));
    const auto lines = consoleLinesWith (f.mc, console, "Execution timed out");
    // Five blocks have been rendered since the compile, yet one line is expected. The assertion is
    // fatal because lines[0] is read next.
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    // The loop stands on the snippet's second line, the callback's fourth (after its header).
    EXPECT_TRUE (lines[0].startsWith ("tv: processBlock() - Line 4, column ")) << lines[0];
    EXPECT_FALSE (tv.isLastResultOk());
    // The same location as in the console line, but without the "tv: " prefix that names the
    // module there.
    EXPECT_TRUE (tv.getAudioCallbackStopText().startsWith ("processBlock() - Line 4, column "));

    // A compile starts the callbacks afresh.
    ASSERT_TRUE (compileModule (tv, { { "processBlock", "buffer[0] = 0.5;" } }).r.wasOk());
    EXPECT_FALSE (tv.areAudioCallbacksStopped());
    tv.render (values.data(), scratch.data(), 0, blockSize);
    EXPECT_FLOAT_EQ (values[0], 0.5f);
}

TEST (ScriptModuleRealtime, AScriptEffectThatTimesOutOrFailsStopsWithoutAllocatingAfterwards)
{
    RealtimeFixture f;
    juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);
    fillNoise (input, 3);

    // maxAllocations also selects the lock check: with 0 the first block must take no locks, with
    // a larger value its locks aren't judged.
    struct Case { const char* what; const char* processBlock; int maxAllocations; const char* text; };
    const Case cases[] = {
        // A time-out raises nothing: no allocation at all.
        { "an endless loop", "for (c in channels) c *= 0.5;\nwhile (true) {}", 0, "processBlock() - Line 4" },
        // An error is raised as the interpreter's exception: that and its text are all that allocate.
        { "an error", "var x = 1;\nundefinedFunction();", 2, "processBlock() - Line 4" },
    };

    for (const auto& c : cases)
    {
        // Both cases are found by the same text, so each needs its own array: with a shared one
        // the second case would count the first one's line too and find 2 instead of 1.
        juce::StringArray console;
        WithTestNodes<JavascriptMasterEffect> fx (&f.mc, "fx");
        auto& m = fx.getMatrix();
        m.setNumSourceChannels (2);
        m.setNumDestinationChannels (2);
        m.addConnection (0, 0);
        m.addConnection (1, 1);
        fx.prepareToPlay (44100.0, blockSize);
        ASSERT_TRUE (compileModule (fx, { { "processBlock", c.processBlock } }).r.wasOk()) << c.what;

        buffer.makeCopyOf (input);
        const auto first = countOnAudio (f, [&] { fx.processWholeBuffer (buffer); });
        EXPECT_LE (first.allocations, c.maxAllocations) << c.what;

        if (c.maxAllocations == 0 && test::ScopedLockCounter::isAvailable())
        {
            EXPECT_EQ (first.locks, 0) << c.what;
        }

        // Afterwards the script is not run: the audio passes unchanged and nothing allocates.
        buffer.makeCopyOf (input);
        expectNone (countOnAudio (f, [&] { for (int i = 0; i < 4; ++i) fx.processWholeBuffer (buffer); }), c.what);

        // Compared exactly, not within a tolerance: a script still running would have halved the
        // samples.
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << c.what << " " << i;

        ASSERT_TRUE (test::pumpUntil ([&] { return ! consoleLinesWith (f.mc, console, c.text).isEmpty(); })) << c.what;
        EXPECT_EQ (consoleLinesWith (f.mc, console, c.text).size(), 1) << c.what;
        EXPECT_FALSE (fx.isLastResultOk()) << c.what;
    }
}

// The first block after a compile takes no allocation either: nothing the script needs is made
// lazily on the audio thread.
TEST (ScriptModuleRealtime, TheFirstBlockAfterACompileAllocatesNothing)
{
    RealtimeFixture f;
    std::vector<float> values (blockSize, 1.0f), scratch (blockSize, 0.0f);
    WithTestNodes<JavascriptTimeVariantModulator> tv (&f.mc, "tv", Modulation::GainMode);
    tv.prepareToPlay (44100.0, blockSize);

    // The second pass replaces a script that has already run, so a recompile is covered as well as
    // a first compile. Neither pass calls prepareToPlay() between the compile and the block.
    for (int compile = 0; compile < 2; ++compile)
    {
        ASSERT_TRUE (compileModule (tv, { { "processBlock", "for (i = 0; i < buffer.length; i++) buffer[i] = 0.5 * buffer[i];" } }).r.wasOk());
        expectNone (countOnAudio (f, [&] { tv.render (values.data(), scratch.data(), 0, blockSize); }), "time-variant, first block");
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    WithTestNodes<JavascriptMasterEffect> fx (&f.mc, "fx");
    fx.prepareToPlay (44100.0, blockSize);

    for (int compile = 0; compile < 2; ++compile)
    {
        ASSERT_TRUE (compileModule (fx, { { "processBlock", "for (c in channels) c *= 0.5;" } }).r.wasOk());
        // Done on the test's thread, outside the counted lambda, so only the effect's own work is
        // measured.
        fillNoise (buffer, compile);
        expectNone (countOnAudio (f, [&] { fx.processWholeBuffer (buffer); }), "script effect, first block");
    }
}

/** Seconds of the stress tests: QUOR_STRESS_SECONDS, 1 by default (10 in the sanitizer run). */
double stressSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("QUOR_STRESS_SECONDS", "1");
    // Text that isn't a number reads as 0 and becomes 0.1 seconds; 100 is cut to 60. A bad setting
    // can therefore neither skip the test nor make it run without end.
    return juce::jlimit (0.1, 60.0, text.getDoubleValue());
}

TEST (ScriptModuleStress, AudioRunsWhileAnotherThreadReroutesRecompilesAndSwapsNetworks)
{
    // The modules sit in the controller's root chain and are rendered by its own engine
    // blocks (audio lock, kill state), as in the product; the other thread changes them the
    // ways the message and scripting threads do.
    MainController mc;
    test::DeferredDeletionWaiter waiter;
    auto* root = mc.getMainSynthChain();
    // The handlers are given raw pointers and the test deletes neither module. Both pointers are
    // used until the loop ends, so the modules must stay in their chains until then.
    auto* fx = new WithTestNodes<JavascriptMasterEffect> (&mc, "fx");
    auto* synth = new WithTestNodes<JavascriptSynthesiser> (&mc, "synth", 8);
    synth->getGainChain()->getHandler()->add (new NodeflowVoiceKiller (&mc, "killer", 8, Modulation::GainMode), nullptr);
    root->getEffectChain()->getHandler()->add (fx, nullptr);
    root->getHandler()->add (synth, nullptr);
    mc.prepareToPlay (44100.0, 256);
    ASSERT_TRUE (compileModule (*fx, { { "processBlock", "for (c in channels) c *= 0.5;" } }).r.wasOk());

    // The two threads share these without a lock, so they have to be atomic; plain variables would
    // themselves be a data race that the sanitizer reports.
    std::atomic<bool> stop { false };
    std::atomic<int> audioBlocks { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int block = 0;

        while (! stop.load())
        {
            fillNoise (buffer, block);
            midi.clear();
            // The note repeats every 5 blocks and the on/off pattern every 8, so the pairing
            // repeats only after 40. Blocks 0 to 3 start notes 48 to 51, blocks 4 to 7 release 52,
            // 48, 49 and 50, and some notes sound on across cycles.
            midi.addEvent (block % 8 < 4 ? juce::MidiMessage::noteOn (1, 48 + block % 5, 0.8f) : juce::MidiMessage::noteOff (1, 48 + block % 5), 3);
            mc.processBlockChunked (buffer, midi);

            // A fatal assertion in here returns from the lambda only: the audio thread ends early,
            // the failure is recorded, and the join below still works.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));

            ++block;
            audioBlocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // From here to the join this function must not return early, so no fatal assertions:
    // destroying a std::thread that is still joinable terminates the process.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * stressSeconds();
    int round = 0;

    // At least four rounds run however short the time is, so each case of the switch below comes
    // up at least once.
    while (juce::Time::getMillisecondCounterHiRes() < end || round < 4)
    {
        auto& m = fx->getMatrix();
        // Rerouted while audio runs, and not in one step: a block may meet the matrix with no
        // connection or with one. Even rounds end with channel 0 only, odd rounds with both.
        m.clearAllConnections();

        for (int c = 0; c < 1 + round % 2; ++c)
            m.addConnection (c, c);

        // The order gives the script a turn: round 1 removes the networks, round 2 recompiles
        // while there are none, and round 3 puts a network over the script again.
        switch (round % 4)
        {
            case 0: fx->setNetwork ({ nodeflow::testfamily::makeGainTree ("g", 0.5) }, "a"); break;
            case 1: fx->clearAllNetworks(); break;
            case 2: script_processor_test::compileAndWait (*fx); break;
            default: fx->setNetwork ({ nodeflow::testfamily::makeGainTree ("g", 0.25) }, "b"); break;
        }

        // Round 0 sets "x", round 1 clears, round 2 sets "y", round 3 clears, so the synthesiser
        // keeps moving between a network and none while its voices play.
        if (round % 2 == 0)
            synth->setNetwork ({ nodeflow::testfamily::makeNodeTree ("modtest.poly_osc", "osc") }, round % 4 == 0 ? "x" : "y");
        else
            synth->clearAllNetworks();

        mc.prepareToPlay (44100.0, 256);
        ++round;
    }

    // The thread uses locals of this function by reference, the controller among them, so it has
    // to be finished before they go out of scope.
    stop.store (true);
    audioThread.join();

    // Without this the test could pass although no block was ever rendered alongside the changes.
    EXPECT_GT (audioBlocks.load(), 0);
    EXPECT_GE (round, 4);
}

} // namespace quor::script_module_realtime_tests
