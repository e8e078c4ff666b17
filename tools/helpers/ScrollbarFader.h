#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Makes registered scroll bars light up when they move and fade out afterwards: full
    opacity for 500 ms after a move, then 0.05 less every 30 ms down to 0.1, where they stay
    until the next move. Bars are drawn as thin thumbs with rounded ends by the fader's own
    look-and-feel and held weakly; a deleted bar is skipped.
    Message thread only.
*/
class ScrollbarFader : public juce::Timer,
                       public juce::ScrollBar::Listener
{
public:
    struct Laf : public juce::LookAndFeel_V4
    {
        void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                            bool isMouseOver, bool isMouseDown) override;

        juce::Colour bg { 0x00000000u };
    };

    ScrollbarFader() = default;
    ~ScrollbarFader() override;

    void addScrollBarToAnimate (juce::ScrollBar& bar);

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void timerCallback() override;

    static constexpr int waitMs = 500;
    static constexpr int stepMs = 30;
    static constexpr float step = 0.05f;
    static constexpr float minimumAlpha = 0.1f;

    Laf laf;
    bool fading = false;
    juce::Array<juce::Component::SafePointer<juce::ScrollBar>> fadedBars;
};

} // namespace quor
