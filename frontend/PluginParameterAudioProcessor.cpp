#include "PluginParameterAudioProcessor.h"

namespace quor
{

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
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    nonRealtimeModeChanged (isNonRealtime);
}

bool PluginParameterAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // A layout without an input or output bus counts as 0 channels there.
    const auto numIns = layout.inputBuses.isEmpty() ? 0 : layout.getMainInputChannels();
    const auto numOuts = layout.outputBuses.isEmpty() ? 0 : layout.getMainOutputChannels();

    return (numIns == 1 || numIns == 2) && numIns == numOuts;
}

juce::Result PluginParameterAudioProcessor::readStateInformation (const void* data, int sizeInBytes)
{
    setStateInformation (data, sizeInBytes);
    return juce::Result::ok();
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

void PluginParameterAudioProcessor::prepareBypassDelays (double sampleRate)
{
    const auto latency = juce::jmax (0, getLatencySamples());

    if (bypassDelays.empty())
    {
        for (int c = 0; c < maxBypassChannels; ++c)
            bypassDelays.push_back (std::make_unique<LatencyDelayLine>());
    }

    for (auto& line : bypassDelays)
    {
        line->prepareToPlay (sampleRate);
        line->setFadeTimeSamples (0);
    }

    if (latency == delayLatency.load())
        return;

    for (auto& line : bypassDelays)
        line->setDelayTimeSamples (juce::jmin (latency, LatencyDelayLine::maxDelay));

    const auto wasPrepared = delayLatency.exchange (latency) >= 0;

    if (wasPrepared || latency != 0)
        updateHostDisplay (ChangeDetails().withLatencyChanged (true).withParameterInfoChanged (true).withProgramChanged (true));
}

void PluginParameterAudioProcessor::processBypassed (juce::AudioBuffer<float>& buffer) noexcept
{
    if (bypassDelays.empty())
        return;

    const auto latency = juce::jmax (0, getLatencySamples());

    if (latency != delayLatency.load())
    {
        for (auto& line : bypassDelays)
            line->setDelayTimeSamples (juce::jmin (latency, LatencyDelayLine::maxDelay));

        delayLatency.store (latency);
    }

    if (latency == 0)
        return;

    const auto numChannels = juce::jmin ((int) bypassDelays.size(), buffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        bypassDelays[(size_t) c]->processBlock (buffer.getWritePointer (c), buffer.getNumSamples());
}

} // namespace quor
