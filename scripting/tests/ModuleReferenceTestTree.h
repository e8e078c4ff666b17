#pragma once

#include "MidiScriptTestSupport.h"
#include "core/processors/EffectProcessorChainFactoryType.h"
#include "core/processors/ModulatorFactoryTypes.h"
#include "core/processors/HotswappableProcessor.h"
#include "core/processors/LookupTableProcessor.h"
#include "core/processors/ProcessorWithExternalData.h"
#include "core/tests/TestModulators.h"

namespace quor::module_ref_test
{

/** A time-variant modulator with one attribute, "Depth". */
class DepthModulator : public test::FixedTimeVariant
{
public:
    DepthModulator (MainController* mc, const juce::String& id, float v, Mode m) : FixedTimeVariant (mc, id, v, m)
    {
        parameterNames.add ("Depth");
        updateParameterSlots();
    }

    juce::Identifier getType() const override { return "TestLFO"; }
    float getAttribute (int i) const override { return i == 0 ? depth : 0.0f; }
    void setAttributeDirect (int i, float v) override { if (i == 0) depth = v; }

    float depth = 0.25f;
};

/** An effect holding two tables and one slider pack. */
class TestDataFx : public test::TestGainFx,
                   public ProcessorWithStaticExternalData
{
public:
    TestDataFx (MainController* mc, const juce::String& id) : TestGainFx (mc, id), ProcessorWithStaticExternalData (mc, 2, 1) {}
    juce::Identifier getType() const override { return "TestDataFx"; }
};

/** An effect holding one audio file. */
class TestSampleFx : public test::TestGainFx,
                     public ProcessorWithSingleStaticExternalData
{
public:
    TestSampleFx (MainController* mc, const juce::String& id)
        : TestGainFx (mc, id), ProcessorWithSingleStaticExternalData (mc, DataType::AudioFile, 1) {}
    juce::Identifier getType() const override { return "TestSampleFx"; }
};

/** A modulator with one lookup table. */
class TestTableModulator : public DepthModulator,
                           public LookupTableProcessor
{
public:
    TestTableModulator (MainController* mc, const juce::String& id)
        : DepthModulator (mc, id, 1.0f, Modulation::GainMode), LookupTableProcessor (mc, 1) {}
};

/** A hot-swappable master effect: it hosts one gain effect made by name ("GainA", "GainB")
    and exchanges it with another slot of its kind. */
class TestSlotFx : public test::TestGainFx,
                   public HotswappableProcessor
{
public:
    TestSlotFx (MainController* mc, const juce::String& id) : TestGainFx (mc, id) {}

    juce::Identifier getType() const override { return "TestSlotFx"; }

    bool setEffect (const juce::String& effectId, bool) override
    {
        if (! getNetworkList().contains (effectId))
        {
            hosted.reset();
            hostedId = {};
            return false;
        }

        hosted = std::make_unique<test::TestGainFx> (getMainController(), effectId);
        hostedId = effectId;
        return true;
    }

    bool swap (HotswappableProcessor* other) override
    {
        auto* o = dynamic_cast<TestSlotFx*> (other);

        if (o == nullptr)
            return false;

        std::swap (hosted, o->hosted);
        std::swap (hostedId, o->hostedId);
        return true;
    }

    juce::StringArray getNetworkList() const override { return { "GainA", "GainB" }; }
    Processor* getCurrentEffect() override { return hosted.get(); }
    const Processor* getCurrentEffect() const override { return hosted.get(); }
    juce::String getCurrentEffectId() const override { return hosted != nullptr ? hostedId : juce::String ("No Effect"); }
    juce::var getParameterProperties() const override { return {}; }

    std::unique_ptr<test::TestGainFx> hosted;
    juce::String hostedId;
};

/** The test module types the chains' factories create by name: the time-variant "TestLFO"
    and the effects "TestGainFx" and "TestSlotFx". Registered once, before the first chain
    of a fixture is built (factories copy the registry when they are made). */
inline void registerTestModuleTypes()
{
    using Family = ModulatorFamilyFactoryType::Family;

    if (! ModulatorFamilyFactoryType::isTypeRegistered (Family::TimeVariant, "TestLFO"))
        ModulatorFamilyFactoryType::registerType (Family::TimeVariant, "TestLFO", "Test LFO",
            [] (MainController* mc, const juce::String& id, int, int mode) -> Processor*
            { return new DepthModulator (mc, id, 0.5f, (Modulation::Mode) mode); });

    if (! EffectProcessorChainFactoryType::isTypeRegistered ("TestGainFx"))
        EffectProcessorChainFactoryType::registerType ("TestGainFx", "Test Gain",
            [] (MainController* mc, const juce::String& id, int) -> Processor* { return new test::TestGainFx (mc, id); });

    if (! EffectProcessorChainFactoryType::isTypeRegistered ("TestSlotFx"))
        EffectProcessorChainFactoryType::registerType ("TestSlotFx", "Test Slot",
            [] (MainController* mc, const juce::String& id, int) -> Processor* { return new TestSlotFx (mc, id); });
}

/** The controller's root chain holds the script MIDI processor of the base fixture and a
    routable child synth "Sine" (4 voices) with the gain modulators "Gate" (an envelope),
    "GainMod" (attribute "Depth") and "TableMod" (one lookup table), the pitch modulator
    "PitchMod", and in its effect chain the data holders "Data" (two tables, one slider
    pack) and "Player" (one audio file); the root's effect chain holds two slots "Slot1"
    and "Slot2". A second script processor
    "Refs" runs the test's onInit text; Out.name = value hands values back. */
struct ModuleTreeFixture
{
    ModuleTreeFixture() : base ((registerTestModuleTypes(), midi_script_test::makeActionScript()), midi_script_test::Host::rootChain)
    {
        auto& mc = base.mc;
        auto* root = mc.getMainSynthChain();
        sine = new test::TestSineSynth (&mc, "Sine", 4);
        root->getHandler()->add (sine, nullptr);
        gainMod = new DepthModulator (&mc, "GainMod", 1.0f, Modulation::GainMode);
        sine->getGainChain()->getHandler()->add (gainMod, nullptr);
        tableMod = new TestTableModulator (&mc, "TableMod");
        sine->getGainChain()->getHandler()->add (tableMod, nullptr);
        data = new TestDataFx (&mc, "Data");
        sine->getEffectChain()->getHandler()->add (data, nullptr);
        player = new TestSampleFx (&mc, "Player");
        sine->getEffectChain()->getHandler()->add (player, nullptr);
        pitchMod = new test::FixedTimeVariant (&mc, "PitchMod", 0.5f, Modulation::PitchMode);
        sine->getPitchChain()->getHandler()->add (pitchMod, nullptr);
        slot1 = new TestSlotFx (&mc, "Slot1");
        root->getEffectChain()->getHandler()->add (slot1, nullptr);
        slot2 = new TestSlotFx (&mc, "Slot2");
        root->getEffectChain()->getHandler()->add (slot2, nullptr);
    }

    /** Compiles the "Refs" script with the onInit text (references are made in onInit). */
    JavascriptMidiProcessor* compile (const juce::String& onInitText)
    {
        refs = base.addScript ("Refs", midi_script_test::makeActionScript (onInitText));
        return refs;
    }

    /** Runs code in the "Refs" script outside any callback: "" or the error. */
    juce::String run (const juce::String& code)
    {
        const auto r = midi_script_test::MidiScriptFixture::execute (*refs, code);
        return r.wasOk() ? juce::String() : r.getErrorMessage();
    }

    juce::var out (const juce::String& name) const { return base.outValue (name); }

    juce::StringArray effectIds() const
    {
        juce::StringArray ids;
        auto* h = base.mc.getMainSynthChain()->getEffectChain()->getHandler();

        for (int i = 0; i < h->getNumProcessors(); ++i)
            ids.add (h->getProcessor (i)->getId());

        return ids;
    }

    midi_script_test::MidiScriptFixture base;
    test::TestSineSynth* sine = nullptr;
    DepthModulator* gainMod = nullptr;
    test::FixedTimeVariant* pitchMod = nullptr;
    TestTableModulator* tableMod = nullptr;
    TestDataFx* data = nullptr;
    TestSampleFx* player = nullptr;
    TestSlotFx* slot1 = nullptr;
    TestSlotFx* slot2 = nullptr;
    JavascriptMidiProcessor* refs = nullptr;
};

} // namespace quor::module_ref_test
