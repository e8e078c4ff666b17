#include "dsp_library/filters/MoogFilterSubType.h"

#include "dsp_library/filters/FilterLimits.h"

namespace quor
{

MoogFilterSubType::MoogFilterSubType() noexcept
{
    computeCoefficients (44100.0, 20000.0, 1.0, 1.0);
}

void MoogFilterSubType::resetChannels (int numChannels) noexcept
{
    // The whole record of each channel named: inputs and outputs of all four stages.
    for (int c = 0; c < numFilterChannels (numChannels); ++c)
        in1[c] = in2[c] = in3[c] = in4[c] = out1[c] = out2[c] = out3[c] = out4[c] = 0.0;
}

void MoogFilterSubType::computeCoefficients (double sampleRate, double frequency, double q, double) noexcept
{
    res = juce::jmin (0.5 * q, 4.0);
    // At most the Nyquist frequency: above it (a low rate) the cascade's stages grow without end.
    fc = juce::jmin (1.0, FilterLimits::limitFrequency (frequency) / (sampleRate / 2.0));
    f = 1.16 * fc;
    f4 = f * f * f * f;
    oneMinusF = 1.0 - f;
    fb = (1.0 - 0.15 * f * f) * res;
}

float MoogFilterSubType::processSample (float input, int c) noexcept
{
    const double x = finiteOrSilence (input);
    const double in = 0.35013 * f4 * (x - fb * out4[c]);
    out1[c] = in + 0.3 * in1[c] + oneMinusF * out1[c];
    in1[c] = in;
    out2[c] = out1[c] + 0.3 * in2[c] + oneMinusF * out2[c];
    in2[c] = out1[c];
    out3[c] = out2[c] + 0.3 * in3[c] + oneMinusF * out3[c];
    in3[c] = out2[c];
    out4[c] = out3[c] + 0.3 * in4[c] + oneMinusF * out4[c];
    in4[c] = out3[c];
    return (float) (2.0 * out4[c]);
}

} // namespace quor
