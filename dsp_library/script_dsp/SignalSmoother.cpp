/*
 * Filters the first two channels in place, each through a smoother with its own running state,
 * while both share one smoothing time.
 */
#include "dsp_library/script_dsp/SignalSmoother.h"

namespace quor::ScriptingDsp
{

SignalSmoother::SignalSmoother() : ModuleWithNamedParameters ({ "SmoothingTime" })
{
}

void SignalSmoother::prepareToPlay (double sampleRate, int)
{
    for (auto& s : smoothers)
        s.prepareToPlay (sampleRate);
}

void SignalSmoother::processBlock (float** data, int numChannels, int numSamples)
{
    for (int c = 0; c < juce::jmin (2, numChannels); ++c)
        smoothers[c].smoothBuffer (data[c], numSamples);
}

float SignalSmoother::getParameter (int index) const
{
    // The setter writes the same time to both smoothers, so the first one answers for the pair.
    return index == 0 ? smoothers[0].getSmoothingTime() : 0.0f;
}

void SignalSmoother::setParameter (int index, float newValue)
{
    if (index != 0)
        return;

    for (auto& s : smoothers)
        s.setSmoothingTime (newValue);
}

} // namespace quor::ScriptingDsp
