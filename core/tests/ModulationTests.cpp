#include "core/processors/EnvelopeModulator.h"
#include "core/processors/ModulationValueText.h"
#include "core/processors/TimeVariantModulator.h"
#include "core/processors/VoiceStartModulator.h"
#include "core/main_controller/MainController.h"
#include "core/tests/TestModulators.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quor;
using namespace quor::test;

namespace
{
#define QUOR_TEST_MODULE_BASICS(Name)                                                                  \
    juce::Identifier getType() const override { return Name; }                                         \
    juce::String getDescription() const override { return Name; }                                      \

/** Writes the raw values it was given (the last one repeats). */
class TableLfo : public test::SampleFunctionLfo
{
public:
    TableLfo (MainController* mc, Mode m) : SampleFunctionLfo (mc, "lfo", m, "TableLfo")
    {
        valueAt = [this] (int i) { return raw.empty() ? 0.0f : raw[(size_t) juce::jmin (i, (int) raw.size() - 1)]; };
    }

    /** Renders one block into a value buffer that starts at the neutral value. */
    std::vector<float> renderBlock (int n)
    {
        std::vector<float> values ((size_t) n, getInitialValue()), scratch ((size_t) n);
        render (values.data(), scratch.data(), 0, n);
        return values;
    }

    std::vector<float> raw;
};

class Velocity : public VoiceStartModulator
{
public:
    Velocity (MainController* mc, Mode m = GainMode) : VoiceStartModulator (mc, "velocity", 4, m) {}
    QUOR_TEST_MODULE_BASICS ("Velocity")
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    float calculateVoiceStartValue (const QuorEvent& e) override { return (float) e.getVelocity() / 127.0f; }
};

class TestEnvelope : public EnvelopeModulator
{
public:
    explicit TestEnvelope (MainController* mc) : EnvelopeModulator (mc, "env", 4, GainMode) {}
    QUOR_TEST_MODULE_BASICS ("TestEnvelope")
    bool isPlaying (int) const override { return true; }
    ModulatorState* createSubclassedState (int v) const override { return new ModulatorState (v); }
    void calculateBlock (int start, int n) override { juce::FloatVectorOperations::fill (internalBuffer.getWritePointer (0, start), 0.5f, n); }
};
} // namespace

TEST (Modulation, NewModulatorsStartWithTheirModeDefaults)
{
    MainController mc;
    struct Case { Modulation::Mode mode; float intensity; bool bipolar; float neutral; };

    for (const auto& c : { Case { Modulation::GainMode, 1.0f, false, 1.0f }, Case { Modulation::PitchMode, 0.0f, true, 1.0f },
                           Case { Modulation::PanMode, 1.0f, true, 0.0f }, Case { Modulation::GlobalMode, 1.0f, false, 1.0f } })
    {
        TableLfo m (&mc, c.mode);
        EXPECT_EQ (m.getIntensity(), c.intensity) << c.mode;
        EXPECT_EQ (m.isBipolar(), c.bipolar) << c.mode;
        EXPECT_EQ (m.getInitialValue(), c.neutral) << c.mode;
        EXPECT_EQ (m.getLastConstantValue(), c.neutral) << c.mode;
    }
}

TEST (Modulation, ValueTableByMode)
{
    MainController mc;
    struct Case { const char* name; Modulation::Mode mode; float intensity; bool bipolar; float raw; float expected; };

    const std::vector<Case> cases {
        { "gain 0.5 raw 0", Modulation::GainMode, 0.5f, false, 0.0f, 0.5f },
        { "gain 0.5 raw 1", Modulation::GainMode, 0.5f, false, 1.0f, 1.0f },
        { "gain 1 raw 0.25", Modulation::GainMode, 1.0f, false, 0.25f, 0.25f },
        { "pan bipolar raw 0.5", Modulation::PanMode, 1.0f, true, 0.5f, 0.0f },
        { "pan bipolar raw 1", Modulation::PanMode, 1.0f, true, 1.0f, 1.0f },
        { "pan bipolar raw 0", Modulation::PanMode, 1.0f, true, 0.0f, -1.0f },
        { "pan unipolar 0.5 raw 1", Modulation::PanMode, 0.5f, false, 1.0f, 0.5f },
        { "pitch octave unipolar raw 1", Modulation::PitchMode, 1.0f, false, 1.0f, 2.0f },
        { "pitch octave bipolar raw 0", Modulation::PitchMode, 1.0f, true, 0.0f, 0.5f },
        { "global bipolar passes raw", Modulation::GlobalMode, 0.3f, true, 0.7f, 0.7f },
        { "global unipolar as gain", Modulation::GlobalMode, 0.5f, false, 0.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        TableLfo m (&mc, c.mode);
        m.setIntensity (c.intensity);
        m.setBipolar (c.bipolar);
        m.raw = { c.raw };

        for (float v : m.renderBlock (16))
            ASSERT_NEAR (v, c.expected, 1.0e-6f) << c.name;
    }
}

TEST (Modulation, PitchRampsAreInterpolatedBetweenTheirEnds)
{
    MainController mc;
    const int n = 8;

    for (bool rising : { true, false })
    {
        TableLfo m (&mc, Modulation::PitchMode);
        m.setIntensity (1.0f);
        m.setBipolar (false);

        for (int i = 0; i < n; ++i)
            m.raw.push_back (rising ? (float) i / (n - 1) : 1.0f - (float) i / (n - 1));

        const auto v = m.renderBlock (n);
        const float a = rising ? 1.0f : 2.0f, b = rising ? 2.0f : 1.0f;

        for (int k = 0; k < n; ++k)
            EXPECT_NEAR (v[(size_t) k], a + (float) k * (b - a) / n, 1.0e-6f) << rising << " " << k;
    }

    float nearlyFlat[4] = { 0.0f, 0.0001f, 0.0f, 0.0001f };
    Modulation::convertOctavesToPitchFactors (nearlyFlat, 4);
    const float mean = (1.0f + std::pow (2.0f, 0.0001f)) * 0.5f;

    for (float f : nearlyFlat)
        EXPECT_FLOAT_EQ (f, mean);
}

TEST (Modulation, IntensityJumpsUntilPreparedThenRampsOver50ms)
{
    MainController mc;
    TableLfo m (&mc, Modulation::GainMode);
    m.raw = { 0.0f };
    m.setIntensity (0.5f);
    EXPECT_NEAR (m.renderBlock (4)[0], 0.5f, 1.0e-6f);

    m.prepareToPlay (44100.0, 512);
    m.setIntensity (1.0f);
    const auto v = m.renderBlock (2205); // the ramp lasts 2205 samples
    EXPECT_NEAR (v[0], 1.0f - (0.5f + 0.5f / 2205.0f), 1.0e-5f);
    EXPECT_NEAR (v[2204], 0.0f, 1.0e-5f);
    EXPECT_NEAR (m.renderBlock (4)[0], 0.0f, 1.0e-6f);

    TestEnvelope env (&mc);
    env.prepareToPlay (44100.0, 512);
    env.setIntensity (0.25f);
    std::vector<float> values (8, 1.0f), scratch (8);
    env.render (0, values.data(), scratch.data(), 0, 8);
    EXPECT_NEAR (values[0], 0.25f * 0.5f + 0.75f, 1.0e-6f); // an envelope's intensity jumps
}

TEST (Modulation, TimeModulatorsReportTheRateTheyWerePreparedWith)
{
    MainController mc;
    FixedTimeVariant lfo (&mc, "Lfo", 0.5f, Modulation::GainMode);
    FixedEnvelope env (&mc, "Env", 0.5f, Modulation::GainMode);

    for (TimeModulation* m : { (TimeModulation*) &lfo, (TimeModulation*) &env })
        EXPECT_EQ (m->getPreparedSampleRate(), 0.0) << "0 before prepare";

    lfo.prepareToPlay (48000.0, 256);
    env.prepareToPlay (48000.0, 256);

    for (TimeModulation* m : { (TimeModulation*) &lfo, (TimeModulation*) &env })
        EXPECT_EQ (m->getPreparedSampleRate(), 48000.0);

    env.prepareToPlay (96000.0, 256);
    EXPECT_EQ (env.getPreparedSampleRate(), 96000.0);
    EXPECT_EQ (lfo.getPreparedSampleRate(), 48000.0);
}

TEST (Modulation, RenderingAllocatesNothing)
{
    MainController mc;
    TableLfo m (&mc, Modulation::PitchMode);
    m.prepareToPlay (44100.0, 512);
    m.setIntensity (1.0f);
    m.raw = { 0.3f };
    std::vector<float> values (512, 1.0f), scratch (512);

    const ScopedAllocationCounter counter;
    m.render (values.data(), scratch.data(), 0, 512);
    m.render (values.data(), scratch.data(), 0, 512);
    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST (Modulation, VoiceStartValuesFollowNoteOnsAndStops)
{
    MainController mc;
    Velocity v (&mc);
    v.handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 127, 1));
    EXPECT_EQ (v.startVoice (1), 1.0f);
    EXPECT_EQ (v.startVoice (2), 1.0f); // the pending value survives voice starts
    EXPECT_EQ (v.getVoiceStartValue (1), 1.0f);
    v.stopVoice (1);
    EXPECT_EQ (v.getVoiceStartValue (1), -1.0f);

    v.setResetUnsavedValueAfterUse();
    v.handleQuorEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 0, 1));
    EXPECT_EQ (v.startVoice (0), 0.0f);
    EXPECT_EQ (v.startVoice (3), -1.0f);

    // Voices outside the range are ignored.
    v.startVoice (4);
    v.stopVoice (-1);
    EXPECT_EQ (v.getVoiceStartValue (4), -1.0f);
}

TEST (Modulation, MonophonicEnvelopeCountsHeldKeys)
{
    MainController mc;
    using T = QuorEvent::Type;
    struct Case { std::vector<std::pair<T, int>> events; int held; };

    const std::vector<Case> cases {
        { { { T::NoteOn, 60 }, { T::NoteOn, 60 }, { T::NoteOff, 60 } }, 0 },
        { { { T::NoteOn, 60 }, { T::NoteOn, 62 }, { T::NoteOff, 60 } }, 1 },
        { { { T::NoteOff, 60 }, { T::NoteOff, 60 } }, 0 },
        { { { T::NoteOn, 60 }, { T::NoteOn, 61 }, { T::AllNotesOff, 0 } }, 0 },
    };

    for (const auto& c : cases)
    {
        TestEnvelope env (&mc);
        env.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::DispatchType::dontDispatch);
        ASSERT_TRUE (env.isInMonophonicMode());

        for (const auto& [type, key] : c.events)
            env.handleQuorEvent (QuorEvent (type, (uint8_t) key, 100, 1));

        EXPECT_EQ (env.getNumHeldKeys(), c.held);
    }
}

TEST (Modulation, ModuleTreeKeysRoundTripWithDefaults)
{
    MainController mc;
    TestEnvelope env (&mc);
    EXPECT_TRUE (env.shouldRetriggerVoice());
    auto v = env.saveToValueTree();
    EXPECT_TRUE (v.hasProperty ("Intensity"));
    EXPECT_FALSE (v.hasProperty ("Bipolar")); // gain mode

    v.removeProperty ("Retrigger", nullptr);
    TestEnvelope restored (&mc);
    restored.loadFromValueTree (v);
    EXPECT_FALSE (restored.shouldRetriggerVoice());

    TableLfo pan (&mc, Modulation::PanMode);
    pan.setBipolar (false);
    pan.setIntensity (0.3f);
    TableLfo panCopy (&mc, Modulation::PanMode);
    panCopy.loadFromValueTree (pan.saveToValueTree());
    EXPECT_FALSE (panCopy.isBipolar());
    EXPECT_FLOAT_EQ (panCopy.getIntensity(), 0.3f);

    TableLfo bare (&mc, Modulation::PanMode);
    bare.setIntensity (0.2f);
    bare.setBipolar (false);
    bare.loadFromValueTree (juce::ValueTree ("Processor"));
    EXPECT_EQ (bare.getIntensity(), 1.0f);
    EXPECT_TRUE (bare.isBipolar());
}

TEST (Modulation, ColourIsStored)
{
    MainController mc;
    Velocity v (&mc);
    v.setColour (juce::Colour (0xff112233));
    EXPECT_EQ (v.getColour().getARGB(), 0xff112233u);
}

TEST (Modulation, ValueTexts)
{
    namespace t = modulation_value_text;
    EXPECT_EQ (t::gain (0.0f), "-100.0 dB");
    EXPECT_EQ (t::gain (1.0f), "0.0 dB");
    EXPECT_EQ (t::pitch (0.5f), "6.00 st");
    EXPECT_EQ (t::keyNumber (0.5f), "E3");
    EXPECT_EQ (t::keyNumber (60.0f / 127.0f), "C3");
    EXPECT_EQ (t::keyNumber (2.0f), "");
    EXPECT_EQ (t::pitchWheel (0.5f), "0");
    EXPECT_EQ (t::midiValue (1.0f), "127");
}

TEST (Modulation, SwitchingMonophonicRetellsTheBypassState)
{
    struct Recorder : Processor::BypassListener
    {
        using BypassListener::BypassListener;
        void bypassStateChanged (Processor*, bool state) override { heard.push_back (state); }
        std::vector<bool> heard;
    };

    MainController mc;
    TestEnvelope env (&mc);
    Recorder recorder (mc.getRootDispatcher());
    ASSERT_TRUE (env.addBypassListener (&recorder, dispatch::DispatchType::sync));

    env.setAttribute (EnvelopeModulator::Monophonic, 1.0f, dispatch::DispatchType::dontDispatch);
    env.setAttribute (EnvelopeModulator::Monophonic, 0.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (recorder.heard, (std::vector<bool> { false, false }));
    env.removeBypassListener (&recorder);
}
