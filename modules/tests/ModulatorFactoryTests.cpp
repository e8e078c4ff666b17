#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorChain.h"
#include "core/processors/ModulatorFactoryTypes.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModuleTree.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/HardcodedTimeVariantModulator.h"
#include "modules/effects/SaturatorEffect.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/synths/SilentSynth.h"

#include <gtest/gtest.h>

using namespace quor;

struct ModulatorFactoryTest : public ::testing::Test
{
    // Before the main controller: its chains copy the registered types when they are built.
    struct Registration
    {
        Registration() { registerModuleTypes(); }
    };

    Registration registration;
    MainController mc;
};

TEST_F (ModulatorFactoryTest, TheFamiliesListTheirRegisteredTypesAndCreateThemWithTheMode)
{
    SilentSynth synth (&mc, "synth", 4);

    TimeVariantModulatorFactoryType timeVariant (Modulation::PitchMode, &synth);
    EnvelopeModulatorFactoryType envelopes (4, Modulation::GainMode, &synth);
    VoiceStartModulatorFactoryType voiceStart (4, Modulation::GainMode, &synth);

    EXPECT_GE (timeVariant.getProcessorTypeIndex ("Hardcoded Timevariant Modulator"), 0);
    EXPECT_EQ (timeVariant.getProcessorTypeIndex ("SimpleEnvelope"), -1);
    EXPECT_GE (envelopes.getProcessorTypeIndex ("SimpleEnvelope"), 0);
    EXPECT_EQ (envelopes.getProcessorTypeIndex ("Hardcoded Timevariant Modulator"), -1);
    EXPECT_EQ (voiceStart.getTypeNames().size(), 0);

    std::unique_ptr<Processor> tv (timeVariant.createProcessor (timeVariant.getProcessorTypeIndex ("Hardcoded Timevariant Modulator"), "tv"));
    auto* modulator = dynamic_cast<HardcodedTimeVariantModulator*> (tv.get());
    ASSERT_NE (modulator, nullptr);
    EXPECT_EQ (modulator->getId(), "tv");
    EXPECT_EQ (modulator->getMode(), Modulation::PitchMode);

    std::unique_ptr<Processor> env (envelopes.createProcessor (envelopes.getProcessorTypeIndex ("SimpleEnvelope"), "env"));
    auto* envelope = dynamic_cast<SimpleEnvelope*> (env.get());
    ASSERT_NE (envelope, nullptr);
    EXPECT_EQ (envelope->getVoiceAmount(), 4);

    EXPECT_EQ (timeVariant.createProcessor (99, "x"), nullptr);

    // A chain's factory joins the families: voice-start, time-variant, envelopes.
    ModulatorChainFactoryType chainFactory (4, Modulation::GainMode, &synth);
    juce::StringArray ids;

    for (const auto& e : chainFactory.getTypeNames())
        ids.add (e.type.toString());

    EXPECT_LT (ids.indexOf ("Hardcoded Timevariant Modulator"), ids.indexOf ("SimpleEnvelope"));
    std::unique_ptr<Processor> viaChain (chainFactory.createProcessor (chainFactory.getProcessorTypeIndex ("SimpleEnvelope"), "e2"));
    EXPECT_NE (dynamic_cast<SimpleEnvelope*> (viaChain.get()), nullptr);
}

TEST_F (ModulatorFactoryTest, AGainChainNamingTheHardcodedModulatorBuildsIt)
{
    SilentSynth synth (&mc, "synth", 4);
    auto* gainChain = synth.getGainChain();
    ASSERT_NE (gainChain, nullptr);

    juce::ValueTree children (module_tree::ids::ChildProcessors);
    juce::ValueTree node (module_tree::ids::Processor);
    node.setProperty (module_tree::ids::Type, "Hardcoded Timevariant Modulator", nullptr);
    node.setProperty (module_tree::ids::ID, "hc", nullptr);
    children.appendChild (node, nullptr);

    auto tree = gainChain->saveToValueTree();
    tree.removeChild (tree.getChildWithName (module_tree::ids::ChildProcessors), nullptr);
    tree.appendChild (children, nullptr);
    gainChain->loadFromValueTree (tree);

    ASSERT_EQ (gainChain->getHandler()->getNumProcessors(), 1);
    auto* built = dynamic_cast<HardcodedTimeVariantModulator*> (gainChain->getHandler()->getProcessor (0));
    ASSERT_NE (built, nullptr);
    EXPECT_EQ (built->getId(), "hc");
    EXPECT_EQ (built->getMode(), Modulation::GainMode);
}

TEST_F (ModulatorFactoryTest, TheSaturatorsChainOffersTimeVariantTypesOnly)
{
    SaturatorEffect fx (&mc, "sat");
    auto* chain = fx.getModulationChain (0)->getChain();
    auto* factory = chain->getFactoryType();
    ASSERT_NE (factory, nullptr);

    EXPECT_TRUE (factory->allowType ("Hardcoded Timevariant Modulator"));
    EXPECT_FALSE (factory->allowType ("SimpleEnvelope"));

    for (const auto& e : factory->getAllowedTypes())
        EXPECT_TRUE (ModulatorFamilyFactoryType::isTypeRegistered (ModulatorFamilyFactoryType::Family::TimeVariant, e.type)) << e.type.toString();

    // The root chain's gain chain refuses envelopes (no voice modulators there).
    auto* rootGain = mc.getMainSynthChain()->getGainChain();
    EXPECT_FALSE (rootGain->getFactoryType()->allowType ("SimpleEnvelope"));
    EXPECT_TRUE (rootGain->getFactoryType()->allowType ("Hardcoded Timevariant Modulator"));
}
