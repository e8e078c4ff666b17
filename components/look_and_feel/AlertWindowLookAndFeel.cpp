/*
 * Paints alert boxes, their buttons, popup menu backgrounds and progress bars from a shared pair
 * of colours, brightColour and darkColour, and supplies the fonts that go with them. A button can
 * replace its fill and text colours through its own colour ids, while the menu background is
 * looked up from the colours set in the constructor. The static functions at the end choose which
 * look and feel an alert gets: createForController prefers the one set by a script and falls back
 * to this class, and registerAsAlertLookAndFeel hands that choice to PresetHandler as its factory.
 */
#include "AlertWindowLookAndFeel.h"

#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"

#include "FrameworkFonts.h"
#include "WidgetColourIds.h"

namespace quor
{

AlertWindowLookAndFeel::AlertWindowLookAndFeel()
{
    // A highlighted menu item swaps the normal pair: dark text on light grey instead of light grey
    // on dark.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF252525));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFFAAAAAA));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFFAAAAAA));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF252525));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFF252525));
    // The alpha of 0x80 leaves the selection about half transparent; the focus outline uses the
    // same colour at full strength.
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x8090FFB1));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xFF90FFB1));
}

// The colour passed in by the caller is ignored. Only a bgColourId set on the button itself
// overrides brightColour; focus, enablement and mouse state then each modify that base in turn.
void AlertWindowLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                   bool isMouseOverButton, bool isButtonDown)
{
    auto base = button.isColourSpecified (bgColourId) ? button.findColour (bgColourId) : brightColour;

    const auto focused = button.hasKeyboardFocus (true);
    base = base.withMultipliedSaturation (focused ? 1.3f : 0.9f);
    // Multiplies the alpha instead of setting it, so a translucent custom colour stays
    // translucent: 0.5 becomes 0.45 when enabled and 0.25 when disabled.
    base = base.withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    // Tested before hover, because a pressed button normally has the mouse over it too and would
    // otherwise get the weaker hover contrast.
    if (isButtonDown)
        base = base.contrasting (0.2f);
    else if (isMouseOverButton)
        base = base.contrasting (0.1f);

    g.setColour (base);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 3.0f);
}

juce::Font AlertWindowLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return getAlertWindowFont();
}

void AlertWindowLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);

    auto colour = button.isColourSpecified (textColourId) ? button.findColour (textColourId) : darkColour;
    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // 30 percent of the height, capped at 4: a height of 10 gives 3, and from 12 upwards it stays
    // at 4.
    const auto yIndent = juce::jmin (4, juce::roundToInt ((float) button.getHeight() * 0.3f));
    const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to another button gets a smaller indent. For a 100 x 28 button with a font
    // height of 14, cornerSize is 14 and the cap is 8: a free side gets min (8, 9) = 8, a joined
    // one min (8, 5) = 5.
    const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));

    // Allows two lines; a scale of 0.0f selects JUCE's default minimum squash, not unlimited
    // shrinking.
    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent,
                      button.getHeight() - yIndent * 2, juce::Justification::centred, 2, 0.0f);
}

void AlertWindowLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                           const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.setGradientFill (juce::ColourGradient (withBrightnessFactor (darkColour, 1.4f), 0.0f, 0.0f,
                                             darkColour, 0.0f, (float) alert.getHeight(), false));
    g.fillAll();

    // The cast selects the 0 to 255 alpha overload; 0x1A is about 10 percent, a faint strip across
    // the top 37 pixels.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
    g.fillRect (0, 0, alert.getWidth(), 37);

    for (int i = 0; i < textLayout.getNumLines(); ++i)
    {
        auto& line = textLayout.getLine (i);

        // Runs carry their own colours, so they must be changed before the layout is drawn. Only
        // the first run of a line is recoloured, in the caller's layout itself, and a line without
        // runs has nothing to change.
        if (! line.runs.isEmpty())
            line.runs.getFirst()->colour = brightColour;
    }

    textLayout.draw (g, textArea.toFloat());

    // The border comes last so that neither the strip nor the text covers it.
    g.setColour (brightColour);
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight(), 1);
}

juce::Font AlertWindowLookAndFeel::getAlertWindowTitleFont()   { return FrameworkFonts::getLatoBold (17.0f); }
juce::Font AlertWindowLookAndFeel::getAlertWindowMessageFont() { return FrameworkFonts::getLatoBold (14.0f); }
juce::Font AlertWindowLookAndFeel::getAlertWindowFont()        { return FrameworkFonts::getLatoBold (14.0f); }
juce::Font AlertWindowLookAndFeel::getPopupMenuFont()          { return FrameworkFonts::getLatoBold (14.0f); }
juce::Font AlertWindowLookAndFeel::getComboBoxFont (juce::ComboBox&) { return FrameworkFonts::getLatoRegular (13.0f); }

void AlertWindowLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void AlertWindowLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height,
                                              double progress, const juce::String& textToShow)
{
    g.fillAll (darkColour);

    // A progress outside this range, such as a negative value or a finished 1.0, draws no frame or
    // bar, just the background and any text.
    if (progress >= 0.0 && progress < 1.0)
    {
        g.setColour (brightColour);
        g.drawRect (0, 0, width, height, 1);
        g.setGradientFill (juce::ColourGradient (brightColour, 0.0f, 0.0f,
                                                 brightColour.withAlpha ((juce::uint8) 0x99), 0.0f, (float) height, false));
        // The bar keeps 2 pixels clear on each side, inside the frame: at width 204 and progress
        // 0.5 it is 200 * 0.5 = 100 wide.
        g.fillRect (2, 2, (int) ((double) (width - 4) * progress), height - 4);
    }

    if (textToShow.isNotEmpty())
    {
        // The text can lie over both the filled and the empty part, so its colour is chosen to
        // stand out against both.
        g.setColour (juce::Colour::contrasting (brightColour, darkColour));
        g.setFont (FrameworkFonts::getLatoRegular (13.0f));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

// Each call makes a new object that the caller owns. A null controller is allowed and gives the
// default look.
std::unique_ptr<juce::LookAndFeel> AlertWindowLookAndFeel::createForController (MainController* current)
{
    if (current != nullptr && current->getCurrentScriptLookAndFeel() != nullptr)
        return std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf> (current);

    return std::make_unique<AlertWindowLookAndFeel>();
}

void AlertWindowLookAndFeel::registerAsAlertLookAndFeel()
{
    PresetHandler::setAlertLookAndFeelFactory (&createForController);
}

} // namespace quor
