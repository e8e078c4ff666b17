#pragma once

#include "MarkdownRenderer.h"

namespace quor
{

/** One rendered markdown text in a vertically scrolling view, for help popups and dialog
    texts. Links can be clicked with the left button; the page then changes inside the display.
    With resizeToFitText the display takes the text's height and reserves no scroll bar.
    Message thread only.
*/
class SimpleMarkdownDisplay : public juce::Component
{
public:
    SimpleMarkdownDisplay();
    ~SimpleMarkdownDisplay() override;

    /** Parses and shows the text (resizing the display first when resizeToFitText is set). */
    void setText (const juce::String& markdownText);

    /** Lays the text out at the display's width (less the scroll bar); sizes of 0 are ignored. */
    void resized() override;

    /** A click on the canvas: the left button follows the link under the position. */
    bool handleClick (juce::Point<float> canvasPosition, juce::ModifierKeys mods);

    bool resizeToFitText = false;
    MarkdownRenderer renderer;
    float totalHeight = 0.0f;

    static constexpr int scrollBarThickness = 13;

    struct InternalComp : public juce::Component
    {
        explicit InternalComp (SimpleMarkdownDisplay& d) : display (d) {}
        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;

        SimpleMarkdownDisplay& display;
    };

    juce::Viewport viewport;
    InternalComp canvas { *this };
};

} // namespace quor
