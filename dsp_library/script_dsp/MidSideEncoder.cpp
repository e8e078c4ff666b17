/*
 * Rescales the sum and difference of the first two channels in place, with gains fixed for the
 * whole block.
 */
#include "dsp_library/script_dsp/MidSideEncoder.h"

namespace quor::ScriptingDsp
{

MidSideEncoder::MidSideEncoder() : ModuleWithNamedParameters ({ "Width" })
{
}

void MidSideEncoder::processBlock (float** data, int numChannels, int numSamples)
{
    if (numChannels < 2)
        return;

    // A bad sample of one channel would otherwise reach both.
    sanitiseChannels (data, 2, numSamples);

    auto* l = data[0];
    auto* r = data[1];
    const auto midGain = 0.5f * (2.0f - width);
    const auto sideGain = 0.5f * width;

    for (int i = 0; i < numSamples; ++i)
    {
        // Both values are taken before either channel is overwritten. With width 2, samples 1 and
        // 0.5 give m = 0 and s = 0.5, so 0.5 and -0.5 come out.
        const auto m = (l[i] + r[i]) * midGain;
        const auto s = (l[i] - r[i]) * sideGain;
        l[i] = m + s;
        r[i] = m - s;
    }
}

void MidSideEncoder::setParameter (int index, float newValue)
{
    if (index == 0)
        width = juce::jlimit (0.0f, maxWidth, newValue);
}

} // namespace quor::ScriptingDsp
