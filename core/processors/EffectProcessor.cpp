/*
 * Keeps what the effect families share: a list of modulation chains, the passing of events and
 * block modulation to them, and the silence limit. A concrete effect declares its chains with
 * addModulationChain, then calls attachModulationChains once, which closes the list. prepareToPlay
 * publishes two independent values through relaxed atomics.
 */
#include "core/processors/EffectProcessor.h"

namespace quor
{

EffectProcessor::EffectProcessor (MainController* mc, const juce::String& id, int numVoices)
    : Processor (mc, id, numVoices)
{
}

EffectProcessor::~EffectProcessor() = default;

BufferedModulatorChain* EffectProcessor::addModulationChain (const juce::String& chainId, int type, Modulation::Mode mode)
{
    if (modulationChainsAttached)
    {
        jassertfalse; // the list is closed by attachModulationChains
        return nullptr;
    }

    return modChains.add (new BufferedModulatorChain (this, chainId, getVoiceAmount(), type, mode));
}

void EffectProcessor::attachModulationChains()
{
    jassert (! modulationChainsAttached);
    updateParameterSlots (getNumParameters());

    for (auto* r : modChains)
    {
        auto* chain = r->getChain();
        chain->setParentProcessor (this);

        for (int i = 0; i < chain->getNumChildProcessors(); ++i)
            chain->getChildProcessor (i)->setParentProcessor (chain);
    }

    modulationChainsAttached = true;
}

void EffectProcessor::calculateBlockModulation (int startSample, int numSamples) noexcept
{
    for (auto* r : modChains)
        r->calculateSingleVoiceBlock (startSample, numSamples);
}

void EffectProcessor::handleQuorEvent (const QuorEvent& event)
{
    for (auto* r : modChains)
        r->handleQuorEvent (event);
}

void EffectProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay (sampleRate, samplesPerBlock);

    if (sampleRate > 0.0 && samplesPerBlock > 0) // a zero rate would give a limit of 0
    {
        // At 44100 Hz and 512 samples a block lasts 11.6 ms, which gives a limit of 43 blocks.
        // Blocks shorter than 1 ms count as 1 ms, so the limit never exceeds 500.
        const double blockMs = juce::jmax (1.0, (double) samplesPerBlock / sampleRate * 1000.0);
        numSilentBlocksToSuspend.store (juce::roundToInt (500.0 / blockMs), std::memory_order_relaxed);
    }

    static const juce::Identifier sendContainerType ("SendContainer");
    // The search needs the parent link, so an effect must have its parent before it is prepared,
    // as EffectChainHandler::add does.
    const auto* parentSynth = findParentProcessor (true);
    inSendContainer.store (parentSynth != nullptr && parentSynth->getType() == sendContainerType, std::memory_order_relaxed);

    for (auto* r : modChains)
        r->prepareToPlay (sampleRate, samplesPerBlock);
}

// Stops at the first sample above the threshold; an empty range counts as silent.
bool EffectProcessor::isChannelSilent (const float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (std::abs (data[i]) > silenceThreshold)
            return false;

    return true;
}

} // namespace quor
