#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

    /** "Right" for channel 1, "Left" for every other index. */
    static juce::String getChannelName (int channelIndex);

protected:
    /** Called after the non-realtime flag changed, so the engine can follow it
        (the sample manager's offline flag). */
    virtual void nonRealtimeModeChanged (bool /*isNonRealtime*/) noexcept {}

private:
    const juce::String productName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginParameterAudioProcessor)
};

} // namespace quor
