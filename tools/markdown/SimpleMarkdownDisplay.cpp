/*
 * Shows one markdown text on a canvas inside a viewport, with the renderer doing the parsing,
 * layout, drawing and link lookup. Painting, hovering and clicking all hand the renderer the
 * canvas's local bounds, so links are found where they were drawn.
 */
#include "SimpleMarkdownDisplay.h"

namespace quor
{

SimpleMarkdownDisplay::SimpleMarkdownDisplay()
    : renderer (juce::String())
{
    // The canvas is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&canvas, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (viewport);
}

SimpleMarkdownDisplay::~SimpleMarkdownDisplay()
{
    // The renderer is declared before the canvas and so outlives it; it must let go of it here.
    renderer.setTargetComponent (nullptr);
    viewport.setViewedComponent (nullptr, false);
}

void SimpleMarkdownDisplay::setText (const juce::String& markdownText)
{
    renderer.setNewText (markdownText);
    renderer.setTargetComponent (&canvas);

    // The + 1 keeps a fraction from being cut off: 120.4 gives 121.
    if (resizeToFitText)
        setSize (getWidth(), (int) (renderer.getHeightForWidth ((float) getWidth(), true) + 1.0f));

    // Called explicitly because setSize does nothing when the size stays the same.
    resized();
    renderer.updateCreatedComponents();
}

void SimpleMarkdownDisplay::resized()
{
    if (getWidth() < 1 || getHeight() <= 0)
        return;

    viewport.setBounds (getLocalBounds());
    const auto width = getWidth() - (resizeToFitText ? 0 : scrollBarThickness);
    totalHeight = renderer.getHeightForWidth ((float) width, true);
    // Keeping x and y preserves the scroll position.
    canvas.setBounds (canvas.getX(), canvas.getY(), width, (int) totalHeight);
    repaint();
}

bool SimpleMarkdownDisplay::handleClick (juce::Point<float> canvasPosition, juce::ModifierKeys mods)
{
    if (! mods.isLeftButtonDown())
        return false;

    return renderer.followLinkAt (canvasPosition, canvas.getLocalBounds().toFloat());
}

void SimpleMarkdownDisplay::InternalComp::paint (juce::Graphics& g)
{
    display.renderer.draw (g, getLocalBounds().toFloat());
}

void SimpleMarkdownDisplay::InternalComp::mouseMove (const juce::MouseEvent& e)
{
    const bool overLink = display.renderer.findHyperLinkAt (e.position, getLocalBounds().toFloat()).valid;
    setMouseCursor (overLink ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void SimpleMarkdownDisplay::InternalComp::mouseDown (const juce::MouseEvent& e)
{
    display.handleClick (e.position, e.mods);
}

} // namespace quor
