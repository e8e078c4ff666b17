#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The framework's dark look of property panels and the widgets inside them (text buttons,
    combo boxes, labels, linear sliders, popup menus): dark grey rows with faint separator
    lines, the property names right-aligned in a label column on the left, green highlights
    and Lato fonts.

    The label column is at most labelWidth wide and never wider than a third of the row
    (getPropertyComponentContentPosition); owners set labelWidth and the fonts
    (setFontForAll) after construction. Message thread only.
*/
class QuPropertyPanelLookAndFeel : public juce::LookAndFeel_V3
{
public:
    QuPropertyPanelLookAndFeel();
    ~QuPropertyPanelLookAndFeel() override;

    /** Assigns the font to the combo-box, text-button, label and popup-menu fonts. */
    void setFontForAll (const juce::Font& font);

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int) override { return textButtonFont; }
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override { return popupMenuFont; }

    juce::Font getComboBoxFont (juce::ComboBox&) override { return comboBoxFont; }
    juce::Font getLabelFont (juce::Label&) override { return labelFont; }

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    // juce::PropertyComponent::LookAndFeelMethods
    void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen, int width, int height) override;
    void drawPropertyComponentBackground (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;

    /** The largest width of the label column (110 unless the owner changes it). */
    int labelWidth = 110;

    juce::Font comboBoxFont, textButtonFont, labelFont, popupMenuFont;
    juce::Colour propertyBackgroundColour { 0xFF3D3D3D };
};

} // namespace quor
