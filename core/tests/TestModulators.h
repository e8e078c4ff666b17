#pragma once

#include "core/processors/EnvelopeModulator.h"
#include "core/processors/TimeVariantModulator.h"
#include "core/processors/VoiceStartModulator.h"

#include <functional>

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

/** A time-variant modulator with no attributes whose block is written sample by sample by
    valueAt (called with the sample's index in the block, in order; 0 while unset). The
    test's own type name names it. */
class SampleFunctionLfo : public TimeVariantModulator
{
public:
    SampleFunctionLfo (MainController* mc, const juce::String& id, Mode m, const juce::Identifier& typeName)
        : TimeVariantModulator (mc, id, m), type (typeName) {}

    juce::Identifier getType() const override { return type; }
    juce::String getDescription() const override { return type.toString(); }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    void handleQuorEvent (const QuorEvent&) override {}

    void calculateBlock (int start, int n) override
    {
        auto* d = internalBuffer.getWritePointer (0);

        for (int i = 0; i < n; ++i)
            d[start + i] = valueAt ? valueAt (i) : 0.0f;
    }

    std::function<float (int indexInBlock)> valueAt;

private:
    const juce::Identifier type;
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
