/*
 * Checks that the master effect, loaded with the clipper network, gives the same samples as the
 * node run on its own. Effects are restored from value trees, and the reference audio comes from
 * the node runner through wave files, or from a node driven by hand. Both sides get the same
 * input, block size and values, so they can be compared without a tolerance. Other tests cover
 * saving, failed loads, routing, bypass and swapping, and the last one changes the effect from two
 * threads while a third renders. Wherever audio is rendered, the effect is loaded and prepared
 * first.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/TreeServices.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "project/nodes/Factory.h"
#include "project/nodes/NodeRunner.h"
#include "project/orvo_clip/ClipperParameters.h"
#include "project/tests/ClipperDisplayChecks.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/MessagePump.h"
#include "quor_test/SameSamples.h"
#include "quor_test/StereoBlocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quor;
namespace fixtures = quor::test::fixtures;

namespace
{
// Serves both as the effect's "Network" property and as the node runner's node id, so the two
// sides run the same node.
constexpr const char* clipperId = "orvo_clip_dsp";

// Registers in its constructor so that it can be a fixture member. A fixture is built for each
// test, so both calls are repeated within one process and must allow that.
struct RegisteredFactory
{
    RegisteredFactory()
    {
        project::Factory::registerWithFrontendHost();
        registerModuleTypes();
    }
};

// Builds a tree like a saved effect: parameter values are plain properties beside Type and ID, so
// "Drive" = "7.5" becomes a property Drive holding the number 7.5. Names left out of the values
// are missing from the tree, and loading then gives them their defaults.
juce::ValueTree makeTree (const juce::String& network, const juce::StringPairArray& values = {})
{
    juce::ValueTree v ("Processor");
    v.setProperty ("Type", HardcodedMasterFX::typeId, nullptr);
    v.setProperty ("ID", "OrvoClipFX", nullptr);
    v.setProperty ("Bypassed", false, nullptr);
    v.setProperty ("Network", network, nullptr);

    for (const auto& name : values.getAllKeys())
        v.setProperty (name, values[name].getDoubleValue(), nullptr);

    return v;
}

// A stereo signal whose channels differ: noise on the left, a loud sine on the right.
juce::AudioBuffer<float> makeInput (double rate, double seconds)
{
    // The length is cut to whole samples: 48000 x 0.25 gives 12000. Noise fills both channels at
    // first, and the sine then replaces the right one.
    const int n = (int) (rate * seconds);
    auto b = fixtures::noise (2, n, 0.9f, 7);
    const auto s = fixtures::sine (1, n, rate, 997.0, 1.4f);
    b.copyFrom (1, 0, s, 0, 0, n);
    return b;
}

// Runs the effect over the buffer in blocks of the given size, as the effect chain does.
void runEffect (HardcodedMasterFX& fx, juce::AudioBuffer<float>& buffer, int blockSize)
{
    quor::test::forEachStereoBlock (buffer, blockSize, [&fx] (juce::AudioBuffer<float>& block, int) { fx.processWholeBuffer (block); });
}

using quor::test::sameSamples;

struct HardcodedMasterFxTest : public ::testing::Test
{
    // Members are built in order of declaration, so the types are registered before the controller
    // exists.
    RegisteredFactory registered;
    // Effects get a pointer to this controller. The tests keep them as locals, which are gone
    // before the fixture is destroyed.
    MainController mc;
    juce::File folder = juce::File::createTempFile ("masterfx");

    HardcodedMasterFxTest() { folder.createDirectory(); }
    ~HardcodedMasterFxTest() override { folder.deleteRecursively(); }

    // Only loads the effect; a caller that renders audio still has to call prepareToPlay.
    std::unique_ptr<HardcodedMasterFX> restore (const juce::ValueTree& v)
    {
        auto fx = std::make_unique<HardcodedMasterFX> (&mc, "OrvoClipFX");
        fx->loadFromValueTree (v);
        return fx;
    }

    // The landed node runner over the same input, written and read back as 32-bit float.
    juce::AudioBuffer<float> runNodeRunner (const juce::AudioBuffer<float>& input, double rate, int blockSize, const juce::StringPairArray& values)
    {
        const auto in = folder.getChildFile ("in.wav");
        const auto out = folder.getChildFile ("out.wav");
        // An integer format would round the samples and cut off those beyond full scale, and the
        // exact comparison would fail.
        EXPECT_TRUE (fixtures::writeAudioFile (in, input, rate, 32));

        project::NodeRunOptions o;
        o.nodeId = clipperId;
        o.inputFile = in;
        o.sampleRate = rate;
        o.blockSize = blockSize;
        // The same values go into makeTree for the effect under test; parameters not listed stay
        // at their defaults on both sides.
        o.parameters = values;
        o.outputFile = out;
        const auto result = project::runNode (o);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return fixtures::readAudioFile (out);
    }
};

TEST_F (HardcodedMasterFxTest, NewEffectHasNoNetworkAndNoAttributes)
{
    // Built directly rather than through restore, so no tree has been loaded. Its id is then "No
    // network", while a failed load leaves an empty id.
    HardcodedMasterFX fx (&mc, "fx");
    EXPECT_EQ (fx.getType().toString(), "Hardcoded Master FX");
    EXPECT_EQ (fx.getName(), "HardcodedMasterFX");
    EXPECT_EQ (fx.getCurrentEffectId(), "No network");
    EXPECT_EQ (fx.getNumParameters(), 0);
    EXPECT_EQ (fx.getNumModulationChains(), 0);
    EXPECT_EQ (fx.getMatrix().getNumAllowedConnections(), 16);
    EXPECT_FALSE (fx.doesChannelCountMatch());
    // The list must hold exactly this one network, so registering another one means changing this
    // check.
    EXPECT_EQ (fx.getNetworkList(), juce::StringArray (clipperId));
    EXPECT_TRUE (fx.getParameterProperties().getArray()->isEmpty());
}

TEST_F (HardcodedMasterFxTest, RestoredClipperMatchesTheNodeRunnerExactly)
{
    juce::StringPairArray values;
    values.set ("Drive", "7.5");
    values.set ("Oversample", "3");
    values.set ("Character", "40");
    values.set ("Ceiling", "-1.5");

    // None of these sizes divides its input evenly. At 48 kHz the 12000 samples make 324 blocks of
    // 37 with 12 left over; at 96 kHz the 24000 samples make 186 blocks of 129 with 6 left over.
    const struct { double rate; int block; } cases[] = { { 48000.0, 37 }, { 48000.0, 512 }, { 96000.0, 511 }, { 96000.0, 129 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        const auto input = makeInput (c.rate, 0.25);
        const auto expected = runNodeRunner (input, c.rate, c.block, values);

        auto fx = restore (makeTree (clipperId, values));
        ASSERT_TRUE (fx->hasNode());
        EXPECT_TRUE (fx->doesChannelCountMatch());
        fx->prepareToPlay (c.rate, c.block);
        EXPECT_TRUE (fx->getLastError().isEmpty()) << fx->getLastError();

        // Works on a copy, because the effect processes in place and the input is needed again for
        // the comparison.
        auto output = input;
        runEffect (*fx, output, c.block);

        EXPECT_FALSE (sameSamples (output, input)); // the clipper did change the signal
        EXPECT_TRUE (sameSamples (output, expected));
    }
}

TEST_F (HardcodedMasterFxTest, AttributesFollowTheNodeParametersInOrder)
{
    auto fx = restore (makeTree (clipperId));
    ASSERT_EQ (fx->getNumParameters(), project::orvo_clip::numParameters);
    // Pins the count, since the loop and the out-of-range index below use 23 as a literal, as do
    // the swap and stress tests. A new parameter means changing all of them.
    ASSERT_EQ (project::orvo_clip::numParameters, 23);

    const auto properties = fx->getParameterProperties();
    ASSERT_EQ (properties.size(), 23);

    for (int i = 0; i < 23; ++i)
    {
        const auto& info = project::orvo_clip::parameterInfos[(size_t) i];
        SCOPED_TRACE (info.name);
        EXPECT_EQ (fx->getAttributeId (i).toString(), info.name);
        // Name and index must map both ways in the order of parameterInfos, because other tests
        // address Drive simply as 1.
        EXPECT_EQ (fx->getAttributeIndex (info.name), i);
        EXPECT_EQ (fx->getDefaultValue (i), info.defaultValue);
        EXPECT_EQ (fx->getAttribute (i), info.defaultValue); // a fresh load holds the defaults
        EXPECT_EQ ((float) properties[i]["min"], info.minimum);
        EXPECT_EQ ((float) properties[i]["max"], info.maximum);
        EXPECT_EQ ((float) properties[i]["stepSize"], info.step);
        EXPECT_EQ ((float) properties[i]["defaultValue"], info.defaultValue);
        EXPECT_EQ (properties[i]["text"].toString(), info.name);
    }

    // Outside the parameters: dropped, and read as 0.
    fx->setAttribute (23, 5.0f, dispatch::DispatchType::dontDispatch);
    fx->setAttribute (-1, 5.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (fx->getAttribute (23), 0.0f);
    EXPECT_EQ (fx->getAttribute (-1), 0.0f);

    // Non-finite values never reach the node.
    fx->setAttribute (1, std::numeric_limits<float>::quiet_NaN(), dispatch::DispatchType::dontDispatch);
    fx->setAttribute (1, std::numeric_limits<float>::infinity(), dispatch::DispatchType::dontDispatch);
    // Drive still reads its default of 0, so both calls were dropped rather than clamped to a
    // limit.
    EXPECT_EQ (fx->getAttribute (1), 0.0f);
}

TEST_F (HardcodedMasterFxTest, AttributeChangesReachTheNodeBetweenBlocks)
{
    constexpr double rate = 48000.0;
    // 0.2 s is 9600 samples: 31 blocks of 301 and a last one of 269.
    constexpr int block = 301;
    const auto input = makeInput (rate, 0.2);

    // Reference: the node on its own, its Drive parameter changed after block 10.
    project::Factory factory;
    nodeflow::OpaqueNode node;
    ASSERT_TRUE (factory.initOpaqueNode (&node, 0, false));
    const int drive = 1;

    // Puts the bare node in the state of a freshly loaded effect, which holds the defaults.
    for (const auto& p : node.parameters)
        p.callback.call ((double) p.defaultValue);

    node.prepare ({ rate, block, 2, nullptr });
    auto expected = input;

    auto fx = restore (makeTree (clipperId));
    fx->prepareToPlay (rate, block);
    auto output = input;

    for (int b = 0, pos = 0; pos < input.getNumSamples(); ++b, pos += block)
    {
        // Both sides change before the block with index 10, so after 3010 samples. No messages are
        // pumped in this loop, so the new value has to reach the node without the message thread,
        // even with async dispatch.
        if (b == 10)
        {
            node.parameters.getReference (drive).callback.call (9.0);
            fx->setAttribute (drive, 9.0f, dispatch::DispatchType::async);
        }

        // The last block is shorter; without the limit the pointers would run past the end of the
        // buffers.
        const int n = juce::jmin (block, input.getNumSamples() - pos);
        float* ref[2] = { expected.getWritePointer (0, pos), expected.getWritePointer (1, pos) };
        nodeflow::ProcessBlockData d;
        d.data = ref;
        d.numChannels = 2;
        d.numSamples = n;
        node.process (d);

        float* channels[2] = { output.getWritePointer (0, pos), output.getWritePointer (1, pos) };
        // The view refers to the channel pointers and owns no samples, so the effect writes
        // straight into output.
        juce::AudioBuffer<float> view (channels, 2, n);
        fx->processWholeBuffer (view);
    }

    node.destroyObject();
    EXPECT_EQ (fx->getAttribute (drive), 9.0f);
    EXPECT_TRUE (sameSamples (output, expected));
}

TEST_F (HardcodedMasterFxTest, SavedValuesReturnIntoAFreshEffect)
{
    auto fx = restore (makeTree (clipperId));
    const struct { const char* name; float value; } changes[] = { { "Drive", 4.2f }, { "Mode", 1.0f }, { "Mix", 55.0f }, { "CeilingGuard", 0.0f } };

    for (const auto& c : changes)
        fx->setAttribute (fx->getAttributeIndex (c.name), c.value, dispatch::DispatchType::dontDispatch);

    // The saved tree must hold the routing as well as the network and values.
    const auto saved = fx->saveToValueTree();
    EXPECT_EQ (saved["Network"].toString(), clipperId);
    EXPECT_EQ (saved["Type"].toString(), HardcodedMasterFX::typeId);
    EXPECT_TRUE (saved.getChildWithName ("RoutingMatrix").isValid());

    // Through the XML text form, as a preset stores it (all values become text).
    const auto reparsed = juce::ValueTree::fromXml (saved.toXmlString());
    auto fresh = restore (reparsed);

    // Compared exactly, so a value such as 4.2f must come back from its text form as the same
    // float.
    for (int i = 0; i < fx->getNumParameters(); ++i)
        EXPECT_EQ (fresh->getAttribute (i), fx->getAttribute (i)) << fx->getAttributeId (i).toString();

    // A tree that lacks a parameter or holds a broken value gives the default.
    auto damaged = saved.createCopy();
    // Three kinds of damage: a missing property, text that is no number, and a NaN. They fall back
    // to 0, 100 and 4 instead of the saved 4.2, 55 and 1.
    damaged.removeProperty ("Drive", nullptr);
    damaged.setProperty ("Mix", "loud", nullptr);
    damaged.setProperty ("Mode", std::numeric_limits<double>::quiet_NaN(), nullptr);
    auto restoredDamaged = restore (damaged);
    EXPECT_EQ (restoredDamaged->getAttribute (restoredDamaged->getAttributeIndex ("Drive")), 0.0f);
    EXPECT_EQ (restoredDamaged->getAttribute (restoredDamaged->getAttributeIndex ("Mix")), 100.0f);
    EXPECT_EQ (restoredDamaged->getAttribute (restoredDamaged->getAttributeIndex ("Mode")), 4.0f);
    // This property was left intact, so the saved 0 must survive: one broken value must not reset
    // the others.
    EXPECT_EQ (restoredDamaged->getAttribute (restoredDamaged->getAttributeIndex ("CeilingGuard")), 0.0f);
}

TEST_F (HardcodedMasterFxTest, UnknownNetworkLeavesAnEmptyEffectThatPassesAudioAndSaysWhy)
{
    juce::StringPairArray values;
    values.set ("Drive", "3");
    const auto tree = makeTree ("no_such_network", values);

    auto fx = restore (tree);
    // The broadcaster keeps weak references to its listeners, so the type has to declare support
    // for them.
    struct ErrorListener
    {
        juce::String text;
        JUCE_DECLARE_WEAK_REFERENCEABLE (ErrorListener)
    } listener;

    fx->errorBroadcaster.addListener (listener, [] (ErrorListener& l, juce::String text) { l.text = text; });

    EXPECT_FALSE (fx->hasNode());
    EXPECT_EQ (fx->getCurrentEffectId(), "");
    EXPECT_TRUE (fx->getLastError().contains ("no_such_network")) << fx->getLastError();
    EXPECT_EQ (listener.text, fx->getLastError()); // a new listener hears the last text
    fx->errorBroadcaster.removeAllListeners();

    fx->prepareToPlay (48000.0, 256);
    const auto input = makeInput (48000.0, 0.05);
    auto output = input;
    runEffect (*fx, output, 256);
    EXPECT_TRUE (sameSamples (output, input));

    // The tree comes back whole, including the Drive value that no loaded parameter stands for.
    // Saving a preset whose network can't be found therefore loses nothing.
    EXPECT_TRUE (fx->saveToValueTree().isEquivalentTo (tree));

    // Loading a network afterwards saves the live state again, not the stale tree.
    ASSERT_TRUE (fx->setEffect (clipperId, false));
    fx->setAttribute (1, 2.5f, dispatch::DispatchType::dontDispatch);
    const auto live = fx->saveToValueTree();
    EXPECT_EQ (live["Network"].toString(), clipperId);
    EXPECT_EQ ((double) live["Drive"], 2.5);

    // A load after a loaded network: the node goes, names stay, setEffect says false.
    auto loaded = restore (makeTree (clipperId));
    EXPECT_FALSE (loaded->setEffect ("other", false));
    EXPECT_FALSE (loaded->hasNode());
    // Unlike an effect that never had a network, this one still reports 23 parameters after its
    // node is gone.
    EXPECT_EQ (loaded->getNumParameters(), 23);
    EXPECT_TRUE (loaded->setEffect (clipperId, false));
    EXPECT_TRUE (loaded->setEffect (clipperId, false)); // the same id: nothing changes
}

TEST_F (HardcodedMasterFxTest, DisplayBuffersAreReachableAndFillWhileAudioRuns)
{
    auto fx = restore (makeTree (clipperId));
    fx->prepareToPlay (48000.0, 512);
    ASSERT_EQ (fx->getNumDataObjects ((int) sigex::ExternalData::DataType::DisplayBuffer), 4);

    auto input = makeInput (48000.0, 0.5);
    runEffect (*fx, input, 512);

    quor::test::expectClipperDisplaysFilled (*fx);

    // The data objects outlive a reload of the network.
    auto* first = fx->getDisplayBuffer (0);
    // An empty id unloads the network, so the next call really loads it again instead of returning
    // early for an unchanged id.
    fx->setEffect ({}, false);
    fx->setEffect (clipperId, false);
    EXPECT_EQ (fx->getDisplayBuffer (0), first);
}

TEST_F (HardcodedMasterFxTest, RoutedChannelsDecideWhatTheNodeProcesses)
{
    auto fx = restore (makeTree (clipperId));
    fx->prepareToPlay (48000.0, 128);
    auto& m = fx->getMatrix();

    // Three sources connected to 0, 1 and an out-of-range destination: two channels.
    m.setNumSourceChannels (3);
    // Source 2 joins source 1 on destination 1. The count goes by routed sources, so it becomes 3
    // although only two destinations are in use, and no longer fits the node's two channels.
    m.addConnection (2, 1);
    EXPECT_EQ (fx->getNumRoutedChannels(), 3);
    EXPECT_FALSE (fx->doesChannelCountMatch());

    auto input = makeInput (48000.0, 0.01);
    juce::AudioBuffer<float> three (3, input.getNumSamples());
    three.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    three.copyFrom (1, 0, input, 1, 0, input.getNumSamples());
    three.copyFrom (2, 0, input, 0, 0, input.getNumSamples());
    auto copy = three;
    // The audio must pass through unchanged, not be silenced or partly processed.
    fx->processWholeBuffer (three);
    EXPECT_TRUE (sameSamples (three, copy)); // mismatch: nothing processed

    m.removeConnection (2, 1);
    EXPECT_EQ (fx->getNumRoutedChannels(), 2);
    EXPECT_TRUE (fx->doesChannelCountMatch()); // the next block is processed, no reload
}

TEST_F (HardcodedMasterFxTest, BypassTakesEffectWithOneRoutedChannel)
{
    auto fx = restore (makeTree (clipperId));
    fx->prepareToPlay (48000.0, 480);
    // Leaves one routed channel, which doesn't fit the two-channel node. The bypass ramp must move
    // on even though the node can't process such blocks.
    fx->getMatrix().removeConnection (1, 1);
    ASSERT_EQ (fx->getNumRoutedChannels(), 1);

    // Has to come before setBypassed, which is expected to start a ramp and not to switch at once.
    mc.setSoftBypassRampsEnabled (true);
    fx->setBypassed (true, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (fx->getSoftBypassState(), MasterEffectProcessor::SoftBypassState::Ramping);

    juce::AudioBuffer<float> block (2, 480);

    // The ramp length is taken as a number of blocks, with two more as a margin. Each block is
    // cleared first, so the ramp must also finish on silence.
    for (int i = 0; i < fx->getSoftBypassRampLength() + 2; ++i)
    {
        block.clear();
        fx->processWholeBuffer (block);
    }

    EXPECT_TRUE (fx->isSoftBypassed());
}

TEST_F (HardcodedMasterFxTest, SwapExchangesNetworksValuesAndRouting)
{
    auto a = restore (makeTree (clipperId));
    // Never loaded, so the swap has to work between a full and an empty effect, and a must end up
    // without parameters.
    HardcodedMasterFX b (&mc, "b");
    a->setAttribute (1, 6.0f, dispatch::DispatchType::dontDispatch);

    ASSERT_TRUE (a->swap (&b));
    EXPECT_FALSE (a->hasNode());
    EXPECT_EQ (a->getNumParameters(), 0);
    EXPECT_TRUE (b.hasNode());
    EXPECT_EQ (b.getCurrentEffectId(), clipperId);
    EXPECT_EQ (b.getAttribute (1), 6.0f);
    EXPECT_EQ (b.getNumParameters(), 23);
    EXPECT_TRUE (b.doesChannelCountMatch());
    // The display buffers move along with the network.
    EXPECT_EQ (b.getNumDataObjects ((int) sigex::ExternalData::DataType::DisplayBuffer), 4);
}

namespace
{
// The owner of an effect chain, as a synth is.
class ChainOwner : public Processor
{
public:
    ChainOwner (MainController* mc) : Processor (mc, "Synth", 1) {}
    juce::Identifier getType() const override { return "ChainOwner"; }
    juce::String getDescription() const override { return "owner"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    // Reports no children although the test builds a chain on this owner; the test reaches the
    // chain through its own pointer.
    Processor* getChildProcessor (int) override { return nullptr; }
    const Processor* getChildProcessor (int) const override { return nullptr; }
    int getNumChildProcessors() const override { return 0; }
};
} // namespace

TEST_F (HardcodedMasterFxTest, EffectChainBuiltFromAModuleTreeRunsTheClipperExactly)
{
    constexpr double rate = 48000.0;
    constexpr int block = 333;
    juce::StringPairArray values;
    values.set ("Drive", "9");
    values.set ("Mode", "2");

    ChainOwner owner (&mc);
    auto chain = std::make_unique<EffectProcessorChain> (&owner, "FX", 1);
    // Without this type in the chain's factory, the tree below couldn't be turned into an effect.
    ASSERT_GE (chain->getFactoryType()->getProcessorTypeIndex (HardcodedMasterFX::typeId), 0);

    // The chain creates the effect by its type id and restores it from its tree.
    auto chainTree = chain->saveToValueTree();
    chainTree.getOrCreateChildWithName ("ChildProcessors", nullptr).appendChild (makeTree (clipperId, values), nullptr);
    chain->loadFromValueTree (chainTree);
    ASSERT_EQ (chain->getHandler()->getNumProcessors(), 1);
    auto* fx = dynamic_cast<HardcodedMasterFX*> (chain->getHandler()->getProcessor (0));
    ASSERT_NE (fx, nullptr);
    EXPECT_EQ (fx->getId(), "OrvoClipFX");
    EXPECT_EQ (fx->getAttribute (fx->getAttributeIndex ("Drive")), 9.0f);

    chain->prepareToPlay (rate, block);
    const auto input = makeInput (rate, 0.2);
    const auto expected = runNodeRunner (input, rate, block, values);
    auto output = input;
    QuorEventBuffer events;

    quor::test::forEachStereoBlock (output, block, [&] (juce::AudioBuffer<float>& view, int)
    {
        // The lock is taken for each block, not for the whole run, and covers both calls.
        // preRenderCallback comes first for the same block.
        const juce::ScopedLock sl (mc.getAudioLockSection());
        chain->preRenderCallback (view, 0, view.getNumSamples());
        chain->processMasterEffects (view, events);
    });

    EXPECT_FALSE (sameSamples (output, input));
    EXPECT_TRUE (sameSamples (output, expected));

    // Destroying the chain can leave deletions pending. Messages are pumped until none remain,
    // while the owner and the controller still exist.
    chain.reset();
    EXPECT_TRUE (test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000));
}

TEST_F (HardcodedMasterFxTest, StressAttributeChangesAndReloadsWhileAudioRuns)
{
    auto fx = restore (makeTree (clipperId));
    fx->prepareToPlay (48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, allocations { 0 };

    std::thread audio ([&]
    {
        // 0.02 s is 960 samples, more than the 256 of a block. The copy below therefore enlarges
        // the block, and setSize cuts it back to its first 256 samples without giving up the
        // memory.
        auto input = makeInput (48000.0, 0.02);
        juce::AudioBuffer<float> block (2, 256);

        while (! stop.load())
        {
            block.makeCopyOf (input, true);
            block.setSize (2, 256, true, false, true);
            // As the engine block does: rendering holds the controller's audio lock.
            const juce::ScopedLock sl (mc.getAudioLockSection());
            // Starts after the copy and the lock, so only allocations made while the effect
            // processes are counted.
            const test::ScopedAllocationCounter counter;
            fx->processWholeBuffer (block);
            allocations.fetch_add (counter.getNumAllocations());
            blocks.fetch_add (1);
        }
    });

    // Host automation from a third thread.
    std::thread host ([&]
    {
        // Each thread has its own generator, because juce::Random isn't made for sharing between
        // threads.
        juce::Random hr (5);

        while (! stop.load())
            fx->setAttribute (hr.nextInt (23), hr.nextFloat() * 2.0f, dispatch::DispatchType::dontDispatch);
    });

    juce::Random r (3);
    const auto saved = fx->saveToValueTree();

    for (int i = 0; i < 3000; ++i)
    {
        fx->setAttribute (r.nextInt (23), r.nextFloat() * 4.0f, dispatch::DispatchType::async);

        // 3000 rounds run each case 60 times. Cases 20 and 30 break the routing and unload the
        // network, and the round right after each one restores it. The last round gives 49, so the
        // loop ends with both intact, which the final checks rely on.
        switch (i % 50)
        {
            case 10: fx->loadFromValueTree (saved); break;
            case 20: fx->getMatrix().removeConnection (1, 1); break;
            case 21: fx->getMatrix().addConnection (1, 1); break;
            case 30: fx->setEffect ({}, false); break;
            case 31: fx->setEffect (clipperId, false); break;
            case 40: fx->prepareToPlay (48000.0, 256); break;
            default: break;
        }
    }

    // The changes may finish before much audio has run; waiting for 200 blocks gives the
    // allocation check something to measure.
    while (blocks.load() < 200)
        std::this_thread::yield();

    // Both threads use locals of this test by reference, so they must be joined before those go
    // out of scope. Destroying a thread that is still joinable would also end the program.
    stop.store (true);
    audio.join();
    host.join();

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_TRUE (fx->hasNode());
    EXPECT_TRUE (fx->doesChannelCountMatch());
}
} // namespace
