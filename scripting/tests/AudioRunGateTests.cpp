// The script engine's audio-run gate: while a thread that may wait holds it, none of the
// engine's audio-side entries runs script code (each caller leaves its work as it came and
// the engine counts it), entries of other threads and the holder's own nested calls run,
// and the two sides never run script code at once.

#include "EngineBlockOwner.h"
#include "MidiScriptTestSupport.h"
#include "ScriptModuleTestSupport.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/JavascriptTimeVariantModulator.h"
#include "quor_test/HangGuard.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace quor
{
namespace
{
using BlockOwner = test::EngineBlockOwner;

/** An engine whose script counts its runs in Out.runs, and counts threads inside the script
    at once: "onBlock" (an audio-thread callback), a function f and an inline function g. */
struct GateFixture
{
    GateFixture()
    {
        out->setMethod ("keep", [this] (const juce::var::NativeFunctionArgs& a)
        {
            kept.add (a.arguments[0]);
            return juce::var();
        });

        out->setMethod ("enter", [this] (const juce::var::NativeFunctionArgs&)
        {
            if (inside.fetch_add (1) > 0)
                overlaps.fetch_add (1);

            return juce::var();
        });

        out->setMethod ("leave", [this] (const juce::var::NativeFunctionArgs&)
        {
            inside.fetch_sub (1);
            return juce::var();
        });

        engine.registerNativeObject ("Out", juce::var (out.get()));
        engine.registerCallbackName ("onInit", 0, 0.0);
        onBlock = engine.registerCallbackName ("onBlock", 0, 0.0);

        const auto r = engine.execute ("Out.runs = 0;\n"
                                       "function onBlock() { Out.enter(); Out.runs = Out.runs + 1; Out.leave(); }\n"
                                       "var f = function() { Out.enter(); Out.runs = Out.runs + 1; Out.leave(); };\n"
                                       "inline function g() { Out.enter(); Out.runs = Out.runs + 1; Out.leave(); }\n"
                                       "Out.keep(f); Out.keep(g);\n");
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (kept.size(), 2);
    }

    int runs() const { return (int) out->getProperty ("runs"); }

    BlockOwner owner;
    QuorJavascriptEngine engine { &owner };
    juce::DynamicObject::Ptr out { new juce::DynamicObject() };
    juce::Array<juce::var> kept;
    int onBlock = -1;
    std::atomic<int> inside { 0 }, overlaps { 0 };
};

/** Runs the function on a thread of its own, inside the engine block or not. */
void onOtherThread (bool insideBlock, const std::function<void()>& f)
{
    std::thread t ([&]
    {
        BlockOwner::insideBlock = insideBlock;
        f();
        BlockOwner::insideBlock = false;
    });

    t.join();
}
} // namespace

TEST (AudioRunGate, TheFormThatNeverWaitsGivesUpWhileEitherSideIsInside)
{
    AudioRunGate gate;

    // Free: it enters, and audio runs back out while it holds the gate.
    {
        const AudioRunGate::OutsideScope tried (gate, AudioRunGate::OutsideScope::TryOnly {});
        EXPECT_TRUE (tried.entered());
        EXPECT_TRUE (gate.isHeldOutside());

        bool audioEntered = true;
        std::thread audio ([&] { const AudioRunGate::AudioScope run (gate); audioEntered = run.entered(); });
        audio.join();
        EXPECT_FALSE (audioEntered);
    }

    EXPECT_FALSE (gate.isHeldOutside());

    // An audio run inside, or another outside holder: it gives up at once and holds nothing.
    std::atomic<bool> inside { false }, release { false };
    const auto holdOnAnotherThread = [&] (bool audioSide)
    {
        return std::thread ([&, audioSide]
        {
            std::optional<AudioRunGate::AudioScope> audioRun;
            std::optional<AudioRunGate::OutsideScope> outsideRun;

            if (audioSide)
                audioRun.emplace (gate);
            else
                outsideRun.emplace (gate);

            inside = true;

            while (! release.load())
                std::this_thread::yield();
        });
    };

    for (const bool audioSide : { true, false })
    {
        SCOPED_TRACE (audioSide ? "an audio run inside" : "another outside holder");
        inside = false;
        release = false;
        auto holder = holdOnAnotherThread (audioSide);

        while (! inside.load())
            std::this_thread::yield();

        {
            const AudioRunGate::OutsideScope tried (gate, AudioRunGate::OutsideScope::TryOnly {});
            EXPECT_FALSE (tried.entered());
        }

        EXPECT_EQ (gate.isHeldOutside(), ! audioSide) << "giving up leaves the gate as it was";
        release = true;
        holder.join();
    }

    EXPECT_FALSE (gate.isHeldOutside());
}

TEST (AudioRunGate, WhileAnotherThreadHoldsItNoAudioSideEntryRunsScriptCode)
{
    struct Entry
    {
        const char* what;
        enum Thread { audio, other, holder } thread;
        bool insideBlock;
        std::function<bool (GateFixture&)> run; // true when the entry says it was skipped
        bool runsWhileHeld;
        bool reportsSkip; // the entry has a report that says so
    };

    const auto callback = [] (GateFixture& f)
    {
        QuorJavascriptEngine::AudioRunReport report;
        f.engine.executeCallbackOnAudioThread (f.onBlock, report);
        EXPECT_EQ (report.kind, QuorJavascriptEngine::AudioRunReport::Kind::none);
        return report.skipped;
    };

    const auto function = [] (int index)
    {
        return [index] (GateFixture& f)
        {
            auto r = juce::Result::fail ("not called");
            f.engine.callExternalFunction (f.kept[index], juce::var::NativeFunctionArgs (juce::var(), nullptr, 0), &r);
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
            return false;
        };
    };

    const Entry entries[] = {
        { "an audio-thread callback inside the engine block", Entry::audio, true, callback, false, true },
        { "an audio-thread callback outside the engine block", Entry::audio, false, callback, false, true },
        { "a function called inside the engine block", Entry::audio, true, function (0), false, false },
        { "an inline function called inside the engine block", Entry::audio, true, function (1), false, false },
        { "a function called by another thread outside the engine block", Entry::other, false, function (0), true, false },
        { "an audio-thread callback of the holding thread", Entry::holder, false, callback, true, true },
        { "an inline function called by the holding thread inside the engine block", Entry::holder, true, function (1), true, false },
    };

    for (const auto& e : entries)
    {
        GateFixture f;
        auto& gate = f.engine.getAudioRunGate();
        bool skipped = false;

        {
            const AudioRunGate::OutsideScope held (gate);
            ASSERT_TRUE (held.entered()) << e.what;
            EXPECT_TRUE (gate.isHeldOutside());

            if (e.thread == Entry::holder)
            {
                BlockOwner::insideBlock = e.insideBlock;
                skipped = e.run (f);
                BlockOwner::insideBlock = false;
            }
            else
            {
                onOtherThread (e.insideBlock, [&] { skipped = e.run (f); });
            }

            EXPECT_EQ (f.runs(), e.runsWhileHeld ? 1 : 0) << e.what;
            EXPECT_EQ (skipped, e.reportsSkip && ! e.runsWhileHeld) << e.what;
            EXPECT_EQ (gate.takeLostRuns(), e.runsWhileHeld ? 0 : 1) << e.what << ": the skipped run was not counted";
        }

        EXPECT_FALSE (gate.isHeldOutside());

        // Released: the entry runs again, from any thread.
        onOtherThread (e.insideBlock, [&] { skipped = e.run (f); });
        EXPECT_FALSE (skipped) << e.what;
        EXPECT_EQ (f.runs(), e.runsWhileHeld ? 2 : 1) << e.what;
        EXPECT_EQ (gate.takeLostRuns(), 0) << e.what;
    }
}

// The two sides against each other: an audio thread that runs the callback and the inline
// function without a pause, and a thread that holds the gate again and again and runs the
// script inside. No run of one side overlaps one of the other, and every audio-side run
// either ran or was counted.
TEST (AudioRunGate, TheTwoSidesNeverRunScriptCodeAtOnce)
{
    GateFixture f;
    auto& gate = f.engine.getAudioRunGate();
    std::atomic<bool> stop { false };
    std::atomic<int> holds { 0 };
    std::atomic<int> audioAttempts { 0 }, audioEntered { 0 };
    int audioSkips = 0, outsideRuns = 0;

    std::thread audio ([&]
    {
        BlockOwner::insideBlock = true;

        while (! stop.load() || audioAttempts < 200)
        {
            QuorJavascriptEngine::AudioRunReport report;
            f.engine.executeCallbackOnAudioThread (f.onBlock, report);
            audioSkips += report.skipped ? 1 : 0;

            if (! report.skipped)
                audioEntered.fetch_add (1);

            auto r = juce::Result::ok();
            f.engine.callExternalFunction (f.kept[1], juce::var::NativeFunctionArgs (juce::var(), nullptr, 0), &r);
            audioAttempts.fetch_add (2);
        }

        BlockOwner::insideBlock = false;
    });

    // Both sides must have run often: the outside side lets the audio side in between. An
    // audio side that never gets in ends the loop at the hang time-out and fails below.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (test::hangTimeoutMs);

    while ((holds.load() < 200 || audioEntered.load() < 50) && std::chrono::steady_clock::now() < giveUp)
    {
        {
            const AudioRunGate::OutsideScope held (gate);
            auto r = juce::Result::ok();
            f.engine.callExternalFunction (f.kept[0], juce::var::NativeFunctionArgs (juce::var(), nullptr, 0), &r);
            ++outsideRuns;
            holds.fetch_add (1);
        }

        std::this_thread::yield();
    }

    stop.store (true);
    audio.join();

    EXPECT_GE (audioEntered.load(), 50) << "the audio side was kept out while the other side held the gate again and again";
    EXPECT_EQ (f.overlaps.load(), 0) << "both sides were inside the script at once";
    const int lost = gate.takeLostRuns();
    EXPECT_GE (lost, audioSkips);
    EXPECT_EQ (f.runs(), outsideRuns + audioAttempts.load() - lost) << "an audio-side run neither ran nor was counted";
}

// The processors' audio callbacks meet a held gate as a stopped callback: the MIDI
// processor lets the event pass as it came, the script effect and the script modulator
// leave their buffers as they came, none takes it for an error; once the gate is free they
// run again.
// A function called inside the engine block (every synchronous script function the engine's
// thread calls: a transport report's, a cable's a node sends, a MIDI player's) is an audio-side
// run: it never asks JUCE whether it runs on the message thread, which takes a lock, and its
// first call on a thread does not read the thread's stack bounds, which allocates. Each call on
// a thread of its own, its first there: an inline function takes no lock and allocates nothing,
// a script function (whose scope is allocated) takes no lock; off the block both still run.
TEST (AudioRunGate, AFunctionCalledInsideTheEngineBlockTakesNoLockAndItsFirstCallAllocatesNothing)
{
    struct Row
    {
        const char* what;
        int index; // in kept
        bool allocationFree;
    };

    const Row rows[] = { { "an inline function", 1, true }, { "a script function", 0, false } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        GateFixture f;
        int locks = -1, allocations = -1;
        juce::Result r = juce::Result::fail ("not called");

        onOtherThread (true, [&]
        {
            const test::ScopedAllocationCounter allocationCounter;
            const test::ScopedLockCounter lockCounter;
            f.engine.callExternalFunction (f.kept[row.index], juce::var::NativeFunctionArgs (juce::var(), nullptr, 0), &r);
            locks = lockCounter.getNumLocks();
            allocations = allocationCounter.getNumAllocations();
        });

        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (f.runs(), 1);
        EXPECT_EQ (locks, 0) << "blocking locks inside the engine block";

        if (row.allocationFree)
        {
            EXPECT_EQ (allocations, 0) << "allocations inside the engine block";
        }

        onOtherThread (false, [&] { f.engine.callExternalFunction (f.kept[row.index], juce::var::NativeFunctionArgs (juce::var(), nullptr, 0), &r); });
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        EXPECT_EQ (f.runs(), 2) << "off the block";
    }
}

TEST (AudioRunGate, TheProcessorsLeaveTheirWorkAsItCameWhileTheGateIsHeld)
{
    struct Row
    {
        const char* what;
        std::function<bool()> runOnce; // true when the script's work shows in the result
        std::function<QuorJavascriptEngine*()> engine;
        std::function<bool()> resultIsOk;
    };

    midi_script_test::MidiScriptFixture midi (midi_script_test::makeActionScript ("noteOnAction = function() { Message.ignoreEvent(true); };\n"
                                                                                 "controllerAction = function() { Message.ignoreEvent(true); };"));
    midi_script_test::MidiScriptFixture timers (midi_script_test::makeActionScript ("reg ticks = 0;\ntimerAction = function() { ticks = ticks + 1; Out.ticks = ticks; };\n"
                                                                                   "Out.ticks = 0; Synth.startTimer(0.005);"),
                                                midi_script_test::Host::rootChain);

    MainController fxController;
    test::DeferredDeletionWaiter fxWaiter;
    auto fx = std::make_unique<script_module_test::WithTestNodes<JavascriptMasterEffect>> (&fxController, "fx");
    fx->prepareToPlay (44100.0, midi_script_test::MidiScriptFixture::blockSize);
    midi_script_test::AudioThreadRunner fxAudio (fxController);
    ASSERT_TRUE (script_module_test::compileModule (*fx, { { "processBlock", "for (c in channels) c *= 0.5;" } }).r.wasOk());

    auto modulator = std::make_unique<script_module_test::WithTestNodes<JavascriptTimeVariantModulator>> (&fxController, "tv", Modulation::GainMode);
    modulator->prepareToPlay (44100.0, midi_script_test::MidiScriptFixture::blockSize);
    ASSERT_TRUE (script_module_test::compileModule (*modulator, { { "processBlock", "for (i = 0; i < buffer.length; i++) buffer[i] = 0.25;" } }).r.wasOk());

        const auto passes = [&midi] (QuorEvent e)
    {
        midi.render ({ e });

        for (const auto& h : midi.handledEvents())
            if (h.getType() == e.getType())
                return h.isIgnored();

        return false;
    };

    const Row rows[] = {
        { "the MIDI processor's note callback", [&] { return passes (midi_script_test::MidiScriptFixture::noteOn (60, 0)); },
          [&] { return midi.script->getScriptEngine(); }, [&] { return midi.script->isLastResultOk(); } },
        { "the MIDI processor's controller callback", [&] { return passes (midi_script_test::MidiScriptFixture::controller (1, 64, 0)); },
          [&] { return midi.script->getScriptEngine(); }, [&] { return midi.script->isLastResultOk(); } },
        { "the MIDI processor's timer inside the engine blocks",
          [&]
          {
              const int before = (int) timers.outValue ("ticks");
              timers.renderEngineBlocks (2);
              return (int) timers.outValue ("ticks") > before;
          },
          [&] { return timers.script->getScriptEngine(); }, [&] { return timers.script->isLastResultOk(); } },
        { "the script effect's processBlock",
          [&]
          {
              juce::AudioBuffer<float> b (2, midi_script_test::MidiScriptFixture::blockSize);
              b.clear();
              b.setSample (0, 10, 1.0f);
              fxAudio.run ([&] { fx->processWholeBuffer (b); });
              return b.getSample (0, 10) == 0.5f;
          },
          [&] { return fx->getScriptEngine(); }, [&] { return fx->isLastResultOk(); } },
        { "the script modulator's processBlock",
          [&]
          {
              std::vector<float> values (64, 1.0f), scratch (64, -7.0f);
              fxAudio.run ([&] { modulator->render (values.data(), scratch.data(), 0, 64); });
              return scratch[10] == 0.25f;
          },
          [&] { return modulator->getScriptEngine(); }, [&] { return modulator->isLastResultOk(); } },
    };

    for (const auto& row : rows)
    {
        auto* engine = row.engine();
        ASSERT_NE (engine, nullptr) << row.what;
        ASSERT_TRUE (row.runOnce()) << row.what << ": the script does not run at all";
        engine->getAudioRunGate().takeLostRuns();

        {
            const AudioRunGate::OutsideScope held (engine->getAudioRunGate());
            EXPECT_FALSE (row.runOnce()) << row.what << ": the script ran while the gate was held";
            EXPECT_GE (engine->getAudioRunGate().takeLostRuns(), 1) << row.what << ": the skipped run was not counted";
            EXPECT_TRUE (row.resultIsOk()) << row.what << ": a skipped run counts as an error";
        }

        EXPECT_TRUE (row.runOnce()) << row.what << ": the script does not run after the gate was released";
        EXPECT_TRUE (row.resultIsOk()) << row.what;
    }

    modulator.reset();
    fx.reset();
}

} // namespace quor
