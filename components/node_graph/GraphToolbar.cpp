// The graph editor's toolbar (the button row over the zoomable canvas), its icons, and the
// canvas commands that only the toolbar reaches.
#include "GraphToolbar.h"

#include "MacroParameterSlider.h"

#include "components/node_editors/NodeEditPopup.h"
#include "components/node_editors/NodePropertyContent.h"
#include "components/node_editors/ParameterListEditor.h"

#include "components/look_and_feel/PopupLookAndFeel.h"
#include "node_network/containers/NodeContainer.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{
namespace ids = PropertyIds;

namespace
{
juce::Array<NodeBase*> selectedNodes (DspNetworkGraph& g)
{
    // The array is a copy of raw pointers taken at the time of the call; each caller here asks
    // afresh instead of keeping the list between actions.
    return DspNetworkGraph::getSelectedNodeList (g);
}

/** The one test for a non-empty selection every button shares. */
bool hasSelection (DspNetworkGraph& g)
{
    return ! selectedNodes (g).isEmpty();
}

// With nothing selected this is null, because juce::Array::getFirst returns a default value for an
// empty array. Callers test for that instead of asking for the size first.
NodeBase* firstSelected (DspNetworkGraph& g)
{
    return selectedNodes (g).getFirst();
}

// The result can be null, either because the graph has no network or because the network returns
// none. ValueTree::setProperty accepts a null manager and then makes an edit that can't be undone.
juce::UndoManager* undoOf (DspNetworkGraph& g)
{
    return g.getNetwork() != nullptr ? g.getNetwork()->getUndoManager() : nullptr;
}

// The viewport is looked up through the parent chain on each call, so a canvas that isn't placed
// inside one gives null and the zoom commands return false.
quor::ZoomableViewport* viewportOf (DspNetworkGraph& g)
{
    return g.findParentComponentOfClass<quor::ZoomableViewport>();
}

// The list starts with the root and continues with what its getChildNodes (true) returns. A
// network without a root gives an empty list, so callers can loop over it without a test.
juce::Array<NodeBase*> allNodes (DspNetwork& network)
{
    juce::Array<NodeBase*> nodes;

    if (auto* root = network.getRootNode())
    {
        nodes.add (root);
        nodes.addArray (root->getChildNodes (true));
    }

    return nodes;
}

// The two directions are mirror images about x = 5: the left curve runs from (10, 0) to (0, 8),
// the right one from (0, 0) to (10, 8).
juce::Path arrowPath (bool left)
{
    juce::Path p;
    p.startNewSubPath (left ? 10.0f : 0.0f, 0.0f);
    p.quadraticTo (left ? -2.0f : 12.0f, 0.0f, left ? 0.0f : 10.0f, 8.0f);
    // The stroke may use the same path as source and destination, but it replaces the contents.
    // The solid head is therefore added afterwards, or it would be stroked into an outline as
    // well.
    juce::PathStrokeType (1.6f).createStrokedPath (p, p);
    juce::Path head;
    const auto x = left ? 0.0f : 10.0f;
    head.addTriangle (x - 3.0f, 7.0f, x + 3.0f, 7.0f, x, 11.0f);
    p.addPath (head);
    return p;
}

// The sign is tested by its characters: "-" adds the horizontal bar, "+" adds both bars, and "+-"
// gives the same shape as "+". An empty sign leaves the bare probe mark.
juce::Path magnifier (const juce::String& sign)
{
    auto p = cables::createProbeIcon();

    if (sign.contains ("-") || sign.contains ("+"))
        p.addRectangle (3.0f, 4.5f, 4.0f, 1.0f);
    if (sign.contains ("+"))
        p.addRectangle (4.5f, 3.0f, 1.0f, 4.0f);

    return p;
}

// The toolbar icons, drawn on a 12 x 12 grid. Ids that share a shape pass their difference
// as an argument.
juce::Path zoomFitIcon()
{
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 12.0f, 12.0f);
    p.addRectangle (2.0f, 2.0f, 8.0f, 8.0f);
    // With even-odd filling an area covered twice is empty, so the 8 x 8 square cuts a hole in the
    // 12 x 12 one and leaves a frame 2 units wide.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path colourIcon()
{
    juce::Path p;
    p.addPieSegment (0.0f, 0.0f, 12.0f, 12.0f, 0.0f, 4.2f, 0.45f);
    p.addEllipse (7.0f, 6.0f, 4.0f, 4.0f);
    return p;
}

juce::Path cableIcon (float thickness)
{
    juce::Path p, c;
    c.startNewSubPath (1.0f, 11.0f);
    c.cubicTo (1.0f, 2.0f, 11.0f, 10.0f, 11.0f, 1.0f);
    // Stroking c clears p before writing the outline into it, so the two end dots have to follow.
    // Each dot is centred on a cable end: the box (-1, 9, 4, 4) has its centre at (1, 11).
    juce::PathStrokeType (thickness).createStrokedPath (p, c);
    p.addEllipse (-1.0f, 9.0f, 4.0f, 4.0f);
    p.addEllipse (9.0f, -1.0f, 4.0f, 4.0f);
    return p;
}

juce::Path foldIcon (bool unselected)
{
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 12.0f, 3.0f);
    p.addTriangle (2.0f, 5.0f, 10.0f, 5.0f, 6.0f, 10.0f);

    if (unselected)
        p.addRectangle (0.0f, 11.0f, 12.0f, 1.5f);

    return p;
}

// The bars lie outside the 0 to 10 square of the cross, from y = -2 and up to y = 12. That is
// harmless because the button scales the whole path into its own area when it paints.
juce::Path crossIcon (bool withBars)
{
    juce::Path p, x;
    x.startNewSubPath (0.0f, 0.0f);
    x.lineTo (10.0f, 10.0f);
    x.startNewSubPath (10.0f, 0.0f);
    x.lineTo (0.0f, 10.0f);
    juce::PathStrokeType (2.0f).createStrokedPath (p, x);

    if (withBars)
    {
        p.addRectangle (-2.0f, -2.0f, 14.0f, 1.0f);
        p.addRectangle (-2.0f, 11.0f, 14.0f, 1.0f);
    }

    return p;
}

juce::Path ejectIcon()
{
    juce::Path p;
    p.addTriangle (0.0f, 7.0f, 12.0f, 7.0f, 6.0f, 0.0f);
    p.addRectangle (0.0f, 9.0f, 12.0f, 2.5f);
    return p;
}

juce::Path rebuildIcon()
{
    juce::Path p;
    // Arc angles are radians clockwise from the top, so 0.5 to 5.5 leaves the gap at the top,
    // where the arrowhead goes. The arc is stroked before the head is added, which keeps the head
    // solid.
    p.addCentredArc (6.0f, 6.0f, 6.0f, 6.0f, 0.0f, 0.5f, 5.5f, true);
    juce::PathStrokeType (1.6f).createStrokedPath (p, p);
    p.addTriangle (4.0f, -2.0f, 4.0f, 3.0f, 8.0f, 0.5f);
    return p;
}

juce::Path gotoIcon()
{
    juce::Path p;
    p.addTriangle (4.0f, 0.0f, 12.0f, 6.0f, 4.0f, 12.0f);
    p.addRectangle (0.0f, 4.0f, 5.0f, 4.0f);
    return p;
}

juce::Path propertiesIcon()
{
    juce::Path p;

    for (int i = 0; i < 3; ++i)
    {
        // Rows are 4.5 units apart and the knob moves 4 units to the right per row. Its 4-unit
        // circle starts 1.25 above the 1.5-unit bar, which centres both on the same height.
        p.addRectangle (0.0f, (float) i * 4.5f, 12.0f, 1.5f);
        p.addEllipse ((float) (i * 4 + 1), (float) i * 4.5f - 1.25f, 4.0f, 4.0f);
    }

    return p;
}

juce::Path bypassIcon()
{
    juce::Path p;
    // The arc leaves out about 0.6 radians on either side of the top, and the upright bar added
    // after the stroke stands in that gap.
    p.addCentredArc (6.0f, 7.0f, 5.0f, 5.0f, 0.0f, 0.6f, 5.7f, true);
    juce::PathStrokeType (1.6f).createStrokedPath (p, p);
    p.addRectangle (5.2f, 0.0f, 1.6f, 6.0f);
    return p;
}

juce::Path profileIcon()
{
    juce::Path p;
    // Each bar's top and height add up to 12, so all three stand on one base line: 7 + 5, 3 + 9
    // and 0 + 12.
    p.addRectangle (0.0f, 7.0f, 2.5f, 5.0f);
    p.addRectangle (4.5f, 3.0f, 2.5f, 9.0f);
    p.addRectangle (9.0f, 0.0f, 2.5f, 12.0f);
    return p;
}

// The lower arrow is the upper one turned half way round the centre (6, 6): the tip at (0, 3)
// becomes the tip at (12, 9).
juce::Path swapOrientationIcon()
{
    juce::Path p;
    p.addTriangle (0.0f, 3.0f, 4.0f, 0.0f, 4.0f, 6.0f);
    p.addRectangle (4.0f, 2.0f, 8.0f, 2.0f);
    p.addTriangle (12.0f, 9.0f, 8.0f, 6.0f, 8.0f, 12.0f);
    p.addRectangle (0.0f, 8.0f, 8.0f, 2.0f);
    return p;
}

juce::Path copyIcon (bool withDot)
{
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 8.0f, 8.0f);
    p.addRectangle (1.5f, 1.5f, 5.0f, 5.0f);
    p.addRectangle (4.0f, 4.0f, 8.0f, 8.0f);
    // The even-odd rule belongs to the whole path, so it also applies to the dot added below. From
    // 7.5 to 8 the dot is the third layer over both squares and shows filled; beyond 8 it is the
    // second layer and shows as a gap.
    p.setUsingNonZeroWinding (false);

    if (withDot)
        p.addRectangle (7.5f, 7.5f, 1.0f, 1.0f);

    return p;
}

juce::Path errorIcon()
{
    juce::Path p;
    p.addTriangle (6.0f, 0.0f, 12.0f, 11.0f, 0.0f, 11.0f);
    p.addRectangle (5.3f, 3.5f, 1.4f, 4.0f);
    p.addRectangle (5.3f, 8.5f, 1.4f, 1.4f);
    // Under the even-odd rule the two small rectangles, which lie inside the triangle, become the
    // holes that form the exclamation mark.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path saveIcon()
{
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 12.0f, 12.0f);
    p.addRectangle (2.0f, 2.0f, 8.0f, 4.0f);
    p.addRectangle (3.0f, 8.0f, 6.0f, 4.0f);
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path wrapIcon()
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 12.0f, 12.0f, 2.0f);
    p.addRoundedRectangle (1.5f, 1.5f, 9.0f, 9.0f, 1.5f);
    p.addRectangle (3.5f, 3.5f, 5.0f, 5.0f);
    // Three nested shapes under the even-odd rule alternate between filled and empty: a ring 1.5
    // units wide, a gap, then a solid 5 x 5 core.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path parametersIcon()
{
    juce::Path p;

    for (int i = 0; i < 3; ++i)
        p.addEllipse ((float) i * 4.5f, 4.0f, 3.5f, 3.5f);

    return p;
}

juce::Path surroundIcon()
{
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 12.0f, 12.0f);
    p.addEllipse (2.0f, 2.0f, 8.0f, 8.0f);
    p.addEllipse (4.5f, 4.5f, 3.0f, 3.0f);
    // As with the nested squares of wrapIcon, the layers alternate: outer ring, gap, solid centre
    // dot.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path debugIcon()
{
    juce::Path p;
    p.addEllipse (3.0f, 2.0f, 6.0f, 9.0f);
    p.addRectangle (0.0f, 5.0f, 12.0f, 1.2f);
    p.addRectangle (5.4f, 2.0f, 1.2f, 9.0f);
    // Where the bars cross the ellipse they are a second layer and show as cuts; outside it the
    // horizontal bar is the only layer and shows filled. At the crossing of both bars there are
    // three layers, so it is filled again.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path toolbarCommentIcon()
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 12.0f, 8.0f, 2.0f);
    p.addTriangle (2.0f, 7.0f, 6.0f, 7.0f, 2.0f, 11.0f);
    return p;
}

juce::Path lockIcon()
{
    juce::Path p, shackle;
    p.addRoundedRectangle (0.0f, 5.0f, 10.0f, 7.0f, 1.0f);
    // From minus to plus a quarter turn about the top is the upper half circle. Its centre is at y
    // = 5, the top edge of the body, so the shackle's ends meet the body.
    shackle.addCentredArc (5.0f, 5.0f, 3.5f, 3.5f, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
    juce::PathStrokeType (1.5f).createStrokedPath (shackle, shackle);
    p.addPath (shackle);
    return p;
}

juce::Path addIcon()
{
    juce::Path p;
    p.addRectangle (5.0f, 0.0f, 2.0f, 12.0f);
    p.addRectangle (0.0f, 5.0f, 12.0f, 2.0f);
    return p;
}

/** Every id the toolbar draws (the listed ones and "comment", "lock", "add"), with its shape. */
struct ToolbarIcon
{
    const char* id;
    // This is a plain function pointer, so the lambdas in the table can't capture anything.
    // Variants of a shape pass their fixed argument inside the lambda body.
    juce::Path (*draw)();
};

// createPath searches this table from the top and takes the first entry whose id equals the
// sanitised name. An id used by a button but absent here yields an empty icon, not an error.
const ToolbarIcon toolbarIcons[] = {
    { "probe", [] { return magnifier ({}); } },
    { "zoom-sel", [] { return magnifier ({}); } },
    { "zoom", [] { return magnifier ("+-"); } },
    { "zoom-out", [] { return magnifier ("-"); } },
    { "zoom-fit", zoomFitIcon },
    { "colour", colourIcon },
    { "cable", [] { return cableIcon (1.8f); } },
    { "signal", [] { return cableIcon (1.2f); } },
    { "fold", [] { return foldIcon (false); } },
    { "foldunselected", [] { return foldIcon (true); } },
    { "deselect", [] { return crossIcon (true); } },
    { "delete", [] { return crossIcon (false); } },
    { "undo", [] { return arrowPath (true); } },
    { "redo", [] { return arrowPath (false); } },
    { "eject", ejectIcon },
    { "rebuild", rebuildIcon },
    { "goto", gotoIcon },
    { "properties", propertiesIcon },
    { "bypass", bypassIcon },
    { "profile", profileIcon },
    { "swap-orientation", swapOrientationIcon },
    { "copy", [] { return copyIcon (false); } },
    { "duplicate", [] { return copyIcon (true); } },
    { "error", errorIcon },
    { "export", saveIcon },
    { "save", saveIcon },
    { "wrap", wrapIcon },
    { "parameters", parametersIcon },
    { "surround", surroundIcon },
    { "debug", debugIcon },
    { "comment", toolbarCommentIcon },
    { "lock", lockIcon },
    { "add", addIcon },
};
} // namespace

//==============================================================================
const juce::StringArray& DspNetworkPathFactory::getIconIds()
{
    // The list is built once, on first use, and lives until the program ends, so the returned
    // reference stays valid for callers.
    static const juce::StringArray names { "probe", "colour", "cable", "fold", "foldunselected", "deselect", "undo", "eject",
                                           "redo", "rebuild", "goto", "properties", "bypass", "profile", "swap-orientation",
                                           "copy", "delete", "duplicate", "zoom", "zoom-out", "zoom-fit", "zoom-sel",
                                           "signal", "error", "export", "wrap", "parameters", "surround", "save", "export",
                                           "debug" };
    return names;
}

// Each entry pairs the sanitised id, the form that createPath compares with, and the name as
// listed.
juce::Array<quor::PathFactory::Description> DspNetworkPathFactory::getDescriptionList() const
{
    juce::Array<Description> list;

    for (const auto& n : getIconIds())
        list.add ({ sanitiseId (n), n });

    return list;
}

juce::Path DspNetworkPathFactory::createPath (const juce::String& name)
{
    // The name is sanitised before the lookup, so the ids in toolbarIcons must be spelled in their
    // sanitised form to be found.
    const auto id = sanitiseId (name);
    ids.add (id);

    for (const auto& icon : toolbarIcons)
        if (id == icon.id)
            return icon.draw();

    // An unknown name gives an empty path, which draws nothing when filled.
    return {};
}

//==============================================================================
DspNetworkGraph::ActionButton::ActionButton (DspNetworkGraph* g, const juce::String& id) : graph (g)
{
    setName (id);
    setSize (24, 24);
    DspNetworkPathFactory f;
    // The shape is built once and kept in its own coordinates; paint fits a copy of it to the
    // button.
    icon = f.createPath (id);

    if (g != nullptr && g->getNetwork() != nullptr)
    {
        network = g->getNetwork();
        // Registration needs both a graph and its network. A button made without them still draws
        // its icon but hears of no selection change.
        network->addSelectionListener (this);
    }
}

DspNetworkGraph::ActionButton::~ActionButton()
{
    if (graph != nullptr && network != nullptr)
        network->removeSelectionListener (this);
}

// A missing enabledFunction means that the button is enabled whenever it has a graph. The function
// is asked on each call, so the answer follows the current selection and undo state.
bool DspNetworkGraph::ActionButton::isActionEnabled() const
{
    if (graph == nullptr)
        return false;

    return ! enabledFunction || enabledFunction (*graph);
}

// A missing stateFunction means permanently off, which suits buttons that trigger something and
// have no state to show.
bool DspNetworkGraph::ActionButton::isOn() const
{
    return graph != nullptr && stateFunction && stateFunction (*graph);
}

// Returns whether the action was run, not whether it achieved anything: an action that returns
// false still gives true here. Nothing happens without a graph, without an action or while
// disabled.
bool DspNetworkGraph::ActionButton::press()
{
    if (graph == nullptr || ! actionFunction || ! isActionEnabled())
        return false;

    // The button ignores what the action reports (the keys use it).
    actionFunction (*graph);
    repaint();
    return true;
}

// Compares the present state with the one last seen and stores the new one, so a change is
// reported once. paint writes the same two fields, so a change that has already been painted is
// not reported again.
bool DspNetworkGraph::ActionButton::hasChanged()
{
    const auto e = isActionEnabled(), o = isOn();
    const auto changed = e != lastEnabled || o != lastOn;
    lastEnabled = e;
    lastOn = o;
    return changed;
}

void DspNetworkGraph::ActionButton::paint (juce::Graphics& g)
{
    // The state is read afresh and remembered here, which keeps hasChanged in step with what is on
    // screen.
    lastEnabled = isActionEnabled();
    lastOn = isOn();
    auto colour = lastOn ? onColour : offColour;

    // The order sets the priority: a disabled button is dimmed to a fifth of its alpha and shows
    // neither the pressed nor the hover shade, and pressed wins over hover.
    if (! lastEnabled)
        colour = colour.withMultipliedAlpha (0.2f);
    else if (down)
        colour = colour.brighter (0.3f);
    else if (isMouseOver())
        colour = colour.brighter (0.15f);

    // Fitting alters the path, so it works on a copy and the stored icon keeps its coordinates. At
    // the initial size of 24 x 24 the 4-pixel margin leaves 16 x 16 for the shape.
    auto p = icon;
    quor::PathFactory::fitPathInto (p, getLocalBounds().toFloat().reduced (4.0f));
    g.setColour (colour);
    g.fillPath (p);
}

void DspNetworkGraph::ActionButton::mouseDown (const juce::MouseEvent&)
{
    // A press on a disabled button doesn't count as down, so the matching mouseUp does nothing
    // even if the button has become enabled meanwhile.
    down = isActionEnabled();
    repaint();
}

void DspNetworkGraph::ActionButton::mouseUp (const juce::MouseEvent& e)
{
    // The flag is cleared before the action runs, so the button no longer counts as held while the
    // command works. Releasing outside the button cancels the click, and press checks the enabled
    // state again.
    const auto wasDown = down;
    down = false;

    if (wasDown && getLocalBounds().contains (e.getPosition()))
        press();

    repaint();
}

//==============================================================================
DspNetworkGraph::WrapperWithMenuBar::WrapperWithMenuBar (DspNetworkGraph* graph) : quor::WrapperWithMenuBarBase (graph)
{
    // The bar is filled in this body because the base is complete by then: getGraph can find the
    // canvas in the viewport, and virtual calls reach this class's versions.
    rebuildBar();
}

DspNetworkGraph::WrapperWithMenuBar::~WrapperWithMenuBar()
{
    // The timer stops before the members are destroyed, so no callback meets a partly destroyed
    // wrapper.
    stopTimer();
}

// The graph is read from the viewport on each call and not stored. The result is null when the
// content is empty or of another type, and callers handle that.
DspNetworkGraph* DspNetworkGraph::WrapperWithMenuBar::getGraph() const
{
    return dynamic_cast<DspNetworkGraph*> (const_cast<WrapperWithMenuBar*> (this)->getViewport().getContentComponent());
}

void DspNetworkGraph::WrapperWithMenuBar::addBarItems()
{
    auto* graph = getGraph();

    if (graph == nullptr)
        return;

    // The member follows the graph each time the row is filled, so the bookmark methods work on
    // the network that the canvas shows at that time.
    if (graph->getNetwork() != network.get())
        network = graph->getNetwork();

    // The network cannot run a frozen node in this build, so there is no "export" button;
    // the buttons whose action this build lacks ("signal", "save", "eject")
    // are not in the row either.
    addButton ("zoom");
    addBookmarkBox();
    addSpacer();
    addButton ("foldunselected");
    addButton ("swap-orientation");
    addSpacer();
    addButton ("error");
    addButton ("cable");
    addButton ("probe");
    addButton ("parameters");
    addButton ("comment");
    addSpacer();
    addButton ("wrap");
    addButton ("colour");
    addButton ("profile");
    addSpacer();
    addButton ("lock");
    addSpacer();
    addButton ("undo");
    addButton ("redo");
    addSpacer();
    addButton ("properties");
}

juce::StringArray DspNetworkGraph::WrapperWithMenuBar::getRowIds() const
{
    juce::StringArray s;

    for (int i = 0; i < getNumBarItems(); ++i)
        s.add (dynamic_cast<ActionButton*> (getBarItem (i)) != nullptr ? getBarItem (i)->getName() : juce::String());

    return s;
}

// Finds only buttons that are in the row at the moment; other ids give null even when
// createActionButton knows them.
DspNetworkGraph::ActionButton* DspNetworkGraph::WrapperWithMenuBar::findButton (const juce::String& id) const
{
    for (int i = 0; i < getNumBarItems(); ++i)
        if (auto* b = dynamic_cast<ActionButton*> (getBarItem (i)); b != nullptr && b->getName() == id)
            return b;

    return nullptr;
}

DspNetworkGraph::ActionButton* DspNetworkGraph::WrapperWithMenuBar::createActionButton (const juce::String& id)
{
    auto* b = new ActionButton (getGraph(), id);
    // An empty function in the "enabled" column makes isActionEnabled return true, so this names
    // the rows that don't depend on a selection.
    const auto always = ActionButton::Function();

    struct Row
    {
        const char* id;
        const char* tooltip;
        // In the state column {} is an empty function too, but there it means that the button
        // never shows as on.
        ActionButton::Function action, enabled, state;
    };

    // Reads a flag of the first selected node only, so with several selected nodes that one
    // decides how the button looks. Without a selection the result is false.
    const auto first = [] (DspNetworkGraph& g, const juce::Identifier& property) {
        auto* n = firstSelected (g);
        return n != nullptr && (bool) n->getValueTree()[property];
    };

    // The table is built on each call and its functions are copied into the button, so nothing
    // refers to it afterwards. It also holds ids that addBarItems doesn't place in the row, such
    // as "fold" and "copy".
    const std::vector<Row> table {
        { "probe", "Enable parameter list selection", &DspNetworkGraph::toggleProbe, always, [] (DspNetworkGraph& g) { return g.probeMode; } },
        { "parameters", "Show all parameters in a popup", [] (DspNetworkGraph& g) { return showParameterPopup (g); }, always,
          [] (DspNetworkGraph& g) { return g.parameterPopupShown; } },
        { "lock", "Locks the current container", &DspNetworkGraph::toggleLock,
          [] (DspNetworkGraph& g) { return dynamic_cast<NodeContainer*> (firstSelected (g)) != nullptr; },
          [first] (DspNetworkGraph& g) { return first (g, "Locked"); } },
        { "colour", "Randomize colours for selection", &DspNetworkGraph::setRandomColour, hasSelection, {} },
        { "cable", "Show / Hide cables [C]", &DspNetworkGraph::toggleCables, always, [] (DspNetworkGraph& g) { return g.showCables; } },
        { "comment", "Show / Hide comments", &DspNetworkGraph::toggleComments, always,
          [] (DspNetworkGraph& g) { return g.getNetwork() != nullptr && (bool) g.getNetwork()->getValueTree()["ShowComments"]; } },
        { "swap-orientation", "Swap the orientation of the selected containers", &DspNetworkGraph::swapOrientation, hasSelection, {} },
        { "profile", "Activate CPU profiling", &DspNetworkGraph::toggleCpuProfiling, always,
          [] (DspNetworkGraph& g) { return g.getNetwork() != nullptr && g.getNetwork()->isCpuProfilingEnabled(); } },
        { "add", "Create node after selection [N]", &DspNetworkGraph::showKeyboardPopup, hasSelection, {} },
        { "wrap", "", &DspNetworkGraph::showWrapMenu, hasSelection, {} },
        { "error", "Select nodes with error", &DspNetworkGraph::selectErrorNodes,
          [] (DspNetworkGraph& g) { return g.getNetwork() != nullptr && g.getNetwork()->getErrorRegistry().getNumErrors() > 0; },
          [] (DspNetworkGraph& g) { return g.getNetwork() != nullptr && g.getNetwork()->getErrorRegistry().getNumErrors() > 0; } },
        { "zoom", "Reset Zoom (Ctrl+Backspace)", &WrapperWithMenuBar::resetZoom, always, {} },
        { "fold", "Fold the selected nodes [F]", &DspNetworkGraph::toggleFoldSelection, hasSelection,
          [first] (DspNetworkGraph& g) { return first (g, ids::Folded); } },
        { "foldunselected", "Folds all unselected nodes", &DspNetworkGraph::foldUnselectedNodes, hasSelection, {} },
        { "deselect", "Deselect all nodes [Esc]", &DspNetworkGraph::deselectAll, hasSelection, {} },
        { "undo", "Undo the last action [Ctrl+Z]", &DspNetworkGraph::undo,
          [] (DspNetworkGraph& g) { auto* um = undoOf (g); return um != nullptr && um->canUndo(); }, {} },
        { "redo", "Redo the last action [Ctrl+Y]", &DspNetworkGraph::redo,
          [] (DspNetworkGraph& g) { auto* um = undoOf (g); return um != nullptr && um->canRedo(); }, {} },
        { "copy", "Copy nodes to clipboard [Ctrl+C]", &DspNetworkGraph::copySelection, hasSelection, {} },
        { "delete", "Delete selected nodes [Del]", &DspNetworkGraph::deleteSelection, hasSelection, {} },
        { "duplicate", "Duplicate node [Ctrl+D]", &DspNetworkGraph::duplicateSelection, hasSelection, {} },
        { "bypass", "Bypass the selected nodes", &DspNetworkGraph::toggleBypass, hasSelection,
          [] (DspNetworkGraph& g) { auto* n = firstSelected (g); return n != nullptr && ! n->isBypassed(); } },
        { "goto", "", &DspNetworkGraph::gotoSelection, hasSelection, {} },
        { "properties", "Show node properties [P]", [] (DspNetworkGraph& g) { return editNodeProperties (g); }, always, {} },
    };

    for (const auto& row : table)
    {
        // An id without a row leaves the button's functions empty: it looks enabled, but press
        // returns false.
        if (id != row.id)
            continue;

        b->setTooltip (row.tooltip);
        b->actionFunction = row.action;
        b->enabledFunction = row.enabled;
        b->stateFunction = row.state;
    }

    // The error row uses one test for enabled and for on, so this colour shows exactly while the
    // registry counts at least one error and the button is otherwise dimmed.
    if (id == "error")
        b->onColour = juce::Colour (0xffaa4444);

    addBarItem (b);
    return b;
}

int DspNetworkGraph::WrapperWithMenuBar::addBookmark()
{
    // Without a network there is nothing to store and the result is -1.
    return network != nullptr ? DspNetworkGraph::createBookmark (*network) : -1;
}

void DspNetworkGraph::WrapperWithMenuBar::recallBookmark (const juce::StringArray& nodeIds)
{
    if (auto* g = getGraph())
        applyBookmark (*g, nodeIds);
}

juce::ValueTree DspNetworkGraph::WrapperWithMenuBar::getBookmarkTree()
{
    // The box may ask for the list while the member is unset, so the graph is asked for its
    // network first. If there is still none, an invalid tree is returned.
    if (network == nullptr)
        if (auto* g = getGraph())
            network = g->getNetwork();

    if (network == nullptr)
        return {};

    // The box reads the list as the bar is built: making the empty list is no edit to undo.
    auto tree = network->getValueTree();
    // A ValueTree is a handle on shared data, so the child created through this local copy becomes
    // part of the network's own tree.
    return tree.getOrCreateChildWithName ("Bookmarks", nullptr);
}

void DspNetworkGraph::WrapperWithMenuBar::applyBookmark (DspNetworkGraph& g, const juce::StringArray& nodeIds)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return;

    network->deselectAll();

    // Ids that no longer lead to a node are skipped, so a bookmark that names a deleted node still
    // selects the rest.
    for (const auto& id : nodeIds)
        if (auto* n = dynamic_cast<NodeBase*> (network->getNodeFromVar (id).getObject()))
            network->addToSelection (n, juce::ModifierKeys::shiftModifier);

    // Folding comes last because it goes by the selection that was just restored; done earlier, it
    // would act on the previous one.
    foldUnselectedNodes (g);
}

// Takes the smaller of the two side ratios so that the whole area fits. An 800 x 400 area in a 400
// x 300 view gives 0.5 and 0.75, hence 0.5. The limit maxZoom caps this, and minZoom is applied
// last, so a huge area may still exceed the view.
float DspNetworkGraph::WrapperWithMenuBar::getFitScale (juce::Rectangle<int> area, juce::Rectangle<int> view, float maxZoom)
{
    // An empty area counts as one pixel per side, which avoids a division by zero.
    const auto w = (float) juce::jmax (1, area.getWidth()), h = (float) juce::jmax (1, area.getHeight());
    return juce::jmax (quor::ZoomableViewport::minZoom, juce::jmin (maxZoom, (float) view.getWidth() / w, (float) view.getHeight() / h));
}

bool DspNetworkGraph::WrapperWithMenuBar::zoomIn (DspNetworkGraph& g)
{
    return changeZoom (g, true);
}

bool DspNetworkGraph::WrapperWithMenuBar::zoomOut (DspNetworkGraph& g)
{
    return changeZoom (g, false);
}

// Unfolds every folded node and then fits the canvas to the view. It returns true at once, while
// the fit itself follows later; without a network only the fit takes place.
bool DspNetworkGraph::WrapperWithMenuBar::resetZoom (DspNetworkGraph& g)
{
    if (auto* network = g.getNetwork())
    {
        auto* um = network->getUndoManager();

        if (um != nullptr)
            um->beginNewTransaction();

        for (auto* n : allNodes (*network))
            if ((bool) n->getValueTree()[ids::Folded])
                n->getValueTree().setProperty (ids::Folded, false, um);
    }

    juce::Component::SafePointer<DspNetworkGraph> safe (&g);
    // The delay gives the boxes time to take their unfolded sizes before they are measured. The
    // canvas may be deleted in those 400 ms, so the callback holds a safe pointer and tests it.
    juce::Timer::callAfterDelay (400, [safe] {
        if (safe != nullptr)
            zoomToFit (*safe);
    });
    return true;
}

bool DspNetworkGraph::WrapperWithMenuBar::zoomToFit (DspNetworkGraph& g)
{
    // The whole canvas is the fallback for when the root node isn't the one shown or has no
    // component.
    auto area = g.getLocalBounds();

    if (g.isShowingRootNode())
        if (auto* r = g.getRootComponent())
            area = r->getBounds();

    return zoomToArea (g, area, 20);
}

//==============================================================================
bool DspNetworkGraph::zoomToArea (DspNetworkGraph& g, juce::Rectangle<int> area, int pad)
{
    auto* viewport = viewportOf (g);

    if (viewport == nullptr)
        return false;

    area = area.expanded (pad);
    const auto scale = WrapperWithMenuBar::getFitScale (area, viewport->getLocalBounds(), viewport->getMaxZoomFactor());
    viewport->setZoomFactor (scale, area.getCentre().toFloat());
    g.repaint();

    // JUCE asserts when a component that isn't showing is asked to take the keyboard focus, hence
    // the test.
    if (g.isShowing())
        g.grabKeyboardFocus();

    return true;
}

bool DspNetworkGraph::toggleCables (DspNetworkGraph& g)
{
    g.showCables = ! g.showCables;
    g.repaint();
    return true;
}

bool DspNetworkGraph::toggleProbe (DspNetworkGraph& g)
{
    g.probeMode = ! g.probeMode;

    // Switched off: the probed values open as an editable list, anchored to the toolbar's
    // probe button (or the canvas without a toolbar).
    auto* viewport = viewportOf (g);

    // The flag has already been flipped here, so this branch runs on switching off. The editor
    // also needs a network and a viewport with no other modal window, so an open one is not
    // replaced.
    if (! g.probeMode && g.getNetwork() != nullptr && viewport != nullptr && viewport->getCurrentModalWindow() == nullptr)
    {
        juce::Rectangle<int> anchor = viewport->getLocalBounds().withSizeKeepingCentre (10, 10);

        if (auto* wrapper = g.findParentComponentOfClass<WrapperWithMenuBar>())
            if (auto* probe = wrapper->findButton ("probe"))
                anchor = viewport->getLocalArea (probe, probe->getLocalBounds()).withHeight (1).translated (0, probe->getHeight());

        // release gives up the unique_ptr's hold on the editor, so from here on the viewport has
        // the raw pointer.
        viewport->setCurrentModalWindow (ParameterListEditor::createEditor (*g.getNetwork()).release(), anchor);
    }

    g.repaint();
    return true;
}

bool DspNetworkGraph::toggleComments (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return false;

    auto tree = network->getValueTree();
    // A property that isn't set reads as false, so the first toggle switches comments on. The null
    // undo manager keeps this view setting out of the undo history.
    tree.setProperty ("ShowComments", ! (bool) tree["ShowComments"], nullptr);
    g.rebuildNodes();
    return true;
}

bool DspNetworkGraph::toggleCpuProfiling (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return false;

    const auto on = ! network->isCpuProfilingEnabled();
    network->setCpuProfilingEnabled (on);

    // The canvas repaints every 50 ms while profiling is on, to keep the measured values current,
    // and the timer stops with it so that an idle canvas isn't redrawn.
    if (on)
        g.periodicRepainter.startTimer (50);
    else
        g.periodicRepainter.stopTimer();

    g.repaint();
    return true;
}

// Replaces the selection with the nodes for which the registry has a message. It returns true even
// if there are none, and the selection is then empty.
bool DspNetworkGraph::selectErrorNodes (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr)
        return false;

    const auto nodes = allNodes (*network);
    network->deselectAll();

    for (auto* n : nodes)
        if (network->getErrorRegistry().getErrorMessage (n).isNotEmpty())
            network->addToSelection (n, juce::ModifierKeys::commandModifier);

    return true;
}

bool DspNetworkGraph::gotoSelection (DspNetworkGraph& g)
{
    auto* n = firstSelected (g);

    if (n == nullptr)
        return false;

    selectAndShow (g, n);
    return true;
}

// The ids 11 to 20 are the item ids of showWrapMenu, so both lists must change together. Any other
// id, including the 0 of a dismissed menu, gives an empty string, which wrapSelection rejects.
juce::String DspNetworkGraph::getWrapPath (int menuId)
{
    switch (menuId)
    {
        case 11: return "container.chain";
        case 12: return "container.split";
        case 13: return "container.multi";
        case 14: return "container.frame2_block";
        case 15: return "container.fix32_block";
        case 16: return "container.midichain";
        case 17: return "container.no_midi";
        case 18: return "container.clone";
        case 19: return "container.soft_bypass";
        case 20: return "container.oversample4x";
        default: return {};
    }
}

// Puts a new container where the first of the selected siblings stands and moves them into it.
// With children A, B, C, D and B and C selected, the result is A, X, D with B and C inside X.
// Selected nodes in other containers stay where they are.
bool DspNetworkGraph::wrapSelection (DspNetworkGraph& g, int menuId)
{
    auto* network = g.getNetwork();
    const auto path = getWrapPath (menuId);
    auto* first = firstSelected (g);

    // The root has no container around it that could take the new one, so it can't be wrapped. The
    // path is checked against the network's list before anything is changed.
    if (network == nullptr || path.isEmpty() || first == nullptr || first == network->getRootNode()
        || ! network->getAllNodePaths().contains (path))
        return false;

    auto* parent = first->getParentNode();
    auto siblingsTree = first->getValueTree().getParent();

    if (parent == nullptr)
        return false;

    // The selected siblings of the first one, in their order in the container.
    juce::Array<NodeBase*> moved;

    // Walking the siblings in the outer loop gives container order whatever the order of
    // selection: selecting C and then B still yields B, C. The first selected node is one of these
    // siblings, so the list isn't empty.
    for (const auto& child : siblingsTree)
        for (auto* s : selectedNodes (g))
            if (s->getValueTree() == child)
                moved.add (s);

    auto* um = network->getUndoManager();

    if (um != nullptr)
        um->beginNewTransaction();

    // The index is that of the first moved node in container order, which need not be the first
    // selected one. It is taken before the tree changes.
    const auto index = siblingsTree.indexOf (moved.getFirst()->getValueTree());
    auto created = network->createNodeFromPath (path, {});
    auto* container = dynamic_cast<NodeBase*> (created.getObject());

    if (container == nullptr || container->setParent (juce::var (parent), index).failed())
        return false;

    // The container is already in its place at this point, and the nodes get the positions 0, 1, 2
    // and so on, which keeps their order.
    for (int i = 0; i < moved.size(); ++i)
        moved[i]->setParent (juce::var (container), i);

    network->deselectAll();
    network->addToSelection (container, 0);
    return true;
}

juce::StringArray DspNetworkGraph::getSurroundPaths (int menuId)
{
    if (menuId == 21)
        return { "routing.receive", "routing.send" };

    if (menuId == 22)
        return { "routing.ms_encode", "routing.ms_decode" };

    return {};
}

// Places a pair of nodes directly around the first selected node; further selected nodes are
// ignored. The root is refused because the pair needs a parent to go into.
bool DspNetworkGraph::surroundSelection (DspNetworkGraph& g, int menuId)
{
    auto* network = g.getNetwork();
    const auto paths = getSurroundPaths (menuId);
    auto* node = firstSelected (g);

    if (network == nullptr || paths.isEmpty() || node == nullptr || node == network->getRootNode())
        return false;

    const auto known = network->getAllNodePaths();
    auto* parent = node->getParentNode();

    // Both paths must be known before the first node is created, so that a pair isn't started when
    // its partner is unavailable.
    if (parent == nullptr || ! known.contains (paths[0]) || ! known.contains (paths[1]))
        return false;

    if (auto* um = network->getUndoManager())
        um->beginNewTransaction();

    const auto index = node->getValueTree().getParent().indexOf (node->getValueTree());
    auto before = network->createNodeFromPath (paths[0], {});
    auto after = network->createNodeFromPath (paths[1], {});
    auto* first = dynamic_cast<NodeBase*> (before.getObject());
    auto* second = dynamic_cast<NodeBase*> (after.getObject());

    if (first == nullptr || second == nullptr || first->setParent (juce::var (parent), index).failed()
        || second->setParent (juce::var (parent), index + 2).failed())
        return false;

    // The send after the node feeds the receive before it.
    if (menuId == 21)
        second->setNodePropertyValue ("Connection", first->getId());

    return true;
}

bool DspNetworkGraph::showWrapMenu (DspNetworkGraph& g)
{
    auto* network = g.getNetwork();

    if (network == nullptr || ! hasSelection (g))
        return false;

    const auto paths = network->getAllNodePaths();
    juce::PopupMenu m;
    quor::PopupLookAndFeel plaf;
    m.setLookAndFeel (&plaf);

    struct Item { int id; const char* text; };
    for (const auto& item : { Item { 11, "Wrap into chain" }, Item { 14, "Wrap into frame processing container" },
                              Item { 13, "Wrap into multichannel container" }, Item { 12, "Wrap into split container" },
                              Item { 15, "Wrap into fix32 container" }, Item { 18, "Wrap into clone container" },
                              Item { 16, "Wrap into midichain container" }, Item { 17, "Wrap into nomidi container" },
                              Item { 19, "Wrap into soft bypass container" }, Item { 20, "Wrap into 4x oversample container" } })
        if (paths.contains (getWrapPath (item.id)))
            m.addItem (item.id, item.text);

    juce::Component::SafePointer<DspNetworkGraph> safe (&g);
    // The menu returns at once and the choice arrives later, when the canvas may be gone. A result
    // of 0 means dismissed. wrapSelection reads the selection again at that time and repeats its
    // own checks.
    m.showMenuAsync (juce::PopupMenu::Options(), [safe] (int result) {
        if (safe != nullptr && result != 0)
            wrapSelection (*safe, result);
    });
    return true;
}

// Makes the node visible by unfolding it and its ancestors, selects it alone and then centres the
// view on it. Nothing happens for a null node or without a network.
void DspNetworkGraph::selectAndShow (DspNetworkGraph& g, NodeBase* node)
{
    auto* network = g.getNetwork();

    if (node == nullptr || network == nullptr)
        return;

    auto* um = network->getUndoManager();

    // The walk starts at the node's own tree and ends at the network's tree or at the top. Trees
    // of other types on the way are passed over. No new transaction is begun here, so the
    // unfolding joins the one in progress.
    for (auto t = node->getValueTree(); t.isValid() && ! t.hasType (ids::Network); t = t.getParent())
        if (t.hasType (ids::Node) && (bool) t[ids::Folded])
            t.setProperty (ids::Folded, false, um);

    network->deselectAll();
    network->addToSelection (node, 0);

    // The boxes resize after the unfolding; the fit waits for that.
    juce::Component::SafePointer<DspNetworkGraph> safe (&g);
    // Both the canvas and the node can be deleted before the message is handled, so each is held
    // weakly and tested in the callback.
    juce::WeakReference<NodeBase> target (node);
    juce::MessageManager::callAsync ([safe, target] {
        if (safe == nullptr || target == nullptr)
            return;

        if (auto* box = safe->findNodeComponent (target.get()))
            zoomToArea (*safe, safe->getLocalArea (box, box->getLocalBounds()).expanded (10), 300);
    });
}

// Fits the view to the selected nodes' boxes together with the knobs that are in edit mode.
// Returns false and leaves the zoom alone when none of them is visible.
bool DspNetworkGraph::zoomToSelection (DspNetworkGraph& g)
{
    juce::Rectangle<int> area;
    const auto nodes = selectedNodes (g);

    // The lambda calls itself by name to descend through all levels, which a std::function allows
    // and a plain auto lambda doesn't.
    std::function<void (juce::Component&)> unite = [&] (juce::Component& c) {
        for (auto* child : c.getChildren())
        {
            // A hidden component is skipped together with everything below it, so boxes inside it
            // don't enlarge the area.
            if (! child->isVisible())
                continue;

            auto* box = dynamic_cast<NodeComponent*> (child);
            auto* knob = dynamic_cast<MacroParameterSlider*> (child);

            if ((box != nullptr && nodes.contains (box->getNode())) || (knob != nullptr && knob->isEditModeEnabled()))
            {
                // Boxes sit at different depths, so each rectangle is converted to canvas
                // coordinates before they are united.
                const auto r = g.getLocalArea (child, child->getLocalBounds());

                if (! r.isEmpty())
                    area = area.isEmpty() ? r : area.getUnion (r);
            }

            // The search goes on below a match too, because boxes can contain further boxes and
            // knobs.
            unite (*child);
        }
    };

    unite (g);

    if (area.isEmpty())
        return false;

    return zoomToArea (g, area, 10);
}

// Fits the view to one node's box without a margin, and returns false when the canvas has no
// component for that node.
bool DspNetworkGraph::zoomToNode (DspNetworkGraph& g, NodeBase* node)
{
    auto* box = g.findNodeComponent (node);

    if (box == nullptr)
        return false;

    return zoomToArea (g, g.getLocalArea (box, box->getLocalBounds()), 0);
}

} // namespace nodeflow
