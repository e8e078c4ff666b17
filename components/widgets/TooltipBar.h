#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** A strip that shows the tooltip of the component under the mouse instead of a floating
    tooltip window, with an information icon before the text.

    Every 30 ms it looks at the component under the mouse. Only components inside the editor
    count (the nearest ModalBaseWindow above the bar; a bar outside one shows nothing): a
    tooltip client shows its tooltip at full strength, any other component of the editor
    lets the shown text fade (alpha falls from 3.0 by 0.1 per tick and the text goes at 0),
    a component outside the editor changes nothing. Colours keep their own alpha multiplied
    by alpha, clamped: at 3.0 the icon (0x33) draws at 0x99 and the text (0xcc) at 0xff.

    Drawing goes through LookAndFeelMethods, which other look-and-feels may implement.
    Thread contract: message thread only (timer and paint).
*/
class TooltipBar : public juce::Component,
                   private juce::Timer
{
public:
    enum ColourIds
    {
        iconColour = 1,
        textColour = 16,
        backgroundColour = 0x100
    };

    class LookAndFeelMethods
    {
    public:
        LookAndFeelMethods();
        virtual ~LookAndFeelMethods() = default;

        virtual void drawTooltipBar (juce::Graphics& g, TooltipBar& bar, float alpha, const juce::String& text);

        /** A circled "i". */
        juce::Path infoIcon;
    };

    class DefaultLookAndFeel : public juce::LookAndFeel_V3,
                               public LookAndFeelMethods
    {
    };

    TooltipBar();
    ~TooltipBar() override;

    void paint (juce::Graphics& g) override;

    /** One tick of the poll, for the given component under the mouse (may be null). */
    void updateFromComponentUnderMouse (juce::Component* underMouse);

    /** Shows a text at full strength; an empty text fades like fadeStep. */
    void showText (const juce::String& text);

    /** Starts the fade, or takes the next step of a running one. */
    void fadeStep();

    float getAlpha() const noexcept { return alpha; }
    bool isFading() const noexcept { return fading; }
    const juce::String& getCurrentText() const noexcept { return currentText; }

    juce::Font font { 14.0f };
    bool showInfoIcon = true;

private:
    void timerCallback() override;

    DefaultLookAndFeel defaultLaf;
    float alpha = 0.0f;
    bool fading = false;
    juce::String currentText;
};

} // namespace quor
