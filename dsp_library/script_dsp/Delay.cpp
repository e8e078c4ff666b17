#include "dsp_library/script_dsp/Delay.h"

#include <cmath>

namespace quor::ScriptingDsp
{

Delay::Delay() : ModuleWithNamedParameters ({ "DelayTime" }), left (std::make_unique<Line>()), right (std::make_unique<Line>())
{
}

Delay::~Delay() = default;

void Delay::prepareToPlay (double sampleRate, int)
{
    left->prepareToPlay (sampleRate);
    right->prepareToPlay (sampleRate);
    applyDelayTime();
}

void Delay::processBlock (float** data, int numChannels, int numSamples)
{
    if (numChannels > 0)
        left->processBlock (data[0], numSamples);

    if (numChannels > 1)
        right->processBlock (data[1], numSamples);
}

float Delay::getParameter (int index) const
{
    return index == 0 ? delayMilliseconds : 0.0f;
}

void Delay::setParameter (int index, float newValue)
{
    if (index != 0)
        return;

    delayMilliseconds = juce::jmax (0.0f, newValue);
    applyDelayTime();
}

void Delay::applyDelayTime() noexcept
{
    // Rounded to the nearest sample: a time that is a whole number of samples gives exactly
    // that delay, whatever the rounding of the product.
    for (auto* line : { left.get(), right.get() })
    {
        const auto samples = (double) delayMilliseconds * 0.001 * line->getSampleRate();
        line->setDelayTimeSamples ((int) juce::jlimit (0.0, (double) Line::maxDelay, std::round (samples)));
    }
}

} // namespace quor::ScriptingDsp
