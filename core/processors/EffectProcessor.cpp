#include "core/processors/EffectProcessor.h"

namespace quor
{

EffectProcessor::EffectProcessor (MainController* mc, const juce::String& id, int numVoices)
    : Processor (mc, id, numVoices)
{
}

EffectProcessor::~EffectProcessor() = default;

void EffectProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay (sampleRate, samplesPerBlock);

    if (sampleRate > 0.0 && samplesPerBlock > 0) // a zero rate would give a limit of 0
    {
        const double blockMs = juce::jmax (1.0, (double) samplesPerBlock / sampleRate * 1000.0);
        numSilentBlocksToSuspend = juce::roundToInt (500.0 / blockMs);
    }
}

bool EffectProcessor::isChannelSilent (const float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (std::abs (data[i]) > silenceThreshold)
            return false;

    return true;
}

} // namespace quor
