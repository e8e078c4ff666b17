/*
 * Polls control nodes and draws their state: a bent transfer curve, a logic operation with its
 * inputs and result, and a smoother's activity dot. The first two compare a copy of the node's
 * data with the last one and redraw on a difference, while the smoother editor takes a flag and
 * repaints on each tick. The first two constructors set their initial data before setSize(),
 * because that triggers the layout and, for the curve, a path build.
 */
#include "LogicEditors.h"

#include "components/node_graph/NodeComponent.h"

#include <cmath>

namespace nodeflow::control
{

//==============================================================================
bipolar_editor::bipolar_editor (ObjectType* object, quor::PooledUIUpdater* updater)
    : control_curve_editor<ObjectType> (object, updater)
{
    // Scale 0 makes the curve a flat centre line until the first poll brings the node's data.
    lastData.value = 0.5;
    lastData.scale = 0.0;
    lastData.gamma = 1.0;
    setSize (256, 256);
}

juce::Component* bipolar_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new bipolar_editor (findLogicBase<ObjectType> (object), updater);
}

void bipolar_editor::buildUnitPaths (const multilogic::bipolar& d, int side, juce::Path& full, juce::Path& active)
{
    for (auto* p : { &full, &active })
    {
        p->clear();
        // Path bounds include sub-path starts, so these two corners keep the bounds from shrinking
        // to the curve; a flat or partial curve would otherwise be blown up by the fit in
        // rebuildPaths().
        p->startNewSubPath (0.0f, 0.0f);
        p->startNewSubPath (1.0f, 1.0f);
    }

    // A value that is not finite has no curve: the flat centre line stands for it.
    const auto finiteOr = [] (double v, double fallback) { return std::isfinite (v) ? v : fallback; };
    const auto value = finiteOr (d.value, 0.5);
    const auto scale = finiteOr (d.scale, 0.0);
    const auto gamma = finiteOr (d.gamma, 1.0);

    bool fullStarted = false, activeStarted = false;

    for (int k = 0; k < side; ++k)
    {
        const auto x = (float) k / (float) side;
        auto h = (double) x - 0.5;

        if (gamma != 1.0)
        {
            const double sign = h >= 0.0 ? 1.0 : -1.0;
            // The power is taken of the distance from the centre and the sign put back, since
            // std::pow of a negative base with a fractional exponent is NaN. For x = 0.25 and
            // gamma 2, h goes from -0.25 to -0.125; with scale 1, y is 0.625.
            h = sign * 0.5 * std::pow (std::abs (2.0 * h), gamma);
        }

        auto y = (float) (1.0 - (scale * h + 0.5));

        if (! std::isfinite (y))
            y = 0.5f;

        // The first point opens its own sub-path, or a line would run in from the (1, 1) corner.
        const auto add = [x, y] (juce::Path& p, bool& started) {
            if (started)
                p.lineTo (x, y);
            else
                p.startNewSubPath (x, y);

            started = true;
        };

        add (full, fullStarted);

        // Strictly between centre and value: 0.75 selects x in (0.5, 0.75), 0.25 selects (0.25,
        // 0.5), and exactly 0.5 selects nothing.
        const bool between = value > 0.5 ? (x > 0.5f && value > x) : (x < 0.5f && x > value);

        if (between)
            add (active, activeStarted);
    }
}

void bipolar_editor::rebuildPaths()
{
    // Built afresh in unit space, because the fit below changes the paths in place and must not be
    // applied twice.
    buildUnitPaths (lastData, (int) area.getWidth(), fullPath, valuePath);
    const auto target = area.reduced (10.0f).withSize (juce::jmax (0.0f, area.getWidth() - 20.0f), juce::jmax (0.0f, area.getHeight() - 20.0f));

    if (target.getWidth() > 0.0f && target.getHeight() > 0.0f)
        for (auto* p : { &fullPath, &valuePath })
            p->applyTransform (p->getTransformToScaleToFit (target, true, juce::Justification::centred));

    repaint();
}

void bipolar_editor::timerCallback()
{
    auto* o = getObject();

    if (o == nullptr)
        return;

    const auto c = o->getUIData();

    // Exact comparison: a NaN never equals, so it is taken (and drawn as the centre line).
    if (c.value == lastData.value && c.gamma == lastData.gamma && c.scale == lastData.scale)
        return;

    lastData = c;
    rebuildPaths();
}

void bipolar_editor::resized()
{
    // At 256 x 256 the handle takes 28, a gap takes 10, and a square of 218 remains at (19, 0).
    auto b = getLocalBounds();
    dragger.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 28)));
    const auto rest = juce::jmax (0, b.getHeight() - 10);
    const auto side = juce::jmin (rest, b.getWidth());
    area = juce::Rectangle<int> ((b.getWidth() - side) / 2, (rest - side) / 2, side, side).toFloat();
    rebuildPaths();
}

void bipolar_editor::paint (juce::Graphics& g)
{
    control_editor_painting::paintUnitCurveBox (*this, g, area, fullPath, valuePath);
}

//==============================================================================
logic_op_editor::logic_op_editor (ObjectType* object, quor::PooledUIUpdater* updater)
    : dragger_editor<ObjectType> (object, updater)
{
    lastData.leftState = lastData.rightState = multilogic::logic_op::Unset;
    lastData.operation = multilogic::logic_op::AND;
    setSize (256, 60);
}

juce::Component* logic_op_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new logic_op_editor (findLogicBase<ObjectType> (object), updater);
}

juce::String logic_op_editor::getOperatorText (int op)
{
    switch (op)
    {
        case multilogic::logic_op::AND: return "AND";
        case multilogic::logic_op::OR: return "OR";
        case multilogic::logic_op::XOR: return "XOR";
        default: return {};
    }
}

juce::Rectangle<float> logic_op_editor::getCircle (int index) const
{
    const auto w = getWidth(), h = getHeight();
    const auto t = w / 3;

    // The inputs are centred in the first and second third; at width 256, t is 85 and they start
    // at x = 34.5 and 119.5.
    if (index == 0)
        return { (float) (t - 16) / 2.0f, (float) (h - 16) / 2.0f, 16.0f, 16.0f };

    if (index == 1)
        return { (float) t + (float) (juce::jmin (t, w - t) - 16) / 2.0f, (float) (h - 16) / 2.0f, 16.0f, 16.0f };

    // The result circle sits in the right half of the drag handle, so it is valid only after
    // resized() has placed that. At 256 x 60 the handle is at (185, 16) and the circle at (219,
    // 22), level with the input circles.
    const auto d = dragger.getBounds().toFloat();
    return { d.getX() + d.getWidth() / 2.0f + (d.getWidth() / 2.0f - 16.0f) / 2.0f, d.getY() + (d.getHeight() - 16.0f) / 2.0f, 16.0f, 16.0f };
}

void logic_op_editor::timerCallback()
{
    auto* o = getObject();

    if (o == nullptr)
        return;

    const auto c = o->getUIData();

    if (c.operation == lastData.operation && c.leftState == lastData.leftState && c.rightState == lastData.rightState)
        return;

    lastData = c;
    repaint();
}

void logic_op_editor::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto t = w / 3;
    dragger.setBounds ((w - t) + (t - 56) / 2, (h - 28) / 2, 56, 28);
}

void logic_op_editor::paint (juce::Graphics& g)
{
    const auto a = getCircle (0), b = getCircle (1), c = getCircle (2);
    const auto pill = a.getUnion (b).expanded (6.0f);
    const auto corner = pill.getHeight() / 2.0f;

    g.setColour (juce::Colour (control_editor_painting::boxColour));
    g.fillRoundedRectangle (pill, corner);
    g.setColour (juce::Colour (control_editor_painting::boxOutline));
    g.drawRoundedRectangle (pill.reduced (0.5f), corner, 1.0f);

    g.setColour (juce::Colour (0xe6ffffff));

    for (const auto& r : { a, b, c })
        g.drawEllipse (r, 2.0f);

    g.setFont (juce::Font ("Consolas", 15.0f, juce::Font::plain));
    g.drawText (getOperatorText (lastData.operation), a.getUnion (b), juce::Justification::centred, true);

    // The node's own evaluation of the copy (unset inputs count as off).
    auto copy = lastData;
    const bool result = copy.getValue() > 0.5;

    if (lastData.leftState == multilogic::logic_op::On)
        g.fillEllipse (a.reduced (4.0f));

    if (lastData.rightState == multilogic::logic_op::On)
        g.fillEllipse (b.reduced (4.0f));

    if (result)
        g.fillEllipse (c.reduced (4.0f));
}

} // namespace nodeflow::control

namespace nodeflow::smoothers
{

dynamic_editor::dynamic_editor (dynamic_base* object, quor::PooledUIUpdater* updater)
    : control::dragger_editor<dynamic_base> (object, updater)
{
    addAndMakeVisible (modeBox);
    setSize (200, 58);
}

juce::Component* dynamic_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    // A void pointer cannot be tested by dynamic_cast, so the address is first taken as a
    // mothernode; the caller must pass exactly that base's address. A node that is not a smoothed
    // parameter yields an editor without an object.
    auto* node = object != nullptr ? dynamic_cast<control::smoothed_parameter_base*> (static_cast<mothernode*> (object)) : nullptr;
    return new dynamic_editor (node != nullptr ? node->getSmootherObject() : nullptr, updater);
}

juce::Rectangle<float> dynamic_editor::getDotArea() const
{
    auto b = getLocalBounds();
    // The same 24 and 10 pixel strips as in resized(); change both together. At 200 x 58 the dot
    // is 14 x 14 at (181, 39).
    b.removeFromTop (juce::jmin (b.getHeight(), 24));
    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    const auto side = juce::jmin (b.getHeight(), getWidth());
    return b.removeFromRight (side).reduced (5).toFloat();
}

void dynamic_editor::timerCallback()
{
    if (auto* o = getObject())
        dotColour = juce::Colour (o->changed.exchange (0) != 0 ? activeColour : idleColour);
    else
        dotColour = juce::Colour (idleColour);

    repaint();

    // No parent exists while the constructor runs, so the box is set up here, on the first tick
    // that finds a node: the handle's source node, else the one of the enclosing node component.
    if (! modeBox.isInitialised())
    {
        auto* node = dragger.getSourceNode();

        if (node == nullptr)
            if (auto* box = findParentComponentOfClass<NodeComponent>())
                node = box->getNode();

        if (node != nullptr)
            modeBox.initModes (dynamic_base::getModeNames(), node);
    }
}

void dynamic_editor::resized()
{
    auto b = getLocalBounds();
    modeBox.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 24)));
    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    dragger.setBounds (b);
}

void dynamic_editor::paint (juce::Graphics& g)
{
    g.setColour (dotColour.withAlpha ((juce::uint8) 0x66));
    g.fillEllipse (getDotArea());
}

} // namespace nodeflow::smoothers
