#pragma once

#include "components/look_and_feel/PopupLookAndFeel.h"

namespace quor
{

class MainController;

/** Styles the framework's dialogs: alert boxes (a gradient box with a 37-pixel title band
    and an outline), their text buttons (flat rounded rectangles), progress bars and the
    menus and combo boxes inside them. Base of GlobalQuorLookAndFeel; components that need
    dialog styling own one directly.

    Two colours drive it: darkColour 0xFF252525 (box and bar background, button text) and
    brightColour 0xFFAAAAAA (text, outlines, button and progress fill). A text button that
    has WidgetColourIds::bgColourId set on itself (not inherited) is filled with that colour
    instead, and one with textColourId set on itself uses it for its text.

    Message thread only.
*/
class AlertWindowLookAndFeel : public PopupLookAndFeel
{
public:
    AlertWindowLookAndFeel();

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    // juce::AlertWindow::LookAndFeelMethods
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    // juce::ComboBox::LookAndFeelMethods
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // juce::ProgressBar::LookAndFeelMethods
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

    /** The look of one alert window of the controller: the interface script's look when the
        controller holds a script look-and-feel object, else a plain AlertWindowLookAndFeel
        (also without a controller). */
    static std::unique_ptr<juce::LookAndFeel> createForController (MainController* current);

    /** Makes createForController the engine's alert look (PresetHandler::createAlertWindowLookAndFeel);
        called once at start-up. */
    static void registerAsAlertLookAndFeel();

    const juce::Colour darkColour { 0xFF252525 };
    const juce::Colour brightColour { 0xFFAAAAAA };
};

} // namespace quor
