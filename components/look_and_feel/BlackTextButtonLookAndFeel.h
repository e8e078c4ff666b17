#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** White-on-dark text buttons and check boxes of framework dialogs and panels: a faint
    white rounded fill (brighter on hover and press, 0.2 -> 0.1 when disabled), a white
    rounded outline when toggled on, text in Lato Bold 14; check boxes draw an 18 x 18 box
    image (ticked or empty, shared by every instance) with the text beside it and a faint
    separator line along the bottom. Message thread only.
*/
class BlackTextButtonLookAndFeel : public juce::LookAndFeel_V3
{
public:
    BlackTextButtonLookAndFeel();
    ~BlackTextButtonLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;

    /** The fill alpha at the bottom of a text button (the top is 0.1 more). */
    static float getBackgroundAlpha (bool enabled, bool isMouseOverButton, bool isButtonDown);

    /** The two box images: ticked (true) and empty (false). */
    static juce::Image getTickImage (bool ticked);

    juce::Colour textColour { juce::Colours::white };
    juce::Font font;

private:
    juce::Image tickImages[2];
};

} // namespace quor
