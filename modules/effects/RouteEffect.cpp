/*
 * Each block is metered, mixed according to the matrix's sends and metered again, all under one
 * try-lock; the sends add to what the destination already holds, and the source channel keeps its
 * signal.
 */
#include "modules/effects/RouteEffect.h"

namespace quor
{

RouteEffect::RouteEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    attachModulationChains();
}

void RouteEffect::meter (const juce::AudioBuffer<float>& buffer, bool isSource) noexcept
{
    auto& m = getMatrix();
    float values[maxChannels] = {};
    const int n = buffer.getNumSamples();

    for (int i = 0; i < juce::jmin ((int) maxChannels, buffer.getNumChannels()); ++i)
    {
        // A channel with neither connection nor send reports 0 even when it carries signal.
        const bool connected = m.getConnectionForSourceChannel (i) != -1 || m.getSendForSourceChannel (i) != -1;

        if (connected && ! buffer.hasBeenCleared() && n > 0)
            values[i] = buffer.getMagnitude (i, 0, n);
    }

    m.setGainValues (values, isSource);
}

void RouteEffect::processWholeBuffer (juce::AudioBuffer<float>& buffer)
{
    auto& m = getMatrix();
    ReadWriteSpinLock::ScopedTryReadLock sl (m.getLock());

    if (! sl.ok())
        return;

    const bool metering = m.isPeakMeteringEnabled();

    if (metering)
        meter (buffer, true);

    const int numChannels = juce::jmin (buffer.getNumChannels(), m.getNumSourceChannels(), (int) maxChannels);
    const int n = buffer.getNumSamples();

    for (int i = 0; i < numChannels; ++i)
    {
        const int d = m.getSendForSourceChannel (i);

        // Sends work in place, so they can cascade: with sends 0 to 1 and 1 to 2, samples 0.5 and
        // 0.25 make channel 1 0.75, and channel 2 receives that 0.75.
        if (d != -1 && d < m.getNumDestinationChannels() && d < buffer.getNumChannels() && n > 0)
            buffer.addFrom (d, 0, buffer, i, 0, n);
    }

    if (metering)
        meter (buffer, false);
}

} // namespace quor
