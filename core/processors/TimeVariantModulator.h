#pragma once

#include "core/processors/Modulator.h"
#include "core/processors/TimeModulation.h"

namespace quor
{

/** A modulator with one stream of values per block shared by all voices (LFO, MIDI
    controller...). Its intensity ramps over 50 ms once prepared.

    Thread contract: render runs on the audio thread under the audio lock.
*/
class TimeVariantModulator : public Modulator,
                             public TimeModulation
{
public:
    TimeVariantModulator (MainController* mc, const juce::String& id, Mode m);

    /** Computes the block into the scratch memory and folds it into values by mode. */
    void render (float* values, float* scratch, int startSample, int numSamples);

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    Processor* getProcessor() override { return this; }
    float getLastConstantValue() const noexcept { return lastConstantValue; }

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

private:
    float lastConstantValue;
};

} // namespace quor
