#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The drawing side of script tables: the style record handed to every row and cell
    drawing, and the interface those drawings go through, so that a script look-and-feel
    can take them over (ScriptedLookAndFeel::Laf implements it). The list model that calls
    it (rows, columns, sorting, callbacks) is not part of this build yet; this class holds
    only these two types until it is.

    Message thread only.
*/
class ScriptTableListModel
{
public:
    /** Colours and font of one table, as the owner sets them from the component's
        properties; the sort fields as the model last sorted. */
    struct LookAndFeelData
    {
        int sortColumnId = 0; // 1-based, 0 = not sorted
        bool sortForwards = true;
        juce::Font font { 14.0f };
        juce::Justification justification { juce::Justification::centredLeft };
        juce::Colour textColour { 0x00000000 };
        juce::Colour bgColour { 0x00000000 };
        juce::Colour itemColour { 0x00000000 };
        juce::Colour itemColour2 { 0x00000000 };
    };

    /** Draws the rows and cells; both have default drawings, so an implementation may
        override only one. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        /** Default: the clip area filled with bgColour (nothing when transparent), even
            rows tinted with grey at alpha 0x0D, selected rows with grey at alpha 0x1A on
            top; the hover flag is not used. */
        virtual void drawTableRowBackground (juce::Graphics& g, const LookAndFeelData& data, int rowNumber, int width,
                                             int height, bool rowIsSelected, bool rowIsHovered);

        /** Default: the text in textColour with the data's font and justification, inset by
            3 pixels, shortened with an ellipsis when too long. columnIndex counts from 0. */
        virtual void drawTableCell (juce::Graphics& g, const LookAndFeelData& data, const juce::String& text, int rowNumber,
                                    int columnIndex, int width, int height, bool rowIsSelected, bool cellIsClicked,
                                    bool cellIsHovered);

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (LookAndFeelMethods)
    };
};

} // namespace quor
