#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The drawing interface of the user-preset browser: its background, the list columns,
    list items with their favourite and delete icons, tag buttons, the search bar and the
    dialog, plus the browser's text buttons. A mix-in with default drawing: the browser's
    own DefaultPresetBrowserLookAndFeel combines it with LookAndFeel_V3; a look-and-feel
    that implements it restyles the browser (the browser casts its look-and-feel to this
    interface and falls back to its own default).

    The colours are what scripts call "bgColour" (background; fully transparent paints
    nothing), "itemColour" (highlight), "textColour" and "itemColour2" (the dimming behind
    the dialog). Message thread only.
*/
class PresetBrowserLookAndFeelMethods
{
public:
    virtual ~PresetBrowserLookAndFeelMethods() = default;

    /** "favorite_on", "favorite_off" and "searchIcon"; an empty path for other ids. */
    virtual juce::Path createPresetBrowserIcons (const juce::String& id);

    virtual void drawPresetBrowserBackground (juce::Graphics& g, juce::Component& browser);
    virtual void drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int columnIndex,
                                                    juce::Rectangle<int> listArea, const juce::String& emptyText);
    virtual juce::Font getTagFont (juce::Component& tag);
    virtual void drawPresetBrowserTag (juce::Graphics& g, juce::Component* tag, bool hover, bool blinking, bool active,
                                       bool selected, const juce::String& name, juce::Rectangle<int> area);
    virtual void drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                          juce::Rectangle<int> labelArea, const juce::String& title, const juce::String& text);
    virtual void drawPresetBrowserListItem (juce::Graphics& g, juce::Component& column, int columnIndex, int rowIndex,
                                            const juce::String& itemName, juce::Rectangle<int> position, bool rowIsSelected,
                                            bool deleteMode, bool hover);
    virtual void drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& editor, juce::Rectangle<int> area);

    /** Text-button background: a faint rounded fill while the toggle state is on. */
    void drawPresetBrowserButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                            bool isMouseOver, bool isDown);

    /** Text-button text in the highlight colour (dimmer unless hovered or on), one pixel
        lower while pressed, and a faint fill while hovered. */
    void drawPresetBrowserButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOver, bool isDown);

    /** The drop shadow of the browser's icon buttons (black at alpha 0x80, radius 3, no offset);
        one shared effect, message thread only. */
    static juce::DropShadowEffect& getIconShadow();

    /** The cross drawn at the right of list items in delete mode. */
    static juce::Path createDeleteIcon();

    juce::Colour backgroundColour { 0x00000000 };
    juce::Colour highlightColour { 0xffffa8a8 };
    juce::Colour textColour { 0xe6ffffff };
    juce::Colour modalBackgroundColour { 0xb2000000 };
    juce::Font font;
};

/** The browser's own look-and-feel: LookAndFeel_V3 with the preset-browser drawing; its
    text buttons draw through the preset-browser button methods. */
class DefaultPresetBrowserLookAndFeel : public juce::LookAndFeel_V3,
                                        public PresetBrowserLookAndFeelMethods
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isMouseOverButton, bool isButtonDown) override;
};

} // namespace quor
