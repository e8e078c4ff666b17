/*
 * Draws and updates the transfer curves of two control nodes. A pooled timer tick copies the
 * node's logic data, compares it with the copy in lastData and, on a difference, stores it and
 * rebuilds the paths; a resize rebuilds them too. A rebuild has two stages: a static builder makes
 * both paths in the curve's own units, then mapIntoArea() stretches them into the pixel area that
 * resized() has set. Painting uses these cached paths and never asks the node for its data. The
 * factories at the end of the chain are entered in the editor registry by
 * registerControlNodeEditors().
 */
#include "ControlNodeEditors.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "components/node_graph/NodeComponent.h"
#include "nodeflow/core/OpaqueNode.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/Parameter.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "tools/helpers/PixelAlignedPainter.h"

#include <cmath>
#include <mutex>

namespace nodeflow::control
{

//==============================================================================
juce::Colour control_editor_painting::findNodeColour (const juce::Component& c, bool& insideBox)
{
    auto* box = c.findParentComponentOfClass<NodeComponent>();
    // Lets a caller tell a node with a transparent colour from a component outside a node box,
    // since both give alpha 0.
    insideBox = box != nullptr;
    return box != nullptr ? box->getHeader().colour : juce::Colour();
}

void control_editor_painting::mapIntoArea (juce::Path& p, juce::Rectangle<float> a)
{
    const auto b = p.getBounds();

    // Guards the divisions below. A path made of nothing but sub-path starts also counts as empty
    // in JUCE, so it stays in its own units, which is harmless as it has no line to draw.
    if (p.isEmpty() || b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;

    // Clamped at 0 so that an area narrower than 20 collapses the path instead of mirroring it
    // through a negative scale.
    const auto w = juce::jmax (0.0f, a.getWidth() - 20.0f);
    const auto h = juce::jmax (0.0f, a.getHeight() - 20.0f);
    // The order matters: the bounds must sit at the origin before scaling, or their offset would
    // be scaled too. With an area at x 24 and 208 wide, a unit path's x of 0.5 becomes 0.5 x 188 +
    // 24 + 10 = 128, the centre.
    p.applyTransform (juce::AffineTransform::translation (-b.getX(), -b.getY())
                          .scaled (w / b.getWidth(), h / b.getHeight())
                          .translated (a.getX() + 10.0f, a.getY() + 10.0f));
}

void control_editor_painting::paintBox (juce::Graphics& g, juce::Rectangle<float> a)
{
    g.setColour (juce::Colour (boxColour));
    g.fillRect (a);
    g.setColour (juce::Colour (boxOutline));
    g.drawRect (a, 1.0f);
}

float control_editor_painting::getPixelWidth (const juce::Component& c, juce::Graphics& g)
{
    return quor::PixelAlignedPainter (g, c, true).getPx();
}

void control_editor_painting::paintCurves (juce::Graphics& g, const juce::Path& full, const juce::Path& value, juce::Colour c, float px)
{
    g.setColour (c);

    // Dash lengths and stroke widths are all multiples of px, so the pattern keeps its proportions
    // at any zoom.
    const float dashes[] = { 4.0f * px, 4.0f * px };
    juce::Path dashed;
    juce::PathStrokeType (2.0f * px, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, full, dashes, 2, juce::AffineTransform(), 1.0f);

    if (! dashed.isEmpty())
        g.fillPath (dashed);

    g.strokePath (value, juce::PathStrokeType (4.0f * px, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
intensity_editor::intensity_editor (ObjectType* object, quor::PooledUIUpdater* updater)
    : control_curve_editor<ObjectType> (object, updater)
{
    // Must be set before setSize(), which calls resized() and builds the first picture from
    // lastData.
    lastData.intensityValue = 1.0;
    lastData.value = 1.0;
    setSize (256, 256);

    // With no updater the polling never starts and the editor keeps its starting picture.
    if (updater != nullptr)
        start();
}

juce::Component* intensity_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new intensity_editor (findLogicBase<ObjectType> (object), updater);
}

void intensity_editor::buildUnitPaths (double intensity, double value, juce::Path& full, juce::Path& v)
{
    const auto i = (float) intensity;
    const auto x = (float) value;

    // The extra sub-path starts at (1, 0) and (0, 1) draw nothing but hold the bounds of both
    // paths to the unit square. Without them mapIntoArea() would stretch a value path that ends at
    // 0.5 over the whole width, away from the dashed curve.
    for (auto* p : { &full, &v })
    {
        p->clear();
        p->startNewSubPath (1.0f, 0.0f);
        p->startNewSubPath (0.0f, 1.0f);
        p->lineTo (0.0f, i);
    }

    full.lineTo (1.0f, 0.0f);
    // y is 1 - output: intensity 0.5 and value 0.5 give y = 0.25, an output of 0.75.
    v.lineTo (x, (1.0f - x) * i);
}

void intensity_editor::rebuildPaths()
{
    // Built afresh on each call because mapIntoArea() transforms the paths in place; mapping them
    // twice would distort them.
    buildUnitPaths (lastData.intensityValue, lastData.value, fullPath, valuePath);
    control_editor_painting::mapIntoArea (fullPath, area);
    control_editor_painting::mapIntoArea (valuePath, area);
    repaint();
}

void intensity_editor::timerCallback()
{
    auto* o = getObject();

    if (o == nullptr)
        return;

    // One copy serves both the comparison and the new lastData, so the stored state is the one
    // that was compared.
    const auto copy = o->getUIData();

    if (copy.value == lastData.value && copy.intensityValue == lastData.intensityValue)
        return;

    lastData = copy;
    rebuildPaths();
}

void intensity_editor::resized()
{
    auto b = getLocalBounds();
    dragger.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 28)));

    // At 256 x 256 the handle takes 28, leaving a 228 square at x 14; less 20 in each direction
    // the area is 208 x 208 at (24, 10).
    const auto side = b.getHeight();
    auto square = juce::Rectangle<int> (b.getCentreX() - side / 2, b.getY(), side, side);
    square = square.withSizeKeepingCentre (juce::jmax (0, square.getWidth() - 20), juce::jmax (0, square.getHeight() - 20));
    area = square.toFloat();
    rebuildPaths();
}

void control_editor_painting::paintUnitCurveBox (const juce::Component& comp, juce::Graphics& g, juce::Rectangle<float> area,
                                                 const juce::Path& full, const juce::Path& value)
{
    paintBox (g, area);

    quor::PixelAlignedPainter painter (g, comp, true);
    const auto px = painter.getPx();
    g.setColour (juce::Colour (0x1affffff));
    painter.drawHorizontalLine (area.getCentreY(), area.getX() + 5.0f, area.getX() + 5.0f + (area.getWidth() - 10.0f));
    painter.drawVerticalLine (area.getCentreX(), area.getY() + 5.0f, area.getY() + 5.0f + (area.getHeight() - 10.0f));
    painter.drawRectangleOutline (area.reduced (5.0f));

    bool insideBox = false;
    auto c = findNodeColour (comp, insideBox);

    // True for alpha 0, which covers both a missing box and a node without a colour, so insideBox
    // isn't needed here.
    if (c.getARGB() < 0x01000000u)
        c = juce::Colour (0xccffffff);

    paintCurves (g, full, value, c, px);
}

void intensity_editor::paint (juce::Graphics& g)
{
    control_editor_painting::paintUnitCurveBox (*this, g, area, fullPath, valuePath);
}

//==============================================================================
minmax_editor::minmax_editor (ObjectType* object, quor::PooledUIUpdater* updater)
    : control_curve_editor<ObjectType> (object, updater)
{

    // ComboBox reserves item ID 0 for "nothing selected", hence the shift by one and the skipped
    // index of -1.
    for (const auto& p : presets.getPresets())
        if (p.name.isNotEmpty() && p.index + 1 != 0)
            presetBox.addItem (p.name, p.index + 1);

    presetBox.setLookAndFeel (&presetLaf);
    presetBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xccffffff));
    presetBox.onChange = [this] {
        const auto text = presetBox.getText();

        // Matched by name, not by item ID; text that matches no preset changes nothing.
        for (const auto& p : presets.getPresets())
            if (p.name == text)
            {
                applyPreset (p.range);
                return;
            }
    };

    addAndMakeVisible (presetBox);
    setSize (256, 128);

    if (updater != nullptr)
        start();
}

juce::Component* minmax_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new minmax_editor (findLogicBase<ObjectType> (object), updater);
}

void minmax_editor::applyPreset (const InvertibleParameterRange& r)
{
    auto* box = findParentComponentOfClass<NodeComponent>();
    auto* node = box != nullptr ? box->getNode() : nullptr;

    if (node == nullptr)
        return;

    auto* network = node->getRootNetwork();
    auto* um = network != nullptr ? network->getUndoManager() : nullptr;
    const auto inv = r.inverted;

    // Indices 1 and 2 are the two range ends, whose own trees take the preset's range; the loop
    // further down sets the values of parameters 1 to 5.
    for (int index : { 1, 2 })
        if (auto* p = node->getParameterFromIndex (index))
        {
            auto tree = p->getTreeWithValue();
            InvertibleParameterRange::storeInTree (r, tree, um);
        }

    // The order must follow the parameter indices 1 to 5. An inverted range from 20 to 100 gives
    // 100, 20, skew, interval, 1.
    const double values[] = { inv ? r.rng.end : r.rng.start, inv ? r.rng.start : r.rng.end, r.rng.skew, r.rng.interval, inv ? 1.0 : 0.0 };

    for (int index = 1; index <= 5; ++index)
        if (auto* p = node->getParameterFromIndex (index))
            p->setValueInTree (values[index - 1]);

    rebuildPaths();
}

void minmax_editor::buildRangePaths (const multilogic::minmax& d, int width, juce::Path& full, juce::Path& v)
{
    full.clear();
    v.clear();

    // Written as a negated comparison so that a NaN end also leaves both paths empty.
    if (width <= 0 || ! (d.start < d.end))
        return;

    const InvertibleParameterRange range (d.start, d.end, d.interval, d.skew);
    const auto f = [&] (double x) { return range.convertFrom0to1 (x, false); };
    // Negated because y grows downwards on screen, which puts the range's end at the top.
    const auto y0 = (float) -f (0.0);
    const auto y1 = (float) -f (1.0);

    // Four corner points give both paths the same bounds, and so the same scale, whatever the
    // value is. The last one, (0, y0), is where the drawn line begins.
    for (auto* p : { &full, &v })
    {
        p->startNewSubPath (1.0f, y1);
        p->startNewSubPath (1.0f, y0);
        p->startNewSubPath (0.0f, y1);
        p->startNewSubPath (0.0f, y0);
    }

    // The width sets the sampling density alone, as x stays within 0 to 1. A width of 256 gives 86
    // samples, the last at 255 / 256.
    for (int k = 0; k < width; k += 3)
    {
        const auto x = (double) k / (double) width;
        const auto y = (float) -d.snapToLegalValue (f (x));

        // A non-finite point would spoil the path's bounds and with them the whole mapping.
        if (! std::isfinite (y))
            continue;

        full.lineTo ((float) x, y);

        // Strictly greater, so value 0 adds no line. With width 256 and value 0.5 the solid part
        // ends at 126 / 256.
        if (d.value > x)
            v.lineTo ((float) x, y);
    }

    // The samples stop short of x = 1, so the end point is added by hand.
    full.lineTo (1.0f, y1);

    if (d.value == 1.0)
        v.lineTo (1.0f, y1);
}

void minmax_editor::rebuildPaths()
{
    buildRangePaths (lastData, getWidth(), fullPath, valuePath);
    control_editor_painting::mapIntoArea (fullPath, area);
    control_editor_painting::mapIntoArea (valuePath, area);
    repaint();
}

juce::String minmax_editor::getRangeText() const
{
    return "[" + juce::String (lastData.start) + " - " + juce::String (lastData.end) + "]";
}

void minmax_editor::timerCallback()
{
    auto* o = getObject();

    if (o == nullptr)
        return;

    const auto c = o->getUIData();
    const auto& l = lastData;

    // l refers to lastData itself, so this comparison has to come before the assignments below.
    if (c.start == l.start && c.end == l.end && c.skew == l.skew && c.interval == l.interval && c.inverted == l.inverted && c.value == l.value)
        return;

    lastData.value = c.value;
    lastData.start = c.start;
    lastData.end = c.end;
    lastData.skew = c.skew;
    lastData.interval = c.interval;
    lastData.inverted = c.inverted;
    lastData.identity = c.identity;
    rebuildPaths();
}

void minmax_editor::resized()
{
    // At 256 x 128 the bottom row holds a 28 x 28 handle, a gap of 10 and a preset box 218 wide;
    // above another gap of 10 the curve area is 256 x 90.
    auto b = getLocalBounds();
    auto row = b.removeFromBottom (juce::jmin (b.getHeight(), 28));
    dragger.setBounds (row.removeFromRight (28));
    row.removeFromRight (10);
    presetBox.setBounds (row);
    b.removeFromBottom (10);
    area = b.toFloat();
    rebuildPaths();
}

void minmax_editor::paint (juce::Graphics& g)
{
    using P = control_editor_painting;
    P::paintBox (g, area);

    g.setColour (juce::Colours::white);
    g.setFont (quor::FrameworkFonts::getLatoBold (14.0f));
    g.drawText (getRangeText(), area.reduced (10.0f),
                lastData.skew < 1.0 ? juce::Justification::centredTop : juce::Justification::centredBottom, true);

    bool insideBox = false;
    auto c = P::findNodeColour (*this, insideBox);

    // White replaces a transparent colour just inside a node box; outside one the curves are
    // painted with alpha 0 and don't show, while the box and the range text do.
    if (insideBox && c.getAlpha() == 0)
        c = juce::Colours::white;

    P::paintCurves (g, fullPath, valuePath, c, P::getPixelWidth (*this, g));
}

//==============================================================================
void registerControlNodeEditors()
{
    // Makes repeated or concurrent calls register the editors a single time.
    static std::once_flag once;

    std::call_once (once, [] {
        NodeEditorRegistry::registerExtraEditor ("control.intensity", &intensity_editor::createExtraComponent);
        NodeEditorRegistry::registerExtraEditor ("control.minmax", &minmax_editor::createExtraComponent);
    });
}

} // namespace nodeflow::control
