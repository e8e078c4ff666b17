#pragma once

#include "core/processors/MasterEffectProcessor.h"
#include "modules/AttributeState.h"
#include "core/processors/ProcessorWithExternalData.h"

#include <atomic>

namespace quor
{

/** "Analyser": a master effect that passes its audio unchanged and copies it into its one
    display buffer (two channels) while that buffer is active, for the analyser
    components (spectrum, oscilloscope, goniometer) to show.

    Attribute 0 "BufferSize": the ring's length in samples (starts at 8192; the ring's
    property object keeps it inside what it allows). Non-finite values are ignored.

    Thread contract: applyEffect on the audio thread (one lock-free ring write per piece);
    the buffer size and the state on the message thread (the ring resizes under its own
    write lock).
*/
class AnalyserEffect : public WithNumericAttributeState<AnalyserEffect, MasterEffectProcessor, attribute_state::Missing::defaultValue>,
                       public ProcessorWithStaticExternalData
{
public:
    static constexpr const char* typeId = "Analyser";

    enum Parameters
    {
        BufferSize = 0,
        numParameters
    };

    static constexpr int defaultBufferSize = 8192;

    AnalyserEffect (MainController* mc, const juce::String& id);
    ~AnalyserEffect() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Analyser"; }
    juce::String getDescription() const override { return "Shows the signal in a spectrum, an oscilloscope or a goniometer."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override { return index == BufferSize ? (float) defaultBufferSize : 1.0f; }
    void setAttributeDirect (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** The buffer the analyser components show. */
    SimpleRingBuffer* getAnalyserBuffer() { return getDisplayBuffer (0); }
};

} // namespace quor
