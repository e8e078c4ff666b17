/*
 * Tests the effect chain's ordering, block splitting, voice suspension, tail handling, bypass and
 * preparation, using the small effects of the shared test header. Each test builds a fixture with
 * a prepared chain, adds effects through its handler and then either calls the chain directly or
 * runs blocks through the fixture, which takes the audio lock. The effects record the pieces and
 * resets they receive, and the expectations are compared with those records.
 */
#include "core/tests/EffectTestProcessors.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

TEST (EffectChain, ProcessorsAreListedVoiceThenMonoThenMasterAndNullOutsideTheRange)
{
    EffectChainFixture f;
    // Added in the reverse of the expected order, so the indexes can only come from the effect
    // families.
    auto* master = f.add<InvertFx> ("master");
    auto* mono = f.add<CountingMonoFx> ("mono");
    auto* voice = f.add<TestVoiceFx> ("voice");
    auto* handler = f.chain->getHandler();

    EXPECT_EQ (handler->getNumProcessors(), 3);
    EXPECT_EQ (handler->getProcessor (0), voice);
    EXPECT_EQ (handler->getProcessor (1), mono);
    EXPECT_EQ (handler->getProcessor (2), master);

    for (int index : { -1, 3, 100 })
        EXPECT_EQ (handler->getProcessor (index), nullptr) << index;

    EXPECT_EQ (f.chain->getChildProcessor (3), nullptr);
    EXPECT_EQ (master->getParentProcessor(), f.chain.get());
    EXPECT_EQ (f.chain->getType().toString(), "EffectChain");
    EXPECT_EQ (f.chain->getName(), "FX Chain");
}

TEST (EffectChain, SiblingsOfAnotherFamilyAppendAndMovesStayInRange)
{
    EffectChainFixture f;
    auto* voice = f.add<TestVoiceFx> ("voice");
    auto* a = f.add<InvertFx> ("a");
    auto* b = new InvertFx (&f.mc, "b");
    // The list is now voice, a, b.
    f.chain->getHandler()->add (b, voice); // sibling of another family: appended
    EXPECT_EQ (f.chain->getHandler()->getProcessor (2), b);

    auto* c = new InvertFx (&f.mc, "c");
    // With a sibling of its own family the new effect goes in front of it: voice, c, a, b.
    f.chain->getHandler()->add (c, a);
    EXPECT_EQ (f.chain->getHandler()->getProcessor (1), c);

    f.chain->getHandler()->moveProcessor (b, 1); // last one further down: unchanged
    EXPECT_EQ (f.chain->getHandler()->getProcessor (3), b);

    // Moving up by one swaps b with its neighbour: voice, c, b, a.
    f.chain->getHandler()->moveProcessor (b, -1);
    EXPECT_EQ (f.chain->getHandler()->getProcessor (2), b);
    EXPECT_EQ (f.chain->getHandler()->getProcessor (3), a);

    f.chain->getHandler()->moveProcessor (voice, 1); // not a master effect
    EXPECT_EQ (f.chain->getHandler()->getProcessor (0), voice);

    f.chain->getHandler()->remove (a, true);
    EXPECT_EQ (f.chain->getHandler()->getNumProcessors(), 3);

    f.chain->getHandler()->clear();
    EXPECT_EQ (f.chain->getHandler()->getNumProcessors(), 0);
}

TEST (EffectChain, MonophonicEffectsRenderIn64SamplePieces)
{
    EffectChainFixture f;
    auto* mono = f.add<CountingMonoFx> ("mono");
    juce::AudioBuffer<float> b (2, 130);
    b.clear();
    f.process (b);

    // 130 samples are two full pieces of 64 and a rest of 2.
    const std::vector<std::pair<int, int>> expected { { 0, 64 }, { 64, 64 }, { 128, 2 } };
    EXPECT_EQ (mono->pieces, expected);
}

TEST (EffectChain, VoiceEffectsRenderPerVoiceAndIgnoreVoicesOutsideTheirRange)
{
    EffectChainFixture f;
    // Four voices, so valid indexes are 0 to 3; the calls with 4, -1 and 300 below must leave no
    // trace.
    auto* voice = f.add<TestVoiceFx> ("voice", 4);
    juce::AudioBuffer<float> b (2, 70);
    b.clear();

    f.chain->startVoice (2, QuorEvent());
    f.chain->processVoiceEffects (2, b, 0, 70);
    f.chain->processVoiceEffects (4, b, 0, 70);
    f.chain->processVoiceEffects (-1, b, 0, 70);
    f.chain->startVoice (300, QuorEvent());

    // 70 samples split into 64 and 6, each tagged with voice 2; nothing is recorded for voices 4
    // and -1.
    const std::vector<TestVoiceFx::Piece> expected { { 2, 0, 64 }, { 2, 64, 6 } };
    EXPECT_EQ (voice->pieces, expected);
    EXPECT_TRUE (voice->getVoiceState (2).active);
    // Asking for the state of a voice outside the range is allowed and reports it as inactive.
    EXPECT_FALSE (voice->getVoiceState (300).active);
}

TEST (EffectChain, VoiceSuspensionFollowsSilentVoiceBlocks)
{
    EffectChainFixture f;
    auto* voice = f.add<TestVoiceFx> ("voice", 2);
    juce::AudioBuffer<float> silent (2, 512);
    silent.clear();
    juce::AudioBuffer<float> sound (2, 512);
    sound.clear();
    // A single sample other than zero is enough for the block to count as sound.
    sound.setSample (0, 3, 0.5f);

    voice->startVoice (0, QuorEvent());
    EXPECT_FALSE (voice->isCurrentlySuspended());

    // The bound is inclusive: with a limit of N, N + 1 silent blocks are counted before the check
    // suspends the voice. The check comes before the update, so each turn judges the blocks before
    // it.
    for (int k = 0; k <= voice->getNumSilentBlocksToSuspend(); ++k)
    {
        ASSERT_FALSE (voice->checkVoiceSuspension (0, silent)) << k;
        voice->updateVoiceSilence (0, silent);
    }

    EXPECT_TRUE (voice->checkVoiceSuspension (0, silent));
    EXPECT_TRUE (voice->isCurrentlySuspended());
    EXPECT_FALSE (voice->checkVoiceSuspension (0, sound));
    // The check alone does not record the sound; this update restarts the silence count and makes
    // the tail active again.
    voice->updateVoiceSilence (0, sound);
    EXPECT_TRUE (voice->isTailActive());
    EXPECT_TRUE (f.chain->hasTailingPolyEffects());
    EXPECT_FALSE (voice->checkVoiceSuspension (0, sound));
    EXPECT_FALSE (voice->isCurrentlySuspended());
}

TEST (EffectChain, TailCountdownResetsTheMasterEffectsAfterTheTail)
{
    struct Case { int blockSize; int blocksUntilReset; };

    // The tail is 0.12 s, 5292 samples at 44.1 kHz. Blocks of 512 need 10.3 and so 11 blocks;
    // blocks of 1323 fit exactly 4 times, which tests that no extra block is added.
    for (const auto& c : { Case { 512, 11 }, Case { 1323, 4 } })
    {
        EffectChainFixture f (c.blockSize);
        EXPECT_EQ (f.chain->getTailLength(), 5292);
        auto* delay = f.add<DelayFx> ("delay", 4);
        auto* invert = f.add<InvertFx> ("invert");

        f.chain->killMasterEffects();
        EXPECT_TRUE (f.chain->isTailing());
        EXPECT_TRUE (delay->isFadingOut());
        EXPECT_TRUE (invert->isFadingOut());

        f.chain->killMasterEffects(); // a second kill changes nothing
        int blocks = 0;

        // The cap of 100 ends the loop if the tail never does; the count below then fails instead
        // of the test hanging.
        while (f.chain->isTailing() && blocks < 100)
        {
            juce::AudioBuffer<float> b (2, c.blockSize);
            b.clear();
            f.process (b);
            ++blocks;
        }

        EXPECT_EQ (blocks, c.blocksUntilReset) << c.blockSize;
        EXPECT_EQ (delay->numResets, 2) << "faded out, then cut after the tail";
        EXPECT_EQ (invert->numResets, 1) << "faded out only: no tail to cut";
        EXPECT_EQ (invert->getSoftBypassState(), MasterEffectProcessor::SoftBypassState::Ramping);
    }
}

// A kill needs a master effect with a tail. The inverting effect reports none, so no countdown
// starts and it stays active.
TEST (EffectChain, KillWithoutTailingMasterEffectsTouchesNothing)
{
    EffectChainFixture f;
    auto* invert = f.add<InvertFx> ("invert");
    f.chain->killMasterEffects();
    EXPECT_FALSE (f.chain->isTailing());
    EXPECT_EQ (invert->getSoftBypassState(), MasterEffectProcessor::SoftBypassState::Active);
}

TEST (EffectChain, ABypassedChainLeavesTheBufferUnchanged)
{
    EffectChainFixture f;
    auto* invert = f.add<InvertFx> ("invert");
    f.chain->setBypassed (true, dispatch::DispatchType::dontDispatch);

    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    // Had the inverting effect run, this sample would come out as -0.5.
    b.setSample (0, 0, 0.5f);
    f.process (b);
    EXPECT_EQ (b.getSample (0, 0), 0.5f);
    EXPECT_EQ (invert->numApplied, 0);
}

TEST (EffectChain, PrepareSizesTheSharedCrossfadeBufferOnce)
{
    EffectChainFixture f (256);
    EXPECT_EQ (f.chain->getCrossfadeBuffer().getNumChannels(), 2);
    EXPECT_EQ (f.chain->getCrossfadeBuffer().getNumSamples(), 256);
    f.chain->prepareToPlay (48000.0, 128); // smaller blocks keep the larger buffer
    EXPECT_EQ (f.chain->getCrossfadeBuffer().getNumSamples(), 256);
    // The tail does follow the new rate, although the buffer keeps its size: 0.12 s at 48 kHz is
    // 5760 samples.
    EXPECT_EQ (f.chain->getTailLength(), 5760);
}
