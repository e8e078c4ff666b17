/*
 * Runs the hardcoded modulator and polyphonic effect wrappers around tiny nodes whose output gives
 * away whether, and for which voice, they ran. The fixture installs a factory of these nodes as
 * the project factory, so the tests load them by id through setEffect like any compiled network.
 * Modulator tests render into a buffer filled with garbage and compare each sample. Effect tests
 * pass audio through applyEffect or count voice records. The order is mostly prepareToPlay,
 * setEffect, then rendering.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/HardcodedPolyphonicFX.h"
#include "modules/effects/HardcodedTimeVariantModulator.h"
#include "nodeflow/dll/StaticLibraryHostFactory.h"
#include "nodeflow/factory/FrontendHostFactory.h"

#include <gtest/gtest.h>

using namespace quor;

namespace
{
// Writes its "Value" parameter into its one channel.
struct ModValueNode
{
    static constexpr int NumChannels = 1;
    void prepare (nodeflow::PlaybackSpecs) {}
    void reset() {}

    void process (nodeflow::ProcessBlockData& d)
    {
        // Overwrites each sample, so none of the garbage the test puts in the buffer survives a
        // run.
        for (int i = 0; i < d.numSamples; ++i)
            d.data[0][i] = value;
    }

    void createParameters (nodeflow::ParameterDataList& list)
    {
        nodeflow::ParameterDescription p ("Value");
        p.index = 0;
        p.min = 0.0f;
        p.max = 1.0f;
        // Differs from the 0.75 and 0.5 the tests set, so an attribute that got lost on its way to
        // the node shows up as 0.25.
        p.defaultValue = 0.25f;
        p.callback.bind<&ModValueNode::setValue> (*this);
        list.add (p);
    }

    void setValue (double v) { value = (float) v; }
    float value = 0.0f;
};

// Global because the wrapper creates the node itself and the test has no access to that instance.
// The test sets it to zero before each render it checks.
std::atomic<int> modStereoNodeCalls { 0 };

// Two channels: a modulator must never run it.
struct ModStereoNode
{
    static constexpr int NumChannels = 2;
    void prepare (nodeflow::PlaybackSpecs) {}
    void process (nodeflow::ProcessBlockData&) { modStereoNodeCalls.fetch_add (1); }
};

// Writes nothing.
struct ModSilentNode
{
    // One channel matches the modulator's routing, so the node does run. The zeros the test
    // expects must then come from the wrapper, as the buffer starts at 123.
    static constexpr int NumChannels = 1;
    void prepare (nodeflow::PlaybackSpecs) {}
    void process (nodeflow::ProcessBlockData&) {}
};

// Polyphonic: multiplies by (voice being rendered + 1); the mono variant never runs here.
struct PolyVoiceGainNode
{
    static constexpr int NumChannels = 2;
    // Keeps a pointer to the host's handler, which the node does not own, and asks it for the
    // voice anew in each process call.
    void prepare (nodeflow::PlaybackSpecs specs) { handler = specs.voiceIndex; }

    void process (nodeflow::ProcessBlockData& d)
    {
        // Each case has its own gain: voice 3 multiplies by 4, no current voice (-1) gives 0 and
        // silence, and a missing handler flips the sign.
        const float g = handler != nullptr ? (float) (handler->getVoiceIndex() + 1) : -1.0f;

        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::multiply (d.data[c], g, d.numSamples);
    }

    nodeflow::VoiceIndexHandler* handler = nullptr;
};

// Leaves the audio as it is. Were it run in place of the polyphonic variant, voice 0 would still
// pass with its gain of 1, but voices 3 and 7 would fail.
struct MonoVoiceGainNode
{
    static constexpr int NumChannels = 2;
    void prepare (nodeflow::PlaybackSpecs) {}
    void process (nodeflow::ProcessBlockData& d) { juce::ignoreUnused (d); }
};

struct ModTestNodeFactory : public nodeflow::dll::StaticLibraryHostFactory
{
    ModTestNodeFactory()
    {
        registerNodeType<ModValueNode> ("value");
        registerNodeType<ModStereoNode> ("stereo");
        registerNodeType<ModSilentNode> ("silent");
        // Both variants share one id: the mono type comes first, the polyphonic one second.
        registerNodeType<MonoVoiceGainNode, PolyVoiceGainNode> ("voicegain");
    }

    static nodeflow::dll::FactoryBase* create() { return new ModTestNodeFactory(); }
};

// The controller is a member, so it exists before the constructor body installs the factory.
// Modules are built in the test bodies, after that, and are gone before the destructor puts the
// old creator back.
struct HardcodedModuleTest : public ::testing::Test
{
    HardcodedModuleTest()
    {
        registerModuleTypes();
        // The creator is static state shared by the whole test program, so it is kept here.
        // Without restoring it, later tests would be offered these nodes.
        previous = FrontendHostFactory::getProjectFactoryCreator();
        FrontendHostFactory::setProjectFactoryCreator (&ModTestNodeFactory::create);
    }

    ~HardcodedModuleTest() override { FrontendHostFactory::setProjectFactoryCreator (previous); }

    FrontendHostFactory::ProjectFactoryCreator previous = nullptr;
    MainController mc;
};

// One block of the modulator's raw values, over scratch prefilled with garbage.
std::vector<float> renderModBlock (HardcodedTimeVariantModulator& m, int n)
{
    std::vector<float> scratch ((size_t) n, 123.0f);
    // Has to come before calculateBlock on every call, since the buffer of an earlier call no
    // longer exists.
    m.referToScratch (scratch.data(), n);
    m.calculateBlock (0, n);
    return scratch;
}

TEST_F (HardcodedModuleTest, ANewTimeVariantModulatorRoutesOneChannelAndHoldsNoNetwork)
{
    for (const auto mode : { Modulation::GainMode, Modulation::PitchMode, Modulation::PanMode })
    {
        HardcodedTimeVariantModulator m (&mc, "mod", mode);
        EXPECT_EQ (m.getType().toString(), "Hardcoded Timevariant Modulator");
        EXPECT_EQ (m.getName(), "HardcodedTimeVariantModulator");
        EXPECT_EQ (m.getDescription(), "Atime variant modulator wrapper around a compiled DSP network");
        EXPECT_EQ (m.getMode(), mode);
        EXPECT_EQ (m.getNumRoutedChannels(), 1);
        EXPECT_EQ (m.getNumParameters(), 0);
        EXPECT_EQ (m.getCurrentEffectId(), "No network");
        EXPECT_FALSE (m.hasNode());
        // One routed channel is no match by itself: without a node there is nothing to match.
        EXPECT_FALSE (m.doesChannelCountMatch());
    }
}

TEST_F (HardcodedModuleTest, ModulatorWithoutARunnableNodeNeverDeliversScratchMemory)
{
    for (const auto mode : { Modulation::GainMode, Modulation::PanMode })
    {
        const float neutral = Modulation::getNeutralValue (mode);
        HardcodedTimeVariantModulator m (&mc, "mod", mode);
        m.prepareToPlay (48000.0, 64);

        EXPECT_FALSE (m.setEffect ("no_such_network", true));
        EXPECT_FALSE (m.hasNode());
        EXPECT_TRUE (m.getLastError().isNotEmpty());

        for (float v : renderModBlock (m, 64))
            ASSERT_EQ (v, neutral);

        // A stereo node loads but never runs behind the one routed channel.
        modStereoNodeCalls.store (0);
        // True means that the node was loaded, not that it can run: its two channels face one
        // routed channel.
        EXPECT_TRUE (m.setEffect ("stereo", true));
        EXPECT_FALSE (m.doesChannelCountMatch());

        for (float v : renderModBlock (m, 64))
            ASSERT_EQ (v, neutral);

        // Shows that the node was not called at all, which the neutral output alone would not
        // prove.
        EXPECT_EQ (modStereoNodeCalls.load(), 0);
    }
}

TEST_F (HardcodedModuleTest, ModulatorValuesComeFromTheNode)
{
    HardcodedTimeVariantModulator m (&mc, "mod", Modulation::GainMode);
    m.prepareToPlay (48000.0, 64);
    ASSERT_TRUE (m.setEffect ("value", true));
    EXPECT_TRUE (m.doesChannelCountMatch());
    ASSERT_EQ (m.getNumParameters(), 1);
    EXPECT_EQ (m.getAttributeId (0).toString(), "Value");

    m.setAttribute (0, 0.75f, dispatch::DispatchType::dontDispatch);

    for (float v : renderModBlock (m, 64))
        ASSERT_EQ (v, 0.75f);

    // A node that writes nothing yields zeros.
    ASSERT_TRUE (m.setEffect ("silent", true));

    // A block shorter than the prepared 64 samples, and of odd length.
    for (float v : renderModBlock (m, 17))
        ASSERT_EQ (v, 0.0f);

    // The attribute comes back through the saved state.
    ASSERT_TRUE (m.setEffect ("value", true));
    m.setAttribute (0, 0.5f, dispatch::DispatchType::dontDispatch);
    HardcodedTimeVariantModulator fresh (&mc, "fresh", Modulation::GainMode);
    // The new modulator never had a network set, so both the id and the value can only come from
    // the saved state.
    fresh.loadFromValueTree (m.saveToValueTree());
    EXPECT_EQ (fresh.getCurrentEffectId(), "value");
    EXPECT_EQ (fresh.getAttribute (0), 0.5f);
}

TEST_F (HardcodedModuleTest, ANewPolyphonicFXHasAnEmptyVoiceTableAndSixteenConnections)
{
    HardcodedPolyphonicFX fx (&mc, "poly", 8);
    EXPECT_EQ (fx.getType().toString(), "HardcodedPolyphonicFX");
    EXPECT_EQ (fx.getName(), "Hardcoded Polyphonic FX");
    EXPECT_EQ (fx.getDescription(), "A polyphonic hardcoded FX.");
    EXPECT_EQ (fx.getNumParameters(), 0);
    EXPECT_EQ (fx.getNumModulationChains(), 0);
    EXPECT_EQ (fx.getCurrentEffectId(), "No network");
    EXPECT_EQ (fx.getMatrix().getNumAllowedConnections(), 16);
    EXPECT_EQ (fx.getMatrix().getConnectionForSourceChannel (0), 0);
    EXPECT_EQ (fx.getMatrix().getConnectionForSourceChannel (1), 1);
    EXPECT_EQ (fx.getNumRoutedChannels(), 2);
    EXPECT_FALSE (fx.doesChannelCountMatch());
    EXPECT_EQ (fx.activeVoiceCount(), 0);
    // An index of -1 marks an unused record.
    EXPECT_EQ (fx.getVoiceRecord (0).voiceIndex, -1);
}

TEST_F (HardcodedModuleTest, PolyphonicVoiceTableIsBoundedAndFollowsVoiceEnds)
{
    HardcodedPolyphonicFX fx (&mc, "poly", 8);
    fx.prepareToPlay (48000.0, 64);
    const QuorEvent on (QuorEvent::Type::NoteOn, 60, 100, 1);

    // Without a node no voice is tracked.
    for (int i = 0; i < 300; ++i)
        fx.startVoice (i % 8, on);

    EXPECT_EQ (fx.activeVoiceCount(), 0);

    ASSERT_TRUE (fx.setEffect ("voicegain", true));

    // The 300 starts reuse eight voices, and a repeated start adds a record instead of replacing
    // one. The table fills up and further starts are dropped.
    for (int i = 0; i < 300; ++i)
        fx.startVoice (i % 8, on);

    EXPECT_EQ (fx.activeVoiceCount(), HardcodedPolyphonicFX::maxVoiceRecords);

    // A reset removes the voice's first record.
    fx.resetVoice (3);
    EXPECT_EQ (fx.activeVoiceCount(), HardcodedPolyphonicFX::maxVoiceRecords - 1);

    fx.resetVoices (true, -1);
    EXPECT_EQ (fx.activeVoiceCount(), 0);
    // The failed load also removes the node loaded before, which the pass-through check below
    // relies on.
    ASSERT_FALSE (fx.setEffect ("silent-never-registered", true));

    // Without a node the voice block passes untouched.
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    b.setSample (1, 10, 0.5f);
    fx.applyEffect (0, b, 0, 64);
    EXPECT_EQ (b.getSample (1, 10), 0.5f);
}

TEST_F (HardcodedModuleTest, TheRegistryCreatesPolyphonicFXWithTheChainsVoiceCount)
{
    ASSERT_TRUE (EffectProcessorChainFactoryType::isTypeRegistered ("HardcodedPolyphonicFX"));
    // The owner has 4 voices and the factory 16, so the final check tells which of the two counts
    // the effect received.
    HardcodedPolyphonicFX owner (&mc, "owner", 4);
    EffectProcessorChainFactoryType factory (16, &owner);
    const int index = factory.getProcessorTypeIndex ("HardcodedPolyphonicFX");
    ASSERT_GE (index, 0);
    EXPECT_EQ (factory.getTypeNames()[index].name, "Hardcoded Polyphonic FX");

    std::unique_ptr<Processor> p (factory.createProcessor (index, "poly"));
    auto* fx = dynamic_cast<HardcodedPolyphonicFX*> (p.get());
    ASSERT_NE (fx, nullptr);
    EXPECT_EQ (fx->getVoiceAmount(), 16);
}

TEST_F (HardcodedModuleTest, PolyphonicFXRunsTheNodeForTheVoiceBeingRendered)
{
    HardcodedPolyphonicFX fx (&mc, "poly", 8);
    fx.prepareToPlay (48000.0, 64);
    ASSERT_TRUE (fx.setEffect ("voicegain", true));
    ASSERT_TRUE (fx.doesChannelCountMatch());

    // The first, an inner and the last of the eight voices.
    for (const int voice : { 0, 3, 7 })
    {
        juce::AudioBuffer<float> b (2, 64);
        b.clear();
        b.setSample (0, 5, 0.5f);
        b.setSample (1, 40, 0.25f);
        fx.applyEffect (voice, b, 0, 64);
        // For voice 7 the samples become 0.5 * 8 = 4 and 0.25 * 8 = 2. These values are exact in a
        // float, so plain equality works.
        EXPECT_EQ (b.getSample (0, 5), 0.5f * (float) (voice + 1)) << voice;
        EXPECT_EQ (b.getSample (1, 40), 0.25f * (float) (voice + 1)) << voice;
        EXPECT_EQ (fx.getVoiceIndexHandler().getVoiceIndex(), -1); // restored after the call
    }
}
} // namespace
