/*
 * Exercises a looping synth at three levels: its attributes and sync modes, its player's reading
 * and stretching of samples, and whole loopers rendering inside a chain. The looper combines sync
 * mode, loaded audio, processor rate and block size, and hands its voices' players a resampling
 * ratio, a shared scratch buffer and, when synced, a stretch engine. Tempo reaches it from the
 * controller while it is registered there. The tests that render a whole looper keep one order:
 * start the engine, add envelope and looper to the chain, load audio, prepare, set the sync mode,
 * then render blocks under the audio lock.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthChainFactoryType.h"
#include "core/processors/TreeServices.h"
#include "modules/ModuleTypes.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/sampler/SampleStretcherEngine.h"
#include "modules/synths/AudioLooper.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/HarmonicFit.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace quor;

namespace looper_tests
{
constexpr int looperVoices = 4;

// Sample i holds i on the first channel and -i on the others, so the values run far beyond full
// scale. Tests using this audio can check for finite or non-zero output, but not for a peak below
// 1.
juce::AudioBuffer<float> rampAudio (int numSamples, int numChannels = 2)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, (float) i * (c == 0 ? 1.0f : -1.0f));

    return b;
}

/** Records, at each tempo report, whether the voices already carried their engines. */
struct ProbeLooper : public AudioLooper
{
    using AudioLooper::AudioLooper;

    // Looks at the engine before forwarding the call, because the order of the two events is what
    // counts. The flag is sticky: one report without an engine on voice 0 leaves it false for
    // good.
    void tempoChanged (double t) override
    {
        ++tempoCalls;
        enginesOnAtEveryCall = enginesOnAtEveryCall && getLooperVoice (0)->getPlayer().hasTimeStretchEngine();
        AudioLooper::tempoChanged (t);
    }

    // Compares each voice with the wanted state, so passing false asks whether no voice has an
    // engine. That is not the opposite of passing true: with a mixed set of voices both calls
    // return false.
    bool allVoicesStretch (bool on) const
    {
        for (int i = 0; i < getNumVoices(); ++i)
            if (getLooperVoice (i)->getPlayer().hasTimeStretchEngine() != on)
                return false;

        return true;
    }

    int tempoCalls = 0;
    bool enginesOnAtEveryCall = true;
};

// The controller is declared first because the looper is built with its address; members are
// destroyed in reverse order, so the looper goes before the controller.
struct LooperFixture : public ::testing::Test
{
    MainController mc;
    ProbeLooper looper { &mc, "Looper", looperVoices };
};

/** Lets the kill-state handler leave its initial state from a short-lived thread, so
    synths handle their events. */
void startEngine (MainController& mc)
{
    std::thread ([&mc] {
        auto& k = mc.getKillStateHandler();
        k.advanceKillState();
        k.endOfBlock();
    }).join();
}

// Pumps messages until no deletion is pending or the limit is reached. Tests call it after
// removing a looper from its chain, while their MainController still exists.
void waitForDeferredDeletions()
{
    test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000);
}
} // namespace looper_tests
using namespace looper_tests;

TEST_F (LooperFixture, NewLooperReadsItsInitialValuesAndReportsItsDefaults)
{
    struct Row { int index; const char* name; float initial; float defaultValue; };
    // SyncMode and LoopEnabled start at a value other than their reported default, so the two
    // columns cannot be served from one table. Index 10 is the first past the last parameter and
    // 42 lies far beyond; both must answer -1.
    const Row rows[] = {
        { AudioLooper::SyncMode, "SyncMode", 1.0f, 0.0f },
        { AudioLooper::LoopEnabled, "LoopEnabled", 0.0f, 1.0f },
        { AudioLooper::PitchTracking, "PitchTracking", 0.0f, 0.0f },
        { AudioLooper::RootNote, "RootNote", 64.0f, 64.0f },
        { AudioLooper::SampleStartMod, "SampleStartMod", 0.0f, 0.0f },
        { AudioLooper::Reversed, "Reversed", 0.0f, 0.0f },
        { 10, nullptr, -1.0f, -1.0f },
        { 42, nullptr, -1.0f, -1.0f },
    };

    ASSERT_EQ (looper.getNumParameters(), 10);

    for (const auto& r : rows)
    {
        EXPECT_EQ (looper.getAttribute (r.index), r.initial) << r.index;
        EXPECT_EQ (looper.getDefaultValue (r.index), r.defaultValue) << r.index;

        if (r.name != nullptr)
        {
            EXPECT_EQ (looper.getAttributeId (r.index).toString(), r.name);
        }
    }

    EXPECT_EQ (looper.getType().toString(), "AudioLooper");
    EXPECT_EQ (looper.getNumVoices(), looperVoices);
    EXPECT_EQ (looper.getNumSounds(), 1);
    EXPECT_EQ (looper.getNumTempoRegistrations(), 0) << "free running: no tempo listener";
    EXPECT_TRUE (looper.allVoicesStretch (false));
    EXPECT_EQ (looper.getTempoSyncer().getSampleTempo(), 0.0) << "no audio: unprepared";
    EXPECT_EQ (looper.getTempoSyncer().getTempo(), 120.0);
    EXPECT_EQ (looper.getTempoSyncer().getRatio (1.0), 1.0) << "an unprepared syncer keeps the speed";
}

TEST_F (LooperFixture, SwitchesAndIntegerAttributesFollowTheirSetters)
{
    struct Row { int index; float set; float reads; };
    // The rows run in order on one looper. Switches turn on strictly above 0.5, integer attributes
    // drop their fraction (0.99 gives 0, 4410.7 gives 4410), and the NaN row expects the 60 left
    // by the row before it.
    const Row rows[] = {
        { AudioLooper::LoopEnabled, 0.51f, 1.0f },
        { AudioLooper::LoopEnabled, 0.5f, 0.0f },
        { AudioLooper::Reversed, 1.0f, 1.0f },
        { AudioLooper::PitchTracking, 0.7f, 1.0f },
        { AudioLooper::SampleStartMod, 0.99f, 0.0f },
        { AudioLooper::SampleStartMod, 1.0f, 1.0f },
        { AudioLooper::SampleStartMod, 4410.7f, 4410.0f },
        { AudioLooper::RootNote, 60.0f, 60.0f },
        { AudioLooper::RootNote, std::numeric_limits<float>::quiet_NaN(), 60.0f }, // ignored
    };

    for (const auto& r : rows)
    {
        looper.setAttribute (r.index, r.set, dispatch::DispatchType::sync);
        EXPECT_EQ (looper.getAttribute (r.index), r.reads) << r.index << " set to " << r.set;
    }
}

TEST_F (LooperFixture, SyncModesSetTheLoopLengthAndModeOneKeepsIt)
{
    // Each pair is a mode and its beats. Modes 2 to 7 double from 1 to 32, 8 and 9 give 48 and 64,
    // and the last three are values outside the table that fall back to 1 beat.
    const std::pair<int, double> table[] = { { 2, 1 }, { 3, 2 }, { 4, 4 }, { 5, 8 }, { 6, 16 }, { 7, 32 },
                                             { 8, 48 }, { 9, 64 }, { 0, 1 }, { 10, 1 }, { -3, 1 } };

    for (const auto& [mode, beats] : table)
    {
        // Mode 5 first puts the length at 8 beats, so a fallback to 1 must really have been
        // written and cannot be left over from an earlier row.
        looper.setSyncMode (5);
        looper.setSyncMode (mode);
        EXPECT_EQ (looper.getSyncMode(), mode);
        EXPECT_EQ (looper.getSyncLength(), beats) << "mode " << mode;
    }

    // Mode 7 makes the length 32 beats. Leaving sync through mode 1 must not reset it, while the
    // next synced mode replaces it.
    looper.setSyncMode (7);
    looper.setSyncMode (1);
    EXPECT_EQ (looper.getSyncLength(), 32.0) << "mode 1 keeps the previous length";
    looper.setSyncMode (3);
    EXPECT_EQ (looper.getSyncLength(), 2.0);
}

TEST_F (LooperFixture, TempoSyncSwitchesEnginesOnBeforeRegisteringAndRegistersOnce)
{
    // An empty audio buffer: ratio and scratch stay, engines and the listener still switch.
    looper.prepareToPlay (48000.0, 256);
    looper.setSyncMode (4);

    EXPECT_TRUE (looper.allVoicesStretch (true));
    EXPECT_EQ (looper.getNumTempoRegistrations(), 1);
    EXPECT_EQ (looper.tempoCalls, 1) << "registration reports the tempo once, without re-entering";
    EXPECT_TRUE (looper.enginesOnAtEveryCall) << "the tempo arrived before the engines were on";
    EXPECT_EQ (looper.getResampleRatio(), 1.0);
    EXPECT_EQ (looper.getScratchBuffer(), nullptr);
    EXPECT_EQ (looper.getLooperVoice (0)->getPlayer().getEngine()->getName(), "signalsmith");

    // Moving from one synced mode to another, or setting the same one again, must not register a
    // second time; otherwise the looper would be listed twice for tempo reports.
    looper.setSyncMode (4);
    looper.setSyncMode (6);
    EXPECT_EQ (looper.getNumTempoRegistrations(), 1) << "voices carry engines already";

    // The controller reports tempo changes to the registered looper...
    mc.updateCurrentBpm (90.0);
    EXPECT_EQ (looper.getTempoSyncer().getTempo(), 90.0);

    // ...and no longer once it runs free.
    looper.setSyncMode (1);
    EXPECT_TRUE (looper.allVoicesStretch (false));
    const int calls = looper.tempoCalls;
    mc.updateCurrentBpm (100.0);
    EXPECT_EQ (looper.tempoCalls, calls);

    // The count goes to 2 although the first registration has ended: it adds up the registrations
    // made so far, not those currently held. The engine check covers this second registration as
    // well.
    looper.setSyncMode (2);
    EXPECT_EQ (looper.getNumTempoRegistrations(), 2);
    EXPECT_TRUE (looper.enginesOnAtEveryCall);
}

TEST_F (LooperFixture, RefreshHandsVoicesTheRatioAndKeepsAScratchOfUnchangedSize)
{
    // No audio is loaded yet, so the ratio and scratch checked below come from the refresh that
    // the load itself triggers.
    looper.prepareToPlay (48000.0, 256);
    looper.getAudioFileBuffer().loadFromBuffer (rampAudio (44100), 44100.0);

    EXPECT_DOUBLE_EQ (looper.getResampleRatio(), 48000.0 / 44100.0);
    // The ratio is 48000 / 44100, about 1.088, so a scratch is needed. It holds 2048 samples: 4
    // blocks of 256 for each of two channels, the second starting at offset 1024.
    ASSERT_EQ (looper.getScratchSize(), 8 * 256);
    const float* scratch = looper.getScratchBuffer();
    ASSERT_NE (scratch, nullptr);

    for (int i = 0; i < looper.getScratchSize(); ++i)
        ASSERT_EQ (scratch[i], 0.0f);

    // All voices are given the same scratch pointers, so no voice can count on finding its samples
    // there once another has rendered.
    for (int v = 0; v < looperVoices; ++v)
    {
        const auto& p = looper.getLooperVoice (v)->getPlayer();
        EXPECT_EQ (p.getResampleRatio(), looper.getResampleRatio());
        EXPECT_EQ (p.getScratchChannel (0), scratch);
        EXPECT_EQ (p.getScratchChannel (1), scratch + 4 * 256);
    }

    // A mode change, a tempo change and an explicit refresh follow one another. None alters the
    // block size or the rates, so the pointer taken above must remain valid.
    looper.setSyncMode (5);
    mc.updateCurrentBpm (77.0);
    looper.refreshSyncState();
    EXPECT_EQ (looper.getScratchBuffer(), scratch) << "same size: the buffer is kept";

    // Engines are configured for two channels at the audio's rate, once.
    const auto* stretchEngine = dynamic_cast<const SampleStretcherEngine*> (looper.getLooperVoice (1)->getPlayer().getEngine());
    ASSERT_NE (stretchEngine, nullptr) << "\"signalsmith\", the default";
    // Keeps a pointer into voice 1's engine across the reload further down. The reload therefore
    // has to configure this same object again, taking its count from 1 to 2, and may not replace
    // it.
    const auto* engine = &stretchEngine->getStretcher();
    EXPECT_EQ (engine->getNumChannels(), 2);
    EXPECT_EQ (engine->getSourceSampleRate(), 44100.0);
    EXPECT_EQ (engine->getNumConfigurations(), 1);

    // A loop of one second spanning 8 beats (mode 5) is a loop at 480 BPM.
    EXPECT_DOUBLE_EQ (looper.getTempoSyncer().getSampleTempo(), 480.0);
    EXPECT_DOUBLE_EQ (looper.getTempoSyncer().getRatio (1.0), 77.0 / 480.0);

    // Audio at the processor's rate needs no scratch.
    looper.getAudioFileBuffer().loadFromBuffer (rampAudio (4800), 48000.0);
    EXPECT_EQ (looper.getResampleRatio(), 1.0);
    EXPECT_EQ (looper.getScratchSize(), 0);
    EXPECT_EQ (looper.getScratchBuffer(), nullptr);
    EXPECT_EQ (looper.getLooperVoice (0)->getPlayer().getScratchChannel (0), nullptr);
    EXPECT_EQ (engine->getNumConfigurations(), 2) << "the rate changed";
}

TEST (AudioLooperPlayer, RendersLoopsOneShotsAndReversedAudio)
{
    // The four sample values equal their position plus one, so an expected output can be read back
    // as a position: 2.5 means position 1.5.
    juce::AudioBuffer<float> audio (1, 4);

    for (int i = 0; i < 4; ++i)
        audio.setSample (0, i, (float) (i + 1)); // 1 2 3 4

    struct Case { const char* what; double start; double increment; bool loop; bool reversed; std::vector<float> expected; bool stillPlaying; };
    // At start 3.0 with step 0.5 the second output lies at 3.5, halfway between the last sample 4
    // and the wrapped first sample 1, which gives 2.5. A looped start of 9 wraps to 1 and reads 2.
    // Reversed playback reads the last sample at position 0.
    const Case cases[] = {
        { "looped", 0.0, 1.0, true, false, { 1, 2, 3, 4, 1, 2 }, true },
        { "one shot ends in silence", 2.0, 1.0, false, false, { 3, 4, 0, 0, 0, 0 }, false },
        { "half speed interpolates", 0.0, 0.5, false, false, { 1, 1.5f, 2, 2.5f, 3, 3.5f }, true },
        { "looped interpolation wraps to the start", 3.0, 0.5, true, false, { 4, 2.5f, 1, 1.5f, 2, 2.5f }, true },
        { "reversed", 0.0, 1.0, true, true, { 4, 3, 2, 1, 4, 3 }, true },
        { "start beyond a loop wraps", 9.0, 1.0, true, false, { 2, 3, 4, 1, 2, 3 }, true },
    };

    for (const auto& c : cases)
    {
        // Six samples are written from offset 1 into a buffer of eight, so a render that ignored
        // its start offset would not match the shifted reads below.
        juce::AudioBuffer<float> out (2, 8);
        out.clear();
        double position = c.start;
        LoopSamplePlayer::RenderSpec spec;
        spec.increment = c.increment;
        spec.loop = c.loop;
        spec.reversed = c.reversed;

        // The return value tells whether the voice goes on. The one-shot from 2.0 runs past the
        // end and gives false; the half-speed one has only reached 3.0 after six steps and gives
        // true.
        const bool playing = LoopSamplePlayer::render (audio, position, out, 1, 6, spec);
        EXPECT_EQ (playing, c.stillPlaying) << c.what;

        for (int i = 0; i < 6; ++i)
        {
            EXPECT_FLOAT_EQ (out.getSample (0, i + 1), c.expected[(size_t) i]) << c.what << " sample " << i;
            EXPECT_EQ (out.getSample (1, i + 1), out.getSample (0, i + 1)) << "mono audio on both channels";
        }
    }

    // Position 1 falls exactly on the infinite sample. Even there the output must be 0, since an
    // infinity let through would spread into whatever is mixed with it.
    audio.setSample (0, 1, std::numeric_limits<float>::infinity());
    juce::AudioBuffer<float> out (1, 2);
    double position = 1.0;
    LoopSamplePlayer::render (audio, position, out, 0, 1, {});
    EXPECT_EQ (out.getSample (0, 0), 0.0f) << "non-finite audio is silence";
}

TEST (AudioLooperConstruction, TheSynthChainFactoryCreatesLoopersThatRestoreWithoutPlaying)
{
    registerModuleTypes();
    ASSERT_TRUE (ModulatorSynthChainFactoryType::isTypeRegistered (AudioLooper::typeId));

    MainController mc;
    auto* root = mc.getMainSynthChain();
    auto* factory = root->getFactoryType();
    const int index = factory->getProcessorTypeIndex (AudioLooper::typeId);
    ASSERT_GT (index, 0) << "after the built-in container";

    std::unique_ptr<Processor> created (factory->createProcessor (index, "Loop"));
    auto* looper = dynamic_cast<AudioLooper*> (created.get());
    ASSERT_NE (looper, nullptr);

    // Starts from a real saved tree and changes five properties to values a new looper does not
    // have, so a property that was ignored on loading shows.
    auto tree = looper->saveToValueTree();
    tree.setProperty ("Bypassed", true, nullptr);
    tree.setProperty ("LoopEnabled", 1.0, nullptr);
    tree.setProperty ("RootNote", 48.0, nullptr);
    tree.setProperty ("Reversed", 1.0, nullptr);
    tree.setProperty ("SampleStartMod", 100.0, nullptr);

    // Has the same id as the saved looper, so that the whole trees can be compared at the end.
    AudioLooper restored (&mc, "Loop", looperVoices);
    restored.loadFromValueTree (tree);

    EXPECT_TRUE (restored.isBypassed());
    EXPECT_EQ (restored.getAttribute (AudioLooper::LoopEnabled), 1.0f);
    EXPECT_EQ (restored.getAttribute (AudioLooper::RootNote), 48.0f);
    EXPECT_EQ (restored.getAttribute (AudioLooper::Reversed), 1.0f);
    EXPECT_EQ (restored.getAttribute (AudioLooper::SampleStartMod), 100.0f);
    // The sync mode was not edited, so it stays at 1 and loading must not leave a tempo listener
    // behind.
    EXPECT_EQ (restored.getSyncMode(), 1);
    EXPECT_EQ (restored.getNumTempoRegistrations(), 0);
    EXPECT_TRUE (restored.saveToValueTree().isEquivalentTo (tree)) << restored.saveToValueTree().toXmlString();

    created.reset();
}

TEST (AudioLooperStress, TempoChangesWhileTheAudioThreadRendersNeverAllocateThere)
{
    MainController mc;
    startEngine (mc);
    auto* looper = new AudioLooper (&mc, "Loop", looperVoices);
    // The envelope and then the looper are created with new and handed to a handler; the raw
    // looper pointer is used until the removal at the end.
    looper->getGainChain()->getHandler()->add (new SimpleEnvelope (&mc, "Env", looperVoices, Modulation::GainMode), nullptr);
    mc.getMainSynthChain()->getHandler()->add (looper, nullptr);

    // Half a second of audio, looped by the next line, so a started voice does not run out while
    // the threads compete.
    looper->getAudioFileBuffer().loadFromBuffer (rampAudio (22050), 44100.0);
    looper->setAttribute (AudioLooper::LoopEnabled, 1.0f, dispatch::DispatchType::sync);
    looper->setGain (1.0f);
    mc.prepareToPlay (48000.0, 256);
    looper->setSyncMode (4);

    // These counters are written by the audio thread and read by this one, blocks even while the
    // threads run, hence the atomics.
    std::atomic<bool> stop { false };
    std::atomic<int> allocations { 0 }, blocks { 0 }, nonFinite { 0 };
    std::atomic<float> peak { 0.0f };

    // The engine thread in small: under the audio lock it reports the tempo (as the engine
    // does at the start of a block) and renders the looper. (The root chain does not render
    // its child synths yet, so the looper is rendered directly.)
    std::atomic<double> hostTempo { 120.0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        QuorEventBuffer events;
        int n = 0;

        // Renders at least 50 blocks even if stop is set before this thread gets going.
        while (! stop.load() || n < 50)
        {
            buffer.clear();
            events.clear();

            // Every 40th block starts a note, going up from 60 to 71 and back: block 0 gives 60,
            // block 440 gives 71, block 480 gives 60 again.
            if (n % 40 == 0)
                events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) (60 + (n / 40) % 12), 100, 1));

            {
                // Starts before the lock and is read before the scope ends, so taking the lock,
                // the tempo report and the rendering all count. The loader allocates at the same
                // time, so the expected zero needs a counter that follows its own thread.
                const test::ScopedAllocationCounter counter;
                const juce::ScopedLock sl (mc.getAudioLockSection());
                mc.updateCurrentBpm (hostTempo.load());
                looper->renderNextBlock (buffer, events);
                allocations.fetch_add (counter.getNumAllocations());
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                {
                    // The scan runs outside the audio lock. This thread alone writes the peak, so
                    // its separate load and store cannot lose an update.
                    const float v = buffer.getSample (c, i);

                    if (! std::isfinite (v))
                        nonFinite.fetch_add (1);
                    else if (std::abs (v) > peak.load())
                        peak.store (std::abs (v));
                }

            blocks.store (++n);
        }
    });

    std::thread tempo ([&] {
        // The seed is fixed, so the tempos between 60 and 200 come in the same sequence on each
        // run, though their timing against the blocks varies.
        juce::Random r (3);

        while (! stop.load())
        {
            hostTempo.store (60.0 + r.nextDouble() * 140.0);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // A loading thread reloads audio at other rates (each load refreshes the looper with
    // its audio's write side held)...
    std::thread loader ([&] {
        // One of the rates equals the processor's. Loading it drops the scratch buffer and the
        // next load at another rate brings it back, so both transitions happen during rendering.
        const double rates[] = { 44100.0, 48000.0, 96000.0, 22050.0 };

        for (int round = 0; ! stop.load(); ++round)
        {
            // The length also changes from round to round, between 11025 and 11124 samples, so
            // neither rate nor length can be assumed to stay.
            looper->getAudioFileBuffer().loadFromBuffer (rampAudio (11025 + round % 100), rates[round % 4]);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // ...while the message side switches modes and prepares for other block sizes under the
    // audio lock (each of which replaces the scratch buffer).
    for (int round = 0; round < 100 || blocks.load() < 200; ++round)
    {
        // Each third round runs free and the others take a mode from 2 to 9: round 1 sets 3, round
        // 2 sets 4, round 3 sets 1, round 4 sets 6. Engines are thus switched on and off again and
        // again.
        looper->setSyncMode (round % 3 == 0 ? 1 : 2 + round % 8);

        // Alternates between 512 and 256. The audio thread keeps rendering 256 samples, which
        // never exceeds the prepared size.
        if (round % 4 == 0)
            mc.prepareToPlay (48000.0, round % 8 == 0 ? 512 : 256);

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // All three threads are joined before the results are read and the looper is removed, since
    // two of them use the looper and all use locals of this function.
    stop.store (true);
    loader.join();
    tempo.join();
    audio.join();

    EXPECT_EQ (allocations.load(), 0) << "over " << blocks.load() << " blocks";
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (peak.load(), 0.0f) << "the looper played";

    // The last tempo reaches a synced looper.
    looper->setSyncMode (2);
    mc.updateCurrentBpm (93.0);
    EXPECT_EQ (looper->getTempoSyncer().getTempo(), 93.0);

    // The looper pointer must not be used after this. The wait lets the deferred deletion finish
    // before mc is destroyed.
    mc.getMainSynthChain()->getHandler()->remove (looper);
    waitForDeferredDeletions();
}

//==============================================================================
namespace looper_tests
{
constexpr double loopRate = 44100.0;
constexpr int loopLength = 88200;    // 2 s: 880 whole periods of 440 Hz
constexpr int loopSilence = 8820;    // the first 0.2 s are silent, so each pass can be found

/** A stereo loop: 0.2 s of silence, then a 440 Hz sine of amplitude 0.5. */
juce::AudioBuffer<float> markedSineLoop()
{
    juce::AudioBuffer<float> b (2, loopLength);

    for (int i = 0; i < loopLength; ++i)
    {
        // The 8820 silent samples span exactly 88 periods of the sine, so the sound begins at
        // phase zero, without a step.
        const auto v = i < loopSilence ? 0.0f : 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / loopRate);
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }

    return b;
}

/** The strongest frequency of x from the index on (32768 samples, Hann window, FFT),
    refined by a parabola through the log magnitudes around the peak bin. */
double fftPeakFrequency (const std::vector<float>& x, size_t from, double rate)
{
    // At 48 kHz one bin is about 1.46 Hz wide and 440 Hz falls near bin 300.4, so the peak bin
    // alone is too coarse for the tolerances used here. The caller must supply 32768 samples after
    // the start index.
    constexpr int order = 15, n = 1 << order;
    juce::dsp::FFT fft (order);
    // JUCE's frequency-only transform works in place and needs room for twice the transform size.
    std::vector<float> data (2 * (size_t) n, 0.0f);

    for (int i = 0; i < n; ++i)
        data[(size_t) i] = x[from + (size_t) i] * (0.5f - 0.5f * (float) std::cos (juce::MathConstants<double>::twoPi * i / n));

    fft.performFrequencyOnlyForwardTransform (data.data());
    // The search keeps to bins 1 to n/2 - 2, so that both neighbours of the peak exist for the
    // parabola.
    int k = 1;

    for (int i = 2; i < n / 2 - 1; ++i)
        if (data[(size_t) i] > data[(size_t) k])
            k = i;

    const auto a = std::log (data[(size_t) k - 1]), b = std::log (data[(size_t) k]), c = std::log (data[(size_t) k + 1]);
    // The top of the parabola through three neighbouring points, as an offset in bins from k.
    // Equal neighbours give 0; a = -1, b = 0, c = -0.5 give about 0.17, towards the louder side.
    const auto d = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (k + d) * rate / n;
}

/** Where the signal turns from silence to sound: the starts of the 10 ms windows whose
    RMS rises above 0.15 after one below 0.02. */
std::vector<size_t> soundOnsets (const std::vector<float>& x)
{
    // 480 samples are 10 ms at 48 kHz, the rate its caller uses. Onsets are multiples of 480, so a
    // distance between two of them can be off by up to one window.
    constexpr size_t window = 480;
    std::vector<size_t> onsets;
    // Starts as false, so sound at the very beginning is no onset until a silent window has been
    // seen.
    bool silent = false;

    for (size_t start = 0; start + window <= x.size(); start += window)
    {
        double sum = 0.0;

        for (size_t i = start; i < start + window; ++i)
            sum += (double) x[i] * x[i];

        const auto rms = std::sqrt (sum / window);

        // Levels between 0.02 and 0.15 change nothing, so a window on the edge cannot be counted
        // twice. A sine of amplitude 0.5 has an RMS of about 0.35, and a window passes 0.15 once
        // roughly a fifth of it sounds.
        if (rms < 0.02)
            silent = true;
        else if (rms > 0.15 && silent)
        {
            onsets.push_back (start);
            silent = false;
        }
    }

    return onsets;
}

/** A seamless stereo loop of a 440 Hz sine of amplitude 0.5: 2 s at 44.1 kHz, 880 periods. */
juce::AudioBuffer<float> seamlessSineLoop()
{
    juce::AudioBuffer<float> b (2, loopLength);

    for (int i = 0; i < loopLength; ++i)
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / loopRate));

    return b;
}

/** A looper of the root chain playing one note of the loop at the rate in blocks of 512,
    in the sync mode and at the host tempo; the left channel of numSamples outputs, and the
    allocations the audio thread made in them. */
struct RenderedLoop
{
    std::vector<float> left;
    int allocations = 0;
    // The largest stretch input capacity found among the voices after rendering, so one oversized
    // voice is enough to show.
    int inputCapacity = 0;
    double sampleTempo = 0.0; // the tempo the loop's length and beats make, once synced
};

// Builds a fresh controller and looper for each call, so two renders share no state and can be
// compared sample by sample. The output is made of whole blocks and can be longer than numSamples.
RenderedLoop renderLoop (const juce::AudioBuffer<float>& loop, double rate, int syncMode, double tempo, size_t numSamples, int block = 512)
{
    MainController mc;
    startEngine (mc);
    auto* looper = new AudioLooper (&mc, "Loop", looperVoices);
    looper->getGainChain()->getHandler()->add (new SimpleEnvelope (&mc, "Env", looperVoices, Modulation::GainMode), nullptr);
    mc.getMainSynthChain()->getHandler()->add (looper, nullptr);
    looper->getAudioFileBuffer().loadFromBuffer (loop, loopRate);
    looper->setAttribute (AudioLooper::LoopEnabled, 1.0f, dispatch::DispatchType::sync);
    // Without pitch tracking the note number does not transpose, so the loop's own 440 Hz is the
    // pitch to expect.
    looper->setAttribute (AudioLooper::PitchTracking, 0.0f, dispatch::DispatchType::sync);
    looper->setGain (1.0f);
    mc.prepareToPlay (rate, block);
    looper->setSyncMode (syncMode);

    RenderedLoop result;
    // Read once audio and sync mode are both in place; a looper without audio reports 0.
    result.sampleTempo = looper->getTempoSyncer().getSampleTempo();
    juce::AudioBuffer<float> buffer (2, block);
    QuorEventBuffer events;

    for (int n = 0; result.left.size() < numSamples; ++n)
    {
        buffer.clear();
        events.clear();

        // A single note-on in the first block and no note-off, so the voice sounds for the whole
        // render.
        if (n == 0)
            events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 64, 127, 1));

        {
            // The counter's scope closes before the samples are appended below, because growing
            // the result vector allocates.
            const test::ScopedAllocationCounter counter;
            const juce::ScopedLock sl (mc.getAudioLockSection());
            mc.updateCurrentBpm (tempo);
            looper->renderNextBlock (buffer, events);
            result.allocations += counter.getNumAllocations();
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    buffer.setSample (c, i, 1.0e6f); // marks the fault for the caller's check

        result.left.insert (result.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }

    // Must come before the removal, after which the looper may be deleted at any time. The result
    // holds copies, so it outlives the looper.
    for (int v = 0; v < looper->getNumVoices(); ++v)
        result.inputCapacity = juce::jmax (result.inputCapacity, looper->getLooperVoice (v)->getPlayer().getStretchInputCapacity());

    mc.getMainSynthChain()->getHandler()->remove (looper);
    waitForDeferredDeletions();
    return result;
}
} // namespace looper_tests

TEST (AudioLooperStretch, ASyncedLoopKeepsItsPitchAndTakesTheLengthOfItsBeatsAtTheHostTempo)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    struct Row { double tempo; double loopSeconds; };
    // At 60 BPM four beats last 4 s, twice the loop's 2 s; at 180 BPM they last 1.33 s. The render
    // covers 2.6 passes, and each pass turns from silence to sound a tenth of the way in, which
    // gives more than the two onsets needed.
    const Row rows[] = { { 60.0, 4.0 }, { 180.0, 4.0 / 3.0 } }; // 4 beats at the host tempo

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.tempo);

        // 4 beats: the 2 s loop is at 120 BPM.
        const auto rendered = renderLoop (markedSineLoop(), rate, 4, r.tempo, (size_t) (rate * r.loopSeconds * 2.6), block);
        EXPECT_DOUBLE_EQ (rendered.sampleTempo, 120.0);
        EXPECT_EQ (rendered.allocations, 0);
        const auto& out = rendered.left;

        for (auto v : out)
            ASSERT_LE (std::abs (v), 1.0f) << "finite and bounded (a non-finite sample reads 1e6)";

        // Every pass of the loop begins with its silence: the passes are the loop's length.
        const auto onsets = soundOnsets (out);
        ASSERT_GE (onsets.size(), 2u);
        // 192000 samples at 60 BPM and 64000 at 180. One percent of the shorter is 640, which
        // still leaves room for the 480-sample steps of the onset search.
        const auto expected = rate * r.loopSeconds;

        for (size_t i = 1; i < onsets.size(); ++i)
            EXPECT_NEAR ((double) (onsets[i] - onsets[i - 1]), expected, expected * 0.01) << "pass " << i;

        // The sine keeps its pitch inside a pass.
        ASSERT_LT (onsets[0] + 4800 + 32768, onsets[1]);
        // Skips the first 4800 samples after the onset, where the engine is still settling. The
        // assertion before it keeps the whole FFT window ahead of the next onset.
        EXPECT_NEAR (fftPeakFrequency (out, onsets[0] + 4800, rate), 440.0, 1.0);
    }
}

TEST (AudioLooperStretch, TimeRatiosOutsideTheRangeAreLimitedAndThePlayerStaysFinite)
{
    const auto loop = markedSineLoop();
    LoopSamplePlayer player;
    // A ratio of 1 needs no scratch, hence the null pointer with size 0. The position then moves
    // by the time ratio alone.
    player.setResampling (1.0, nullptr, 0);
    player.enableTimeStretch (true, "signalsmith");
    player.prepareStretchEngine (2, loopRate, 512);
    ASSERT_NE (player.getEngine(), nullptr);
    EXPECT_EQ (player.getEngine()->getName(), "signalsmith");

    constexpr auto inf = std::numeric_limits<double>::infinity();
    struct Row { double ratio; double limited; };
    // Zero, negative and minus infinity all take the lower limit, large and infinite ratios the
    // upper one. NaN has no side to be limited to and becomes 1, the unchanged speed.
    const Row rows[] = {
        { 0.0, LoopSamplePlayer::minTimeRatio }, { -1.0, LoopSamplePlayer::minTimeRatio }, { -inf, LoopSamplePlayer::minTimeRatio },
        { 1e6, LoopSamplePlayer::maxTimeRatio }, { inf, LoopSamplePlayer::maxTimeRatio },
        { std::numeric_limits<double>::quiet_NaN(), 1.0 }, { 0.5, 0.5 }, { 2.0, 2.0 },
    };

    for (const auto& r : rows)
    {
        EXPECT_EQ (LoopSamplePlayer::limitTimeRatio (r.ratio), r.limited) << r.ratio;

        juce::AudioBuffer<float> out (2, 512);
        LoopSamplePlayer::RenderSpec spec;
        spec.loop = true;
        // Begins where the sine does; from 0 the first outputs would be silent and the lower peak
        // bound could fail.
        double position = (double) loopSilence;
        player.startStretch();
        player.renderStretched (loop, position, out, 0, 512, spec, r.ratio); // the pre-roll
        // The first call also reads the engine's pre-roll from the audio, so the distance is
        // measured from after it.
        const auto before = position;
        int allocations = 0;
        float peak = 0.0f;

        for (int n = 0; n < 20; ++n)
        {
            const test::ScopedAllocationCounter counter;
            player.renderStretched (loop, position, out, 0, 512, spec, r.ratio);
            allocations += counter.getNumAllocations();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                {
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << r.ratio;
                    peak = juce::jmax (peak, std::abs (out.getSample (c, i)));
                }
        }

        EXPECT_EQ (allocations, 0) << r.ratio;
        EXPECT_LT (peak, 1.0f) << r.ratio << ": the sine of 0.5 stays bounded";
        EXPECT_GT (peak, 0.1f) << r.ratio << ": it plays";

        // The audio is fed at the limited ratio (the loop wraps at its length).
        const auto advanced = std::fmod (position - before + loopLength, (double) loopLength);
        // Twenty blocks are 10240 outputs, so ratio 2 advances 20480 samples. Adding loopLength
        // before the fmod keeps the difference positive after a wrap. The comparison works while
        // the advance is shorter than the loop, that is for limits below about 8.6.
        EXPECT_NEAR (advanced, 20 * 512 * r.limited, 1.0) << r.ratio;
    }

    // A one-shot ends once its audio has left the engine; the rest is silence.
    juce::AudioBuffer<float> out (2, 512);
    LoopSamplePlayer::RenderSpec once;
    // Leaves 1024 samples, two blocks' worth at ratio 1. The 40 blocks allowed are room for what
    // the engine still holds after the audio has ended.
    double position = loopLength - 1024.0;
    player.startStretch();
    bool playing = true;

    for (int n = 0; n < 40 && playing; ++n)
        playing = player.renderStretched (loop, position, out, 0, 512, once, 1.0);

    EXPECT_FALSE (playing);
}

TEST (AudioLooperStretch, TheNoteTransposesThroughTheEngineAndTheSpeedStays)
{
    const auto loop = markedSineLoop();
    LoopSamplePlayer player;
    player.setResampling (1.0, nullptr, 0);
    player.enableTimeStretch (true);
    player.prepareStretchEngine (2, loopRate, 512);

    struct Row { double factor; double expectedHz; };
    const Row rows[] = { { 2.0, 880.0 }, { 0.5, 220.0 }, { 1.0, 440.0 } }; // an octave up, one down, none

    for (const auto& r : rows)
    {
        LoopSamplePlayer::RenderSpec spec;
        spec.loop = true;
        // In stretched rendering the increment sets the pitch and the last argument the speed, so
        // a factor of 2 gives 880 Hz while the audio is still read at 0.75.
        spec.increment = r.factor;
        double position = (double) loopSilence;
        player.startStretch();
        std::vector<float> out;
        juce::AudioBuffer<float> block (2, 512);

        // Runs for 118 blocks, or 60416 outputs, which read 45312 samples plus the pre-roll.
        // Starting at 8820 this stays short of the loop's end, so the position can be compared
        // below without undoing a wrap.
        while (out.size() < 60000)
        {
            player.renderStretched (loop, position, block, 0, 512, spec, 0.75);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
        }

        // The tolerance grows with the pitch, 2 Hz at 880 and 0.5 Hz at 220, so it is the same
        // musical interval for each row.
        EXPECT_NEAR (fftPeakFrequency (out, 8192, loopRate), r.expectedHz, r.expectedHz / 440.0) << r.factor;

        // The audio is still read at the time ratio, whatever the transposition.
        EXPECT_NEAR (position - loopSilence, out.size() * 0.75 + player.getEngine()->getPreRoll(), 2.0) << r.factor;
    }
}


TEST (AudioLooperStretch, SyncedAtTheLoopsOwnTempoSoundsAsCleanAndInTuneAsFreeRunning)
{
    // A 2 s loop of 4 beats is at 120 BPM: synced at 120 it is stretched by 1, and the
    // engine's only work is the rate conversion to the processor's rate.
    const auto loop = seamlessSineLoop();
    constexpr size_t analysed = 32768;

    for (const double rate : { 44100.0, 48000.0, 96000.0, 32000.0, 88200.0 })
    {
        SCOPED_TRACE (rate);
        // The first 0.3 s are left out, so the envelope's start and the engine's settling do not
        // count as distortion.
        const auto from = (size_t) (0.3 * rate);
        const auto free = renderLoop (loop, rate, 1, 120.0, from + analysed);
        const auto synced = renderLoop (loop, rate, 4, 120.0, from + analysed);
        EXPECT_EQ (synced.allocations, 0);

        const auto f = test::fitHarmonics (free.left.data() + from, analysed, rate, 440.0);
        const auto s = test::fitHarmonics (synced.left.data() + from, analysed, rate, 440.0);

        // The free render is checked against 440 Hz, the synced one against what the free one
        // measured. For the noise, a free result of -80 dB allows the synced one up to -79, while
        // -130 dB still allows up to -99.
        EXPECT_NEAR (f.centsFrom (440.0), 0.0, 0.05) << "free running plays the loop's pitch";
        EXPECT_NEAR (s.centsFrom (f.frequency), 0.0, 0.1) << "synced at " << s.frequency << " Hz, free at " << f.frequency << " Hz";
        // (At the loop's own rate both are all but exact: -100 dB is far below hearing.)
        EXPECT_LT (s.noiseAndDistortionDb, std::max (f.noiseAndDistortionDb, -100.0) + 1.0) << "THD+N synced " << s.noiseAndDistortionDb << " dB, free " << f.noiseAndDistortionDb << " dB";
        EXPECT_LT (f.noiseAndDistortionDb, -60.0);
    }
}

TEST (AudioLooperStretch, AnyProcessorRateAndHostTempoPlaysFiniteWithABoundedInputAndNoAllocation)
{
    // Below an eighth of the audio's rate the voices play plainly (no stretch), so the input
    // a voice feeds its engine per block stays bounded however low the rate.
    const auto loop = seamlessSineLoop();
    constexpr int block = 512;
    // The most input one block can need: the block converted to the audio's rate at the lowest
    // stretching rate, times the highest time ratio, with two samples to spare.
    const auto stretchBound = (int) std::ceil (block / LoopSamplePlayer::minStretchRateRatio * LoopSamplePlayer::maxTimeRatio) + 2;
    // Used just to learn the pre-roll. A voice's input buffer has to hold that as well, so the
    // larger of the two is the limit.
    SampleStretcherEngine engine;
    engine.configure (2, loopRate);
    const auto preRoll = engine.getPreRoll();

    // 5512.5 is exactly an eighth of 44100, the lowest rate that still stretches. The three before
    // it take the plain path, where synced and free output must be identical in each sample.
    for (const double rate : { 1.0, 100.0, 1000.0, 5512.5, 22050.0, 192000.0, 1.0e6, 1.0e7 })
    {
        for (const double tempo : { 120.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 1.0e6 })
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + ", tempo " + std::to_string (tempo));
            // At least 24 blocks, and at very high rates at least 30 ms of sound: 10 MHz needs
            // 300000 samples, as 24 blocks would cover just over a millisecond there.
            const auto r = renderLoop (loop, rate, 4, tempo, juce::jmax ((size_t) 24 * block, (size_t) (0.03 * rate)), block);
            EXPECT_EQ (r.allocations, 0);
            EXPECT_LE (r.inputCapacity, juce::jmax (stretchBound, preRoll));
            float peak = 0.0f;

            for (auto v : r.left)
                peak = juce::jmax (peak, std::abs (v));

            EXPECT_LE (peak, 1.0f) << "finite and bounded (a non-finite sample reads 1e6)";

            // Below the lowest stretching rate the synced looper plays as the free one does
            // (at 1 Hz each output lands on the same phase of the 440 Hz sine: silence).
            if (rate / loopRate < LoopSamplePlayer::minStretchRateRatio)
                EXPECT_EQ (r.left, renderLoop (loop, rate, 1, tempo, r.left.size(), block).left);
            else
                EXPECT_GT (peak, 0.05f) << "it plays";
        }
    }
}

TEST (AudioLooperStretch, StretchedSineAndSpeechLikeLoopsKeepTheirHarmonicsClean)
{
    // A voice's player stretching a 2 s loop at 44.1 kHz by each time ratio, rendered at
    // each processor rate: the output is the loop's harmonics and little else.
    struct Tone { double f0; int harmonics; };
    const Tone tones[] = { { 440.0, 1 }, { 150.0, 20 } }; // a sine; a speech-like tone
    constexpr int block = 512;
    constexpr size_t analysed = 16384;

    for (const auto& t : tones)
    {
        // Two seconds hold 880 periods of 440 Hz and 300 of 150 Hz, so both tones loop without a
        // seam. At ratio 2 the render passes the loop's end, where a seam would count as noise.
        const auto tone = test::harmonicTone (t.f0, t.harmonics, loopRate, loopLength);
        juce::AudioBuffer<float> loop (2, loopLength);

        for (int c = 0; c < 2; ++c)
            std::copy (tone.begin(), tone.end(), loop.getWritePointer (c));

        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const double ratio : { 0.5, 0.8, 1.25, 2.0 })
            {
                SCOPED_TRACE (juce::String (t.f0) + " Hz x" + juce::String (t.harmonics) + " at " + juce::String (rate) + " Hz, ratio " + juce::String (ratio));
                // Eight blocks, the size the looper itself gives its voices. Declared before the
                // player, which is handed the raw pointer, so it outlives the player.
                std::vector<float> scratch ((size_t) 8 * block);
                LoopSamplePlayer player;
                player.setResampling (rate / loopRate, scratch.data(), (int) scratch.size());
                // Enabled before it is prepared, as in the other player tests, so that there is an
                // engine to configure for the loop's rate and the block size.
                player.enableTimeStretch (true);
                player.prepareStretchEngine (2, loopRate, block);

                LoopSamplePlayer::RenderSpec spec;
                spec.loop = true;
                double position = 0.0;
                juce::AudioBuffer<float> out (2, block);
                std::vector<float> left;
                // Half a second at the processor's rate, left out of the analysis while the
                // stretching settles.
                const auto settle = (size_t) (0.5 * rate);

                constexpr int windows = 4; // a frame that went wrong anywhere in them shows

                while (left.size() < settle + windows * analysed)
                {
                    player.renderStretched (loop, position, out, 0, block, spec, ratio);
                    left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + block);
                }

                // The windows follow one another without gaps and are judged separately, so a
                // short disturbance is not averaged away over the whole render.
                for (size_t w = 0; w < windows; ++w)
                {
                    const auto fit = test::fitHarmonics (left.data() + settle + w * analysed, analysed, rate, t.f0, t.harmonics, 10.0);
                    EXPECT_LT (fit.noiseAndDistortionDb, -60.0) << "window " << w;
                    EXPECT_NEAR (fit.centsFrom (t.f0), 0.0, 0.1) << "window " << w;
                }
            }
    }
}
