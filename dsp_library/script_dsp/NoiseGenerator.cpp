/*
 * Overwrites the channels with random samples scaled by a ramped gain.
 */
#include "dsp_library/script_dsp/NoiseGenerator.h"

#include <cmath>

namespace quor::ScriptingDsp
{

NoiseGenerator::NoiseGenerator() : ModuleWithNamedParameters ({ "Gain" })
{
    gain.setValue (0.0f);
    gain.setTarget (1.0f, rampSteps);
}

void NoiseGenerator::prepareToPlay (double sampleRate, int)
{
    // At least one step, however low the rate; 48000 Hz gives 960.
    rampSteps = juce::jmax (1, (int) std::round (0.02 * sampleRate));
    gain.setRampLength (rampSteps);
}

void NoiseGenerator::processBlock (float** data, int numChannels, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Advanced once per sample, outside the channel loop, so the ramp's duration does not
        // depend on the channel count.
        const auto g = gain.next();

        for (int c = 0; c < numChannels; ++c)
            data[c][i] = g * (2.0f * random.nextFloat() - 1.0f);
    }
}

void NoiseGenerator::setParameter (int index, float newValue)
{
    if (index == 0)
        gain.setTarget (newValue, rampSteps);
}

} // namespace quor::ScriptingDsp
