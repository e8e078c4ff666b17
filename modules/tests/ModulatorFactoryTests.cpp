/*
 * Checks how modulators are listed by type id, created by index and restored from a saved value
 * tree. The fixture registers the module types and builds a MainController, and the tests then
 * hang synths, effects or envelopes on that controller. Some tests ask the factories directly: a
 * type id gives an index, and the index passed to createProcessor gives a processor that the test
 * owns. Others edit the tree a gain chain has saved, load it back and look at what the chain's
 * handler holds. Indexes belong to the factory that gave them, because the chain factory numbers
 * the joined families anew.
 */
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorChain.h"
#include "core/processors/ModulatorFactoryTypes.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModuleTree.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/HardcodedTimeVariantModulator.h"
#include "modules/effects/SaturatorEffect.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "core/processors/LookupTableProcessor.h"
#include "quor_test/CapturedLog.h"
#include "ModulatorTestSupport.h"
#include "modules/synths/SilentSynth.h"
#include "scripting/processors/ScriptingTypes.h"

#include <gtest/gtest.h>

using namespace quor;

struct ModulatorFactoryTest : public ::testing::Test
{
    // Before the main controller: its chains copy the registered types when they are built.
    struct Registration
    {
        Registration() { registerModuleTypes(); }
    };

    // Members are constructed in declaration order, so this one has to stay above mc. The test
    // framework builds a new fixture for each test, so the registration runs again every time and
    // has to bear repeated calls in one process.
    Registration registration;
    MainController mc;
};

TEST_F (ModulatorFactoryTest, TheFamiliesListTheirRegisteredTypesAndCreateThemWithTheMode)
{
    SilentSynth synth (&mc, "synth", 4);

    // Pitch mode here and gain mode in the other two factories: the mode handed to the factory has
    // to turn up in the modulator it creates.
    TimeVariantModulatorFactoryType timeVariant (Modulation::PitchMode, &synth);
    EnvelopeModulatorFactoryType envelopes (4, Modulation::GainMode, &synth);
    VoiceStartModulatorFactoryType voiceStart (4, Modulation::GainMode, &synth);

    EXPECT_GE (timeVariant.getProcessorTypeIndex ("Hardcoded Timevariant Modulator"), 0);
    // A type of another family gives -1, the same test for "not mine" that the envelope factory is
    // put to below.
    EXPECT_EQ (timeVariant.getProcessorTypeIndex ("SimpleEnvelope"), -1);
    EXPECT_GE (envelopes.getProcessorTypeIndex ("SimpleEnvelope"), 0);
    EXPECT_EQ (envelopes.getProcessorTypeIndex ("Hardcoded Timevariant Modulator"), -1);
    EXPECT_GE (voiceStart.getTypeNames().size(), 9);

    // The owning pointer is declared after the synth, so the modulator is destroyed before the
    // synth its factory was built with.
    std::unique_ptr<Processor> tv (timeVariant.createProcessor (timeVariant.getProcessorTypeIndex ("Hardcoded Timevariant Modulator"), "tv"));
    auto* modulator = dynamic_cast<HardcodedTimeVariantModulator*> (tv.get());
    // The cast gives null both for a failed creation and for a wrong class. ASSERT leaves the test
    // at that point, so the lines below can dereference the pointer.
    ASSERT_NE (modulator, nullptr);
    EXPECT_EQ (modulator->getId(), "tv");
    EXPECT_EQ (modulator->getMode(), Modulation::PitchMode);

    std::unique_ptr<Processor> env (envelopes.createProcessor (envelopes.getProcessorTypeIndex ("SimpleEnvelope"), "env"));
    auto* envelope = dynamic_cast<SimpleEnvelope*> (env.get());
    ASSERT_NE (envelope, nullptr);
    // The 4 is the voice count given to the envelope factory, which has to pass it on to what it
    // creates.
    EXPECT_EQ (envelope->getVoiceAmount(), 4);

    // An index past the end of the list gives null instead of a processor, so callers have to test
    // the result.
    EXPECT_EQ (timeVariant.createProcessor (99, "x"), nullptr);

    // A chain's factory joins the families: voice-start, time-variant, envelopes.
    ModulatorChainFactoryType chainFactory (4, Modulation::GainMode, &synth);
    juce::StringArray ids;

    for (const auto& e : chainFactory.getTypeNames())
        ids.add (e.type.toString());

    EXPECT_LT (ids.indexOf ("Hardcoded Timevariant Modulator"), ids.indexOf ("SimpleEnvelope"));
    // The index has to come from the chain's own factory: SimpleEnvelope is 0 among the envelopes
    // but 16 in the joined list, after 9 voice-start and 7 time-variant types.
    std::unique_ptr<Processor> viaChain (chainFactory.createProcessor (chainFactory.getProcessorTypeIndex ("SimpleEnvelope"), "e2"));
    EXPECT_NE (dynamic_cast<SimpleEnvelope*> (viaChain.get()), nullptr);
}

TEST_F (ModulatorFactoryTest, AGainChainNamingTheHardcodedModulatorBuildsIt)
{
    SilentSynth synth (&mc, "synth", 4);
    auto* gainChain = synth.getGainChain();
    ASSERT_NE (gainChain, nullptr);

    juce::ValueTree children (module_tree::ids::ChildProcessors);
    // The node carries just a type and an id, so everything else about the modulator has to come
    // from its construction or from the chain.
    juce::ValueTree node (module_tree::ids::Processor);
    node.setProperty (module_tree::ids::Type, "Hardcoded Timevariant Modulator", nullptr);
    node.setProperty (module_tree::ids::ID, "hc", nullptr);
    children.appendChild (node, nullptr);

    // Starting from the chain's own save keeps its other properties as they are, so that the child
    // list is the one thing exchanged.
    auto tree = gainChain->saveToValueTree();
    // The old child list has to go before the new one is appended, since a lookup by name returns
    // the first match and would find the old list.
    tree.removeChild (tree.getChildWithName (module_tree::ids::ChildProcessors), nullptr);
    tree.appendChild (children, nullptr);
    gainChain->loadFromValueTree (tree);

    ASSERT_EQ (gainChain->getHandler()->getNumProcessors(), 1);
    auto* built = dynamic_cast<HardcodedTimeVariantModulator*> (gainChain->getHandler()->getProcessor (0));
    ASSERT_NE (built, nullptr);
    EXPECT_EQ (built->getId(), "hc");
    // The node names no mode, so the gain mode can only have come from the chain that built the
    // modulator.
    EXPECT_EQ (built->getMode(), Modulation::GainMode);
}

// The restriction is checked from both sides: one type of each kind is put to allowType, then the
// whole allowed list is compared with the time-variant family.
TEST_F (ModulatorFactoryTest, TheSaturatorsChainOffersTimeVariantTypesOnly)
{
    SaturatorEffect fx (&mc, "sat");
    auto* chain = fx.getModulationChain (0)->getChain();
    auto* factory = chain->getFactoryType();
    ASSERT_NE (factory, nullptr);

    EXPECT_TRUE (factory->allowType ("Hardcoded Timevariant Modulator"));
    EXPECT_FALSE (factory->allowType ("SimpleEnvelope"));

    // A separately built family factory serves as the reference: a type it doesn't know gives -1
    // and fails, with the type id in the message.
    TimeVariantModulatorFactoryType timeVariant (Modulation::GainMode, &fx);

    for (const auto& e : factory->getAllowedTypes())
        EXPECT_GE (timeVariant.getProcessorTypeIndex (e.type), 0) << e.type.toString();

    // The root chain's gain chain refuses envelopes (no voice modulators there).
    auto* rootGain = mc.getMainSynthChain()->getGainChain();
    // The refusal belongs to the root synth and not to gain chains as such: a SilentSynth's gain
    // chain takes a SimpleEnvelope in the default envelope test below.
    EXPECT_FALSE (rootGain->getFactoryType()->allowType ("SimpleEnvelope"));
    EXPECT_TRUE (rootGain->getFactoryType()->allowType ("Hardcoded Timevariant Modulator"));
}

namespace modulator_factory_tests
{
// Keeps the order of the entries, so comparing the result with an expected list checks the
// positions as well as the content.
juce::StringArray typeIds (const juce::Array<FactoryType::ProcessorEntry>& entries)
{
    juce::StringArray ids;

    for (const auto& e : entries)
        ids.add (e.type.toString());

    return ids;
}

/** The property names of a saved tree, in their stored order. */
juce::StringArray keysOf (const juce::ValueTree& v)
{
    juce::StringArray keys;

    for (int i = 0; i < v.getNumProperties(); ++i)
        keys.add (v.getPropertyName (i).toString());

    return keys;
}
} // namespace modulator_factory_tests

// Pins the exact order of each family, because the position in the list is the index that
// createProcessor takes. Adding or moving a type shifts each type behind it, in its own family and
// in the joined list.
TEST_F (ModulatorFactoryTest, TheFamiliesListTheEnginesTypesInIndexOrder)
{
    using namespace modulator_factory_tests;
    SilentSynth synth (&mc, "synth", 4);

    const juce::StringArray voiceStart { "Constant", "Velocity", "KeyNumber", "Random", "GlobalVoiceStartModulator",
                                         "GlobalStaticTimeVariantModulator", "ArrayModulator", "ScriptVoiceStartModulator", "EventDataModulator" };
    const juce::StringArray timeVariant { "LFO", "MidiController", "PitchWheel", "MacroModulator", "GlobalTimeVariantModulator",
                                          "ScriptTimeVariantModulator", "Hardcoded Timevariant Modulator" };
    const juce::StringArray envelopes { "SimpleEnvelope", "AHDSR", "TableEnvelope", "ScriptEnvelopeModulator", "MPEModulator",
                                        "NodeflowVoiceKiller", "GlobalEnvelopeModulator", "EventDataEnvelope" };

    EXPECT_EQ (typeIds (VoiceStartModulatorFactoryType (4, Modulation::GainMode, &synth).getTypeNames()), voiceStart);
    EXPECT_EQ (typeIds (TimeVariantModulatorFactoryType (Modulation::GainMode, &synth).getTypeNames()), timeVariant);
    EXPECT_EQ (typeIds (EnvelopeModulatorFactoryType (4, Modulation::GainMode, &synth).getTypeNames()), envelopes);

    ModulatorChainFactoryType chain (4, Modulation::GainMode, &synth);
    ASSERT_EQ (chain.getTypeNames().size(), 24);
    // The nine voice-start types take 0 to 8, which makes LFO, the first time-variant type, number
    // 9. The seven time-variant types end at 15, and the eight envelopes fill 16 to 23.
    EXPECT_EQ (chain.getProcessorTypeIndex ("LFO"), 9);
    // The display name is separate from the type id: entry 1 has the id "Velocity" and the name
    // "Velocity Modulator". Lookups in these tests go by the id.
    EXPECT_EQ (chain.getTypeNames()[1].name, "Velocity Modulator");
    EXPECT_EQ (chain.getTypeNames()[23].name, "EventData Envelope");

    std::unique_ptr<Processor> lfo (chain.createProcessor (9, "lfo"));
    ASSERT_NE (lfo, nullptr);
    EXPECT_EQ (lfo->getType().toString(), "LFO");

    // Every built type is made with the factory's voices and mode, under its own type id.
    for (int i = 0; i < chain.getTypeNames().size(); ++i)
    {
        const auto type = chain.getTypeNames()[i].type.toString();
        std::unique_ptr<Processor> p (chain.createProcessor (i, "m"));
        // Four of the 24 types are listed but can't be created here: the three whose id starts
        // with "Script" and NodeflowVoiceKiller. The other 20 have to give a processor.
        const bool expected = ! type.startsWith ("Script") && type != "NodeflowVoiceKiller";
        EXPECT_EQ (p != nullptr, expected) << type;

        if (p != nullptr)
        {
            EXPECT_EQ (p->getType().toString(), type);
            EXPECT_EQ (dynamic_cast<Modulation*> (p.get())->getMode(), Modulation::GainMode) << type;
        }
    }
}

// Tests of this process that build engines with the script side register it for their own
// time: once such a scope ends, the chains made afterwards create no script modulator again,
// as in a build without the script side (the tests here run after such tests in one process).
TEST_F (ModulatorFactoryTest, TheScriptModulatorsOfAnEndedScriptingScopeAreNotMade)
{
    using Family = ModulatorFamilyFactoryType::Family;
    // The family goes along with each type because isTypeRegistered asks about one family at a
    // time. The same table is used inside the scope and after it.
    const std::pair<Family, const char*> scriptTypes[] = { { Family::VoiceStart, "ScriptVoiceStartModulator" },
                                                           { Family::TimeVariant, "ScriptTimeVariantModulator" },
                                                           { Family::Envelope, "ScriptEnvelopeModulator" },
                                                           { Family::Envelope, "NodeflowVoiceKiller" } };

    {
        // The registrations last as long as this object, so the closing brace of the block is the
        // step under test.
        const ScopedScriptingTypes scriptingTypes;

        for (const auto& [family, type] : scriptTypes)
            EXPECT_TRUE (ModulatorFamilyFactoryType::isTypeRegistered (family, type)) << type;
    }

    // The synth and the chain factory have to be built after the block has ended, so that they
    // start from the registrations left behind by it.
    SilentSynth synth (&mc, "synth", 4);
    ModulatorChainFactoryType chain (4, Modulation::GainMode, &synth);

    for (const auto& [family, type] : scriptTypes)
    {
        EXPECT_FALSE (ModulatorFamilyFactoryType::isTypeRegistered (family, type)) << type;
        const int index = chain.getProcessorTypeIndex (type);
        // Staying listed keeps the other indexes steady: ScriptVoiceStartModulator still takes
        // position 7, and LFO remains 9. The ASSERT also keeps a -1 from reaching createProcessor.
        ASSERT_GE (index, 0) << type << " stays listed";
        // The temporary owner deletes the processor should one be made after all, so a failing
        // check doesn't leak.
        EXPECT_EQ (std::unique_ptr<Processor> (chain.createProcessor (index, "m")), nullptr) << type;
    }
}

TEST_F (ModulatorFactoryTest, ARestoreNamingATypeThisBuildDoesNotMakeSaysSoAndRestoresTheRest)
{
    SilentSynth synth (&mc, "synth", 4);
    auto* gainChain = synth.getGainChain();

    juce::ValueTree children (module_tree::ids::ChildProcessors);

    // Types that can't be made stand before, between and after the two that can, so a restore that
    // stops at the first failure is noticed wherever it stops. They fail in two ways:
    // NoSuchModulator is in no list, while the other two are listed but have no creator.
    for (auto* type : { "NoSuchModulator", "LFO", "NodeflowVoiceKiller", "AHDSR", "ScriptTimeVariantModulator" })
    {
        juce::ValueTree node (module_tree::ids::Processor);
        node.setProperty (module_tree::ids::Type, type, nullptr);
        node.setProperty (module_tree::ids::ID, juce::String ("m_") + type, nullptr);
        children.appendChild (node, nullptr);
    }

    auto tree = gainChain->saveToValueTree();
    tree.removeChild (tree.getChildWithName (module_tree::ids::ChildProcessors), nullptr);
    tree.appendChild (children, nullptr);

    // Has to exist before the load, as the messages looked for below are written during it.
    const test::CapturedLog log;
    gainChain->loadFromValueTree (tree);

    // The restored modulators close up: LFO is the second node and AHDSR the fourth, but they
    // become processors 0 and 1.
    ASSERT_EQ (gainChain->getHandler()->getNumProcessors(), 2);
    EXPECT_EQ (gainChain->getHandler()->getProcessor (0)->getId(), "m_LFO");
    EXPECT_EQ (gainChain->getHandler()->getProcessor (1)->getId(), "m_AHDSR");

    // The report names the saved id, not just the type. The quotes are part of the search, so a
    // longer id that merely contains this one doesn't match.
    for (auto* id : { "m_NoSuchModulator", "m_NodeflowVoiceKiller", "m_ScriptTimeVariantModulator" })
        EXPECT_TRUE (log.contains (juce::String ("\"") + id + "\"")) << id << " is reported";
}

TEST_F (ModulatorFactoryTest, VoiceStartChainsTakeTheVoiceStartFactoryAndSynthsGetADefaultEnvelope)
{
    using namespace modulator_factory_tests;
    AhdsrEnvelope env (&mc, "env", 4, Modulation::GainMode);
    auto* factory = env.getChain (AhdsrEnvelope::AttackTimeChain).getFactoryType();
    // The factory's class is checked as well as its answers: the attack time chain of an envelope
    // takes values fixed at the start of a voice, so LFO is refused and Velocity accepted.
    ASSERT_NE (dynamic_cast<VoiceStartModulatorFactoryType*> (factory), nullptr);
    EXPECT_EQ (factory->getTypeNames().size(), 9);
    EXPECT_FALSE (factory->allowType ("LFO"));
    EXPECT_TRUE (factory->allowType ("Velocity"));

    // The default envelope: added once to a gain chain without envelopes, shown in the editor.
    SilentSynth synth (&mc, "synth", 4);
    auto* gain = synth.getGainChain();
    // The chain has to start out empty, otherwise the count of 1 below would say nothing about
    // addDefaultEnvelope.
    ASSERT_EQ (gain->getHandler()->getNumProcessors(), 0);
    synth.addDefaultEnvelope();
    ASSERT_EQ (gain->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (gain->getHandler()->getProcessor (0)->getId(), "DefaultEnvelope");
    EXPECT_NE (dynamic_cast<SimpleEnvelope*> (gain->getHandler()->getProcessor (0)), nullptr);
    EXPECT_TRUE (synth.getEditorState (ModulatorSynth::GainModulationShown));

    synth.addDefaultEnvelope();
    EXPECT_EQ (gain->getHandler()->getNumProcessors(), 1) << "a chain with an envelope gets none";

    // The constrainers of the global modulators' places.
    NoGlobalsConstrainer all;
    EXPECT_TRUE (all.allowType ("GlobalEnvelopeModulator"));
    EXPECT_EQ (all.getDescription(), "No global modulators");
    // This refusal goes by one type id and not by a whole group: another global modulator passes,
    // and so does AHDSR, which is an envelope too.
    NoGlobalEnvelopeConstrainer noEnvelopes;
    EXPECT_FALSE (noEnvelopes.allowType ("GlobalEnvelopeModulator"));
    EXPECT_TRUE (noEnvelopes.allowType ("GlobalTimeVariantModulator"));
    EXPECT_TRUE (noEnvelopes.allowType ("AHDSR"));
}

// Takes each listed type through create, change, save, restore and save again. The two saves have
// to agree, the attributes have to survive, and the saved keys have to keep their order.
TEST_F (ModulatorFactoryTest, EveryModulatorSavesRestoresAndSavesTheSameInItsKeyOrder)
{
    using namespace modulator_factory_tests;
    SilentSynth synth (&mc, "synth", 4);
    ModulatorChainFactoryType chain (4, Modulation::GainMode, &synth);

    struct Case
    {
        const char* type;
        // Pairs of attribute index and value, applied in the order written. The LFO row, for one,
        // sets attribute 4 before attribute 0.
        std::vector<std::pair<int, float>> attributes;
        // Keys that have to appear in this order in the saved tree. Other keys may stand before or
        // between them, since the positions are only compared with each other.
        juce::StringArray keyOrder;
    };

    const Case cases[] = {
        { "Constant", {}, { "Intensity" } },
        { "Velocity", {}, { "Intensity" } },
        { "KeyNumber", {}, { "Intensity", "MidiTableData" } },
        { "Random", { { 0, 1.0f } }, { "Intensity", "UseTable", "RandomTableData" } },
        { "EventDataModulator", { { 0, 7.0f }, { 1, 0.25f } }, { "SlotIndex", "DefaultValue" } },
        { "LFO", { { 4, 1.0f }, { 0, 7.0f }, { 1, 250.0f }, { 2, 3.0f }, { 3, 0.0f }, { 5, 12.0f }, { 6, 5.0f }, { 7, 0.0f }, { 8, 0.25f }, { 9, 1.0f }, { 10, 1.0f } },
          { "Frequency", "FadeIn", "WaveformType", "Legato", "TempoSync", "SmoothingTime", "LoopEnabled", "PhaseOffset", "SyncToMasterClock",
            "IgnoreNoteOn", "CustomWaveform", "StepData" } },
        { "MidiController", { { 0, 1.0f }, { 1, 1.0f }, { 2, 11.0f }, { 3, 75.0f }, { 4, 30.0f } },
          { "UseTable", "Inverted", "ControllerNumber", "SmoothTime", "DefaultValue", "ControllerTableData" } },
        { "PitchWheel", { { 0, 1.0f }, { 1, 1.0f }, { 2, 33.0f } }, { "UseTable", "Inverted", "SmoothTime", "PitchwheelTableData" } },
        { "MacroModulator", { { 1, 44.0f }, { 2, 1.0f } }, { "UseTable", "MacroIndex", "SmoothTime", "MacroTableData" } },
        { "SimpleEnvelope", { { 2, 30.0f } }, { "Attack", "Release" } },
        { "AHDSR", { { 2, 15.0f }, { 3, -3.0f }, { 4, 20.0f }, { 5, 120.0f }, { 6, -9.0f }, { 7, 60.0f }, { 8, 0.3f }, { 9, 0.7f } },
          { "Monophonic", "Retrigger", "AttackCurve", "DecayCurve", "Attack", "AttackLevel", "Hold", "Decay", "Sustain", "Release", "EcoMode" } },
        { "TableEnvelope", { { 2, 35.0f }, { 3, 70.0f } }, { "Attack", "Release", "AttackTableData", "ReleaseTableData" } },
        { "MPEModulator", { { 2, 2.0f }, { 3, 50.0f }, { 4, 0.75f }, { 5, 0.5f } }, { "GestureCC", "SmoothingTime", "DefaultValue", "SmoothedIntensity", "Table" } },
        { "EventDataEnvelope", { { 2, 3.0f }, { 3, 0.5f }, { 4, 12.0f } }, { "SlotIndex", "DefaultValue", "SmoothingTime" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const int index = chain.getProcessorTypeIndex (c.type);
        std::unique_ptr<Processor> original (chain.createProcessor (index, "m"));
        ASSERT_NE (original, nullptr);

        for (const auto& [i, v] : c.attributes)
            original->setAttribute (i, v, dispatch::DispatchType::dontDispatch);

        // Processors without lookup tables give null here and skip the step. For the others the
        // first table gets a curve of three points, so its data goes through the save as well.
        if (auto* tables = dynamic_cast<LookupTableProcessor*> (original.get()))
            tables->getTable (0)->setGraphPoints (test::points ({ { 0.0f, 0.3f, 0.5f }, { 0.6f, 0.8f, 0.4f }, { 1.0f, 0.1f, 0.5f } }), -1, true);

        const auto saved = original->saveToValueTree();
        // A second processor of the same type, untouched so far, so the changed values can reach
        // it only through the tree.
        std::unique_ptr<Processor> restored (chain.createProcessor (index, "m"));
        restored->loadFromValueTree (saved);
        const auto again = restored->saveToValueTree();
        // isEquivalentTo doesn't mind the order of properties, which is why the key order is
        // checked separately below.
        EXPECT_TRUE (again.isEquivalentTo (saved)) << saved.toXmlString() << again.toXmlString();

        // Catches an attribute that is never saved: it would be absent from both trees, and they
        // would still be equal. The original's own reading is the reference, so a value its setter
        // adjusts is no failure.
        for (const auto& [i, v] : c.attributes)
            EXPECT_FLOAT_EQ (restored->getAttribute (i), original->getAttribute (i)) << "attribute " << i;

        const auto keys = keysOf (saved);
        // Starts below any valid position, so a first key at 0 passes. A missing key gives -1 and
        // fails, because -1 isn't greater than -1 or any later position.
        int last = -1;

        for (const auto& key : c.keyOrder)
        {
            const int at = keys.indexOf (key);
            EXPECT_GT (at, last) << key << " in " << keys.joinIntoString (", ");
            // The maximum keeps the mark from falling back after a failure: with last at 3, a
            // missing key at -1 leaves it at 3 for the keys that follow.
            last = juce::jmax (last, at);
        }
    }
}
