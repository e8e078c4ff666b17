/*
 * Exercises an effect slot from outside: what it reports when empty, which types it lists, and how
 * hosting, swapping, bypassing and restoring change the effect it holds. The fixture registers the
 * module types and swaps in a node factory with one node, "halve", so a hosted HardcodedMasterFX
 * can be given a network whose output is known exactly. Audio tests send a buffer through
 * processWholeBuffer and compare it with a copy taken before. State tests save a slot to a value
 * tree and load that tree, sometimes edited, into another slot.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModuleTree.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/effects/SlotFX.h"
#include "nodeflow/dll/StaticLibraryHostFactory.h"
#include "nodeflow/factory/FrontendHostFactory.h"
#include "quor_test/SameSamples.h"

#include <gtest/gtest.h>

using namespace quor;

namespace
{
// Fills the buffer with a 0.8 amplitude sine in which channel c runs 37 samples ahead of channel c
// - 1. Sample 0 is 0 on channel 0 and sin (0.37) * 0.8, about 0.289, on channel 1, so swapped or
// duplicated channels show up in a comparison.
juce::AudioBuffer<float> slotRamp (int numChannels, int n)
{
    juce::AudioBuffer<float> b (numChannels, n);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, std::sin (0.01f * (float) (i + 37 * c)) * 0.8f);

    return b;
}

using quor::test::sameSamples;

// Halves the signal.
struct SlotHalveNode
{
    static constexpr int NumChannels = 2;
    void prepare (nodeflow::PlaybackSpecs) {}

    // Works in place on however many channels the block brings. Halving only lowers the exponent
    // of floats of this size, so tests can compare the result with == instead of a tolerance.
    void process (nodeflow::ProcessBlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::multiply (d.data[c], 0.5f, d.numSamples);
    }
};

struct SlotTestNodeFactory : public nodeflow::dll::StaticLibraryHostFactory
{
    SlotTestNodeFactory() { registerNodeType<SlotHalveNode> ("halve"); }
    // Static, so that its address can be installed without an instance. Nothing here keeps the new
    // object, so deleting it is up to whoever calls the creator.
    static nodeflow::dll::FactoryBase* create() { return new SlotTestNodeFactory(); }
};

struct SlotFXTest : public ::testing::Test
{
    SlotFXTest()
    {
        registerModuleTypes();
        // The old creator has to be read before the new one is set; the other way round, the
        // destructor would put the test factory back.
        previous = FrontendHostFactory::getProjectFactoryCreator();
        FrontendHostFactory::setProjectFactoryCreator (&SlotTestNodeFactory::create);
    }

    // The creator is a global setting, so it is restored for tests that run later in the same
    // process. Slots local to a test body are already gone by then, while mc is destroyed only
    // after this body has run.
    ~SlotFXTest() override { FrontendHostFactory::setProjectFactoryCreator (previous); }

    FrontendHostFactory::ProjectFactoryCreator previous = nullptr;
    MainController mc;
};

TEST_F (SlotFXTest, ANewSlotIsEmptyAndDescribesItself)
{
    SlotFX slot (&mc, "FX1");
    EXPECT_EQ (slot.getType().toString(), "SlotFX");
    EXPECT_EQ (slot.getName(), "Effect Slot");
    EXPECT_EQ (slot.getDescription(), "A placeholder for another effect that can be swapped dynamically.");
    EXPECT_TRUE (slot.isEmpty());
    // The index counts positions in the module list, so the placeholder, which is not a position
    // in it, reads -1.
    EXPECT_EQ (slot.getCurrentIndex(), -1);
    EXPECT_EQ (slot.getCurrentEffectId(), "No Effect");
    EXPECT_EQ (slot.getNumParameters(), 0);

    // The placeholder: an empty effect named after the slot, its one child.
    ASSERT_NE (slot.getCurrentEffect(), nullptr);
    EXPECT_EQ (slot.getCurrentEffect()->getType().toString(), "EmptyFX");
    EXPECT_EQ (slot.getCurrentEffect()->getId(), "FX1_Empty");
    EXPECT_EQ (slot.getCurrentEffect()->getParentProcessor(), &slot);
    EXPECT_EQ (slot.getNumChildProcessors(), 1);
    // Index 5 is beyond the single child, yet the slot answers with its effect and not with null.
    EXPECT_EQ (slot.getChildProcessor (5), slot.getCurrentEffect());
    EXPECT_EQ (slot.getNumModulationChains(), 0);
    EXPECT_FALSE (slot.hasTail());

    // No attributes of its own: every index reads -1, writes change nothing.
    for (int i : { -1, 0, 3, 1000 })
    {
        slot.setAttribute (i, 0.5f, dispatch::DispatchType::dontDispatch);
        EXPECT_EQ (slot.getAttribute (i), -1.0f) << i;
    }
}

TEST_F (SlotFXTest, ModuleListFollowsTheFactoryOrderWithoutRefusedTypes)
{
    SlotFX slot (&mc, "FX1");
    const auto& list = slot.getModuleList();

    for (const char* refused : { "SlotFX", "RouteFX", "StereoFX", "PolyphonicFilter", "PolyshapeFX", "HarmonicFilter", "HarmonicFilterMono" })
        EXPECT_FALSE (list.contains (refused)) << refused;

    // Exactly the factory's types minus the refused ones, in the factory's order.
    EffectProcessorChainFactoryType factory (128, &slot);
    juce::StringArray expected;
    // The expected list is filtered by the slot's own Constrainer, so the comparison below proves
    // order and completeness only. The names spelled out above pin what must be refused: a
    // constrainer that let "SlotFX" through would pass here and fail there.
    SlotFX::Constrainer c;

    for (const auto& e : factory.getTypeNames())
        if (c.allowType (e.type))
            expected.add (e.type.toString());

    EXPECT_EQ (list, expected);
    EXPECT_TRUE (list.contains (HardcodedMasterFX::typeId));
    EXPECT_EQ (slot.getNetworkList(), list);
    EXPECT_EQ (c.getDescription(), "No poly FX");
}

TEST_F (SlotFXTest, AnEmptySlotPassesAudioExactly)
{
    for (const int numChannels : { 1, 2, 4 })
    {
        for (const int blockSize : { 1, 17, 512 })
        {
            // A new slot for each of the nine combinations, so no buffer size or channel count
            // carries over from the round before.
            SlotFX slot (&mc, "FX1");
            slot.prepareToPlay (48000.0, blockSize);
            auto b = slotRamp (numChannels, blockSize);
            const auto dry = b;
            slot.processWholeBuffer (b);
            EXPECT_TRUE (sameSamples (b, dry)) << numChannels << " channels, " << blockSize << " samples";
        }
    }

    // Non-finite input is the caller's: the empty slot does not touch it either.
    SlotFX slot (&mc, "FX1");
    juce::AudioBuffer<float> b (2, 8);
    // AudioBuffer leaves its memory uninitialised, hence the clear. The check below uses isnan
    // because NaN compares unequal even to itself.
    b.clear();
    b.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    slot.processWholeBuffer (b);
    EXPECT_TRUE (std::isnan (b.getSample (0, 3)));
}

TEST_F (SlotFXTest, TheRegistryCreatesSlots)
{
    ASSERT_TRUE (EffectProcessorChainFactoryType::isTypeRegistered ("SlotFX"));
    SlotFX owner (&mc, "owner");
    // This factory has no constrainer set, so it offers the slot type that a slot's own module
    // list leaves out.
    EffectProcessorChainFactoryType factory (8, &owner);
    const int index = factory.getProcessorTypeIndex ("SlotFX");
    // Fatal on failure, because a missing type would give a negative index and the next line
    // subscripts with it.
    ASSERT_GE (index, 0);
    EXPECT_EQ (factory.getTypeNames()[index].name, "Effect Slot");

    std::unique_ptr<Processor> p (factory.createProcessor (index, "FX2"));
    auto* slot = dynamic_cast<SlotFX*> (p.get());
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->getId(), "FX2");
    EXPECT_TRUE (slot->isEmpty());
}

TEST_F (SlotFXTest, SetEffectHostsListedTypesAndEmptiesOnOthers)
{
    SlotFX slot (&mc, "FX1");
    // Preparing comes before hosting on purpose: the sample rate check further down then shows
    // that setEffect prepares the new effect itself, without a second prepareToPlay.
    slot.prepareToPlay (48000.0, 256);

    ASSERT_TRUE (slot.setEffect (HardcodedMasterFX::typeId, true));
    EXPECT_FALSE (slot.isEmpty());
    EXPECT_EQ (slot.getCurrentIndex(), slot.getModuleList().indexOf (HardcodedMasterFX::typeId));
    ASSERT_NE (slot.getCurrentEffect(), nullptr);
    EXPECT_EQ (slot.getCurrentEffect()->getId(), "FX1_Hardcoded Master FX");
    EXPECT_EQ (slot.getCurrentEffect()->getParentProcessor(), &slot);
    EXPECT_EQ (slot.getCurrentEffect()->getSampleRate(), 48000.0); // prepared at once
    EXPECT_EQ (slot.getCurrentEffectId(), HardcodedMasterFX::typeId);

    // The type already hosted: true, and the same effect stays.
    auto* hosted = slot.getCurrentEffect();
    EXPECT_TRUE (slot.setEffect (HardcodedMasterFX::typeId, true));
    EXPECT_EQ (slot.getCurrentEffect(), hosted);

    // A hosted effect without a network passes audio too.
    auto b = slotRamp (2, 256);
    const auto dry = b;
    slot.processWholeBuffer (b);
    EXPECT_TRUE (sameSamples (b, dry));

    // Ids outside the list empty the slot and report false.
    for (const char* id : { "SlotFX", "PolyshapeFX", "NoSuchEffect", "" })
    {
        // The previous round left the slot empty, so an effect is hosted again; otherwise the
        // checks for emptying would hold without setEffect doing anything.
        ASSERT_TRUE (slot.setEffect (HardcodedMasterFX::typeId, true));
        EXPECT_FALSE (slot.setEffect (id, true)) << id;
        EXPECT_TRUE (slot.isEmpty()) << id;
        EXPECT_EQ (slot.getCurrentIndex(), -1) << id;
        ASSERT_NE (slot.getCurrentEffect(), nullptr) << id;
        EXPECT_EQ (slot.getCurrentEffect()->getId(), "FX1_Empty") << id;
        EXPECT_EQ (slot.getCurrentEffectId(), "No Effect") << id;
    }

    // An unknown id on a slot that never hosted anything is a failure too.
    SlotFX fresh (&mc, "FX2");
    // The slot is empty before and after, so false speaks about the id and not about a change of
    // state.
    EXPECT_FALSE (fresh.setEffect ("NoSuchEffect", true));
    EXPECT_TRUE (fresh.isEmpty());
}

TEST_F (SlotFXTest, SwapExchangesHostedEffectsBetweenSlotsOnly)
{
    SlotFX a (&mc, "A");
    SlotFX b (&mc, "B");
    ASSERT_TRUE (a.setEffect (HardcodedMasterFX::typeId, true));
    auto* hosted = a.getCurrentEffect();

    HardcodedMasterFX other (&mc, "other");
    // An effect that is not itself a slot is refused, and so is null; in both cases the hosted
    // effect stays where it was.
    EXPECT_FALSE (a.swap (&other));
    EXPECT_FALSE (a.swap (nullptr));
    EXPECT_EQ (a.getCurrentEffect(), hosted);

    ASSERT_TRUE (a.swap (&b));
    EXPECT_TRUE (a.isEmpty());
    EXPECT_EQ (a.getCurrentIndex(), -1);
    EXPECT_EQ (b.getCurrentEffect(), hosted);
    // The swap moves the object itself, not a rebuilt copy, so its parent link has to move along
    // with it.
    EXPECT_EQ (hosted->getParentProcessor(), &b);
    EXPECT_FALSE (b.isEmpty());
}

TEST_F (SlotFXTest, TheHostedEffectProcessesUnlessSoftBypassed)
{
    SlotFX slot (&mc, "FX1");
    slot.prepareToPlay (48000.0, 64);
    ASSERT_TRUE (slot.setEffect (HardcodedMasterFX::typeId, true));
    auto* hosted = dynamic_cast<HardcodedMasterFX*> (slot.getCurrentEffect());
    ASSERT_NE (hosted, nullptr);
    // Two levels are set up here: the slot's setEffect takes a module type, while the hosted
    // effect's own setEffect takes the id of a node from the installed factory.
    ASSERT_TRUE (hosted->setEffect ("halve", true));

    auto b = slotRamp (2, 64);
    const auto dry = b;
    slot.processWholeBuffer (b);
    EXPECT_EQ (b.getSample (0, 20), dry.getSample (0, 20) * 0.5f);
    EXPECT_EQ (b.getSample (1, 63), dry.getSample (1, 63) * 0.5f);

    // The bypass must be in force at once: the flag is checked directly and the very next block
    // has to come out dry, with no fade in between.
    hosted->setSoftBypass (true, false);
    ASSERT_TRUE (hosted->isSoftBypassed());
    // slotRamp gives the same samples for the same arguments, so the earlier dry copy serves as
    // the reference again.
    auto bypassed = slotRamp (2, 64);
    slot.processWholeBuffer (bypassed);
    EXPECT_TRUE (sameSamples (bypassed, dry));
}

TEST_F (SlotFXTest, TheHostedEffectIsStateAndComesBackAfterRestore)
{
    SlotFX slot (&mc, "FX1");
    slot.prepareToPlay (48000.0, 64);
    ASSERT_TRUE (slot.setEffect (HardcodedMasterFX::typeId, true));
    ASSERT_TRUE (dynamic_cast<HardcodedMasterFX*> (slot.getCurrentEffect())->setEffect ("halve", true));
    const auto saved = slot.saveToValueTree();

    // Under the same id and under another one.
    for (const char* id : { "FX1", "FX9" })
    {
        SlotFX fresh (&mc, id);
        fresh.loadFromValueTree (saved);
        auto* hosted = dynamic_cast<HardcodedMasterFX*> (fresh.getCurrentEffect());
        ASSERT_NE (hosted, nullptr) << id;
        EXPECT_EQ (hosted->getCurrentEffectId(), "halve") << id;
        EXPECT_EQ (hosted->getParentProcessor(), &fresh) << id;
    }

    // A saved type the slot may not host empties it; an empty child list empties it too.
    for (const char* type : { "SlotFX", "NoSuchEffect" })
    {
        // A ValueTree is a handle to shared data. Editing a plain copy would change saved as well
        // and spoil the next round, so a deep copy is taken.
        auto bad = saved.createCopy();
        bad.getChildWithName (module_tree::ids::ChildProcessors).getChild (0).setProperty (module_tree::ids::Type, type, nullptr);
        SlotFX target (&mc, "FX1");
        ASSERT_TRUE (target.setEffect (HardcodedMasterFX::typeId, true));
        target.loadFromValueTree (bad);
        EXPECT_TRUE (target.isEmpty()) << type;
    }

    SlotFX emptied (&mc, "FX1");
    ASSERT_TRUE (emptied.setEffect (HardcodedMasterFX::typeId, true));
    // Loads the state of a slot that never hosted anything into one that does. The tree keeps its
    // own data alive, so the temporary slot may go at the end of the statement.
    emptied.loadFromValueTree (SlotFX (&mc, "other").saveToValueTree());
    EXPECT_TRUE (emptied.isEmpty());
}

TEST_F (SlotFXTest, AnotherChannelPairRunsTheHeldEffectOnThatPair)
{
    SlotFX slot (&mc, "FX1");
    auto& m = slot.getMatrix();
    m.setNumSourceChannels (4);
    m.setNumDestinationChannels (4);
    // Clears the existing routing, so that the two connections added next, 2 to 2 and 3 to 3, are
    // the only ones and channels 0 and 1 stay outside the effect.
    m.clearAllConnections();
    ASSERT_TRUE (m.addConnection (2, 2));
    ASSERT_TRUE (m.addConnection (3, 3));

    // A gain of -100 dB, applied at once (unprepared): the channels it runs on fall silent.
    ASSERT_TRUE (slot.setEffect ("SimpleGain", true));
    slot.getCurrentEffect()->setAttribute (0, -100.0f, dispatch::DispatchType::dontDispatch);

    auto b = slotRamp (4, 64);
    const auto dry = b;
    slot.processWholeBuffer (b);

    // Compares the raw bytes, 64 floats per channel, so even a change of sign on a zero would
    // count as touching the channel.
    for (int c : { 0, 1 })
        EXPECT_EQ (std::memcmp (b.getReadPointer (c), dry.getReadPointer (c), sizeof (float) * 64), 0) << c;

    // Exact silence is required. A plain conversion of -100 dB gives a factor of 0.00001 and would
    // leave peaks near 0.000008, so the effect has to treat this value as zero gain.
    EXPECT_EQ (b.getMagnitude (2, 0, 64), 0.0f);
    EXPECT_EQ (b.getMagnitude (3, 0, 64), 0.0f);

    // The placeholder's state: a saved empty slot has one "EmptyFX" child.
    slot.clearEffect();
    const auto saved = slot.saveToValueTree();
    const auto children = saved.getChildWithName (module_tree::ids::ChildProcessors);
    ASSERT_EQ (children.getNumChildren(), 1);
    EXPECT_EQ (children.getChild (0)[module_tree::ids::Type].toString(), "EmptyFX");
    EXPECT_EQ (children.getChild (0)[module_tree::ids::ID].toString(), "FX1_Empty");

    SlotFX restored (&mc, "FX1");
    // Hosting something first makes the restore do real work: loading the placeholder's state must
    // remove the SimpleGain.
    ASSERT_TRUE (restored.setEffect ("SimpleGain", true));
    restored.loadFromValueTree (saved);
    EXPECT_TRUE (restored.isEmpty());
    EXPECT_EQ (restored.getCurrentEffectId(), "No Effect");
    EXPECT_EQ (restored.getCurrentEffect()->getType().toString(), "EmptyFX");
}
} // namespace
