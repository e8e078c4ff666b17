/*
 * Writes one sum of sines, all driven by a single phase, into every channel. setParameter changes
 * only the targets and processBlock moves the gains towards them, so getParameter reports the
 * value asked for and not the gain now sounding.
 */
#include "dsp_library/script_dsp/AdditiveSynthesiser.h"

#include <cmath>

namespace quor::ScriptingDsp
{

void AdditiveSynthesiser::processBlock (float** data, int numChannels, int numSamples)
{
    constexpr float keep = 0.999f, take = 0.001f;

    for (int i = 0; i < numSamples; ++i)
    {
        double sum = 0.0;

        for (int k = 0; k < numHarmonics; ++k)
        {
            // After 1000 samples a step from 0 to 1 has reached about 0.63.
            gains[k] = keep * gains[k] + take * targets[k];

            // A gain fading towards 0 would end in denormals, which are slow to compute with.
            if (std::abs (gains[k]) < 1.0e-20f)
                gains[k] = 0.0f;

            sum += (double) gains[k] * std::sin ((double) (k + 1) * phase);
        }

        for (int c = 0; c < numChannels; ++c)
            data[c][i] = (float) sum;

        phase += phaseIncrement;

        // Harmonics are whole multiples of the phase, so dropping a full turn leaves them
        // unchanged.
        if (phase >= juce::MathConstants<double>::twoPi)
            phase -= juce::MathConstants<double>::twoPi;
    }
}

float AdditiveSynthesiser::getParameter (int index) const
{
    return juce::isPositiveAndBelow (index, numHarmonics) ? targets[index] : 0.0f;
}

void AdditiveSynthesiser::setParameter (int index, float newValue)
{
    if (juce::isPositiveAndBelow (index, numHarmonics))
        targets[index] = juce::jlimit (-1.0f, 1.0f, newValue);
}

} // namespace quor::ScriptingDsp
