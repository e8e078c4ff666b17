#pragma once

#include "components/look_and_feel/PopupLookAndFeel.h"

namespace quor
{

/** The look-and-feel of the framework's table headers (the pool tables and the table panels
    of the floating tiles): every column a flat 0xFF474747 box with its name in Lato Bold 14
    at the left, in white at alpha 0xA2, shortened with an ellipsis. The last pixel column of
    each box stays unpainted and separates the columns; hover, press and sort flags are not
    shown, and the header's own background is not drawn. Menus and combo boxes are the
    PopupLookAndFeel's. Message thread only.
*/
class TableHeaderLookAndFeel : public PopupLookAndFeel
{
public:
    TableHeaderLookAndFeel();
    ~TableHeaderLookAndFeel() override;

    void drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn (juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                                int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                int columnFlags) override;

    juce::Font headerFont;
    juce::Colour bgColour { 0xFF474747 };
    juce::Colour textColour { 0xA2FFFFFF };
};

} // namespace quor
