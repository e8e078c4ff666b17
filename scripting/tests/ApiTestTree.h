#pragma once

#include "quor_test/StubAudioProcessor.h"
#include "ScriptTestSupport.h"
#include "core/processors/MasterEffectProcessor.h"
#include "core/tests/TestModulators.h"
#include "core/processors/ModulatorSynth.h"
#include "core/tests/TestProcessors.h"
#include "nodeflow/data/ExternalData.h"
#include "scripting/api_objects/InterfaceApiRegistration.h"
#include "scripting/api_objects/ScriptApiHost.h"
#include "core/processors/ScriptVoiceValueTarget.h"
#include "tools/complex_data/SimpleRingBuffer.h"

#include <vector>

namespace quor::api_test
{

/** A master effect with four attributes and four display buffers, as the product's
    clipper effect has. */
class TestClipFx : public MasterEffectProcessor,
                   public sigex::ExternalDataHolder
{
public:
    TestClipFx (MainController* mc, const juce::String& id) : MasterEffectProcessor (mc, id)
    {
        for (auto* n : { "Drive", "Ceiling", "Mix", "Oversample" })
            parameterNames.add (n);

        updateParameterSlots();

        for (int i = 0; i < 4; ++i)
            buffers.add (new SimpleRingBuffer());
    }

    juce::Identifier getType() const override { return "Hardcoded Master FX"; }
    juce::String getDescription() const override { return "clipper"; }
    float getAttribute (int i) const override { return juce::isPositiveAndBelow (i, 4) ? values[(size_t) i] : 0.0f; }

    void setAttributeDirect (int i, float v) override
    {
        ++numSets;

        if (juce::isPositiveAndBelow (i, 4))
            values[(size_t) i] = v;
    }

    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>&, int, int) override {}

    int getNumDataObjects (int type) const override { return type == (int) sigex::ExternalData::DataType::DisplayBuffer ? buffers.size() : 0; }
    Table* getTable (int) override { return nullptr; }
    SliderPackData* getSliderPack (int) override { return nullptr; }
    MultiChannelAudioBuffer* getAudioFile (int) override { return nullptr; }
    FilterDataObject* getFilterData (int) override { return nullptr; }
    SimpleRingBuffer* getDisplayBuffer (int i) override { return buffers[i].get(); }

    void loadFromValueTree (const juce::ValueTree& v) override
    {
        MasterEffectProcessor::loadFromValueTree (v);

        if (onRestore)
            onRestore();
    }

    std::vector<float> values = std::vector<float> (4, 0.0f);
    juce::ReferenceCountedArray<SimpleRingBuffer> buffers;
    int numSets = 0;
    std::function<void()> onRestore; // called after each restore, on the restoring thread
};

/** A master effect without complex data (the gain effect beside the clipper). */
class TestPlainFx : public MasterEffectProcessor
{
public:
    TestPlainFx (MainController* mc, const juce::String& id) : MasterEffectProcessor (mc, id)
    {
        parameterNames.add ("Gain");
        updateParameterSlots();
    }

    juce::Identifier getType() const override { return "SimpleGain"; }
    juce::String getName() const override { return "Simple Gain"; }
    juce::String getDescription() const override { return "gain"; }
    float getAttribute (int) const override { return gain; }
    void setAttributeDirect (int, float v) override { gain = v; }
    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>&, int, int) override {}

    float gain = 1.0f;
};

/** The script module that owns the API objects: a processor, a scripting-content owner
    and the API host, with a settable onInit flag and current event. */
class TestInterfaceProcessor : public test::TestModule,
                               public ProcessorWithScriptingContent,
                               public ScriptApiHost
{
public:
    TestInterfaceProcessor (MainController* mc, const juce::String& id) : TestModule (mc, id, {}) {}

    juce::Identifier getType() const override { return "ScriptProcessor"; }
    ScriptFunctionCaller* getCurrentScriptEngine() override { return engine; }

    bool objectsCanBeCreated() const override { return inOnInit; }
    const QuorEvent* getCurrentMidiEvent() const override { return currentEvent; }
    void setCompileProgress (double p) override { progress = p; }

    QuorJavascriptEngine* engine = nullptr;
    bool inOnInit = true;
    const QuorEvent* currentEvent = nullptr;
    double progress = -1.0;
};

/** A synth-like container with per-voice script values. */
class TestVoiceSynth : public test::TestContainer,
                       public ScriptVoiceValueTarget
{
public:
    TestVoiceSynth (MainController* mc, const juce::String& id) : TestContainer (mc, id) {}

    int getNumVoiceSlots() const override { return 4; }
    void setScriptGainValue (int v, float g) override { gains[(size_t) v] = g; }
    void setScriptPitchValue (int v, double p) override { pitches[(size_t) v] = p; }

    std::vector<float> gains = std::vector<float> (4, 1.0f);
    std::vector<double> pitches = std::vector<double> (4, 1.0);
};

/** A synth without voices or modulators: a child synth the searches find. */
class TestChildSynth : public ModulatorSynth
{
public:
    TestChildSynth (MainController* mc, const juce::String& id) : ModulatorSynth (mc, id, 1) {}
    juce::Identifier getType() const override { return "TestChildSynth"; }
    juce::String getDescription() const override { return "child synth"; }
};

/** The product's tree in small: a root ("Master Chain") whose "FX" chain holds the clipper
    "OrvoClipFX" and a plain gain "Gain1", whose "Mods" chain holds the interface script
    processor and an LFO stand-in "LFO1", and a child synth "Child"; the API objects are
    registered in a script fixture's engine with the root as owner synth. */
struct ApiTreeFixture
{
    ApiTreeFixture()
    {
        tree.mc.setAudioProcessor (nullptr);
        auto& fx = *tree.root->getInternalChain (0);
        auto& mods = *tree.root->getInternalChain (1);
        clip = new TestClipFx (&tree.mc, "OrvoClipFX");
        fx.getHandler()->add (clip, nullptr);
        gain = new TestPlainFx (&tree.mc, "Gain1");
        fx.getHandler()->add (gain, nullptr);
        script = new TestInterfaceProcessor (&tree.mc, "Interface");
        mods.getHandler()->add (script, nullptr);
        lfo = new test::FixedTimeVariant (&tree.mc, "LFO1", 1.0f, Modulation::GainMode);
        mods.getHandler()->add (lfo, nullptr);
        child = new TestChildSynth (&tree.mc, "Child");
        tree.root->getHandler()->add (child, nullptr);

        script->engine = &fixture.engine;
        objects = registerInterfaceApiObjects (fixture.engine, *script, tree.root.get());
    }

    juce::String run (const juce::String& code) { return fixture.run (code); }
    juce::var eval (const juce::String& expression) { return fixture.eval (expression); }

    test::TreeFixture tree;
    script_test::ScriptFixture fixture;
    TestClipFx* clip = nullptr;
    TestPlainFx* gain = nullptr;
    TestInterfaceProcessor* script = nullptr;
    test::FixedTimeVariant* lfo = nullptr;
    TestChildSynth* child = nullptr;
    InterfaceApiObjects objects;
};

/** A plug-in processor that counts the host notifications about its latency. */
struct LatencyCountingProcessor : public quor::test::StubAudioProcessor,
                                  private juce::AudioProcessorListener
{
    LatencyCountingProcessor() { addListener (this); }
    ~LatencyCountingProcessor() override { removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++numLatencyNotifications;
    }

    int numLatencyNotifications = 0;
};

} // namespace quor::api_test
