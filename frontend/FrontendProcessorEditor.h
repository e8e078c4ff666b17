#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace quor
{

class FrontendProcessor;
class DeactiveOverlay;

/** The plug-in's editor. Until the scripted interface is attached it shows the
    product name on an empty panel of the interface's size. While it exists the processor
    counts it as open, so the interface timers run. When the processor's overlay flag is on,
    the overlay of start-up and script errors lies over the whole editor. */
class FrontendProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit FrontendProcessorEditor (FrontendProcessor& processor);
    ~FrontendProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    DeactiveOverlay* getOverlay() const noexcept { return overlay.get(); }

private:
    FrontendProcessor& owner;
    std::unique_ptr<DeactiveOverlay> overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendProcessorEditor)
};

} // namespace quor
