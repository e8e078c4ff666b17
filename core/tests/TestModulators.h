#pragma once

#include "core/processors/EnvelopeModulator.h"
#include "core/processors/TimeVariantModulator.h"
#include "core/processors/VoiceStartModulator.h"

namespace quor::test
{

constexpr int numTestVoices = 4;

/** Modulators with a fixed raw output, so that a chain's values follow from the modes and
    intensities alone. */
class FixedVoiceStart : public VoiceStartModulator
{
public:
    FixedVoiceStart (MainController* mc, const juce::String& id, float v, Mode m)
        : VoiceStartModulator (mc, id, numTestVoices, m), value (v) {}

    juce::Identifier getType() const override { return "FixedVoiceStart"; }
    juce::String getDescription() const override { return "fixed"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    float calculateVoiceStartValue (const QuorEvent&) override { return value; }

    float value;
};

/** An LFO stand-in whose raw output is a fixed value. */
class FixedTimeVariant : public TimeVariantModulator
{
public:
    FixedTimeVariant (MainController* mc, const juce::String& id, float v, Mode m)
        : TimeVariantModulator (mc, id, m), value (v) {}

    juce::Identifier getType() const override { return "FixedTimeVariant"; }
    juce::String getDescription() const override { return "fixed"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    void handleQuorEvent (const QuorEvent&) override {}

    void calculateBlock (int startSample, int numSamples) override
    {
        juce::FloatVectorOperations::fill (internalBuffer.getWritePointer (0, startSample), value, numSamples);
    }

    float value;
};

/** An envelope whose raw output per voice is a fixed value. */
class FixedEnvelope : public EnvelopeModulator
{
public:
    FixedEnvelope (MainController* mc, const juce::String& id, float v, Mode m)
        : EnvelopeModulator (mc, id, numTestVoices, m), value (v) {}

    juce::Identifier getType() const override { return "FixedEnvelope"; }
    juce::String getDescription() const override { return "env"; }
    bool isPlaying (int) const override { return true; }
    ModulatorState* createSubclassedState (int v) const override { return new ModulatorState (v); }

    void calculateBlock (int startSample, int numSamples) override
    {
        juce::FloatVectorOperations::fill (internalBuffer.getWritePointer (0, startSample), value, numSamples);
    }

    float value;
};

} // namespace quor::test
