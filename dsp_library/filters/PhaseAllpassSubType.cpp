/*
 * Sends each sample through six chained all-pass stages, feeding the previous chain output back
 * into the input.
 */
#include "dsp_library/filters/PhaseAllpassSubType.h"

#include "dsp_library/filters/FilterLimits.h"

namespace quor
{

void PhaseAllpassSubType::resetChannels (int n) noexcept
{
    numChannels = numFilterChannels (n);

    for (int c = 0; c < numChannels; ++c)
    {
        for (auto& s : channels[c].stages)
            s.z = 0.0f;

        // This feeds the next sample, so leaving it would carry old sound past a reset.
        channels[c].zOut = 0.0f;
    }
}

void PhaseAllpassSubType::computeCoefficients (double sampleRate, double frequency, double q, double) noexcept
{
    if (! (sampleRate > 0.0))
        return;

    const float d = (float) (frequency / (sampleRate / 2.0));
    // Q 5.1 gives 0.495; Q 9.999 would give just over 1 without the limit.
    const float fb = juce::jmin (maxFeedback, (float) ((q - 0.3) * 0.99 / 9.6));

    // Covers all channels, not just the active ones, so channels added later already have
    // coefficients.
    for (auto& ch : channels)
    {
        ch.frequency = (float) frequency;
        ch.d = d;
        ch.fb = fb;
    }
}

float PhaseAllpassSubType::processSample (float input, int c) noexcept
{
    auto& ch = channels[c];
    const float x = finiteOrSilence (input);
    const float a = (1.0f - ch.d) / (1.0f + ch.d);

    float y = x + ch.fb * ch.zOut;

    for (int s = 5; s >= 0; --s)
    {
        auto& stage = ch.stages[s];
        stage.a = a;
        const float in = y;
        y = stage.z - a * in;
        stage.z = a * y + in;
    }

    ch.zOut = y;
    return x + y;
}

} // namespace quor
