// A host moves the product's controls on threads of its own, then prepares, restores a state or
// plays. The controls act through script callbacks, which such a change queues for the script
// thread; nothing a VST3 host sees says when that thread has run them. So what a host set must
// be in effect when prepare (or the restore) returns, with no time for the plug-in's message
// and script threads in between, and a change while playing must reach the audio.
#include "core/main_controller/KillStateHandler.h"
#include "core/processors/ModulatorSynthChain.h"
#include "frontend/FrontendProcessor.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "project/frontend/PluginCreation.h"
#include "ProductParameterTable.h"
#include "quor_test/HangGuard.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tools/locks/LockHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <thread>

namespace product_control_settle_tests
{
using product_test::ProductParameter;
using product_test::productParameters;
using product_test::productParameter;

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int guardMilliseconds = 30000; // only against a hang: every wait ends on its condition

/** Holds the product's script thread inside a task of its own, outside the script lock, until
    the gate goes: work queued for that thread waits, as it does behind a slow script or on a
    machine that gives the thread no time. */
class ScriptThreadGate
{
public:
    ScriptThreadGate (quor::FrontendProcessor& p, quor::JavascriptProcessor& owner) : mc (p)
    {
        // Queued from a thread that is none of the engine's, so the pool never runs it at once.
        std::thread queuer ([this, &owner]
        {
            mc.getJavascriptThreadPool().addJob (quor::JavascriptThreadPool::Task::HighPriorityCallback, &owner,
                                                 [this] (quor::JavascriptProcessor*) { hold(); return juce::Result::ok(); });
        });
        queuer.join();
        holding = entered.wait (guardMilliseconds);
    }

    ~ScriptThreadGate()
    {
        release.signal();

        if (holding)
            left.wait (guardMilliseconds);
    }

    bool isHolding() const noexcept { return holding; }
    void open() { release.signal(); }

private:
    void hold()
    {
        // The pool runs every task under the script lock, taken once: it is given up while the
        // thread is held, so that other threads may run scripts meanwhile.
        auto& ksh = mc.getKillStateHandler();
        auto& section = mc.getLockUnchecked (quor::LockHelpers::ScriptLock);
        ksh.setLockState (quor::LockHelpers::ScriptLock, false);
        section.exit();
        entered.signal();
        release.wait (-1);
        section.enter();
        ksh.setLockState (quor::LockHelpers::ScriptLock, true);
        left.signal();
    }

    quor::MainController& mc;
    juce::WaitableEvent entered, release, left;
    bool holding = false;
};

/** Holds the product's script lock on a thread of its own until opened, as a long script
    callback on another thread does. */
class ScriptLockHolder
{
public:
    explicit ScriptLockHolder (quor::MainController& mc)
        : thread ([this, &mc]
          {
              const juce::ScopedLock sl (mc.getScriptLock());
              held.store (true);
              entered.signal();
              release.wait (-1);
              held.store (false);
          })
    {
        entered.wait (guardMilliseconds);
    }

    ~ScriptLockHolder()
    {
        open();
        thread.join();
    }

    void open() { release.signal(); }
    bool isHolding() const noexcept { return held.load(); }

private:
    juce::WaitableEvent entered, release;
    std::atomic<bool> held { false };
    std::thread thread;
};

struct ProductControlSettle : ::testing::Test
{
    quor::test::TemporaryAppData appData;

    static std::unique_ptr<quor::FrontendProcessor> create()
    {
        std::unique_ptr<juce::AudioProcessor> created (quor::createPluginFilterBody());
        std::unique_ptr<quor::FrontendProcessor> front (dynamic_cast<quor::FrontendProcessor*> (created.get()));

        if (front != nullptr)
            created.release();

        return front;
    }

    static quor::JavascriptMidiProcessor& interfaceOf (quor::FrontendProcessor& p)
    {
        auto* sp = dynamic_cast<quor::JavascriptMidiProcessor*> (p.getMainSynthChain()->getMidiProcessorChain()->getHandler()->getProcessor (0));
        jassert (sp != nullptr);
        return *sp;
    }

    static quor::HardcodedMasterFX& clipperOf (quor::FrontendProcessor& p)
    {
        auto* fx = dynamic_cast<quor::HardcodedMasterFX*> (p.getMainSynthChain()->getEffectChain()->getHandler()->getProcessor (0));
        jassert (fx != nullptr);
        return *fx;
    }

    static juce::AudioProcessorParameter* parameterOf (juce::AudioProcessor& p, const juce::String& id)
    {
        for (auto* param : p.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param); withId != nullptr && withId->paramID == id)
                return param;

        return nullptr;
    }

    /** Runs the function on a thread of the host's that is not the plug-in's message thread. */
    static void onHostThread (const std::function<void()>& f)
    {
        std::thread host (f);
        host.join();
    }

    static void setOnHostThread (juce::AudioProcessor& p, const std::vector<std::pair<juce::String, double>>& changes)
    {
        onHostThread ([&]
        {
            for (auto& [id, plain] : changes)
                if (auto* param = parameterOf (p, id))
                    param->setValueNotifyingHost (productParameter (id).normalised (plain));
        });
    }

    static void prepare (juce::AudioProcessor& p)
    {
        p.enableAllBuses();
        p.setRateAndBufferSizeDetails (rate, block);
        p.prepareToPlay (rate, block);
    }

    static juce::AudioBuffer<float> render (juce::AudioProcessor& p, const juce::AudioBuffer<float>& input)
    {
        auto out = input;

        for (int pos = 0; pos < out.getNumSamples(); pos += block)
        {
            const auto n = juce::jmin (block, out.getNumSamples() - pos);
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), pos, n);
            juce::MidiBuffer midi;
            p.processBlock (view, midi);
        }

        return out;
    }

    static float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float d = 0.0f;

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                d = juce::jmax (d, std::abs (a.getSample (c, i) - b.getSample (c, i)));

        return d;
    }

    /** A loud 997 Hz sine with the right channel shifted, so that drive, ceiling and the link are heard. */
    static juce::AudioBuffer<float> loudSignal (int numSamples)
    {
        juce::AudioBuffer<float> b (2, numSamples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, 1.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / rate + c));

        return b;
    }

    /** Sets the drive as a host does and waits until the clipper has it. */
    static bool setDriveAndSettle (quor::FrontendProcessor& p, double plain)
    {
        const auto& drive = productParameter ("knbDrive");
        auto& fx = clipperOf (p);
        parameterOf (p, drive.id)->setValueNotifyingHost (drive.normalised (plain));
        return quor::test::pumpUntil ([&] { return std::abs (fx.getAttribute (drive.attributeIndex) - (float) plain) < 1.0e-4f; }, guardMilliseconds);
    }

    /** The state a session saved with the drive at 7.5; the drive is at 5 afterwards. Empty when
        the clipper did not take either. */
    static juce::MemoryBlock stateWithDrive75ThenDrive5 (quor::FrontendProcessor& p)
    {
        juce::MemoryBlock saved;

        if (! setDriveAndSettle (p, 7.5))
            return saved;

        p.getStateInformation (saved);

        if (! setDriveAndSettle (p, 5.0))
            saved.reset();

        return saved;
    }

    /** Opens the gate and waits until the script thread has run what was queued for it (a later
        change, queued behind the rest, shows when it has): the clipper's drive and the control's
        value are then the expected drive. */
    static void expectDriveOnceTheScriptThreadRan (quor::FrontendProcessor& p, ScriptThreadGate& gate, double expectedDrive)
    {
        const auto& drive = productParameter ("knbDrive");
        const auto& mix = productParameter ("knbMix");
        auto& fx = clipperOf (p);

        gate.open();
        setOnHostThread (p, { { mix.id, 40.0 } });
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return std::abs (fx.getAttribute (mix.attributeIndex) - 40.0f) < 1.0e-4f; }, guardMilliseconds));

        EXPECT_NEAR (fx.getAttribute (drive.attributeIndex), expectedDrive, 1.0e-4) << "once the script thread ran its queue";
        EXPECT_NEAR (parameterOf (p, drive.id)->getValue(), drive.normalised (expectedDrive), 1.0e-4) << "the control reads what the clipper does";
    }
};

/** A value of the control away from the one the product starts with: the other state of a
    button, about a third up the range of a slider, on its steps. */
double movedValue (const ProductParameter& row)
{
    if (row.isButton)
        return 1.0 - row.stored;

    const auto steps = std::round (0.3 * (row.max - row.min) / row.step);
    return row.min + steps * row.step;
}

// Every one of the 22 controls, set on a host thread while the script thread is held: when
// prepare returns, the clipper runs with every value the host set.
TEST_F (ProductControlSettle, EveryControlAHostSetIsInTheClipperWhenPrepareReturns)
{
    auto p = create();
    ASSERT_NE (p, nullptr);
    const ScriptThreadGate gate (*p, interfaceOf (*p));
    ASSERT_TRUE (gate.isHolding());

    std::vector<std::pair<juce::String, double>> changes;

    for (auto& row : productParameters())
    {
        ASSERT_NE (movedValue (row), row.stored) << row.id;
        changes.push_back ({ row.id, movedValue (row) });
    }

    setOnHostThread (*p, changes);
    prepare (*p);

    for (auto& row : productParameters())
        EXPECT_NEAR (clipperOf (*p).getAttribute (row.attributeIndex), movedValue (row), 1.0e-4) << row.id << " (" << row.attribute << ")";
}

// The first blocks after prepare sound as the controls read: an instance whose controls a host
// set on its own thread, with the script thread held, renders sample for sample what an
// instance renders whose callbacks all ran before it was prepared.
TEST_F (ProductControlSettle, TheFirstBlockAfterPrepareSoundsAsTheControlsAHostSet)
{
    const std::vector<std::pair<juce::String, double>> changes {
        { "knbDrive", 7.5 }, { "knbCeiling", -2.3 }, { "btnStereoLink", 0.0 }, { "knbMode2", 1.0 }, { "knbOs", 3.0 },
    };
    const auto signal = loudSignal (6 * block);

    auto settled = create();
    ASSERT_NE (settled, nullptr);

    for (auto& [id, plain] : changes)
        parameterOf (*settled, id)->setValueNotifyingHost (productParameter (id).normalised (plain));

    ASSERT_TRUE (quor::test::pumpUntil ([&]
    {
        for (auto& [id, plain] : changes)
            if (std::abs (clipperOf (*settled).getAttribute (productParameter (id).attributeIndex) - plain) > 1.0e-4)
                return false;

        return true;
    }, guardMilliseconds));

    prepare (*settled);
    const auto expected = render (*settled, signal);

    auto unchanged = create();
    ASSERT_NE (unchanged, nullptr);
    prepare (*unchanged);
    ASSERT_GT (largestDifference (expected, render (*unchanged, signal)), 0.01f) << "the changes must be audible";

    auto p = create();
    ASSERT_NE (p, nullptr);
    const ScriptThreadGate gate (*p, interfaceOf (*p));
    ASSERT_TRUE (gate.isHolding());
    setOnHostThread (*p, changes);
    prepare (*p);

    EXPECT_EQ (largestDifference (render (*p, signal), expected), 0.0f);
}

// The host calls that run the queued callbacks themselves, in one table: after each, what the
// host did last is what the clipper does, also once the script thread has run everything
// queued for it (a later change, queued behind the rest, shows when it has).
TEST_F (ProductControlSettle, AChangeQueuedForTheScriptThreadIsInEffectAfterEveryHostCallThatSettlesIt)
{
    const auto& drive = productParameter ("knbDrive");
    const auto& mix = productParameter ("knbMix");

    struct Row
    {
        const char* call;
        bool restoresAStateWithDrive75;
        double expectedDrive;
    };

    const Row rows[] {
        { "prepareToPlay", false, 3.0 },
        { "setStateInformation", true, 7.5 },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.call);
        auto p = create();
        ASSERT_NE (p, nullptr);
        auto& fx = clipperOf (*p);

        // The state a session saved with the drive at 7.5.
        parameterOf (*p, drive.id)->setValueNotifyingHost (drive.normalised (7.5));
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return std::abs (fx.getAttribute (drive.attributeIndex) - 7.5f) < 1.0e-4f; }, guardMilliseconds));
        juce::MemoryBlock saved;
        p->getStateInformation (saved);

        ScriptThreadGate gate (*p, interfaceOf (*p));
        ASSERT_TRUE (gate.isHolding());
        setOnHostThread (*p, { { drive.id, 3.0 } });

        if (row.restoresAStateWithDrive75)
            p->setStateInformation (saved.getData(), (int) saved.getSize());
        else
            prepare (*p);

        EXPECT_NEAR (fx.getAttribute (drive.attributeIndex), row.expectedDrive, 1.0e-4) << "when the call returns";

        setOnHostThread (*p, { { mix.id, 40.0 } });
        gate.open();
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return std::abs (fx.getAttribute (mix.attributeIndex) - 40.0f) < 1.0e-4f; }, guardMilliseconds));

        EXPECT_NEAR (fx.getAttribute (drive.attributeIndex), row.expectedDrive, 1.0e-4) << "once the script thread ran its queue";
        EXPECT_NEAR (parameterOf (*p, drive.id)->getValue(), drive.normalised (row.expectedDrive), 1.0e-4) << "the control reads what the clipper does";
    }
}

// The host calls that settle the queued callbacks, made on each thread a host may make them on:
// on its audio thread (registered as such by an earlier block), on a thread of its own and on
// the message thread, with the script lock free or held by another thread. On the audio and the
// message thread such a call never waits for the script lock, and on the audio thread it never
// runs script code: the script thread is held, so a callback that ran before the call returned
// ran inside it. It settles the queue itself off the audio thread with the lock free; else the
// queue's own trigger runs it on the script thread, and in the end every change reached the
// script, in order, so a restore is still what the controls read.
TEST_F (ProductControlSettle, TheCallsThatSettleTheQueueNeverWaitForTheScriptLockNorRunScriptsOnTheAudioThread)
{
    const auto& drive = productParameter ("knbDrive");

    enum class Caller { audioThread, hostThread, messageThread };

    struct Row
    {
        const char* caller;
        Caller on;
        bool lockHeldElsewhere;
    };

    const Row rows[] {
        { "the audio thread", Caller::audioThread, false },
        { "the audio thread, the script lock held", Caller::audioThread, true },
        { "a host thread", Caller::hostThread, false },
        { "the message thread", Caller::messageThread, false },
        { "the message thread, the script lock held", Caller::messageThread, true },
    };

    struct Call
    {
        const char* name;
        bool restores;
    };

    const Call calls[] { { "prepareToPlay", false }, { "setStateInformation", true } };

    for (auto& call : calls)
    {
        for (auto& row : rows)
        {
            SCOPED_TRACE (juce::String (call.name) + " on " + row.caller);
            auto p = create();
            ASSERT_NE (p, nullptr);
            auto& fx = clipperOf (*p);

            // A state saved with the drive at 7.5, the drive at 5 now, a host's 3 queued.
            const auto saved = stateWithDrive75ThenDrive5 (*p);
            ASSERT_FALSE (saved.isEmpty());

            p->enableAllBuses();
            p->setRateAndBufferSizeDetails (rate, block);

            ScriptThreadGate gate (*p, interfaceOf (*p));
            ASSERT_TRUE (gate.isHolding());
            setOnHostThread (*p, { { drive.id, 3.0 } });

            std::unique_ptr<ScriptLockHolder> lockHolder;

            if (row.lockHeldElsewhere)
            {
                lockHolder = std::make_unique<ScriptLockHolder> (*p);
                ASSERT_TRUE (lockHolder->isHolding());
            }

            quor::test::HangGuard guard ([&]
            {
                if (lockHolder != nullptr)
                    lockHolder->open();

                gate.open();
            });

            const auto makeCall = [&]
            {
                if (call.restores)
                    p->setStateInformation (saved.getData(), (int) saved.getSize());
                else
                    p->prepareToPlay (rate, block);
            };

            if (row.on == Caller::messageThread)
            {
                makeCall();
            }
            else
            {
                onHostThread ([&]
                {
                    auto& ksh = p->getKillStateHandler();

                    if (row.on == Caller::audioThread)
                        ksh.addAudioThreadId();

                    makeCall();

                    if (row.on == Caller::audioThread)
                        ksh.removeCurrentAudioThreadId();
                });
            }

            const auto driveAtReturn = fx.getAttribute (drive.attributeIndex);
            const auto returnedWhileHeld = lockHolder != nullptr && lockHolder->isHolding();
            guard.dismiss();

            EXPECT_FALSE (guard.hasFired()) << "the call waited";

            if (row.lockHeldElsewhere)
            {
                EXPECT_TRUE (returnedWhileHeld) << "the call returned only once the script lock was free";
            }

            const auto settlesAtOnce = row.on != Caller::audioThread && ! row.lockHeldElsewhere;
            const auto expectedDrive = call.restores ? 7.5 : 3.0;
            EXPECT_NEAR (driveAtReturn, settlesAtOnce ? expectedDrive : 5.0, 1.0e-4) << "when the call returns";

            // What is left runs on the script thread.
            lockHolder.reset();
            expectDriveOnceTheScriptThreadRan (*p, gate, expectedDrive);
        }
    }
}

// A host that renders offline on one thread makes the calls that settle the queue on it, between
// its blocks: prepareToPlay, setStateInformation and the restore of a host state tree, after a
// control it set there was queued; or on a thread it started after the render (or audio) thread
// ended, which gets the ended one's id (a joined thread's handle is the next new thread's). With
// the script thread held, each call settles the queue itself before it returns, as on a host's
// own thread, and the thread is of the kind it was afterwards (an audio thread again). The same
// calls between the blocks of a real-time host leave the queue to the script thread, as the test
// above holds; a new thread with an ended audio thread's id is no audio thread. It was: its
// prepare left a real-time host's changes to the script thread, for the first blocks to miss.
TEST_F (ProductControlSettle, OnTheThreadOfAnOfflineRenderTheCallsThatSettleTheQueueSettleItBeforeTheyReturn)
{
    const auto& drive = productParameter ("knbDrive");

    struct Call
    {
        const char* name;
        bool restores;
        std::function<void (quor::FrontendProcessor&, const juce::MemoryBlock&)> make;
    };

    const Call calls[] {
        { "prepareToPlay", false, [] (quor::FrontendProcessor& p, const juce::MemoryBlock&) { p.prepareToPlay (rate, block); } },
        { "setStateInformation", true, [] (quor::FrontendProcessor& p, const juce::MemoryBlock& saved) { p.setStateInformation (saved.getData(), (int) saved.getSize()); } },
        { "restoreHostState", true, [] (quor::FrontendProcessor& p, const juce::MemoryBlock& saved)
          { EXPECT_TRUE (p.restoreHostState (juce::ValueTree::readFromData (saved.getData(), saved.getSize())).wasOk()); } },
    };

    // Where the blocks before the call ran: nowhere, on the calling thread, or on a thread that
    // ended before the calling one started (which gets the ended one's id).
    enum class Blocks { none, onThisThread, onAnEndedThread };

    struct Mode
    {
        const char* name;
        bool offline;
        Blocks blocks;
    };

    const Mode modes[] {
        { "offline, on the render thread", true, Blocks::onThisThread },
        { "offline, on a host thread", true, Blocks::none },
        { "offline, on a thread started after the render thread ended", true, Blocks::onAnEndedThread },
        { "real time, on the audio thread", false, Blocks::onThisThread },
        { "real time, on a thread started after the audio thread ended", false, Blocks::onAnEndedThread },
    };

    const auto renderABlock = [] (quor::FrontendProcessor& p)
    {
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    };

    for (auto& call : calls)
    {
        for (auto& mode : modes)
        {
            SCOPED_TRACE (juce::String (call.name) + ", " + mode.name);
            auto p = create();
            ASSERT_NE (p, nullptr);
            auto& fx = clipperOf (*p);

            // A state saved with the drive at 7.5, the drive at 5 now, then a host's 3 queued.
            const auto saved = stateWithDrive75ThenDrive5 (*p);
            ASSERT_FALSE (saved.isEmpty());

            p->setNonRealtime (mode.offline);
            prepare (*p);

            ScriptThreadGate gate (*p, interfaceOf (*p));
            ASSERT_TRUE (gate.isHolding());
            quor::test::HangGuard guard ([&] { gate.open(); });

            float driveAtReturn = 0.0f;
            bool audioThreadBefore = false, audioThreadAfter = false;

            juce::Thread::ThreadID endedThread = nullptr;

            if (mode.blocks == Blocks::onAnEndedThread)
                onHostThread ([&] { renderABlock (*p); endedThread = juce::Thread::getCurrentThreadId(); });

            // The case needs the ended thread's id on the calling thread: new threads are started
            // (and end at once) until one gets it.
            const auto onCallingThread = [&] (const std::function<void()>& f)
            {
                for (int attempt = 0; attempt < 100; ++attempt)
                {
                    bool ran = false;
                    onHostThread ([&]
                    {
                        if (endedThread != nullptr && juce::Thread::getCurrentThreadId() != endedThread)
                            return;

                        f();
                        ran = true;
                    });

                    if (ran)
                        return true;
                }

                return false;
            };

            const auto called = onCallingThread ([&]
            {
                auto& ksh = p->getKillStateHandler();

                if (mode.blocks == Blocks::onThisThread)
                    renderABlock (*p);

                parameterOf (*p, drive.id)->setValueNotifyingHost (drive.normalised (3.0));
                audioThreadBefore = ksh.getCurrentThread() == quor::KillStateHandler::AudioThread;
                call.make (*p, saved);
                driveAtReturn = fx.getAttribute (drive.attributeIndex);
                audioThreadAfter = ksh.getCurrentThread() == quor::KillStateHandler::AudioThread;
                ksh.removeCurrentAudioThreadId();
            });

            guard.dismiss();
            ASSERT_TRUE (called) << "no new thread got the ended thread's id";
            EXPECT_FALSE (guard.hasFired()) << "the call waited";
            EXPECT_EQ (audioThreadBefore, mode.blocks == Blocks::onThisThread) << "an audio thread before the call";
            EXPECT_EQ (audioThreadAfter, audioThreadBefore) << "the thread's kind after the call";

            const auto expectedDrive = call.restores ? 7.5 : 3.0;
            const auto settlesAtOnce = mode.offline || mode.blocks != Blocks::onThisThread;
            EXPECT_NEAR (driveAtReturn, settlesAtOnce ? expectedDrive : 5.0, 1.0e-4) << "when the call returns";

            // What is left runs on the script thread.
            expectDriveOnceTheScriptThreadRan (*p, gate, expectedDrive);
        }
    }
}

// While playing, a change arrives on the audio thread (JUCE's VST3 wrapper delivers a playing
// host's changes at the start of a block) or on a host thread beside it. The audio thread never
// runs scripts: the change goes through the script thread and reaches the audio some blocks
// later. The blocks play until the output shows it (the trim of -12 dB quarters the level).
TEST_F (ProductControlSettle, AChangeWhilePlayingReachesTheAudio)
{
    const auto& trim = productParameter ("knbOutput");

    struct Row
    {
        const char* from;
        bool onAudioThread;
    };

    const Row rows[] { { "the audio thread", true }, { "a host thread", false } };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.from);
        auto p = create();
        ASSERT_NE (p, nullptr);
        prepare (*p);

        auto* param = parameterOf (*p, trim.id);
        std::atomic<bool> stop { false }, heard { false }, playing { false };
        std::atomic<int> blocksBeforeChange { 0 }, blocksUntilHeard { -1 };
        constexpr int settledBlocks = 8; // past the latency, the level of the untouched product
        float levelBefore = 0.0f;

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            double phase = 0.0;
            int changedAt = -1;

            for (int n = 0; ! stop.load(); ++n)
            {
                for (int i = 0; i < block; ++i, phase += juce::MathConstants<double>::twoPi * 440.0 / rate)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, 0.25f * (float) std::sin (phase));

                if (n == settledBlocks && row.onAudioThread)
                {
                    param->setValue (trim.normalised (-12.0));
                    changedAt = n;
                }

                p->processBlock (buffer, midi);
                const auto level = buffer.getMagnitude (0, block);

                if (n == settledBlocks - 1)
                {
                    levelBefore = level;
                    blocksBeforeChange.store (n + 1);
                    playing.store (true);
                }

                if (changedAt < 0 && ! row.onAudioThread && param->getValue() != trim.normalised (trim.stored))
                    changedAt = n;

                if (changedAt >= 0 && n > changedAt && level < 0.5f * levelBefore)
                {
                    blocksUntilHeard.store (n - changedAt);
                    heard.store (true);
                    break;
                }
            }
        });

        ASSERT_TRUE (quor::test::pumpUntil ([&] { return playing.load(); }, guardMilliseconds));

        if (! row.onAudioThread)
            setOnHostThread (*p, { { trim.id, -12.0 } });

        const auto reached = quor::test::pumpUntil ([&] { return heard.load(); }, guardMilliseconds);
        stop.store (true);
        audio.join();

        EXPECT_GT (levelBefore, 0.2f) << "the untouched product passes the quiet sine";
        EXPECT_TRUE (reached) << "the output never showed the change";
        std::cout << "[ figures  ] " << row.from << ": heard " << blocksUntilHeard.load() << " blocks after the change\n";
    }
}
} // namespace product_control_settle_tests
