/*
 * Takes the median of pitch estimates from half-overlapping windows, so a few stray ones barely
 * shift the result.
 */
#include "nodeflow/nodes/control/FileAnalyserPitch.h"

#include "nodeflow/core/PitchDetection.h"

#include <algorithm>
#include <vector>

namespace nodeflow::file_analysers
{

double measurePitch (const float* samples, int numSamples, double sampleRate)
{
    if (samples == nullptr || numSamples <= 0 || ! (sampleRate > 0.0))
        return 0.0;

    // The divisor of the window size: 0 for rates above 2.2 MHz, where the size is undefined.
    const double divisor = 44100.0 / sampleRate * 50.0;

    // Checked before the cast to int, which truncates: 96 kHz gives 22.97, so 22.
    if (! (divisor >= 1.0 && divisor <= 132300.0))
        return 0.0;

    const int window = quor::pitch_detection::getNumSamplesNeeded ((int) divisor);
    const int hop = window / 2;

    // A hop of 0 would keep the loop below from advancing.
    if (hop <= 0)
        return 0.0;

    std::vector<double> values;

    // The estimator gets no sample rate, so its result is rescaled: at 88.2 kHz, 220 becomes 440.
    for (int start = 0; start + window < numSamples; start += hop)
        values.push_back (quor::pitch_detection::computeWaveletPitch (samples, start, window) * (sampleRate / 44100.0));

    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace nodeflow::file_analysers
