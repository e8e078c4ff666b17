#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The framework's base look-and-feel for popup menus, menu bars, combo boxes and
    tooltips: a dark grey scheme set in the embedded Lato fonts. AlertWindowLookAndFeel
    derives from it, and through that GlobalQuorLookAndFeel and every look-and-feel of the
    framework; editors that only need menu and combo-box styling own one by value.

    Colours it sets (JUCE ids): PopupMenu background 0xFF333333, text 0xFFAAAAAA,
    highlighted background 0xFFAAAAAA, highlighted text 0xFF333333, header text 0xFFAAAAAA.
    Of the framework ids (WidgetColourIds) it reads itemColour1Id / itemColour2Id (the two
    fills of a widget), itemColour3Id (its outline) and textColourId (its text).

    A combo box may carry the component property "popupAlignment" ("top", "topRight" or
    "bottomRight"): its menu then opens one (scaled) box height above and/or one box width
    to the right of the usual place.

    Message thread only, like every JUCE look-and-feel.
*/
class PopupLookAndFeel : public juce::LookAndFeel_V3
{
public:
    PopupLookAndFeel();
    ~PopupLookAndFeel() override;

    /** Replaces the font of combo boxes, popup menus and the "nothing selected" text; takes
        effect with the next paint. The script combo-box wrapper and the main controller's
        global font call it. */
    void setComboBoxFont (juce::Font f);
    const juce::Font& getComboBoxFontMember() const noexcept { return comboBoxFont; }

    /** The standard control background: a vertical gradient from the component's
        itemColour1Id (0x66333333 without a component) to its itemColour2Id (0xFB111111),
        brightened when highlighted, inside a 1-pixel itemColour3Id frame (white at 0x4C
        without a component). Nothing visible for a zero width or height. */
    static void drawWidgetBackground (juce::Graphics& g, int x, int y, int width, int height,
                                      juce::Component* c = nullptr, bool isHighlighted = false);

    /** A bevelled strip: a faint white-to-black gradient with a light top and dark bottom line. */
    static void drawBevelStrip (juce::Graphics& g, juce::Rectangle<int> area);

    /** The colour with its HSB brightness multiplied by f (capped at 1.0), hue, saturation
        and alpha kept. */
    static juce::Colour withBrightnessFactor (juce::Colour c, float f);

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& name) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar, juce::MenuBarComponent&) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar, juce::MenuBarComponent&) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    bool shouldPopupMenuScaleWithTargetComponent (const juce::PopupMenu::Options&) override;

    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    // juce::TooltipWindow::LookAndFeelMethods
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // juce::PropertyComponent::LookAndFeelMethods
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;

private:
    juce::Font comboBoxFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupLookAndFeel)
};

/** Shows the menu modally and synchronously at the target (its screen bounds; with
    alignToTarget false, or without a target, at the mouse position) and returns the chosen
    item id, 0 when dismissed. Message thread only, never from the audio thread or a host
    callback: it runs a modal loop. */
int showPopupMenuAtComponent (juce::PopupMenu& menu, juce::Component* target, bool alignToTarget);

} // namespace quor
