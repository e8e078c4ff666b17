// The host's bypass switched on and off while the audio runs, as a user does from the host's
// track or plug-in window: the bypassed stretches are the input delayed by the reported latency,
// the processed ones the plug-in's sound, and the switch between them makes no click, at every
// rate a host runs at, at each oversampling setting, in blocks of any size, on a mono and a
// stereo track, through the bypass parameter and the host's bypassed call.
#include "PluginUnderTest.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/LockCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace acceptance;

enum class Way { parameter, bypassedCall };

struct SwitchCase
{
    double rate;
    float oversampling; // the knob's plain value: 0 is 1x, 4 is 16x
    std::vector<int> blocks; // the host's block sizes in turn; the first is the one announced
    int numChannels;
    Way way;
    float drive; // dB: 0 leaves a quiet sine as it is, so the processed sound is the delayed input
};

juce::String describe (const SwitchCase& c)
{
    juce::String blocks;

    for (auto b : c.blocks)
        blocks << (blocks.isEmpty() ? "" : ", ") << b;

    return juce::String (c.rate) + " Hz, oversampling " + juce::String (c.oversampling) + ", blocks of " + blocks
           + (c.numChannels == 1 ? ", mono" : ", stereo") + (c.way == Way::parameter ? ", bypass parameter" : ", bypassed call")
           + ", drive " + juce::String (c.drive) + " dB";
}

/** What a run with the bypass switched came to. */
struct SwitchRun
{
    juce::AudioBuffer<float> output;
    std::vector<int> switches; // the first sample of each block the bypass changed for
    int allocations = 0, locks = 0;
};

/** Runs the input through the plug-in in the case's blocks, bypassed between the first and the
    second switch point and from the third on (each the start of the first block at or after a
    quarter, half and three quarters of the input), as a host switches it. */
SwitchRun runSwitched (const SwitchCase& c, const juce::AudioBuffer<float>& input)
{
    PluginUnderTest plugin (c.rate, c.blocks.front());
    plugin.setPlain ("knbOs", c.oversampling);
    plugin.setPlain ("knbDrive", c.drive);
    plugin.prepare (c.rate, c.blocks.front(), c.numChannels);
    plugin.instance().setNonRealtime (false);

    auto& p = plugin.instance();
    const auto length = input.getNumSamples();
    SwitchRun run;
    run.output.setSize (c.numChannels, length);
    juce::AudioBuffer<float> room (c.numChannels, 16384);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    bool bypassed = false;

    for (int pos = 0, i = 0; pos < length; ++i)
    {
        const auto n = juce::jmin (c.blocks[(size_t) i % c.blocks.size()], length - pos);
        const auto shouldBypass = (pos >= length / 4 && pos < length / 2) || pos >= 3 * length / 4;

        if (shouldBypass != bypassed)
        {
            run.switches.push_back (pos);
            bypassed = shouldBypass;

            if (c.way == Way::parameter)
                p.getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        }

        juce::AudioBuffer<float> block (room.getArrayOfWritePointers(), c.numChannels, n);

        for (int ch = 0; ch < c.numChannels; ++ch)
            block.copyFrom (ch, 0, input, ch, pos, n);

        midi.clear();
        {
            const quor::test::ScopedAllocationCounter allocations;
            const quor::test::ScopedLockCounter locks;

            if (c.way == Way::bypassedCall && bypassed)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);

            if (i >= 8)
            {
                run.allocations += allocations.getNumAllocations();
                run.locks += locks.getNumLocks();
            }
        }

        for (int ch = 0; ch < c.numChannels; ++ch)
            run.output.copyFrom (ch, pos, block, ch, 0, n);

        pos += n;
    }

    EXPECT_EQ (p.getLatencySamples(), 130);
    return run;
}

/** The largest step from one sample to the next over a range of a channel. */
float largestStep (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    float step = 0.0f;

    for (int i = juce::jmax (1, from); i < to; ++i)
        step = juce::jmax (step, std::abs (b.getSample (channel, i) - b.getSample (channel, i - 1)));

    return step;
}

juce::AudioBuffer<float> quietSine (const SwitchCase& c, int length)
{
    // 441 Hz at 44.1 kHz; at any rate a tone that changes by less than 0.02 a sample.
    return quor::test::fixtures::sine (c.numChannels, length, c.rate, c.rate / 100.0, 0.25f);
}

std::vector<SwitchCase> switchCases()
{
    std::vector<SwitchCase> cases;

    for (const auto rate : { 8000.0, 22050.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 705600.0 })
        for (const auto oversampling : { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f })
            cases.push_back ({ rate, oversampling, { 512 }, 2, Way::parameter, 0.0f });

    for (const auto& blocks : std::vector<std::vector<int>> { { 1 }, { 2 }, { 3 }, { 17 }, { 64 }, { 511 }, { 4097 }, { 8192 }, { 512, 1, 100, 4097, 3, 8192, 17 } })
        for (const auto rate : { 44100.0, 96000.0 })
            cases.push_back ({ rate, 2.0f, blocks, 2, Way::parameter, 0.0f });

    for (const auto way : { Way::parameter, Way::bypassedCall })
        for (const auto numChannels : { 1, 2 })
            for (const auto drive : { 0.0f, 12.0f })
                cases.push_back ({ 48000.0, 2.0f, { 256 }, numChannels, way, drive });

    for (const auto rate : { 8000.0, 192000.0 })
        cases.push_back ({ rate, 4.0f, { 64 }, 2, Way::parameter, 12.0f });

    return cases;
}
} // namespace

// A quiet sine the plug-in leaves as it is: with the bypass switched four times it comes out as
// the input delayed by the reported latency throughout, at the switches too (before, a switch to
// the bypass gave the latency's length of silence and one back the sound the plug-in held when
// it was bypassed). Driven, the sound changes, but no sample steps further from the one before
// than the processed sound or the delayed input do by themselves, give or take the fade. The
// bypassed stretches are the delayed input exactly once the fade is through, and the audio
// thread allocates nothing and takes no blocking lock.
TEST (PluginBypassSwitch, TheSwitchIsAsSmoothAsTheSoundsItSwitchesBetween)
{
    constexpr int latency = 130;

    for (const auto& c : switchCases())
    {
        const auto where = describe (c);
        SCOPED_TRACE (where);
        const auto length = juce::jmax (4 * 16384, (int) (c.rate / 2));
        const auto input = quietSine (c, length);
        const auto run = runSwitched (c, input);
        ASSERT_EQ (run.switches.size(), 3u);
        EXPECT_EQ (run.allocations, 0);

        // The host's bypassed call, made on the host's message thread as here, hands the change
        // to the plug-in's edit controller within the call (a message-thread call, which tells
        // the controller's listeners under their lock): its locks are not the audio thread's.
        if (quor::test::ScopedLockCounter::isAvailable() && c.way == Way::parameter)
        {
            EXPECT_EQ (run.locks, 0);
        }
        ASSERT_TRUE (allFinite (run.output));

        const auto fadeEnd = [&] (int s) { return s + latency + (int) std::ceil (0.02 * c.rate); };

        for (int ch = 0; ch < c.numChannels; ++ch)
        {
            // The bypassed stretches, once each fade is through: the input, delayed, exactly.
            float bypassedOff = 0.0f;

            for (const auto& [from, to] : { std::pair { fadeEnd (run.switches[0]), run.switches[1] }, std::pair { fadeEnd (run.switches[2]), length } })
                for (int i = from; i < to; ++i)
                    bypassedOff = juce::jmax (bypassedOff, std::abs (run.output.getSample (ch, i) - input.getSample (ch, i - latency)));

            EXPECT_EQ (bypassedOff, 0.0f) << "channel " << ch << ": the bypassed stretches were not the delayed input";

            if (c.drive == 0.0f)
            {
                float off = 0.0f;
                int worst = 0;

                for (int i = latency; i < length; ++i)
                {
                    const auto d = std::abs (run.output.getSample (ch, i) - input.getSample (ch, i - latency));

                    if (d > off)
                    {
                        off = d;
                        worst = i;
                    }
                }

                EXPECT_LT (off, 1.0e-3f) << "channel " << ch << ": " << off << " from the delayed input at sample " << worst;
            }
            else
            {
                // The processed sound alone, from an instance never bypassed.
                PluginUnderTest plain (c.rate, c.blocks.front());
                plain.setPlain ("knbOs", c.oversampling);
                plain.setPlain ("knbDrive", c.drive);
                plain.prepare (c.rate, c.blocks.front(), c.numChannels);
                const auto processed = plain.process (input, c.blocks.front());
                const auto ownStep = juce::jmax (largestStep (processed, ch, latency, length), largestStep (input, ch, 0, length));

                for (const auto s : run.switches)
                {
                    const auto step = largestStep (run.output, ch, s, fadeEnd (s));
                    EXPECT_LE (step, 1.25f * ownStep + 2.0e-3f) << "channel " << ch << ", the switch at sample " << s;
                }
            }
        }
    }
}

// A host that prepares the same instance again, at another rate and block size, with or without
// a release between (a project's rate changed, an export at another rate), and runs it bypassed:
// the first samples are the latency's silence and then the new input, delayed, exactly, as from a
// fresh instance. Before, the latency's length of the sound of before the prepare came first.
TEST (PluginBypassSwitch, APrepareAtAnotherRateStartsTheBypassedSoundFromSilence)
{
    struct Step
    {
        double rate;
        int block, numChannels;
    };

    struct Case
    {
        Step before, after;
        bool release, bypassedBefore;
    };

    std::vector<Case> cases;

    for (const auto release : { false, true })
    {
        for (const auto bypassedBefore : { false, true })
        {
            cases.push_back ({ { 44100.0, 512, 2 }, { 96000.0, 64, 2 }, release, bypassedBefore });
            cases.push_back ({ { 192000.0, 4096, 2 }, { 8000.0, 17, 2 }, release, bypassedBefore });
            cases.push_back ({ { 22050.0, 1, 1 }, { 705600.0, 8192, 1 }, release, bypassedBefore });
            cases.push_back ({ { 48000.0, 511, 2 }, { 384000.0, 3, 1 }, release, bypassedBefore });
        }
    }

    constexpr int latency = 130;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.before.rate) + " Hz in blocks of " + juce::String (c.before.block) + ", then " + juce::String (c.after.rate)
                      + " Hz in blocks of " + juce::String (c.after.block) + (c.after.numChannels == 1 ? " mono" : " stereo")
                      + (c.release ? ", released between" : "") + (c.bypassedBefore ? ", bypassed before" : ", processed before"));
        PluginUnderTest plugin (c.before.rate, c.before.block);
        plugin.setPlain ("knbDrive", 6.0f);
        auto& p = plugin.instance();

        if (c.bypassedBefore)
            p.getBypassParameter()->setValueNotifyingHost (1.0f);

        plugin.prepare (c.before.rate, c.before.block, c.before.numChannels);
        const auto loud = musicLikeSignal (8192, c.before.rate, 0.9f);
        juce::AudioBuffer<float> before (c.before.numChannels, loud.getNumSamples());

        for (int ch = 0; ch < c.before.numChannels; ++ch)
            before.copyFrom (ch, 0, loud, ch, 0, loud.getNumSamples());

        ASSERT_GT (plugin.process (before, c.before.block).getMagnitude (0, before.getNumSamples()), 0.1f);

        if (c.release)
            p.releaseResources();

        p.getBypassParameter()->setValueNotifyingHost (1.0f);
        plugin.prepare (c.after.rate, c.after.block, c.after.numChannels);

        const auto signal = musicLikeSignal (4096, c.after.rate, 0.5f);
        juce::AudioBuffer<float> in (c.after.numChannels, signal.getNumSamples());

        for (int ch = 0; ch < c.after.numChannels; ++ch)
            in.copyFrom (ch, 0, signal, ch, 0, signal.getNumSamples());

        const auto out = plugin.process (in, c.after.block);
        ASSERT_EQ (p.getLatencySamples(), latency);
        EXPECT_EQ (out.getMagnitude (0, latency), 0.0f) << "what came out before the latency had passed";
        EXPECT_EQ (largestDifference (out, latency, in, 0, in.getNumSamples() - latency), 0.0f) << "what came out after it, from the delayed input";
    }
}
