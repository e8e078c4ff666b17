/*
 * Renders the same noise through two product trees, one with a bypassed looper beside the clipper
 * and one without, and requires both results to match byte for byte. makeProductTree builds and
 * saves a tree in a controller of its own, and renderProductTree restores that tree into a fresh
 * controller, plays it and hands back the audio. The test registers the factories before it calls
 * either helper. Both helpers empty their chains and wait for the pending deletions while their
 * controller is still alive.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/TreeServices.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/synths/AudioLooper.h"
#include "project/nodes/Factory.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/MessagePump.h"
#include "quor_test/StereoBlocks.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quor;

namespace product_tree_tests
{
void registerEverything()
{
    project::Factory::registerWithFrontendHost();
    registerModuleTypes();
}

// Clearing a handler can leave objects queued for deletion, so this pumps messages until the queue
// is empty, for at most 5000 ms.
void waitForDeletions()
{
    test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000);
}

/** The product's tree in small: the root chain with the clipper as its master effect and,
    when asked, the bypassed looper beside it (with attributes away from their initial values). */
juce::ValueTree makeProductTree (bool withLooper)
{
    MainController source;
    auto* root = source.getMainSynthChain();
    root->setId ("KLV ORVO VIVA");

    juce::ValueTree fxTree ("Processor");
    fxTree.setProperty ("Type", juce::String (HardcodedMasterFX::typeId), nullptr);
    fxTree.setProperty ("ID", "OrvoClipFX", nullptr);
    fxTree.setProperty ("Bypassed", false, nullptr);
    fxTree.setProperty ("Network", "orvo_clip_dsp", nullptr);
    fxTree.setProperty ("Drive", 8.0, nullptr);

    auto* fx = new HardcodedMasterFX (&source, "OrvoClipFX");
    fx->loadFromValueTree (fxTree);
    root->getEffectChain()->getHandler()->add (fx, nullptr);

    if (withLooper)
    {
        auto* looper = new AudioLooper (&source, "Audio Loop Player1", 256);
        looper->setAttribute (AudioLooper::LoopEnabled, 1.0f, dispatch::DispatchType::sync);
        looper->setAttribute (AudioLooper::RootNote, 60.0f, dispatch::DispatchType::sync);
        looper->setAttribute (AudioLooper::Reversed, 1.0f, dispatch::DispatchType::sync);
        looper->setBypassed (true, dispatch::DispatchType::sync);
        root->getHandler()->add (looper, nullptr);
    }

    // Saved before the handlers are cleared, because a cleared root would have neither effect nor
    // looper to write.
    auto tree = root->saveToValueTree();
    root->getHandler()->clear();
    root->getEffectChain()->getHandler()->clear();
    waitForDeletions();
    return tree;
}

// The input is copied and processed in place, so the caller can render it again. The two
// out-pointers go together: looperWasRegistered is written whenever restoredLooper is given and
// the looper was found. The looper is cleared from the chain before the return, so the caller may
// compare that pointer with null but not follow it.
juce::AudioBuffer<float> renderProductTree (const juce::ValueTree& tree, const juce::AudioBuffer<float>& input, double rate, int block,
                                            AudioLooper** restoredLooper = nullptr, bool* looperWasRegistered = nullptr)
{
    MainController mc;
    auto* root = mc.getMainSynthChain();
    root->setId (tree["ID"].toString());
    root->loadFromValueTree (tree);
    mc.prepareToPlay (rate, block);

    if (root->getNumChildSynths() == 1 && restoredLooper != nullptr)
    {
        auto* looper = dynamic_cast<AudioLooper*> (root->getChildSynth (0));
        *restoredLooper = looper;

        if (looper != nullptr)
        {
            EXPECT_TRUE (looper->isBypassed());
            EXPECT_EQ (looper->getAttribute (AudioLooper::LoopEnabled), 1.0f);
            EXPECT_EQ (looper->getAttribute (AudioLooper::RootNote), 60.0f);
            EXPECT_EQ (looper->getAttribute (AudioLooper::Reversed), 1.0f);
            // makeProductTree never sets SyncMode, so this is the value a looper has without being
            // told.
            EXPECT_EQ (looper->getAttribute (AudioLooper::SyncMode), 1.0f);
            *looperWasRegistered = looper->getNumTempoRegistrations() > 0;
        }
    }

    auto output = input;

    quor::test::forEachStereoBlock (output, block, [&] (juce::AudioBuffer<float>& view, int pos)
    {
        juce::MidiBuffer midi;

        // Only the first block carries a note, so the synths have something to react to from
        // sample 0.
        if (pos == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        mc.processBlockChunked (view, midi);
    });

    root->getHandler()->clear();
    root->getEffectChain()->getHandler()->clear();
    waitForDeletions();
    return output;
}
} // namespace product_tree_tests

TEST (ProductTree, BypassedLooperBesideTheClipperLeavesTheOutputExactly)
{
    using namespace product_tree_tests;
    registerEverything();

    const auto withLooper = makeProductTree (true);
    const auto without = makeProductTree (false);

    const struct { double rate; int block; } cases[] = { { 48000.0, 512 }, { 96000.0, 129 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        // 0.2 s is 9600 samples at 48 kHz (18 blocks of 512 and 384 over) and 19200 at 96 kHz (148
        // blocks of 129 and 108 over), so neither length is a multiple of its block size.
        const int n = (int) (c.rate * 0.2);
        auto input = test::fixtures::noise (2, n, 0.9f, 11);

        AudioLooper* looper = nullptr;
        // Starts as true so that the check below fails if no looper was restored to overwrite it.
        bool registered = true;
        const auto a = renderProductTree (withLooper, input, c.rate, c.block, &looper, &registered);
        const auto b = renderProductTree (without, input, c.rate, c.block);

        EXPECT_NE (looper, nullptr) << "the synth-chain factory restored the looper";
        EXPECT_FALSE (registered) << "a free-running looper never listens to the tempo";

        // Two renders that both passed the input through would also be equal; this records that at
        // least one channel differs from the input.
        bool changed = false;

        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n), 0) << "channel " << ch;
            changed = changed || std::memcmp (a.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * (size_t) n) != 0;
        }

        EXPECT_TRUE (changed) << "the clipper ran";
    }
}
