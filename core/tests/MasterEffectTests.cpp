/*
 * Drives master effects with known blocks and compares the output, sample by sample where it
 * matters, with values worked out by hand. Most tests build an EffectChainFixture, add effects
 * that are prepared on the way in, and pass a buffer through process, which overwrites it in
 * place, so any input needed later is copied first. Ramp position, silent-block count and
 * suspension carry over from one block to the next, so the number of blocks sent before a check is
 * part of each expectation. The remaining tests cover channel routing, saving and bypass
 * notification.
 */
#include "core/tests/EffectTestProcessors.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
constexpr int blockSize = 512;

// The sine's phase runs on from block to block as long as numSamples stays the same, so
// consecutive indices form one continuous signal. Channel 1 is one radian ahead of channel 0,
// which makes swapped channels show up. Sample 0 of channel 0 in block 0 is exactly zero and can't
// reveal an inversion.
juce::AudioBuffer<float> makeBlock (int blockIndex, int numSamples = blockSize)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, std::sin (0.01f * (float) (blockIndex * numSamples + i) + (float) c) * 0.5f);

    return b;
}

juce::AudioBuffer<float> constantBlock (float v, int numSamples = blockSize)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), v, numSamples);

    return b;
}
} // namespace

// Both limits are counted in blocks, so they depend on sample rate and block size. At 44100 Hz and
// 512 samples, 43 silent blocks last about half a second and 8 ramp blocks about 93 ms. The values
// of an unprepared effect, 86 and 0, are checked first.
TEST (MasterEffect, PrepareDerivesRampLengthAndSilenceLimit)
{
    MainController mc;
    InvertFx fx (&mc, "fx");
    EXPECT_EQ (fx.getNumSilentBlocksToSuspend(), 86);
    EXPECT_EQ (fx.getSoftBypassRampLength(), 0);

    fx.setSoftBypass (true, true); // no ramp before prepare: switches at once
    EXPECT_TRUE (fx.isSoftBypassed());
    fx.setSoftBypass (false, true);
    EXPECT_EQ (fx.getSoftBypassState(), MasterEffectProcessor::SoftBypassState::Active);

    fx.prepareToPlay (44100.0, 512);
    EXPECT_EQ (fx.getNumSilentBlocksToSuspend(), 43);
    EXPECT_EQ (fx.getSoftBypassRampLength(), 8);

    fx.prepareToPlay (-1.0, 512); // negative rate: limits unchanged
    EXPECT_EQ (fx.getNumSilentBlocksToSuspend(), 43);
    EXPECT_EQ (fx.getSoftBypassRampLength(), 8);
}

// The comparison is exact because inverting and delaying by whole samples involve no rounding. The
// first three outputs are zero. Sample 0 of block 1 gives n = 509, so it must come from the tail
// of block 0, which shows that the delay keeps its state between blocks.
TEST (MasterEffect, ChainOfInvertAndDelayGivesExactOutput)
{
    EffectChainFixture f;
    f.add<InvertFx> ("invert");
    f.add<DelayFx> ("delay", 3);

    std::vector<float> history[2];

    for (int block = 0; block < 4; ++block)
    {
        auto b = makeBlock (block);

        // The input has to be recorded before process, which replaces the contents of b.
        for (int c = 0; c < 2; ++c)
            history[c].insert (history[c].end(), b.getReadPointer (c), b.getReadPointer (c) + blockSize);

        f.process (b);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const int n = block * blockSize + i - 3;
                const float expected = n < 0 ? 0.0f : -history[c][(size_t) n];
                ASSERT_EQ (b.getSample (c, i), expected) << "block " << block << " channel " << c << " sample " << i;
            }
    }
}

TEST (MasterEffect, SoftBypassCrossfadesLinearlyOverTheRampBothWays)
{
    EffectChainFixture f;
    // The false argument turns off suspension on silence, so the block counts here depend on the
    // ramp alone.
    auto* fx = f.add<InvertFx> ("invert", false);
    const int ramp = fx->getSoftBypassRampLength();
    ASSERT_EQ (ramp, 8);

    // Input 1, processed -1: the output is 1 - 2g for a wet gain g.
    auto runRamp = [&] (float from, float to)
    {
        // The state is checked before each block, so the ramp has to last exactly eight blocks.
        // Within block k the gain moves from a to e. Fading out, block 0 goes from 1 to 0.875, and
        // halfway through it g is 0.9375 and the output -0.875.
        for (int k = 0; k < ramp; ++k)
        {
            ASSERT_EQ (fx->getSoftBypassState(), MasterEffectProcessor::SoftBypassState::Ramping) << k;
            auto b = constantBlock (1.0f);
            f.process (b);

            const float a = from + (to - from) * (float) k / (float) ramp;
            const float e = from + (to - from) * (float) (k + 1) / (float) ramp;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; i += 37)
                {
                    // Dividing by blockSize rather than blockSize - 1 means the end gain e is
                    // first reached on sample 0 of the next block, so neighbouring blocks join
                    // without a repeated gain value.
                    const float g = a + (e - a) * (float) i / (float) blockSize;
                    ASSERT_NEAR (b.getSample (c, i), 1.0f - 2.0f * g, 1.0e-5f) << "block " << k << " sample " << i;
                }
        }
    };

    fx->setBypassed (true, dispatch::DispatchType::dontDispatch);
    EXPECT_TRUE (fx->isFadingOut());
    runRamp (1.0f, 0.0f);
    EXPECT_TRUE (fx->isSoftBypassed());
    // By the end of the fade-out the effect has been reset exactly once.
    EXPECT_EQ (fx->numResets, 1);

    auto dry = constantBlock (1.0f);
    // A fully bypassed effect isn't called at all: the dry signal passes through and numApplied
    // stays where it was.
    const int appliedBefore = fx->numApplied;
    f.process (dry);
    EXPECT_EQ (dry.getSample (0, 100), 1.0f);
    EXPECT_EQ (fx->numApplied, appliedBefore);

    fx->setBypassed (false, dispatch::DispatchType::dontDispatch);
    EXPECT_FALSE (fx->isFadingOut());
    runRamp (0.0f, 1.0f);
    EXPECT_EQ (fx->getSoftBypassState(), MasterEffectProcessor::SoftBypassState::Active);

    auto wet = constantBlock (1.0f);
    f.process (wet);
    EXPECT_EQ (wet.getSample (1, 300), -1.0f);
}

// After three of the eight fade-out blocks the wet gain is 1 - 3/8 = 5/8. The reversed ramp takes
// a full eight blocks for the remaining 3/8, so this block ends at 0.625 + 0.375/8 = 0.671875. Its
// first sample is 1 - 2 * 0.625 = -0.25; a ramp restarted from either end would give 1 or -1
// there, an audible jump.
TEST (MasterEffect, ReversingARampStartsFromTheCurrentGain)
{
    EffectChainFixture f;
    auto* fx = f.add<InvertFx> ("invert", false);

    fx->setSoftBypass (true, true);
    for (int k = 0; k < 3; ++k)
    {
        auto b = constantBlock (1.0f);
        f.process (b);
    }

    fx->setSoftBypass (false, true); // wet gain is 5/8 now, back to 1 over 8 blocks
    auto b = constantBlock (1.0f);
    f.process (b);
    const float a = 5.0f / 8.0f, e = a + (1.0f - a) / 8.0f;
    EXPECT_NEAR (b.getSample (0, 0), 1.0f - 2.0f * a, 1.0e-5f);
    EXPECT_NEAR (b.getSample (0, blockSize - 1), 1.0f - 2.0f * (a + (e - a) * (blockSize - 1) / blockSize), 1.0e-5f);
}

TEST (MasterEffect, WithoutRampsBypassSwitchesAtOnce)
{
    EffectChainFixture f;
    auto* fx = f.add<InvertFx> ("invert");
    // Ramps are off for the lifetime of this object, so it has to stay in scope for both switches.
    MainController::ScopedSoftBypassDisabler noRamps (f.mc);

    fx->setBypassed (true, dispatch::DispatchType::dontDispatch);
    EXPECT_TRUE (fx->isSoftBypassed());
    auto b = constantBlock (0.5f);
    f.process (b);
    EXPECT_EQ (b.getSample (0, 0), 0.5f);

    fx->setBypassed (false, dispatch::DispatchType::dontDispatch);
    // The same buffer is used again: it still holds 0.5 because the bypassed pass left it alone,
    // so one active pass gives -0.5.
    f.process (b);
    EXPECT_EQ (b.getSample (0, 0), -0.5f);
}

TEST (MasterEffect, InASendContainerTheRampFadesToSilence)
{
    // The flag comes from the effect's nearest parent synth when it is prepared.
    struct SendContainer : TestSineSynth
    {
        using TestSineSynth::TestSineSynth;
        // The type name is the only difference from TestSineSynth, so the effect's flag has to
        // follow from it.
        juce::Identifier getType() const override { return "SendContainer"; }
    };

    MainController mc;
    DeferredDeletionWaiter waiter;

    for (const bool isSend : { false, true })
    {
        std::unique_ptr<TestSineSynth> synth (isSend ? new SendContainer (&mc, "Send") : new TestSineSynth (&mc, "Sine"));
        auto* chain = synth->getEffectChain();
        auto* fx = new InvertFx (&mc, "invert", false);
        chain->getHandler()->add (fx, nullptr);
        EXPECT_FALSE (fx->isInSendContainer()) << "not before it is prepared";

        synth->prepareToPlay (44100.0, blockSize);
        ASSERT_EQ (fx->isInSendContainer(), isSend);
        fx->setSoftBypass (true, true);

        QuorEventBuffer events;
        auto b = constantBlock (1.0f);
        {
            // The chain is rendered by hand here instead of through the fixture, so the test takes
            // the audio lock itself and runs preRenderCallback before the master effects.
            const juce::ScopedLock sl (mc.getAudioLockSection());
            chain->preRenderCallback (b, 0, blockSize);
            chain->processMasterEffects (b, events);
        }

        // The ramp runs from 1 toward 7/8: a send container keeps the wet part only (-g), any
        // other parent crossfades to the dry signal (-g + (1 - g)).
        const float g = 1.0f - 0.125f * (blockSize - 1) / blockSize;
        // At the last sample g is about 0.87524. The send container then gives -0.87524, the plain
        // synth 1 - 2g = -0.75049. The first sample is -1 for both, because the ramp starts fully
        // wet.
        EXPECT_NEAR (b.getSample (0, 0), -1.0f, 1.0e-6f) << isSend;
        EXPECT_NEAR (b.getSample (0, blockSize - 1), isSend ? -g : 1.0f - 2.0f * g, 1.0e-5f) << isSend;
    }
}

TEST (MasterEffect, SuspendsAfterTheSilentBlockLimitAndWakesOnTheFirstSound)
{
    EffectChainFixture f;
    auto* fx = f.add<InvertFx> ("invert");
    const int limit = fx->getNumSilentBlocksToSuspend();
    ASSERT_EQ (limit, 43);

    // Silent blocks are still processed until the count has passed the limit. After 44 blocks the
    // count is 44 against a limit of 43, and only the next silent block finds the effect
    // suspended.
    for (int k = 0; k < limit + 1; ++k)
    {
        auto silent = constantBlock (0.0f);
        f.process (silent);
        ASSERT_FALSE (fx->isCurrentlySuspended()) << k;
    }

    EXPECT_EQ (fx->numApplied, limit + 1);
    EXPECT_EQ (fx->getNumSilentBlocks(), limit + 1);

    auto silent = constantBlock (1.0e-5f); // below -90 dB still counts as silence
    f.process (silent);
    EXPECT_TRUE (fx->isCurrentlySuspended());
    EXPECT_EQ (fx->numApplied, limit + 1);
    // A suspended effect leaves the buffer as it came in; had it run, the sign would be flipped.
    EXPECT_EQ (silent.getSample (0, 0), 1.0e-5f);

    auto sound = makeBlock (1);
    const auto input = makeBlock (1);
    // The block that wakes the effect is itself processed, so the start of a sound isn't lost. The
    // silent count goes back to 0 with it.
    f.process (sound);
    EXPECT_FALSE (fx->isCurrentlySuspended());
    EXPECT_EQ (fx->numApplied, limit + 2);
    EXPECT_EQ (fx->getNumSilentBlocks(), 0);
    EXPECT_EQ (sound.getSample (1, 7), -input.getSample (1, 7));
}

TEST (MasterEffect, EffectsThatDoNotSuspendKeepProcessingSilence)
{
    EffectChainFixture f;
    auto* fx = f.add<InvertFx> ("invert", false);

    // 100 blocks is far beyond the limit of 43 that applies at this rate. The silent count stays
    // at 0, so for such an effect silence isn't even counted.
    for (int k = 0; k < 100; ++k)
    {
        auto silent = constantBlock (0.0f);
        f.process (silent);
    }

    EXPECT_EQ (fx->numApplied, 100);
    EXPECT_FALSE (fx->isCurrentlySuspended());
    EXPECT_EQ (fx->getNumSilentBlocks(), 0);
}

TEST (MasterEffect, ProcessingAllocatesNothing)
{
    EffectChainFixture f;
    auto* fx = f.add<InvertFx> ("invert");
    f.add<DelayFx> ("delay", 10);
    fx->getMatrix().setMeteredChannels ({ 0, 1 }, true);

    auto b = makeBlock (0);
    fx->setSoftBypass (true, true);

    // Counting starts after the setup, which may allocate. The switch at k == 10 falls inside the
    // counted part, so setSoftBypass must not allocate either.
    const ScopedAllocationCounter counter;

    // Blocks 0 to 7 fade out, 8 and 9 are bypassed, 10 to 17 fade in, and 18 and 19 run fully
    // active.
    for (int k = 0; k < 20; ++k) // ramp, bypassed, then active after fading back in
    {
        if (k == 10)
            fx->setSoftBypass (false, true);

        f.process (b);
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST (MasterEffect, UnusablePairsLeaveTheBufferUnchanged)
{
    struct Case { const char* name; std::function<void (MasterEffectProcessor&)> setup; };

    const std::vector<Case> cases {
        { "no connection", [] (MasterEffectProcessor& fx) { fx.getMatrix().clearAllConnections(); } },
        { "pair outside destinations", [] (MasterEffectProcessor& fx) {
              fx.getMatrix().setNumSourceChannels (4);
              fx.getMatrix().setNumDestinationChannels (4);
              fx.getMatrix().loadPreset (10002); // sources 2 and 3 on a two-channel buffer
          } },
    };

    for (const auto& c : cases)
    {
        EffectChainFixture f;
        auto* fx = f.add<InvertFx> ("invert");
        c.setup (*fx);

        auto b = makeBlock (0);
        const auto input = makeBlock (0);
        f.process (b);

        EXPECT_EQ (fx->numApplied, 0) << c.name;
        // Sample 5 is used because sample 0 is zero here and would look the same inverted or not.
        EXPECT_EQ (b.getSample (0, 5), input.getSample (0, 5)) << c.name;
    }
}

TEST (MasterEffect, SavedTreeEndsWithTheRoutingMatrixAndRestoresIt)
{
    MainController mc;
    InvertFx fx (&mc, "fx");
    fx.getMatrix().setNumSourceChannels (4);
    fx.getMatrix().setNumDestinationChannels (4);
    fx.getMatrix().loadPreset (10002);

    const auto v = fx.saveToValueTree();
    ASSERT_GT (v.getNumChildren(), 0);
    EXPECT_TRUE (v.getChild (v.getNumChildren() - 1).hasType ("RoutingMatrix"));

    InvertFx copy (&mc, "copy");
    // Only the destination count is set on the copy by hand; the source count and the channel pair
    // are expected from the restored tree.
    copy.getMatrix().setNumDestinationChannels (4);
    copy.loadFromValueTree (v);
    EXPECT_EQ (copy.getMatrix().getNumSourceChannels(), 4);
    EXPECT_EQ (copy.getLeftSourceChannel(), 2);
    EXPECT_EQ (copy.getRightSourceChannel(), 3);
}

// Three calls make two real changes, so the repeated true isn't reported. With sync dispatch the
// listener has run by the time setBypassed returns, and heard can be read straight away.
TEST (MasterEffect, BypassListenersHearOnlyRealChanges)
{
    struct Recorder : Processor::BypassListener
    {
        using BypassListener::BypassListener;
        void bypassStateChanged (Processor*, bool state) override { heard.push_back (state); }
        std::vector<bool> heard;
    };

    EffectChainFixture f;
    auto* fx = f.add<InvertFx> ("invert");
    Recorder recorder (f.mc.getRootDispatcher());
    ASSERT_TRUE (fx->addBypassListener (&recorder, dispatch::DispatchType::sync));

    // A non-zero meter value is planted so the check below can show that it was cleared along the
    // way.
    fx->getDisplayValues().outL = 0.5f;
    fx->setBypassed (true, dispatch::DispatchType::sync);
    fx->setBypassed (true, dispatch::DispatchType::sync);
    fx->setBypassed (false, dispatch::DispatchType::sync);

    EXPECT_EQ (recorder.heard, (std::vector<bool> { true, false }));
    EXPECT_EQ (fx->getDisplayValues().outL, 0.0f);
    // The recorder is destroyed before the fixture that owns the effect, so it is taken off the
    // list while both still exist.
    fx->removeBypassListener (&recorder);
}
