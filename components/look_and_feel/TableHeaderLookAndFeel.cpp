#include "components/look_and_feel/TableHeaderLookAndFeel.h"

#include "components/look_and_feel/FrameworkFonts.h"

namespace quor
{

TableHeaderLookAndFeel::TableHeaderLookAndFeel()
    : headerFont (FrameworkFonts::getLatoBold (14.0f))
{
}

TableHeaderLookAndFeel::~TableHeaderLookAndFeel() = default;

void TableHeaderLookAndFeel::drawTableHeaderBackground (juce::Graphics&, juce::TableHeaderComponent&)
{
}

void TableHeaderLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&,
                                                    const juce::String& columnName, int, int width, int height,
                                                    bool, bool, int)
{
    if (width <= 0)
        return;

    g.setColour (bgColour);
    g.fillRect (0, 0, width - 1, height);

    g.setFont (headerFont);
    g.setColour (textColour);
    g.drawText (columnName, 3, 0, width - 3, height, juce::Justification::centredLeft, true);
}

} // namespace quor
