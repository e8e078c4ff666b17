/*
 * Paints combo boxes as dark pills with a triangle at the right end, and offers the same
 * background to other components. The static background painter and the combo box share one pair
 * of colours, so they match. The arrow's place is computed separately from the drawing, from the
 * box's size alone.
 */
#include "components/look_and_feel/NodeflowComboBoxLookAndFeel.h"

#include "components/look_and_feel/FrameworkFonts.h"

namespace quor
{
namespace
{
const juce::Colour bodyColour { 0xFF262626 };
const juce::Colour outlineColour { 0xFF060609 };
} // namespace

NodeflowComboBoxLookAndFeel::NodeflowComboBoxLookAndFeel() = default;
NodeflowComboBoxLookAndFeel::~NodeflowComboBoxLookAndFeel() = default;

juce::Rectangle<float> NodeflowComboBoxLookAndFeel::getArrowArea (float w, float h)
{
    const auto m = juce::jmin (w, h);
    // A 120 x 30 box gives a 10 x 10 square at (100, 10). A box narrower than two thirds of its
    // height gets zero width, which drawComboBox takes as no arrow.
    return { w - m + h / 3.0f, h / 3.0f, juce::jmax (m - 2.0f * h / 3.0f, 0.0f), juce::jmax (h / 3.0f, 0.0f) };
}

void NodeflowComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int,
                                                juce::ComboBox& box)
{
    // The box's own size, not the arguments: the text label may have shrunk them.
    const auto w = (float) box.getWidth();
    const auto h = (float) box.getHeight();

    g.setColour (bodyColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h / 2.0f);
    g.setColour (outlineColour);
    // The half-pixel inset keeps the whole 1-pixel stroke inside the box, where it would otherwise
    // be clipped at the edges.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), h / 2.0f, 1.0f);

    const auto arrowArea = getArrowArea (w, h);

    if (arrowArea.isEmpty())
        return;

    juce::Path arrow;
    arrow.addTriangle ({ 0.0f, 0.0f }, { 0.5f, 1.0f }, { 1.0f, 0.0f });
    // The unit triangle has its tip at y = 1, and y grows downwards, so it points down once
    // scaled.
    arrow.applyTransform (arrow.getTransformToScaleToFit (arrowArea, true));

    g.setColour (box.findColour (juce::ComboBox::textColourId));
    g.fillPath (arrow);
}

juce::Font NodeflowComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return FrameworkFonts::getLatoBold (14.0f);
}

juce::Label* NodeflowComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    // Ownership passes to the combo box that asked for the label.
    auto* label = new juce::Label();
    label->setColour (juce::Label::textColourId, juce::Colour (0xFFAAAAAA));
    return label;
}

void NodeflowComboBoxLookAndFeel::drawNodeflowDarkBackground (juce::Graphics& g, juce::Rectangle<float> area,
                                                              bool roundedCorners)
{
    if (roundedCorners)
    {
        const auto corner = area.getHeight() * 0.5f;
        g.setColour (bodyColour);
        g.fillRoundedRectangle (area, corner);
        g.setColour (outlineColour);
        g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (area.getWidth() - 1.0f, 0.0f),
                                juce::jmax (area.getHeight() - 1.0f, 0.0f), corner, 1.0f);
        return;
    }

    g.setColour (bodyColour);
    g.fillRect (area);
    g.setColour (outlineColour);
    // drawRect keeps its line inside the rectangle, so the square variant needs no half-pixel
    // inset.
    g.drawRect (area, 1.0f);
}

} // namespace quor
