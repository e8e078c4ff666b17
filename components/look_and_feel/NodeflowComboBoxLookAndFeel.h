#pragma once

#include "components/look_and_feel/PopupLookAndFeel.h"

namespace quor
{

/** The flat dark combo boxes of the node editors, the slot editors and the multi-sample
    provider editor: a pill-shaped 0xFF262626 body, a 1-pixel 0xFF060609 outline with the same
    corner size (half the box height), and a small down-pointing triangle at the right in the
    box's text colour. The text is Lato Bold 14; the label the box shows it in draws its text in
    0xFFAAAAAA whatever colour the box has. Menus are the PopupLookAndFeel's.

    drawNodeflowDarkBackground is the same dark pill (or box) for other node editor components
    (the range editor of parameter knobs, the slot panels).

    Owned by value by the editor that installs it; message thread only, like every JUCE
    look-and-feel.
*/
class NodeflowComboBoxLookAndFeel : public PopupLookAndFeel
{
public:
    NodeflowComboBoxLookAndFeel();
    ~NodeflowComboBoxLookAndFeel() override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;

    /** The arrow's square for a box of w x h: the square of side min(w, h) at the right end,
        inset by h / 3 (never negative). */
    static juce::Rectangle<float> getArrowArea (float w, float h);

    /** Fills area in 0xFF262626 and outlines it in 0xFF060609, 1 pixel wide; rounded with a
        corner size of half its height (the outline half a pixel inside), or square. */
    static void drawNodeflowDarkBackground (juce::Graphics& g, juce::Rectangle<float> area, bool roundedCorners);
};

} // namespace quor
