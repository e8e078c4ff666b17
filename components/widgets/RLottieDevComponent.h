#pragma once

#include "components/look_and_feel/QuPropertyPanelLookAndFeel.h"
#include "components/widgets/RLottieComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace quor
{

/** A small workbench for Lottie animations ("RLottieDevPanel"): "Load" takes an animation
    from the clipboard (JSON or compressed text), shows it in the player and its JSON,
    formatted, in the editor below; "Play" plays it (the button reads "Stop" while it does)
    and the timeline follows; moving the timeline stops playing and shows that frame;
    "Compress" turns the editor's JSON into the compressed text that script panels take.
    "Apply changes" has no action.

    Layout: the editor takes the bottom third, a row of at most 28 pixels above it holds
    "Load" and "Apply changes" (at most 100 each) on the left, "Compress" (80) at the right
    end, "Play" (80) left of it and the timeline between; the player fills the rest above,
    5 pixels in from the left. With a manager whose initialisation failed only its message
    shows.

    The clipboard text is outside data: it goes through the animation's bounded reader, and
    text it refuses leaves an empty editor and an empty animation. Message thread only.
*/
class RLottieDevComponent : public juce::Component,
                            public juce::Timer
{
public:
    static constexpr int timelineIntervalMs = 50;

    explicit RLottieDevComponent (juce::WeakReference<RLottieManager> manager);
    ~RLottieDevComponent() override;

    /** What "Load" does with the clipboard's text. */
    void loadFromText (const juce::String& text);

    /** What "Compress" does with the editor's text. */
    void compressDocument();

    juce::String getDocumentText() const { return document.getAllContent(); }

    RLottieComponent& getPlayer() noexcept { return player; }
    juce::CodeEditorComponent& getEditor() noexcept { return editor; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getApplyButton() noexcept { return applyButton; }
    juce::TextButton& getPlayButton() noexcept { return playButton; }
    juce::TextButton& getCompressButton() noexcept { return compressButton; }
    juce::Slider& getTimeline() noexcept { return timeline; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    void playStateChanged();
    void timelineMoved();
    bool managerFailed() const;

    QuPropertyPanelLookAndFeel laf;
    juce::WeakReference<RLottieManager> manager;
    RLottieComponent player;
    juce::CodeDocument document;
    juce::CodeEditorComponent editor { document, nullptr };
    juce::TextButton loadButton { "Load" }, applyButton { "Apply changes" };
    juce::Slider timeline { "Timeline" };
    juce::TextButton playButton { "Play" }, compressButton { "Compress" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieDevComponent)
};

} // namespace quor
