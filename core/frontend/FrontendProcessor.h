#pragma once

#include "core/frontend/PluginParameterAudioProcessor.h"

namespace quor
{

/** The plug-in's audio processor, as the host sees it.

    For now it carries only the plug-in's shape (buses, programs, name) and passes
    audio through unchanged with no latency; the engine (main controller, module
    tree, the clipper and the scripted interface) is attached to it as it is built. */
class FrontendProcessor : public PluginParameterAudioProcessor
{
public:
    FrontendProcessor();
    ~FrontendProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The size of the product's interface, in points. */
    static constexpr int interfaceWidth = 1120;
    static constexpr int interfaceHeight = 740;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendProcessor)
};

} // namespace quor
