/*
 * Gives the canvas two ways of changing its shown root by mouse: a button for a container, and an
 * undo/redo pair for the root history. A click on a container's button posts a call of the graph's
 * setCurrentRootNode with undo, so the change becomes a step the pair can walk back. The pair
 * takes its enabled states and tooltips from that history whenever it is laid out, and again after
 * each of its own clicks.
 */
#include "GraphBreadcrumbs.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{
namespace
{
/** The path scaled into the area, keeping its proportions; unchanged when either is empty. */
void fitInto (juce::Path& p, juce::Rectangle<float> area)
{
    // The transform is written into the path itself and later calls start from that result, so
    // fitting into an empty area would flatten the shape for good. A path without width or height
    // has no scale to compute.
    if (p.getBounds().isEmpty() || area.isEmpty())
        return;

    p.applyTransform (p.getTransformToScaleToFit (area, true));
}
} // namespace

DspNetworkGraph::BreadcrumbButton::BreadcrumbButton (NodeBase* container, bool isRoot)
    : node (container), isCurrentRoot (isRoot), font (quor::FrameworkFonts::getLatoBold (14.0f))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);

    const auto title = container != nullptr ? container->getTitleText() : juce::String();
    const auto kind = container != nullptr ? container->getPathWithNamespaceSeparator().fromLastOccurrenceOf ("::", false, false) : juce::String();
    icon = factory.createButtonShape (kind);
    nextIcon = factory.createPath ("next");

    // Runs resized() at once, so both paths must be loaded before this. A title 100 px wide gives
    // a 184 px button: the text starts at 32, the frame ends at 150 and the arrow sits between 162
    // and 174.
    setSize (juce::roundToInt (font.getStringWidthFloat (title)) + 84, 32);
    setTooltip ("Show " + title + " as root node");
}

juce::Colour DspNetworkGraph::BreadcrumbButton::getColour() const
{
    const auto c = node != nullptr ? NodeBase::parseNodeColour (node->getValueTree()[PropertyIds::NodeColour]) : juce::Colour();
    // A default Colour is transparent black and counts as "no colour set"; opaque black differs
    // from it in alpha and is kept.
    return c == juce::Colour() ? juce::Colour (0xff999999) : c;
}

void DspNetworkGraph::BreadcrumbButton::postShowAsRoot()
{
    // The graph is looked up now, while the button is still its child. The posted call captures
    // only weak pointers and never the button, and does nothing if the graph or the node has gone
    // by then.
    juce::Component::SafePointer<DspNetworkGraph> graph (findParentComponentOfClass<DspNetworkGraph>());
    juce::WeakReference<NodeBase> target (node);

    // The button goes with the rebuild the root change causes.
    juce::MessageManager::callAsync ([graph, target] {
        if (graph != nullptr && target != nullptr)
            graph->setCurrentRootNode (target.get(), true, true);
    });
}

void DspNetworkGraph::BreadcrumbButton::mouseDrag (const juce::MouseEvent& e)
{
    quor::ZoomableViewport::forwardToHolder (e, false);
}

void DspNetworkGraph::BreadcrumbButton::mouseUp (const juce::MouseEvent& e)
{
    quor::ZoomableViewport::forwardToHolder (e, true);
    postShowAsRoot();
}

void DspNetworkGraph::BreadcrumbButton::resized()
{
    const auto w = getWidth(), h = getHeight(), s = juce::jmin (w, h);
    getProperties().set ("circleOffsetY", 5);
    getProperties().set ("circleOffsetX", 10 - w / 2);

    fitInto (icon, { 8.0f, 8.0f, (float) juce::jmax (s - 16, 0), (float) juce::jmax (h - 16, 0) });
    const auto b = juce::jmin (w - s, h);
    fitInto (nextIcon, { (float) (w - b + 10), 10.0f, (float) (b - 20), (float) (h - 20) });
}

void DspNetworkGraph::BreadcrumbButton::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight(), s = juce::jmin (w, h), bw = w - s;
    const auto c = getColour();
    const auto over = isMouseOver (true);

    g.setColour (c.withAlpha (over ? 0.2f : 0.1f));
    g.fillRect (5, 5, juce::jmax (bw - 10, 0), juce::jmax (h - 10, 0));
    g.setColour (c);
    g.drawRoundedRectangle (juce::Rectangle<int> (2, 2, juce::jmax (bw - 4, 0), juce::jmax (h - 4, 0)).toFloat(), 3.0f, 2.0f);

    // 0.5 at rest, 0.6 under the mouse and 0.9 when also pressed; a button held down elsewhere
    // adds nothing.
    const auto alpha = (over ? 0.6f : 0.5f) + (isMouseButtonDown() && over ? 0.3f : 0.0f);
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.setFont (font);
    // The title is read on each paint but the width was measured in the constructor, so a title
    // that has outgrown it ends in an ellipsis.
    g.drawText (node != nullptr ? node->getTitleText() : juce::String(), s, 0, w - s, h, juce::Justification::centredLeft, true);

    g.setColour (c);
    g.fillPath (icon);

    if (! isCurrentRoot)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.fillPath (nextIcon);
    }
}

//==============================================================================
DspNetworkGraph::RootUndoButtons::RootUndoButtons (DspNetworkGraph& g)
    : graph (g), undoButton ("undo", this, *this), redoButton ("redo", this, *this)
{
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    graph.addMouseListener (this, true);
}

DspNetworkGraph::RootUndoButtons::~RootUndoButtons()
{
    // The graph keeps a plain pointer to its listeners, so this one has to leave before it is
    // destroyed.
    graph.removeMouseListener (this);
}

juce::Path DspNetworkGraph::RootUndoButtons::createPath (const juce::String& name)
{
    // A bent arrow pointing right: a quarter ring and its head.
    juce::Path arc;
    // Angles run clockwise from twelve o'clock: the arc goes from (10, 70) over (50, 30) to about
    // (73, 37), where the head takes over.
    arc.addCentredArc (50.0f, 70.0f, 40.0f, 40.0f, 0.0f, -juce::MathConstants<float>::halfPi, 0.6f, true);
    juce::Path p;
    juce::PathStrokeType (12.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (p, arc);
    p.addTriangle (80.0f, 15.0f, 100.0f, 50.0f, 66.0f, 55.0f);

    // Half a turn about (50, 50) makes the arrow point left: the head's corner at (100, 50) lands
    // on (0, 50). Other names keep the unturned arrow.
    if (sanitiseId (name) == "undo")
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi, 50.0f, 50.0f));

    return p;
}

void DspNetworkGraph::RootUndoButtons::mouseDown (const juce::MouseEvent&)
{
    // Clicks anywhere in the graph come here. The back and forward mouse buttons would step
    // through the history, but JUCE 7 reports neither button (its modifier keys know left,
    // right and middle only), so no click here has a meaning.
}

void DspNetworkGraph::RootUndoButtons::resized()
{
    auto area = getLocalBounds().reduced (4);
    const auto a = area.getWidth();
    undoButton.setBounds (area.removeFromLeft (a / 2).reduced (3));
    redoButton.setBounds (area.reduced (3));

    // Layout doubles as the refresh of the button states, which is why buttonClicked calls it
    // without any change of size.
    auto& history = graph.getRootUndoManager();
    undoButton.setEnabled (history.canUndo());
    redoButton.setEnabled (history.canRedo());
    undoButton.setTooltip (history.getUndoDescription());
    redoButton.setTooltip (history.getRedoDescription());
}

void DspNetworkGraph::RootUndoButtons::buttonClicked (juce::Button* b)
{
    // The step runs inside undo() or redo(), and this object is used again afterwards, so a root
    // change must not delete these buttons synchronously.
    if (b == &undoButton)
        graph.getRootUndoManager().undo();
    else if (b == &redoButton)
        graph.getRootUndoManager().redo();

    // The history moves past the step only after it ran: the buttons follow it now.
    resized();
}

} // namespace nodeflow
