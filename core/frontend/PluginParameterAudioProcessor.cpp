/*
 * Fixes the bus shape and channel names a host sees, and passes changes of the non-realtime switch
 * on to a hook that subclasses can override.
 */
#include "PluginParameterAudioProcessor.h"

namespace quor
{

// The bus properties come from a static method because the base class is not yet constructed when
// they are needed.
PluginParameterAudioProcessor::PluginParameterAudioProcessor (const juce::String& name)
    : juce::AudioProcessor (getDefaultBusesProperties()),
      productName (name)
{
}

PluginParameterAudioProcessor::~PluginParameterAudioProcessor() = default;

juce::AudioProcessor::BusesProperties PluginParameterAudioProcessor::getDefaultBusesProperties()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

void PluginParameterAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // The base stores the flag first, so the hook already sees the new value through
    // isNonRealtime().
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    nonRealtimeModeChanged (isNonRealtime);
}

bool PluginParameterAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // A layout without an input or output bus counts as 0 channels there.
    const auto numIns = layout.inputBuses.isEmpty() ? 0 : layout.getMainInputChannels();
    const auto numOuts = layout.outputBuses.isEmpty() ? 0 : layout.getMainOutputChannels();

    // Equality alone would accept 0 in with 0 out; the range check on numIns rejects that, while 1
    // in with 2 out fails the equality.
    return (numIns == 1 || numIns == 2) && numIns == numOuts;
}

juce::String PluginParameterAudioProcessor::getChannelName (int channelIndex)
{
    return channelIndex == 1 ? "Right" : "Left";
}

const juce::String PluginParameterAudioProcessor::getInputChannelName (int channelIndex) const
{
    return getChannelName (channelIndex);
}

const juce::String PluginParameterAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return getChannelName (channelIndex);
}

} // namespace quor
