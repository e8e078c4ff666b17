#include "scripting/table/ScriptTableListModel.h"

namespace quor
{

ScriptTableListModel::LookAndFeelMethods::~LookAndFeelMethods() = default;

void ScriptTableListModel::LookAndFeelMethods::drawTableRowBackground (juce::Graphics& g, const LookAndFeelData& data,
                                                                       int rowNumber, int width, int height, bool rowIsSelected,
                                                                       bool /*rowIsHovered*/)
{
    if (! data.bgColour.isTransparent())
    {
        g.setColour (data.bgColour);
        g.fillRect (g.getClipBounds());
    }

    const juce::Colour grey (0xFF808080);
    const juce::Rectangle<int> row (0, 0, juce::jmax (0, width), juce::jmax (0, height));

    if (rowNumber % 2 == 0)
    {
        g.setColour (grey.withAlpha ((juce::uint8) 0x0D));
        g.fillRect (row);
    }

    if (rowIsSelected)
    {
        g.setColour (grey.withAlpha ((juce::uint8) 0x1A));
        g.fillRect (row);
    }
}

void ScriptTableListModel::LookAndFeelMethods::drawTableCell (juce::Graphics& g, const LookAndFeelData& data,
                                                              const juce::String& text, int /*rowNumber*/, int /*columnIndex*/,
                                                              int width, int height, bool /*rowIsSelected*/,
                                                              bool /*cellIsClicked*/, bool /*cellIsHovered*/)
{
    g.setColour (data.textColour);
    g.setFont (data.font);
    g.drawText (text, juce::Rectangle<int> (3, 3, juce::jmax (width - 6, 0), juce::jmax (height - 6, 0)), data.justification, true);
}

} // namespace quor
