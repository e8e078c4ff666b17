#include "core/processors/Modulation.h"

namespace quor
{

namespace
{
juce::NotificationType toNotification (dispatch::DispatchType t) noexcept
{
    switch (t)
    {
        case dispatch::DispatchType::dontDispatch: return juce::dontSendNotification;
        case dispatch::DispatchType::async:
        case dispatch::DispatchType::asyncHiPriority: return juce::sendNotificationAsync;
        default: return juce::sendNotificationSync;
    }
}
} // namespace

Modulation::Modulation (Mode m)
{
    smoothedIntensity.reset (0);
    smoothedIntensity.setCurrentAndTargetValue (0.0f);
    initialiseMode (m);
}

void Modulation::initialiseMode (Mode m)
{
    mode = m;
    intensity = m == PitchMode ? 0.0f : 1.0f;
    bipolar = m == PitchMode || m == PanMode;
    modeBroadcaster.sendMessage (juce::dontSendNotification, (int) m);
    intensityBroadcaster.sendMessage (juce::dontSendNotification, intensity);
}

Modulation::~Modulation() = default;

void Modulation::setMode (Mode newMode, dispatch::DispatchType notify)
{
    mode = newMode;
    modeBroadcaster.sendMessage (toNotification (notify), (int) newMode);
}

void Modulation::setIntensity (float newIntensity)
{
    intensity = newIntensity;

    if (newIntensity != smoothedIntensity.getTargetValue())
    {
        if (intensityRampLength > 0)
            smoothedIntensity.setTargetValue (newIntensity);
        else
            smoothedIntensity.setCurrentAndTargetValue (newIntensity);
    }

    intensityBroadcaster.sendMessage (juce::sendNotificationAsync, newIntensity);
}

void Modulation::setIntensityRampLength (int numSamples)
{
    intensityRampLength = juce::jmax (0, numSamples);
    const float current = smoothedIntensity.getCurrentValue();
    smoothedIntensity.reset (intensityRampLength);
    smoothedIntensity.setCurrentAndTargetValue (current);
    smoothedIntensity.setTargetValue (intensity);
}

float Modulation::getDisplayIntensity() const noexcept
{
    switch (mode)
    {
        case PitchMode: return intensity * 12.0f;
        case PanMode: return intensity * 100.0f;
        default: return intensity;
    }
}

void Modulation::setDisplayIntensity (float v)
{
    switch (mode)
    {
        case PitchMode: setIntensity (v / 12.0f); break;
        case PanMode: setIntensity (v / 100.0f); break;
        default: setIntensity (v); break;
    }
}

void Modulation::convertOctavesToPitchFactors (float* values, int n) noexcept
{
    if (n <= 0)
        return;

    if (n == 1)
    {
        values[0] = std::pow (2.0f, values[0]);
        return;
    }

    const float a = std::pow (2.0f, values[0]);
    const float b = std::pow (2.0f, values[n - 1]);

    if (std::abs (b - a) < 0.0003f)
    {
        juce::FloatVectorOperations::fill (values, (a + b) * 0.5f, n);
        return;
    }

    const float step = (b - a) / (float) n;

    for (int k = 0; k < n; ++k)
        values[k] = a + (float) k * step;
}

} // namespace quor
