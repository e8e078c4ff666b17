/*
 * Fills a modulation block from a hosted node and falls back to a held value when the node cannot
 * run. Events reach the node through their own handler, so the render call passes no event buffer.
 * Both paths take the effect's read lock separately. The last sample of a rendered block is the
 * value later blocks repeat.
 */
#include "modules/effects/HardcodedTimeVariantModulator.h"

namespace quor
{

HardcodedTimeVariantModulator::OneChannelRouting::OneChannelRouting()
{
    getMatrix().setNumSourceChannels (1);
    getMatrix().setNumDestinationChannels (1);
    getMatrix().clearAllConnections();
    getMatrix().addConnection (0, 0);
}

HardcodedTimeVariantModulator::HardcodedTimeVariantModulator (MainController* mc, const juce::String& id, Mode m)
    : TimeVariantModulator (mc, id, m),
      HardcodedSwappableEffect (mc, false),
      lastNodeValue (getInitialValue())
{
    // Needs the routing member, which does not exist yet while the base constructors run.
    checkHardcodedChannelCount();
}

HardcodedTimeVariantModulator::~HardcodedTimeVariantModulator() = default;

void HardcodedTimeVariantModulator::setHardcodedAttributeNames (const juce::Array<juce::Identifier>& names)
{
    parameterNames = names;
    updateParameterSlots();
}

juce::String HardcodedTimeVariantModulator::prepareNode (nodeflow::OpaqueNode& node, int numChannels)
{
    auto error = HardcodedSwappableEffect::prepareNode (node, numChannels);

    // Without a valid rate and block size the node is left unreset; a later prepareToPlay comes
    // through here again.
    if (error.isEmpty() && getSampleRate() > 0.0 && getLargestBlockSize() > 0)
        node.reset();

    return error;
}

void HardcodedTimeVariantModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);
    lastNodeValue = getInitialValue();
    reprepareNode();
}

void HardcodedTimeVariantModulator::handleQuorEvent (const QuorEvent& e)
{
    const ScopedAudioReadLock sl (getHardcodedLock());

    if (sl.ok() && getOpaqueNode() != nullptr)
    {
        // The node takes a mutable event, so it gets a copy. An event arriving while a writer
        // holds the lock is dropped, not queued.
        auto copy = e;
        getOpaqueNode()->handleEvent (copy);
    }
}

void HardcodedTimeVariantModulator::calculateBlock (int startSample, int numSamples)
{
    if (numSamples <= 0)
        return;

    float* values = internalBuffer.getWritePointer (0, startSample);

    {
        const ScopedAudioReadLock sl (getHardcodedLock());

        if (sl.ok() && hasNode() && doesChannelCountMatch())
        {
            juce::FloatVectorOperations::clear (values, numSamples);
            float* channels[1] = { values };
            // The view already begins at startSample, hence offset 0 below: with startSample 64
            // and numSamples 32, view sample 0 is buffer sample 64.
            juce::AudioBuffer<float> view (channels, 1, numSamples); // refers, never allocates

            if (processNode (view, nullptr, 0, numSamples, false))
            {
                // Non-finite node output counts as silence.
                for (int i = 0; i < numSamples; ++i)
                    if (! std::isfinite (values[i]))
                        values[i] = 0.0f;

                // Read after the clean-up above, so the held value is finite.
                lastNodeValue = values[numSamples - 1];
                return;
            }
        }
    }

    juce::FloatVectorOperations::fill (values, lastNodeValue, numSamples);
}

juce::ValueTree HardcodedTimeVariantModulator::saveToValueTree() const
{
    auto v = TimeVariantModulator::saveToValueTree();
    // Return this result rather than v, as it can be a different tree.
    return writeHardcodedData (v);
}

void HardcodedTimeVariantModulator::loadFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::loadFromValueTree (v);
    restoreHardcodedData (v);
}

} // namespace quor
