/*
 * Plays sine files through a sampler with time stretching on and checks the ratio, the derived
 * tempo, the length, the pitch and the allocations of what comes out. The usual path is a
 * one-sample map loaded into a sampler, then host tempo and options, then startEngine, then
 * render, whose first block carries the note-on. After that continueBlocks goes on with the same
 * held note, so a test can change tempo, ratio or options and look at the voice one block later.
 * Options set before the engine starts are in force at once; later ones arrive as a job and have
 * to be waited for.
 */
#include "SamplerTestSupport.h"

namespace sampler_stretch_tests
{
using namespace sampler_tests;

struct StretchFixture : public SamplerFixture
{
    std::unique_ptr<ModulatorSampler> makeStretchSampler (MainController& mc, const juce::File& wav, int numQuarters = 0)
    {
        auto map = makeMap ({ wav.getFullPathName() });

        // The property has to be in the tree before the map is loaded from it. With 0 it is left
        // out, and a tempo-synced start works the number of quarters out from the sample's length
        // instead.
        if (numQuarters > 0)
            map.getChild (0).setProperty (Ids::NumQuarters, numQuarters, nullptr);

        auto s = makeSampler (mc, 4);
        s->getSampleMap()->loadUnsavedValueTree (map);
        s->prepareToPlay (48000.0, 512);
        s->setNonRealtime (true);
        return s;
    }

    // Quarters of 0 leave the count to the sound or, failing that, to its length. The skipLatency
    // flag shows up in the voice's stretch mode: 2 when skipping, 3 when not.
    static TimestretchOptions options (int mode, bool skipLatency = true, double quarters = 0.0)
    {
        TimestretchOptions o;
        o.mode = mode;
        o.skipLatency = skipLatency;
        o.numQuarters = quarters;
        return o;
    }

    /** Blocks of 512 without a note-on. */
    static void continueBlocks (MainController& mc, ModulatorSampler& s, int numBlocks)
    {
        juce::AudioBuffer<float> out (2, 512);
        QuorEventBuffer none;

        // No note-off is ever sent, so a voice started by render sounds on until its sample ends.
        // The audio lock is taken anew for each block rather than across the loop.
        for (int i = 0; i < numBlocks; ++i)
        {
            out.clear();
            const juce::ScopedLock sl (mc.getAudioLockSection());
            s.renderNextBlock (out, none);
        }
    }

    /** The index of the voice the note started (-1 for none). */
    static int startedVoice (ModulatorSampler& s)
    {
        // Returns the lowest active index, which is enough after a render call, since that sends a
        // single note and the maps here hold one sample.
        for (int i = 0; i < s.getNumVoices(); ++i)
            if (s.getSamplerVoice (i)->isVoiceActiveFlag())
                return i;

        return -1;
    }

    static int lastAbove (const juce::AudioBuffer<float>& b, float threshold)
    {
        // The decrement inside the condition makes the first index looked at the last sample, and
        // lets an empty buffer fall through to -1. Only channel 0 is read, as in firstAbove.
        for (int i = b.getNumSamples(); --i >= 0;)
            if (std::abs (b.getSample (0, i)) > threshold)
                return i;

        return -1;
    }

    static int firstAbove (const juce::AudioBuffer<float>& b, float threshold)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (0, i)) > threshold)
                return i;

        return -1;
    }

    /** numpy's strongest frequency of a range of channel 0 (Hann window, rfft). */
    double peakFrequency (const juce::AudioBuffer<float>& b, int start, int length)
    {
        auto raw = folder.getChildFile ("range.f32");
        // The range goes to the script as bare 32-bit floats without a header, so start + length
        // must lie inside the buffer. The transform is padded to eight times the length: for 38400
        // samples the bins are 48000 / 307200, about 0.16 Hz apart, instead of 1.25 Hz. The script
        // takes the rate to be 48000.
        raw.replaceWithData (b.getReadPointer (0, start), sizeof (float) * (size_t) length);
        const auto script = "import sys, numpy as np\n"
                            "x=np.fromfile(sys.argv[1],dtype=np.float32).astype(float)\n"
                            "s=np.abs(np.fft.rfft(x*np.hanning(len(x)),8*len(x)))\n"
                            "print(np.argmax(s)*48000.0/(8*len(x)))\n";
        juce::String result;
        EXPECT_EQ (test::runProgram ({ "/usr/bin/python3", "-c", script, raw.getFullPathName() }, &result), 0) << result;
        return result.trim().getDoubleValue();
    }
};
} // namespace sampler_stretch_tests

using namespace sampler_stretch_tests;

//==============================================================================
TEST_F (StretchFixture, RatiosAreClampedAndTheDisabledModePlaysAtOne)
{
    MainController mc;
    DeletionWaiter waiter;
    auto s = makeSampler (mc, 2);

    // The sampler keeps ratios between 1/16 and 2, so 4.0 is stored as 2.0 and 0.01 as 0.0625.
    s->setTimestretchRatio (4.0);
    EXPECT_EQ (s->getTimestretchRatio(), 2.0);
    s->setTimestretchRatio (0.01);
    EXPECT_EQ (s->getTimestretchRatio(), 0.0625);
    s->setTimestretchRatio (0.5);

    EXPECT_EQ (s->getCurrentTimestretchRatio(), 1.0) << "disabled: 1 whatever the ratio holds";
    s->setTimestretchOptions (options (TimestretchOptions::VoiceStart));
    EXPECT_EQ (s->getCurrentTimestretchRatio(), 0.5);

    // Every voice received the options: stretching on, skipping the latency (mode 2).
    auto& v = s->getSamplerVoice (0)->getWrappedVoice();
    EXPECT_TRUE (v.isTimeStretchEnabled());
    EXPECT_EQ (v.getTimeStretchMode(), 2);
    // The voice clamps on its own account too and returns the ratio it really took.
    EXPECT_EQ (s->getSamplerVoice (0)->setTimestretchRatio (3.0), 2.0);

    s->setTimestretchOptions (options (TimestretchOptions::Disabled));
    EXPECT_FALSE (v.isTimeStretchEnabled());
}

TEST_F (StretchFixture, TempoSyncedStartsDeriveTheSampleTempoFromItsLength)
{
    // 88200 and 132300 samples at 44100 Hz last exactly 2 s and 3 s. The file rate differs from
    // the 48000 Hz of playback on purpose: counted at 48000, the first file would last 1.8375 s
    // and its 4 quarters would give about 130.6 BPM instead of 120.
    const auto twoSeconds = writeWav (folder.getChildFile ("two.wav"), sine (440.0, 88200, 0.5f, 44100.0), 44100.0);
    const auto threeSeconds = writeWav (folder.getChildFile ("three.wav"), sine (440.0, 132300, 0.5f, 44100.0), 44100.0);

    struct Case
    {
        juce::File file;
        int soundQuarters;
        double hostTempo, quarters, sourceTempo, ratio;
    };

    // 2 s at 120: 4 quarters, 120 BPM, ratio 1. At 100 BPM 2 s are 3.33 quarters: log2 1.74
    // rounds to 2, so 4 quarters, 120 BPM and 100 / 120. A sample at 100 BPM under 300: 2, not 3.
    const std::vector<Case> cases { { twoSeconds, 0, 120.0, 4.0, 120.0, 1.0 },
                                    { twoSeconds, 0, 100.0, 4.0, 120.0, 100.0 / 120.0 },
                                    { threeSeconds, 5, 300.0, 5.0, 100.0, 2.0 } };

    for (const auto& c : cases)
    {
        MainController mc;
        DeletionWaiter waiter;
        auto s = makeStretchSampler (mc, c.file, c.soundQuarters);
        // Tempo and options come before startEngine, so that sync is already active at the
        // assertion below and the first note starts with the tempo of its case.
        mc.updateCurrentBpm (c.hostTempo);
        s->setTimestretchOptions (options (TimestretchOptions::TempoSynced));
        startEngine (mc);
        ASSERT_TRUE (s->isTempoSyncActive());
        EXPECT_EQ (s->getHostTempo(), c.hostTempo);

        render (mc, *s, 1, 512);
        const auto voice = startedVoice (*s);
        ASSERT_GE (voice, 0);
        SCOPED_TRACE (c.file.getFileName() + " at " + juce::String (c.hostTempo));
        EXPECT_DOUBLE_EQ (s->getVoiceQuarters (voice), c.quarters);
        EXPECT_NEAR (s->getVoiceSourceTempo (voice), c.sourceTempo, 1e-9);
        EXPECT_NEAR (s->getCurrentTimestretchRatio (voice), c.ratio, 1e-9);
        EXPECT_NEAR (s->getSamplerVoice (voice)->getWrappedVoice().getTimeStretchRatio(), c.ratio, 1e-9);

        // A tempo change reaches the playing voice at its next block.
        mc.updateCurrentBpm (c.hostTempo / 2.0);
        continueBlocks (mc, *s, 1);
        // The source tempo stays as derived at the note's start and only the host side halves: 60
        // / 120 gives 0.5, 50 / 120 gives about 0.417, and 150 / 100 gives 1.5. The last one had
        // been held at 2 and now falls below the limit, which shows that the ratio is worked out
        // again from the tempos and not by halving the old ratio.
        EXPECT_NEAR (s->getSamplerVoice (voice)->getWrappedVoice().getTimeStretchRatio(), juce::jmin (2.0, c.hostTempo / 2.0 / c.sourceTempo), 1e-9);

        // Once the engine runs, the options reach the voices as a loading-thread job.
        s->setTimestretchOptions (options (TimestretchOptions::VoiceStart));
        // The change is not yet in force when the setter returns, so this polls for up to 3 s and
        // renders a block at each poll to keep the audio side going.
        EXPECT_TRUE (test::pumpUntil ([&] { continueBlocks (mc, *s, 1); return ! s->isTempoSyncActive(); }, 3000));
    }
}

TEST_F (StretchFixture, TempoSyncedSineAtTwiceTheTempoEndsAfterHalfItsLengthAtItsPitch)
{
    if (! test::isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "sox is not installed";

    const auto wav = folder.getChildFile ("sine.wav");
    ASSERT_EQ (test::runProgram ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", wav.getFullPathName(), "synth", "2", "sine", "440", "vol", "0.5" }), 0);

    for (const bool skipLatency : { true, false })
    {
        SCOPED_TRACE (skipLatency ? "skipping the latency" : "with the latency");
        MainController mc;
        DeletionWaiter waiter;
        auto s = makeStretchSampler (mc, wav, 4);
        mc.updateCurrentBpm (240.0);
        s->setTimestretchOptions (options (TimestretchOptions::TempoSynced, skipLatency));
        startEngine (mc);

        // 4 quarters in 2 s: 120 BPM, played at 240.
        const int blocks = 48000 * 3 / 2 / 512;
        int endedInBlock = -1;
        // The counter lives in the callback and is raised before the check, so blocks count from 1
        // and endedInBlock stays -1 if the voice never ends. 140 blocks are 71680 samples, almost
        // 1.5 s, which leaves room after the expected end at 1 s.
        const auto out = render (mc, *s, blocks, 512, 60, [&, block = 0] () mutable {
            ++block;
            if (endedInBlock < 0 && s->getNumActiveVoices() == 0)
                endedInBlock = block;
        });

        const auto last = lastAbove (out, 1.0e-3f);

        if (skipLatency)
        {
            // 96000 samples of the file at ratio 2 make 48000 samples of output.
            EXPECT_NEAR (last, 48000, 512) << "the sample ends after 1 s (within a block)";
            EXPECT_LT (firstAbove (out, 0.05f), 512) << "the output starts with the sample";
        }
        else
        {
            // The engine fills its look-ahead as it plays.
            EXPECT_GT (last, 48000 - 512);
            EXPECT_LT (last, 48000 + 2048);
        }

        EXPECT_GT (endedInBlock, 0) << "the voice ends once the sample has played out";
        // The range runs from sample 4800 to 43200 and so stays clear of the start and the end of
        // the sound, with or without the latency. The pitch is measured over the same range.
        EXPECT_NEAR (out.getMagnitude (0, 4800, 38400), 0.5f, 0.1f);

        const auto peak = peakFrequency (out, 4800, 38400);
        // The tolerance is 1 % of 440 Hz. Plain faster playback at ratio 2 would put the peak at
        // 880 Hz.
        EXPECT_NEAR (peak, 440.0, 4.4) << "the pitch stays";
    }
}

TEST_F (StretchFixture, TimeVariantRatiosReachPlayingVoicesAndStretchedBlocksAllocateNothing)
{
    const auto wav = writeWav (folder.getChildFile ("long.wav"), sine (220.0, 96000));
    MainController mc;
    DeletionWaiter waiter;
    auto s = makeStretchSampler (mc, wav);
    s->setNonRealtime (false); // the loading thread reads: the audio thread must not allocate
    s->setTimestretchRatio (0.5);
    s->setTimestretchOptions (options (TimestretchOptions::TimeVariant));
    startEngine (mc);
    auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();

    render (mc, *s, 1, 512);
    const auto voice = startedVoice (*s);
    ASSERT_GE (voice, 0);
    auto& v = s->getSamplerVoice (voice)->getWrappedVoice();
    EXPECT_EQ (v.getTimeStretchRatio(), 0.5);
    const auto uptime = v.getUptime();

    s->setTimestretchRatio (1.5);
    int allocations = 0;

    for (int i = 0; i < 8; ++i)
    {
        // These blocks are rendered faster than real time, so each one first waits for the loading
        // thread to finish its reads; otherwise the voice could run ahead of the sample data.
        ASSERT_TRUE (test::pumpUntil ([&] { return pool.isIdle(); }, 2000));
        continueBlocks (mc, *s, 1);
    }

    ASSERT_TRUE (test::pumpUntil ([&] { return pool.isIdle(); }, 2000));

    {
        juce::AudioBuffer<float> out (2, 512);
        out.clear();
        QuorEventBuffer none;
        const juce::ScopedLock sl (mc.getAudioLockSection());
        // Created last, after the buffer, the events and the lock, so that nothing but the render
        // call falls within its count. This is the ninth block since the ratio changed, after the
        // eight of the loop.
        test::ScopedAllocationCounter counter;
        s->renderNextBlock (out, none);
        allocations = counter.getNumAllocations();
    }

    EXPECT_EQ (v.getTimeStretchRatio(), 1.5) << "the next block took the new ratio";
    // Nine blocks of 512 at 1.5 move the voice on by 6912 samples of the file; at the old 0.5 it
    // would be 2304.
    EXPECT_NEAR (v.getUptime() - uptime, 9 * 512 * 1.5, 2.0) << "1.5 samples of the sample per output sample";
    EXPECT_EQ (allocations, 0);

    // With VoiceStart the ratio stays what the start gave.
    s->setTimestretchOptions (options (TimestretchOptions::VoiceStart, false));
    // The options just set do not skip the latency, so the voice's mode turns to 3, and that tells
    // the wait that the job has arrived.
    ASSERT_TRUE (test::pumpUntil ([&] { continueBlocks (mc, *s, 1); return v.getTimeStretchMode() == 3; }, 3000)) << "the job reached the voice";
    s->setTimestretchRatio (0.75);
    continueBlocks (mc, *s, 1);
    // The held note keeps the 1.5 it had when the mode changed and does not follow the sampler's
    // new 0.75.
    EXPECT_EQ (v.getTimeStretchRatio(), 1.5);
}

TEST_F (StretchFixture, OptionsAreStoredOnlyWhenStretchingAndRestoreToTheInitialRecord)
{
    MainController mc;
    DeletionWaiter waiter;
    auto s = makeSampler (mc, 2);
    // A new sampler has stretching disabled and writes no child for it, so a missing child has to
    // mean disabled when a state is loaded.
    EXPECT_FALSE (s->saveToValueTree().getChildWithName ("TimestretchOptions").isValid());

    auto o = options (TimestretchOptions::TempoSynced, true, 8.0);
    o.tonality = 3.0;
    s->setTimestretchOptions (o);
    const auto saved = s->saveToValueTree();
    const auto child = saved.getChildWithName ("TimestretchOptions");
    ASSERT_TRUE (child.isValid());
    EXPECT_EQ (child["Mode"].toString(), "TempoSynced");
    EXPECT_EQ ((double) child["Tonality"], 1.0) << "clamped";

    auto restored = makeSampler (mc, 2);
    restored->loadFromValueTree (saved);
    EXPECT_EQ (restored->getTimestretchMode(), (int) TimestretchOptions::TempoSynced);
    EXPECT_EQ (restored->getTimestretchOptions().numQuarters, 8.0);

    auto without = saved.createCopy();
    without.removeChild (without.getChildWithName ("TimestretchOptions"), nullptr);
    // Loaded into the sampler that is still tempo-synced from the state before, so options left
    // over from it would show here.
    restored->loadFromValueTree (without);
    EXPECT_EQ (restored->getTimestretchMode(), (int) TimestretchOptions::Disabled);
    EXPECT_FALSE (restored->isTempoSyncActive());
}
