// The product's audio as a host receives it: where an impulse lands, what a quiet signal
// becomes at 1x, independence from the host's block size, the host's bypass, and bad
// input that must never reach the output.
#include "PluginUnderTest.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/AudioFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace acceptance;
using quor::test::fixtures::impulse;
using quor::test::fixtures::sine;


/** The position of the largest magnitude on a channel. */
int peakPosition (const juce::AudioBuffer<float>& b, int channel)
{
    return quor::test::measure::peakPosition (b, channel);
}
} // namespace

// With linear phase the impulse response is symmetric about its centre, and the centre
// is the reported latency, at every oversampling factor.
TEST (PluginAudioPath, AnImpulseComesOutAfterTheReportedLatencyAtEveryOversampling)
{
    constexpr int position = 1000;

    for (int oversampling = 0; oversampling <= 4; ++oversampling)
    {
        PluginUnderTest plugin;
        plugin.setPlain ("btnPhaseLin", 1.0f);
        plugin.setPlain ("knbOs", (float) oversampling);
        plugin.prepare (defaultSampleRate, 512);

        const auto latency = plugin.instance().getLatencySamples();
        ASSERT_EQ (latency, 130);

        const auto out = plugin.process (impulse (2, 4096, position, 0.25f), 512);
        const auto where = "oversampling setting " + std::to_string (oversampling);

        for (int c = 0; c < 2; ++c)
        {
            const auto centre = position + latency;
            ASSERT_EQ (peakPosition (out, c), centre) << where;

            const auto peak = std::abs (out.getSample (c, centre));
            EXPECT_GT (peak, 0.125f) << where;

            for (int k = 1; k <= 100; ++k)
                ASSERT_NEAR (out.getSample (c, centre - k), out.getSample (c, centre + k), 0.01f * peak) << where << ", " << k << " from the centre";
        }
    }
}

// The same at every rate a host runs at, from 8 kHz to 705.6 kHz (the engine caps the factor at
// high rates), prepared at each oversampling setting: the impulse's centre lies at the reported
// latency, which stays 130.
TEST (PluginAudioPath, AnImpulseComesOutAfterTheReportedLatencyAtEveryRate)
{
    constexpr int position = 1000;

    for (const auto rate : { 8000.0, 22050.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 705600.0 })
    {
        for (int oversampling = 0; oversampling <= 4; ++oversampling)
        {
            const auto where = juce::String (rate) + " Hz, oversampling setting " + juce::String (oversampling);
            SCOPED_TRACE (where);
            PluginUnderTest plugin (rate, 512);
            plugin.setPlain ("btnPhaseLin", 1.0f);
            plugin.setPlain ("knbOs", (float) oversampling);
            plugin.prepare (rate, 512);

            const auto latency = plugin.instance().getLatencySamples();
            ASSERT_EQ (latency, 130);

            const auto out = plugin.process (impulse (2, 4096, position, 0.25f), 512);

            for (int c = 0; c < 2; ++c)
            {
                EXPECT_EQ (peakPosition (out, c), position + latency);
                EXPECT_GT (std::abs (out.getSample (c, position + latency)), 0.125f);
            }
        }
    }
}

// At 1x, with the other controls where the interface starts them, a signal far below the
// ceiling is not touched: it comes out exactly as it went in, 130 samples later.
TEST (PluginAudioPath, AQuietSineAt1xComesOutUnchangedAfterTheLatency)
{
    PluginUnderTest plugin;
    plugin.setPlain ("knbOs", 0.0f);
    plugin.prepare (defaultSampleRate, 512);

    const auto latency = plugin.instance().getLatencySamples();
    ASSERT_EQ (latency, 130);

    const auto in = sine (2, 48000, defaultSampleRate, 1000.0, juce::Decibels::decibelsToGain (-30.0f));
    const auto out = plugin.process (in, 512);

    EXPECT_EQ (out.getMagnitude (0, latency), 0.0f) << "nothing before the latency";
    EXPECT_EQ (largestDifference (out, latency, in, 0, in.getNumSamples() - latency), 0.0f);
}

TEST (PluginAudioPath, TheOutputDoesNotDependOnTheHostBlockSize)
{
    const auto in = musicLikeSignal (3 * 48000 / 2, defaultSampleRate, 1.4f);

    struct Setting
    {
        const char* name;
        std::vector<std::pair<const char*, float>> controls;
    };

    const Setting settings[] = {
        { "as shipped, driven", { { "knbDrive", 6.0f } } },
        { "16x minimum phase, both stages driven", { { "knbDrive", 9.0f }, { "knbStage2", 3.0f }, { "knbOs", 4.0f }, { "btnPhaseLin", 0.0f } } },
    };

    for (const auto& setting : settings)
    {
        juce::AudioBuffer<float> reference;

        for (const int block : { 512, 64, 333, 4096 })
        {
            PluginUnderTest plugin (defaultSampleRate, block);

            for (auto& [id, value] : setting.controls)
                plugin.setPlain (id, value);

            plugin.prepare (defaultSampleRate, block);
            const auto out = plugin.process (in, block);
            ASSERT_TRUE (allFinite (out)) << setting.name;
            ASSERT_GT (out.getRMSLevel (0, 0, out.getNumSamples()), 0.1f) << setting.name << ": the plug-in must make sound";

            if (block == 512)
                reference = out;
            else
                EXPECT_EQ (largestDifference (out, 0, reference, 0, out.getNumSamples()), 0.0f) << setting.name << ", blocks of " << block;
        }
    }
}

// The same at every rate a host runs at, at each oversampling setting, on a stereo and a mono
// track: blocks of 1, 2, 3, 17, 64, 511, 4097 and 8192 samples, each announced, and runs of
// blocks of varying sizes, longer than announced among them, sound sample for sample as blocks of
// 512 do, and the audio thread allocates nothing after the first few blocks.
TEST (PluginAudioPath, TheOutputDoesNotDependOnTheHostBlockSizeAtAnyRate)
{
    struct Blocks
    {
        int announced;
        std::vector<int> sizes; // in turn
    };

    const std::vector<Blocks> patterns { { 1, { 1 } }, { 2, { 2 } }, { 3, { 3 } }, { 17, { 17 } }, { 64, { 64 } }, { 511, { 511 } }, { 4097, { 4097 } },
                                         { 8192, { 8192 } }, { 512, { 512, 1, 100, 4097, 3, 8192, 17 } }, { 64, { 64, 8192, 1, 63 } } };

    struct Case
    {
        double rate;
        float oversampling;
        int numChannels;
    };

    std::vector<Case> cases;

    for (const auto rate : { 8000.0, 22050.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 705600.0 })
        cases.push_back ({ rate, 2.0f, 2 });

    for (const auto rate : { 44100.0, 192000.0 })
        for (const auto oversampling : { 0.0f, 1.0f, 3.0f, 4.0f })
            cases.push_back ({ rate, oversampling, 2 });

    for (const auto rate : { 8000.0, 96000.0, 705600.0 })
        cases.push_back ({ rate, 4.0f, 1 });

    const auto render = [] (const Case& c, const juce::AudioBuffer<float>& in, const Blocks& blocks, int& allocations)
    {
        PluginUnderTest plugin (c.rate, blocks.announced);
        plugin.setPlain ("knbOs", c.oversampling);
        plugin.setPlain ("knbDrive", 6.0f);
        plugin.prepare (c.rate, blocks.announced, c.numChannels);
        plugin.instance().setNonRealtime (false);

        auto& p = plugin.instance();
        juce::AudioBuffer<float> out (c.numChannels, in.getNumSamples()), room (c.numChannels, 8192);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        allocations = 0;

        for (int pos = 0, i = 0; pos < in.getNumSamples(); ++i)
        {
            const auto n = juce::jmin (blocks.sizes[(size_t) i % blocks.sizes.size()], in.getNumSamples() - pos);
            juce::AudioBuffer<float> block (room.getArrayOfWritePointers(), c.numChannels, n);

            for (int ch = 0; ch < c.numChannels; ++ch)
                block.copyFrom (ch, 0, in, ch, pos, n);

            midi.clear();
            {
                const quor::test::ScopedAllocationCounter counter;
                p.processBlock (block, midi);

                if (i >= 8)
                    allocations += counter.getNumAllocations();
            }

            for (int ch = 0; ch < c.numChannels; ++ch)
                out.copyFrom (ch, pos, block, ch, 0, n);

            pos += n;
        }

        return out;
    };

    for (const auto& c : cases)
    {
        const auto signal = musicLikeSignal (40000, c.rate, 1.4f);
        juce::AudioBuffer<float> in (c.numChannels, signal.getNumSamples());

        for (int ch = 0; ch < c.numChannels; ++ch)
            in.copyFrom (ch, 0, signal, ch, 0, signal.getNumSamples());

        int allocations = 0;
        const auto reference = render (c, in, { 512, { 512 } }, allocations);
        ASSERT_GT (reference.getRMSLevel (0, 0, reference.getNumSamples()), 0.1f);

        for (const auto& blocks : patterns)
        {
            SCOPED_TRACE (juce::String (c.rate) + " Hz, oversampling " + juce::String (c.oversampling) + (c.numChannels == 1 ? ", mono" : ", stereo")
                          + ", announced " + juce::String (blocks.announced) + ", first block " + juce::String (blocks.sizes.front()));
            const auto out = render (c, in, blocks, allocations);
            EXPECT_EQ (largestDifference (out, 0, reference, 0, out.getNumSamples()), 0.0f);
            EXPECT_EQ (allocations, 0);
        }
    }
}

// The host's bypass (its own parameter, or JUCE's bypassed call) must keep the track in
// time: the dry signal comes out delayed by exactly the latency the plug-in reports.
TEST (PluginAudioPath, TheHostBypassDelaysByTheReportedLatency)
{
    struct Way
    {
        const char* name;
        bool bypassParameter;
    };

    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        for (const Way way : { Way { "bypassed call", false }, Way { "bypass parameter", true } })
        {
            PluginUnderTest plugin (sampleRate, 256);
            plugin.setPlain ("knbDrive", 12.0f); // would change the sound if it were not bypassed
            plugin.prepare (sampleRate, 256);

            const auto latency = plugin.instance().getLatencySamples();
            ASSERT_EQ (latency, 130);

            auto in = musicLikeSignal (8192, sampleRate, 0.9f);
            in.applyGain (1, 0, in.getNumSamples(), 0.5f); // channels differ in level too

            if (way.bypassParameter)
                plugin.instance().getBypassParameter()->setValueNotifyingHost (1.0f);

            const auto out = plugin.process (in, 256, ! way.bypassParameter);
            const auto where = juce::String (way.name) + " at " + juce::String (sampleRate);

            EXPECT_EQ (out.getMagnitude (0, latency), 0.0f) << where;
            EXPECT_EQ (largestDifference (out, latency, in, 0, in.getNumSamples() - latency), 0.0f) << where;
        }
    }
}

// NaN and infinities in one block count as silence: nothing non-finite comes out, and
// once the latency and a short look-ahead have passed the output is what the same signal
// with that block silenced gives.
TEST (PluginAudioPath, NonFiniteInputNeverReachesTheOutputAndTheOutputRecovers)
{
    constexpr int block = 512, badStart = 8 * block, lookAhead = 64;
    const auto in = musicLikeSignal (32 * block, defaultSampleRate, 1.4f);

    auto silenced = in;
    silenced.clear (badStart, block);

    const std::pair<const char*, float> badValues[] = { { "NaN", std::numeric_limits<float>::quiet_NaN() },
                                                        { "+inf", std::numeric_limits<float>::infinity() },
                                                        { "-inf", -std::numeric_limits<float>::infinity() } };

    for (const float oversampling : { 0.0f, 2.0f })
    {
        auto render = [&] (const juce::AudioBuffer<float>& signal)
        {
            PluginUnderTest plugin;
            plugin.setPlain ("knbDrive", 6.0f);
            plugin.setPlain ("knbOs", oversampling);
            plugin.prepare (defaultSampleRate, block);
            return std::make_pair (plugin.process (signal, block), plugin.instance().getLatencySamples());
        };

        const auto [clean, latency] = render (silenced);

        for (const auto& [name, value] : badValues)
        {
            auto poisoned = in;

            for (int c = 0; c < 2; ++c)
                for (int i = badStart; i < badStart + block; ++i)
                    poisoned.setSample (c, i, value);

            const auto out = render (poisoned).first;
            const auto where = juce::String (name) + " at oversampling setting " + juce::String (oversampling);
            const auto recovered = badStart + block + latency + lookAhead;

            EXPECT_TRUE (allFinite (out)) << where;
            EXPECT_LE (largestDifference (out, recovered, clean, recovered, out.getNumSamples() - recovered), 1.0e-6f) << where;
            EXPECT_GT (out.getRMSLevel (0, recovered, out.getNumSamples() - recovered), 0.1f) << where;
        }
    }
}

// A mono track: the engine clips the mono signal as if it were on both channels, and the
// host gets that left channel back, in blocks below and above the engine's own size.
TEST (PluginAudioPath, AMonoTrackSoundsLikeTheLeftChannelOfTheSameSignalInStereo)
{
    const auto left = musicLikeSignal (24000, defaultSampleRate, 1.3f);
    juce::AudioBuffer<float> mono (1, left.getNumSamples()), dualMono (2, left.getNumSamples());
    mono.copyFrom (0, 0, left, 0, 0, left.getNumSamples());
    dualMono.copyFrom (0, 0, left, 0, 0, left.getNumSamples());
    dualMono.copyFrom (1, 0, left, 0, 0, left.getNumSamples());

    for (const int block : { 256, 4096 })
    {
        auto render = [block] (const juce::AudioBuffer<float>& signal)
        {
            PluginUnderTest plugin (defaultSampleRate, block);
            plugin.setPlain ("knbDrive", 8.0f);
            plugin.prepare (defaultSampleRate, block, signal.getNumChannels());
            return plugin.process (signal, block);
        };

        const auto stereoOut = render (dualMono);
        const auto monoOut = render (mono);

        juce::AudioBuffer<float> expected (1, stereoOut.getNumSamples());
        expected.copyFrom (0, 0, stereoOut, 0, 0, stereoOut.getNumSamples());

        ASSERT_GT (expected.getRMSLevel (0, 0, expected.getNumSamples()), 0.1f);
        EXPECT_EQ (largestDifference (monoOut, 0, expected, 0, expected.getNumSamples()), 0.0f) << "blocks of " << block;
    }
}

// A host that stops calling the plug-in once the input has been silent for the tail it reports
// (to save work, or at the end of an export) must lose nothing but silence: after a loud, driven
// and asymmetric burst every output sample past the burst's end plus the reported tail is below
// -120 dBFS, at every rate a host runs at and each oversampling setting, in both phase modes.
// The tail was 0, where the output goes on for the latency, the oversampling filters' ring and
// the settling of the DC blocker on the added distortion (a tenth of a second and more).
TEST (PluginAudioPath, TheOutputFallsSilentWithinTheReportedTail)
{
    struct Case
    {
        double rate;
        float oversampling;
        bool linearPhase;
    };

    std::vector<Case> cases;

    for (const auto rate : { 8000.0, 22050.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 705600.0 })
        for (const auto oversampling : { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f })
            cases.push_back ({ rate, oversampling, true });

    for (const auto rate : { 8000.0, 48000.0, 705600.0 })
        for (const auto oversampling : { 1.0f, 4.0f })
            cases.push_back ({ rate, oversampling, false });

    for (const auto& c : cases)
    {
        const auto where = juce::String (c.rate) + " Hz, oversampling " + juce::String (c.oversampling) + (c.linearPhase ? ", linear phase" : ", minimum phase");
        SCOPED_TRACE (where);
        constexpr int block = 512;
        PluginUnderTest plugin (c.rate, block);
        plugin.setPlain ("btnPhaseLin", c.linearPhase ? 1.0f : 0.0f);
        plugin.setPlain ("knbOs", c.oversampling);
        plugin.setPlain ("btnDualStage", 1.0f);
        plugin.setPlain ("knbDrive", 12.0f);
        plugin.setPlain ("knbStage2", 6.0f);
        plugin.setPlain ("knbCharacter", 100.0f);
        plugin.prepare (c.rate, block);

        const auto tail = plugin.instance().getTailLengthSeconds();
        EXPECT_GT (tail, 0.0);
        ASSERT_LT (tail, 2.0) << "a tail far longer than the sound keeps a host working for nothing";

        // A tenth of a second of 100 Hz and 1 kHz at 1.5 (clipped hard, and asymmetric through
        // the character), then silence to a quarter second past the reported tail.
        const auto burst = (int) (0.1 * c.rate);
        const auto silentFrom = burst + (int) std::ceil (tail * c.rate);
        const auto length = silentFrom + (int) (0.25 * c.rate);
        juce::AudioBuffer<float> in (2, length);
        in.clear();

        for (int i = 0; i < burst; ++i)
        {
            const auto t = i / c.rate;
            const auto x = (float) (0.9 * std::sin (juce::MathConstants<double>::twoPi * 100.0 * t) + 0.6 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t));

            for (int ch = 0; ch < 2; ++ch)
                in.setSample (ch, i, x);
        }

        const auto out = plugin.process (in, block);
        ASSERT_TRUE (allFinite (out));
        ASSERT_GT (out.getMagnitude (0, burst), 0.1f);

        const auto left = out.getMagnitude (silentFrom, length - silentFrom);
        EXPECT_LE (left, 1.0e-6f) << juce::Decibels::gainToDecibels (left) << " dBFS after the tail of " << tail << " s";
    }
}
