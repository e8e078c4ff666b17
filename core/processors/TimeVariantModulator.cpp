/*
 * Renders one modulation stream for all voices and stores its intensity and bipolar state with the
 * module's tree. Each block goes through render, which needs prepareToPlay first for the sample
 * rate and ramp length.
 */
#include "core/processors/TimeVariantModulator.h"

#include "core/processors/ModulatorTreeKeys.h"

namespace quor
{

// Modulation is a virtual base, so the most derived class constructs it and the initialiser here
// is then skipped.
TimeVariantModulator::TimeVariantModulator (MainController* mc, const juce::String& id, Mode m)
    : Modulation (m), Modulator (mc, id, 1), TimeModulation (m), lastConstantValue (getNeutralValue (m))
{
    initialiseMode (m);
    smoothedIntensity.setCurrentAndTargetValue (0.0f);
}

void TimeVariantModulator::render (float* values, float* scratch, int startSample, int numSamples)
{
    referToScratch (scratch, startSample + numSamples);
    calculateBlock (startSample, numSamples);
    // The plotter must come before the fold, which may overwrite the raw values in the scratch.
    pushPlotterValues (getCalculatedValues(), startSample, numSamples);
    applyTimeModulation (values, startSample, numSamples);
    // Reads the folded result, not the raw value; the block needs at least one sample.
    lastConstantValue = values[startSample];
}

void TimeVariantModulator::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    Modulator::prepareToPlay (newSampleRate, samplesPerBlock);
    prepareToModulate (newSampleRate, samplesPerBlock);
}

juce::ValueTree TimeVariantModulator::saveToValueTree() const
{
    auto v = Modulator::saveToValueTree();
    modulator_tree_keys::writeIntensityThenBipolar (v, *this);
    return v;
}

void TimeVariantModulator::loadFromValueTree (const juce::ValueTree& v)
{
    Modulator::loadFromValueTree (v);
    modulator_tree_keys::readIntensity (v, *this);
    modulator_tree_keys::readBipolar (v, *this);
}

} // namespace quor
