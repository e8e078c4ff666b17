/*
 * Asks for the block's modulation first, then runs applyEffect over consecutive pieces of the
 * range.
 */
#include "core/processors/MonophonicEffectProcessor.h"

namespace quor
{

MonophonicEffectProcessor::MonophonicEffectProcessor (MainController* mc, const juce::String& id)
    : EffectProcessor (mc, id, 1)
{
}

MonophonicEffectProcessor::~MonophonicEffectProcessor() = default;

void MonophonicEffectProcessor::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    calculateBlockModulation (startSample, numSamples);

    while (numSamples > 0)
    {
        // A 150-sample block gives pieces of 64, 64 and 22; zero samples skip the loop.
        const int n = juce::jmin (pieceSize, numSamples);
        applyEffect (buffer, startSample, n);
        startSample += n;
        numSamples -= n;
    }
}

} // namespace quor
