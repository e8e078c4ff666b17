/*
 * Shows a crossfader node as a mode box, a graph of its outputs' fade curves and the output list.
 * The graph samples the gain function into closed paths when the node's tree changes, then fits
 * them in place to its own size. Its timer only takes the node's input flag and moves the input
 * line, so a tick costs no path work. Painting puts a dot where that line leaves a filled curve.
 */
#include "FaderEditor.h"

#include "node_network/core/NetworkIds.h"
#include "node_network/core/NodeBase.h"
#include "nodeflow/nodes/control/ValueCurves.h"

#include <cmath>

namespace nodeflow::faders
{

namespace
{
NodeBase* nodeOf (FaderNode* object)
{
    return object != nullptr ? object->getParameter().getParentNode() : nullptr;
}
} // namespace

//==============================================================================
dynamic_editor::FaderGraph::FaderGraph (FaderNode* object, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<FaderNode> (object, updater)
{
    if (auto* n = nodeOf (object))
        treeListener.setCallback (n->getValueTree(), { juce::Identifier ("NumParameters"), PropertyIds::Value },
                                  quor::valuetree::AsyncMode::Asynchronously,
                                  [this] (juce::ValueTree, juce::Identifier) { rebuildFaderPaths(); });

    // The component has no size yet, so this build leaves the paths in sample units; the first
    // resized() with a real size fits them.
    rebuildFaderPaths();
}

juce::Path dynamic_editor::FaderGraph::createFaderPath (int mode, int i, int n)
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);

    // The input is j / 256, so 1.0 itself is not sampled. Gains are negated because y grows
    // downwards: a gain of 0.5 at j = 128, input 0.5, becomes the point (128, -0.5).
    for (int j = 0; j < 256; ++j)
    {
        auto g = (float) faders::getFadeValue (mode, i, n, (double) j / 256.0);

        if (! std::isfinite (g))
            g = 0.0f;

        p.lineTo ((float) j, -g);
    }

    p.lineTo (255.0f, 0.0f);
    p.closeSubPath();
    return p;
}

void dynamic_editor::FaderGraph::rebuildFaderPaths()
{
    faderPaths.clearQuick();

    if (auto* o = getObject())
    {
        const auto n = o->getParameter().getNumSlots();
        const auto mode = o->fader.mode.get();

        // The full count n still shapes the curves beyond the cap: with ten outputs, eight paths
        // are drawn, each as one of ten.
        for (int i = 0; i < juce::jmin (n, maxNumPaths); ++i)
            faderPaths.add (createFaderPath (mode, i, n));
    }

    resized();
}

void dynamic_editor::FaderGraph::resized()
{
    const auto w = (float) juce::jmax (0, getWidth() - 4);
    const auto h = (float) juce::jmax (0, getHeight() - 4);

    if (w <= 0.0f || h <= 0.0f)
        return;

    // Heights are scaled against the tallest curve, so relative gains survive: in a 70 pixel high
    // graph h is 66, and peaks of 1.0 and 0.5 become 66 and 33 pixels. Only ratios of the current
    // bounds are used, which lets already fitted paths be fitted again after a resize.
    float maxHeight = 0.0f;

    for (const auto& p : faderPaths)
        maxHeight = juce::jmax (maxHeight, p.getBounds().getHeight());

    for (auto& p : faderPaths)
    {
        const auto b = p.getBounds();

        // A flat or empty path would divide by zero below.
        if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f || maxHeight <= 0.0f)
            continue;

        const auto targetHeight = h * (b.getHeight() / maxHeight);
        p.applyTransform (juce::AffineTransform::translation (-b.getX(), -b.getBottom())
                              .scaled (w / b.getWidth(), targetHeight / b.getHeight())
                              .translated (2.0f, 2.0f + h));
    }

    repaint();
}

void dynamic_editor::FaderGraph::timerCallback()
{
    auto* o = getObject();

    // The flag is cleared before the value is read, so an input reported in between raises it
    // again for the next tick.
    if (o == nullptr || ! o->displayChanged.exchange (false))
        return;

    const auto v = (double) o->displayValue.load();
    inputPosition = std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : 0.0;
    repaint();
}

void dynamic_editor::FaderGraph::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xff262626));
    g.fillRect (getLocalBounds());
    g.setColour (juce::Colour (0xff060609));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    const auto x = w * (float) inputPosition;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 76));
    g.drawLine (x, 2.0f, x, h - 2.0f);

    const auto n = faderPaths.size();
    const auto colourOf = [n] (int i) {
        return n == 0 ? juce::Colour() : juce::Colour::fromHSV (0.2f + 0.6f * (float) i / (float) n, 0.3f, 1.0f, 102.0f / 255.0f);
    };

    for (int i = 0; i < n; ++i)
    {
        const auto c = colourOf (i);
        g.setColour (c.withMultipliedAlpha (0.7f));
        g.fillPath (faderPaths.getReference (i));
        g.setColour (c);
        g.strokePath (faderPaths.getReference (i), juce::PathStrokeType (1.0f));
    }

    for (int i = 0; i < n; ++i)
    {
        // The false keeps the part of the line inside the filled path; its upper end marks the
        // curve. With nothing inside, the line is empty and its points are the origin, which is
        // skipped.
        const auto clipped = faderPaths.getReference (i).getClippedLine ({ x, 5.0f, x, h - 5.0f }, false);
        const auto top = clipped.getStartY() < clipped.getEndY() ? clipped.getStart() : clipped.getEnd();

        if (top.isOrigin())
            continue;

        g.setColour (colourOf (i).withAlpha (1.0f));
        g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (top));
    }
}

//==============================================================================
dynamic_editor::dynamic_editor (FaderNode* object, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<FaderNode> (object, updater),
      outputList (object != nullptr ? &object->getParameter() : nullptr, updater),
      graph (object, updater)
{
    if (auto* n = nodeOf (object))
        modeBox.initModes (faders::getModeNames(), n);

    setRepaintsOnMouseActivity (true);
    addAndMakeVisible (outputList);
    addAndMakeVisible (modeBox);
    addAndMakeVisible (graph);
    setSize (256, 184);
    stop(); // the graph ticks; the editor itself has nothing to poll
}

juce::Component* dynamic_editor::createExtraComponent (void* object, quor::PooledUIUpdater* updater)
{
    return new dynamic_editor (static_cast<FaderNode*> (object), updater);
}

void dynamic_editor::resized()
{
    // At 184 pixels high: 24 for the box, a gap of 10, 70 for the graph and 80 left for the list.
    auto b = getLocalBounds();
    modeBox.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 24)));
    b.removeFromTop (juce::jmin (b.getHeight(), 10));
    graph.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 70)));
    outputList.setBounds (b);
}

} // namespace nodeflow::faders
