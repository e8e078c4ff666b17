#include "FrontendProcessor.h"

#include "core/frontend/FrontendProcessorEditor.h"
#include "tools/platform/ProductInfo.h"

namespace quor
{

FrontendProcessor::FrontendProcessor()
    : PluginParameterAudioProcessor (ProductInfo::productName)
{
}

FrontendProcessor::~FrontendProcessor() = default;

void FrontendProcessor::prepareToPlay (double, int)
{
    setLatencySamples (0);
}

void FrontendProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Pass-through: clear any output channel that has no matching input.
    for (auto c = getTotalNumInputChannels(); c < getTotalNumOutputChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());

    midi.clear();
}

juce::AudioProcessorEditor* FrontendProcessor::createEditor()
{
    return new FrontendProcessorEditor (*this);
}

void FrontendProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state ("ControlData");
    state.setProperty ("Version", ProductInfo::version, nullptr);

    juce::MemoryOutputStream out (destData, false);
    state.writeToStream (out);
}

void FrontendProcessor::setStateInformation (const void*, int)
{
    // The saved state holds only the version so far: there is nothing to restore.
}

} // namespace quor
