#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quor
{

class FrontendProcessor;

/** The plug-in's editor. Until the scripted interface is attached it shows the
    product name on an empty panel of the interface's size. While it exists the processor
    counts it as open, so the interface timers run. */
class FrontendProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit FrontendProcessorEditor (FrontendProcessor& processor);
    ~FrontendProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    FrontendProcessor& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendProcessorEditor)
};

} // namespace quor
