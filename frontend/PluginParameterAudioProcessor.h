#pragma once

#include "tools/audio/DelayLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace quor
{

/** The layer between JUCE's AudioProcessor and the engine's front-end processor.

    It fixes what a host sees of the plug-in's shape: the product name, one stereo
    input bus "Input" and one stereo output bus "Output", the channel names, which
    layouts are accepted (1 -> 1 or 2 -> 2 channels), a single program "Default"
    and the non-realtime switch. Host parameters are ordinary JUCE parameters
    added by the front end; this layer keeps no list of its own. */
class PluginParameterAudioProcessor : public juce::AudioProcessor
{
public:
    explicit PluginParameterAudioProcessor (const juce::String& productName);
    ~PluginParameterAudioProcessor() override;

    /** The bus layout every instance starts with: stereo "Input" and "Output". */
    static BusesProperties getDefaultBusesProperties();

    const juce::String getName() const override { return productName; }

    void setNonRealtime (bool isNonRealtime) noexcept override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;
    bool isInputChannelStereoPair (int) const override { return true; }
    bool isOutputChannelStereoPair (int) const override { return true; }

    /** Restores a host's state as setStateInformation does, and says whether the plug-in took
        it: bytes it refuses leave it as it was, and the reason comes back. The VST3 wrapper
        answers the host's setState from this, so that a host can tell its user. This layer's
        own version hands the bytes to setStateInformation and takes them. */
    virtual juce::Result readStateInformation (const void* data, int sizeInBytes);

    /** "Right" for channel 1, "Left" for every other index. */
    static juce::String getChannelName (int channelIndex);

    //==============================================================================
    // Bypass aligned with the reported latency

    /** Lines are made for this many channels, whatever the layout, so that the audio
        thread never allocates when a later layout has more channels than the first. */
    static constexpr int maxBypassChannels = 2;

    /** Builds the bypass delay lines (once) and sets their delay to the reported latency,
        clamped to 32767 samples, jumping without a cross-fade. A latency of 0 gives a delay
        of 0: bypassed audio is then untouched. Tells the host when the latency it aligns
        with changed. Message thread, while processing is stopped. */
    void prepareBypassDelays (double sampleRate);

    /** Runs each channel (up to the lines built) through its delay line in place. A
        latency that changed since prepareBypassDelays reaches the lines here, so the delay
        always equals the latency the host was told. Audio thread: no allocation. */
    void processBypassed (juce::AudioBuffer<float>& buffer) noexcept;

    /** The latency the delay lines were last set to; -1 before the first prepare. */
    int getBypassDelayLatency() const noexcept { return delayLatency.load(); }

protected:
    /** Called after the non-realtime flag changed, so the engine can follow it
        (the sample manager's offline flag). */
    virtual void nonRealtimeModeChanged (bool /*isNonRealtime*/) noexcept {}

private:
    const juce::String productName;

    // Created by prepareBypassDelays (message thread, processing stopped); only their
    // delay changes afterwards, under each line's own spin lock.
    std::vector<std::unique_ptr<LatencyDelayLine>> bypassDelays;
    std::atomic<int> delayLatency { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginParameterAudioProcessor)
};

} // namespace quor
