/*
 * Computes where the carets of the document's selections lie and draws them with a brightness
 * taken from a running phase. Each timer tick advances the phase and repaints just the caret
 * areas, and paint asks for the same rectangles again, so both follow the current selections and
 * folds. Moving a caret or the view needs resetPhase or setTransform, which repaint everything.
 */
#include "components/code_editor/CaretComponent.h"

namespace mcl
{

CaretComponent::CaretComponent (TextDocument& doc) : document (doc)
{
    setInterceptsMouseClicks (false, false);
    blinkTimer.onTick = [this] { timerCallback(); };
}

CaretComponent::~CaretComponent()
{
    blinkTimer.stopTimer();
}

juce::Array<juce::Rectangle<float>> CaretComponent::getCaretRectangles() const
{
    juce::Array<juce::Rectangle<float>> result;
    const auto rowHeight = document.getRowHeight();
    auto selections = document.getSelections();

    // A document without selections still gets one caret, from a default selection.
    if (selections.isEmpty())
        selections.add ({});

    for (const auto& s : selections)
    {
        if (document.getFoldableLineRangeTree().isLineHidden (s.caret.x))
            continue;

        const auto cell = document.getCellRect (s.caret, 2);
        // In a cell at least 1.5 wide the caret starts at the left edge; in a narrower one it is
        // centred.
        juce::Rectangle<float> r (cell.getX() + (juce::jmin (cell.getWidth(), 1.5f) - 1.5f) * 0.5f,
                                  cell.getY() + (cell.getHeight() - rowHeight) * 0.5f, 1.5f, rowHeight);

        // Centres the caret on the border between two characters: for a cell at x = 80 it spans
        // 79.25 to 80.75.
        if (s.caret.y != 0)
            r = r.translated (-0.75f, 0.0f);

        const auto t = r.transformedBy (transform);
        // The extra pixel is added after the transform, so it does not grow with the zoom.
        result.add ({ t.getX(), t.getY() - 1.0f, juce::jmax (0.0f, t.getWidth()), juce::jmax (0.0f, t.getHeight() + 2.0f) });
    }

    return result;
}

void CaretComponent::timerCallback()
{
    phase += phaseStep;

    // The margin of 3 covers what paint adds by its wider, snapped bar.
    for (const auto& r : getCaretRectangles())
        repaint (r.getSmallestIntegerContainer().expanded (3));
}

void CaretComponent::startBlinking()
{
    blinkTimer.startTimer (blinkIntervalMs);
}

void CaretComponent::stopBlinking()
{
    blinkTimer.stopTimer();
}

void CaretComponent::resetPhase()
{
    phase = 0.0f;
    // The whole component, because the carets' former places have to be cleared too.
    repaint();
}

void CaretComponent::setTransform (const juce::AffineTransform& t)
{
    transform = t;
    repaint();
}

juce::uint8 CaretComponent::getCaretAlpha() const noexcept
{
    auto b = 0.6f;

    if (isBlinking())
    {
        // Phase 0 gives 0.5, an alpha of 128, so a caret is visible right after a reset. At phase
        // 4.8 the value is about 0.002 and the caret is dark.
        b = std::sin (phase) * 0.5f + 0.5f;

        if (! (b > 0.3f))
            b = 0.0f;
    }

    if (b <= 0.0f)
        return 0;

    if (b >= 1.0f)
        return 255;

    return (juce::uint8) juce::roundToInt (b * 255.0f);
}

void CaretComponent::paint (juce::Graphics& g)
{
    auto* source = getParentComponent() != nullptr ? getParentComponent() : this;
    const auto colour = source->findColour (juce::CaretComponent::caretColourId);

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto wholePixels = std::floor (scale);
    // Gives a whole number of physical pixels: at a scale of 1.5 the width is 1.33, which is 2
    // pixels. Below a scale of 1 it stays at 2 units.
    const auto width = wholePixels > 0.0f ? 2.0f * wholePixels / scale : 2.0f;
    const auto rects = getCaretRectangles();
    auto* top = getTopLevelComponent();

    g.setColour (colour.withAlpha (getCaretAlpha()));

    for (const auto& r : rects)
    {
        // The left edge sits on a whole physical pixel of the window.
        auto left = r.getX();

        if (top != nullptr && scale > 0.0f)
        {
            // Rounding is done in window coordinates, since this component may itself start
            // between pixels. At a scale of 1.5, x = 10.4 becomes pixel 16, or 10.67.
            const auto inTop = top->getLocalPoint (this, juce::Point<float> (left, r.getY()));
            const auto snapped = std::round (inTop.x * scale) / scale;
            left = getLocalPoint (top, juce::Point<float> (snapped, inTop.y)).x;
        }

        g.fillRect (juce::Rectangle<float> (left, r.getY(), width, r.getHeight()));
    }

    // The list is empty when the caret's line is folded away, and then there is no line to mark.
    if (document.getNumSelections() == 1 && document.getSelection (0).isEmpty() && ! rects.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
        g.fillRect (juce::Rectangle<float> (0.0f, rects.getFirst().getY(), (float) juce::jmax (0, getWidth()), rects.getFirst().getHeight()));
    }
}

} // namespace mcl
