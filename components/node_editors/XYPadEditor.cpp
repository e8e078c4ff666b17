/*
 * Turns drags on a pad into two parameter values and draws where the node's two outputs last
 * stood. Data takes a round trip: mouseDrag converts the pointer with getValuesForPosition and
 * writes the parameter trees, while the drawn handle moves only in timerCallback, which reads the
 * display values of output slots 0 and 1. The handle therefore shows what was sent, not where the
 * pointer is. The fields x and y are normalised to 0..1, with y already flipped so that 0 is the
 * top, and trail holds the earlier positions, newest first.
 */
#include "XYPadEditor.h"

#include "components/node_graph/NodeComponent.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/Parameter.h"

#include <cmath>

namespace nodeflow::control
{

namespace
{
// Keeps display values usable as coordinates: 1.7 becomes 1, and a NaN or infinity becomes 0
// instead of spreading into the handle and trail geometry.
float limitToUnit (double v) noexcept
{
    return std::isfinite (v) ? (float) juce::jlimit (0.0, 1.0, v) : 0.0f;
}
} // namespace

// Both handles get the same parameter list and differ only in the output index. A null object
// passes null lists on instead of being dereferenced.
xy_editor::xy_editor (XYNode* object, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<XYNode> (object, updater),
      xHandle (object != nullptr ? &object->getParameter() : nullptr, 0),
      yHandle (object != nullptr ? &object->getParameter() : nullptr, 1)
{
    setRepaintsOnMouseActivity (true);

    for (auto* h : { &xHandle, &yHandle })
        h->textFunction = [] (int index) { return juce::String (index == 0 ? "X" : "Y"); };

    addAndMakeVisible (xHandle);
    addAndMakeVisible (yHandle);
    // Comes last because setSize calls resized, which places the two handles.
    setSize (200, 210);
}

juce::Component* xy_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new xy_editor (static_cast<XYNode*> (object), updater);
}

juce::Rectangle<float> xy_editor::getPadArea() const noexcept
{
    const auto w = getWidth(), h = getHeight();
    const auto pw = juce::jmax (0, w - juce::jmin (w, 28) - 2);
    const auto ph = juce::jmax (0, h - juce::jmin (h, 38) - 2);
    return { 1.0f, 1.0f, (float) pw, (float) ph };
}

// The position is scaled over the pad minus the handle, so the handle stays inside. With a 170 px
// pad and a 24 px handle, x = 0 puts its left edge at 1 and x = 1 puts it at 147, its right edge
// then meeting the pad's at 171.
juce::Rectangle<float> xy_editor::getHandleArea() const noexcept
{
    const auto pad = getPadArea();
    const auto hw = juce::jmin (juce::jmax (pad.getWidth() - 2.0f, 0.0f), 24.0f);
    const auto hh = juce::jmin (juce::jmax (pad.getHeight() - 2.0f, 0.0f), 24.0f);
    return { (pad.getWidth() - hw) * x + 1.0f, (pad.getHeight() - hh) * y + 1.0f, hw, hh };
}

// Inverts getHandleArea. On a 170 px pad the span is 146, so p.x = 13 gives 0, 86 gives 0.5 and
// 159 gives 1. Pointers beyond the pad give values outside 0..1; they are not limited here.
juce::Point<double> xy_editor::getValuesForPosition (juce::Point<float> p) const noexcept
{
    const auto pad = getPadArea();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto spanX = (double) pad.getWidth() - 24.0, spanY = (double) pad.getHeight() - 24.0;
    // 13 is the pad's 1 px inset plus half the handle: the handle's centre follows the pointer.
    const auto vx = spanX > 0.0 ? ((double) p.x - 13.0) / spanX : nan;
    const auto vy = spanY > 0.0 ? 1.0 - ((double) p.y - 13.0) / spanY : nan;
    return { std::isfinite (vx) ? vx : nan, std::isfinite (vy) ? vy : nan };
}

void xy_editor::mouseDown (const juce::MouseEvent&)
{
    // Every drag is one undo step: both parameters' changes go into this transaction.
    if (auto* box = findParentComponentOfClass<NodeComponent>())
        if (auto* node = box->getNode())
            if (auto* um = node->getUndoManager())
                um->beginNewTransaction();
}

// Writes the trees only and leaves x and y alone. Outside a node box there is no node to write to,
// and the drag does nothing.
void xy_editor::mouseDrag (const juce::MouseEvent& e)
{
    auto* box = findParentComponentOfClass<NodeComponent>();
    auto* node = box != nullptr ? box->getNode() : nullptr;

    if (node == nullptr)
        return;

    const auto v = getValuesForPosition (e.position);

    // The axes are tested apart, so a pad too narrow for X can still change Y.
    if (std::isfinite (v.x))
        if (auto* p = node->getParameterFromIndex (0))
            p->setValueInTree (v.x);

    if (std::isfinite (v.y))
        if (auto* p = node->getParameterFromIndex (1))
            p->setValueInTree (v.y);
}

void xy_editor::timerCallback()
{
    auto* o = getObject();

    if (o == nullptr || o->getParameter().getNumSlots() < 2)
        return;

    const auto vx = o->getParameter().getSlot (0)->getHolder().getDisplayValue();
    const auto vy = o->getParameter().getSlot (1)->getHolder().getDisplayValue();

    // The old position is stored before x and y are overwritten. This happens on each tick, moved
    // or not, so the trail of a resting handle shrinks into its centre.
    trail.insert (0, { x, y });

    while (trail.size() > maxTrailLength)
        trail.removeLast();

    x = limitToUnit (vx);
    // Screen y grows downwards: an output of 1 becomes y = 0, the top of the pad.
    y = 1.0f - limitToUnit (vy);
    repaint();
}

void xy_editor::resized()
{
    const auto w = getWidth(), h = getHeight();
    // At 200 x 210, c and r are 28 and h1 is 200: the Y handle gets (174, 2, 24, 168) and the X
    // handle (2, 174, 168, 24).
    const auto c = juce::jmin (w, 28);
    const auto h1 = h - juce::jmin (h, 10);
    const auto r = juce::jmin (h1, 28);
    yHandle.setBounds (w - c + 2, 2, juce::jmax (c - 4, 0), juce::jmax (h1 - r - 4, 0));
    xHandle.setBounds (2, h1 - r + 2, juce::jmax (w - c - 4, 0), juce::jmax (r - 4, 0));
}

juce::Colour xy_editor::getNodeColour() const
{
    auto* box = findParentComponentOfClass<NodeComponent>();
    const auto c = box != nullptr ? box->getHeader().colour : juce::Colour();
    return c.getARGB() == 0 ? juce::Colour (defaultColour) : c;
}

void xy_editor::paint (juce::Graphics& g)
{
    const auto pad = getPadArea();
    const auto pw = pad.getWidth(), ph = pad.getHeight();
    const auto shade = juce::Colours::black.withAlpha ((juce::uint8) 0x4c);

    g.setColour (shade);
    g.fillRoundedRectangle (pad, 12.0f);
    g.drawRoundedRectangle (pad, 12.0f, 1.0f);

    if (ph - 3.0f > 5.0f)
        g.fillRect (juce::Rectangle<float> (std::floor (pw / 2.0f + 1.0f), 5.0f, 1.0f, ph - 8.0f));

    if (pw - 3.0f > 5.0f)
        g.fillRect (juce::Rectangle<float> (5.0f, std::floor (ph / 2.0f + 1.0f), pw - 8.0f, 1.0f));

    const auto colour = getNodeColour();
    const auto handle = getHandleArea();
    g.setColour (colour);
    g.drawEllipse (handle, 2.0f);
    g.fillEllipse (handle.reduced (4.0f).withSize (juce::jmax (handle.getWidth() - 8.0f, 0.0f), juce::jmax (handle.getHeight() - 8.0f, 0.0f)));

    if (trail.isEmpty())
        return;

    const auto centre = handle.getCentre();
    // Half the handle plus the 1 px inset, so a trail point lands where the handle's centre was
    // for that position.
    const auto offset = juce::Point<float> (handle.getWidth() / 2.0f + 1.0f, handle.getHeight() / 2.0f + 1.0f);
    juce::Path p;
    p.startNewSubPath (centre);
    auto farthest = centre;
    float farthestDistance = -1.0f;

    for (const auto& t : trail)
    {
        const auto point = juce::Point<float> ((pw - handle.getWidth()) * t.x, (ph - handle.getHeight()) * t.y) + offset;
        p.lineTo (point);

        if (const auto d = point.getDistanceFrom (centre); d > farthestDistance)
        {
            farthestDistance = d;
            farthest = point;
        }
    }

    // With every trail point on the centre the gradient below would have no radius, and there is
    // nothing to show.
    if (farthestDistance <= 0.0f)
        return;

    juce::Path stroke;
    juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (stroke, p.createPathWithRoundedCorners (24.0f));
    // Radial, from half opacity at the handle to clear at the farthest trail point: the fade
    // follows distance, not age.
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x80), centre, colour.withAlpha ((juce::uint8) 0), farthest, true));
    g.fillPath (stroke);
}

} // namespace nodeflow::control
