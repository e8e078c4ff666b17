/*
 * Shows a container node as a box with its children's boxes inside, and handles inserting,
 * dragging and lassoing them. Sizes are worked out from the nodes by getBoxSize, while resized
 * places the existing child boxes with those sizes. Tree changes are not applied at once: the
 * listener callbacks queue an async update, which fetches the "Nodes" tree again and rebuilds the
 * child boxes. Two indices steer the insert markers, hoverPosition for the mouse and addPosition
 * for a drag, each -1 when unset. The serial and parallel boxes add their own insert positions,
 * layout and signal lines, whose arrows move with the signalTime that paint sets first.
 */
#include "ContainerComponent.h"

#include "node_network/nodes/analyse/SpecNode.h"

#include "ContainerParameterRow.h"
#include "DspNetworkGraph.h"
#include "NodeBoxExtras.h"

#include "NodeGraphRegistration.h"
#include "node_network/editors/NodeEditorRegistry.h"

#include <functional>

#include "node_network/containers/CloneNode.h"
#include "node_network/containers/ParallelNode.h"
#include "node_network/containers/SerialNode.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/nodes/analyse/SpecNode.h"

namespace nodeflow
{
namespace ids = PropertyIds;

namespace
{
constexpr juce::uint32 containerFill = 0xff232323;

/** The container's child nodes in the order of its "Nodes" tree: the boxes follow the
    stored order even where the container's own list has not caught up with a move. */
juce::Array<NodeBase*> getChildNodesInTreeOrder (const NodeContainer& container, const juce::ValueTree& nodesTree)
{
    juce::Array<NodeBase*> ordered;
    const auto& list = container.getChildNodeList();
    const auto numNodes = list.size();
    ordered.ensureStorageAllocated (numNodes);

    // The list nearly always has the tree's order: the search starts where the last match
    // was found, so a container of k children costs k steps (k^2 only when fully shuffled).
    int hint = 0;

    // A tree child without a matching node is left out, so the result can be shorter than the
    // tree.
    for (const auto& childTree : nodesTree)
    {
        // An empty list skips this loop, which also keeps the modulo below from dividing by zero.
        for (int step = 0; step < numNodes; ++step)
        {
            const auto index = (hint + step) % numNodes;
            auto* n = list[index];

            if (n != nullptr && n->getValueTree() == childTree)
            {
                ordered.add (n);
                // May equal numNodes after a match on the last entry; the modulo then wraps the
                // next search round to index 0.
                hint = index + 1;
                break;
            }
        }
    }

    return ordered;
}
}

// The grey placeholder that holds a dragged node's slot. It refers to the same node as the dragged
// box, so the layout gives it the same size and the neighbours do not jump.
DeactivatedComponent::DeactivatedComponent (NodeBase* n)
    : NodeComponent (n)
{
    header.setEnabled (false);
    // Holds because paint fills the whole area with an opaque colour; a translucent fill would
    // need this removed.
    setOpaque (true);
}

void DeactivatedComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff555555));
    g.setColour (juce::Colour (0xff888888));
    g.drawRect (getLocalBounds(), 1);
}

//==============================================================================
ContainerComponent::ContainerComponent (NodeBase* containerNode)
    : NodeComponent (containerNode),
      rootButton ("workspace", nullptr, rootIconFactory)
{
    if (rootButton.onShape.isEmpty())
        rootButton.setShapes (rootIconFactory.createButtonShape ("workspace"), rootIconFactory.createButtonShape ("workspace"));

    rootButton.setTooltip ("Show this container as root");
    addAndMakeVisible (rootButton);

    // The graph is looked up at click time through the parents, so a box outside a graph has a
    // button that does nothing.
    rootButton.onClick = [this] {
        auto* graph = GraphRootNavigator::findFor (this);

        if (graph == nullptr)
            return;

        // The root change rebuilds the graph, this box included: it runs later, and only
        // while the graph and the node are still there.
        juce::Component::SafePointer<juce::Component> graphComponent (dynamic_cast<juce::Component*> (graph));
        juce::WeakReference<NodeBase> target (node.get());

        juce::MessageManager::callAsync ([graphComponent, target] {
            if (auto* g = dynamic_cast<GraphRootNavigator*> (graphComponent.getComponent()); g != nullptr && target != nullptr)
                g->showAsRoot (target.get(), true, true);
        });
    };

    // Fetched before rebuildNodes, which takes the order of the children from it. If the container
    // has no "Nodes" child yet, this tree is invalid until one is added and the listener fetches
    // it again.
    nodesTree = dataReference.getChildWithName (ids::Nodes);
    dataReference.addListener (this);
    rebuildNodes();
}

// The listener goes first: once it is removed, no tree change can queue another update after the
// pending one is cancelled.
ContainerComponent::~ContainerComponent()
{
    dataReference.removeListener (this);
    cancelPendingUpdate();
}

// Returns an empty pointer for a null node and a box in all other cases; the caller owns it.
std::unique_ptr<NodeComponent> ContainerComponent::createComponentForNode (NodeBase* n)
{
    if (n == nullptr)
        return {};

    registerNodeGraphComponents();
    std::unique_ptr<juce::Component> c (NodeEditorRegistry::createComponent (n));

    if (auto* box = dynamic_cast<NodeComponent*> (c.get()))
    {
        // The cast has succeeded, so ownership moves from the general pointer to the box pointer.
        // Without the release, both would delete the same object.
        c.release();
        return std::unique_ptr<NodeComponent> (box);
    }

    // An entry that makes something other than a node box cannot be laid out as one.
    return std::make_unique<DefaultParameterNodeComponent> (n);
}

// Asks the clone node about each index, so it agrees with the test rebuildNodes uses to leave
// clones out.
int ContainerComponent::getNumHiddenClones (const CloneNode& clone)
{
    const auto numClones = clone.getChildNodeList().size();
    int hidden = 0;

    for (int i = 0; i < numClones; ++i)
        if (! clone.shouldShowClone (i))
            ++hidden;

    return hidden;
}

// Starts from nothing each time: the child boxes, the card stack and the clone buttons are all
// discarded and made again from the current tree. A folded container gets none of them. Pointers
// to child boxes held across this call are dangling afterwards.
void ContainerComponent::rebuildNodes()
{
    childNodeComponents.clear();
    duplicateComponent.reset();
    cloneOptions.reset();

    auto* container = dynamic_cast<NodeContainer*> (node.get());
    auto* clone = dynamic_cast<CloneNode*> (node.get());

    if (container != nullptr && ! isFolded())
    {
        int index = 0;

        for (auto* child : getChildNodesInTreeOrder (*container, nodesTree))
        {
            // The index advances for each child of a clone container, shown or not, because it
            // stands for the clone's place and not for the box's place among the visible ones.
            if (clone != nullptr && ! clone->shouldShowClone (index++))
                continue;

            if (auto c = createComponentForNode (child))
            {
                addAndMakeVisible (*c);
                childNodeComponents.add (c.release());
            }
        }

        if (clone != nullptr)
        {
            cloneOptions = std::make_unique<CloneOptionComponent> (clone);
            addAndMakeVisible (*cloneOptions);

            static const juce::Identifier showClones ("ShowClones"), displayedClones ("DisplayedClones");
            const auto hidden = getNumHiddenClones (*clone);

            // The stack also appears with nothing hidden when "ShowClones" is off and a range is
            // stored, so the range can still be clicked and edited. getBoxSize tests the same
            // condition to reserve the room; changing one alone would leave the stack without
            // space or leave a gap.
            if (hidden > 0 || (! (bool) dataReference.getProperty (showClones, true) && dataReference.hasProperty (displayedClones)))
            {
                duplicateComponent = std::make_unique<DuplicateComponent> (clone, hidden);
                addAndMakeVisible (*duplicateComponent);
            }
        }
    }

    // A box still being made has no size: its parent's layout sizes it and lays it out then,
    // so nested containers are not laid out once per level on the way down.
    if (! getLocalBounds().isEmpty())
        resized();

    repaint();
}

// A container colour with zero alpha counts as not set and falls back to the outline of an
// ordinary node box.
juce::Colour ContainerComponent::getOutlineColour() const
{
    if (auto* container = dynamic_cast<NodeContainer*> (node.get()))
        if (const auto c = juce::Colour (container->getContainerColour()); c.getAlpha() != 0)
            return c;

    return NodeComponent::getOutlineColour();
}

void ContainerComponent::resized()
{
    NodeComponent::resized();

    const auto rowShown = (bool) dataReference[ids::ShowParameters];
    const auto rowY = juce::jmin (24, getHeight());

    // The row is made the first time it shows: most containers never show it, and its
    // toolbar and knobs would double the cost of a deeply nested graph.
    if (rowShown && parameters == nullptr)
    {
        parameters = std::make_unique<ParameterComponent> (*this);
        addChildComponent (*parameters);
    }

    if (parameters != nullptr)
    {
        parameters->setVisible (rowShown);
        // The row keeps its own height; only its position and width follow the box, with 10 px
        // left free on each side.
        parameters->setBounds (10, rowY, juce::jmax (0, getWidth() - 20), parameters->getHeight());
    }

    // Without the row the button sits at y = 34, which is 24 for the header plus a 10 px gap; a
    // visible row pushes it down by the row's height.
    rootButton.setBounds (10, (rowShown ? rowY + ParameterComponent::rowHeight : rowY) + 10, 16, 16);

    // Lies in the strip that getLayoutWidth takes off the content, so centred children and the
    // signal lines keep clear of the buttons.
    if (cloneOptions != nullptr)
        cloneOptions->setBounds (getContentArea().getRight() - cloneOptionsWidth + 3, getStartPosition().y, 24, 90);
}

// Plain F3 acts as a click on the root button. With Shift, Ctrl or Alt held, F3 goes to the base
// class like any other key.
bool ContainerComponent::keyPressed (const juce::KeyPress& k)
{
    const auto mods = k.getModifiers();
    const auto plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();

    if (plain && k.getKeyCode() == juce::KeyPress::F3Key)
    {
        rootButton.triggerClick();
        return true;
    }

    return NodeComponent::keyPressed (k);
}

// Entering already computes the hover slot, so a move reuses it. The crosshair announces that a
// press with Shift would start a lasso.
void ContainerComponent::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (e.mods.isShiftDown() ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
    mouseEnter (e);
}

void ContainerComponent::mouseEnter (const juce::MouseEvent& e)
{
    // Repaints only when the slot changes; moving within one slot costs no redraw of what may be a
    // very large box.
    if (const auto p = getInsertPosition (e.getPosition()); p != hoverPosition)
    {
        hoverPosition = p;
        repaint();
    }
}

void ContainerComponent::mouseExit (const juce::MouseEvent&)
{
    hoverPosition = -1;
    repaint();
}

// Three cases: a popup-menu press does nothing, a press with Shift starts a lasso, and a plain
// press opens the node creation popup for the slot under the pointer.
void ContainerComponent::mouseDown (const juce::MouseEvent& e)
{
    auto* graph = GraphRootNavigator::findFor (this);

    if (graph == nullptr || e.mods.isPopupMenu() || node == nullptr)
        return;

    if (e.mods.isShiftDown())
    {
        // The lasso: a shift press without Ctrl starts a new selection.
        if (auto* canvas = findParentComponentOfClass<DspNetworkGraph>())
        {
            if (! e.mods.isCtrlDown() && node->getRootNetwork() != nullptr)
                node->getRootNetwork()->deselectAll();

            canvas->beginLasso (e, *this);
        }

        return;
    }

    // One index serves both as the insert position and as the ruler the popup is attached to, so
    // the popup points at the slot that will be filled.
    const auto index = getInsertPosition (e.getPosition());
    graph->showCreateNodePopup (node.get(), index, *this, getInsertRuler (index).toNearestInt());
}

void ContainerComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* canvas = findParentComponentOfClass<DspNetworkGraph>())
        canvas->dragLasso (e);
}

void ContainerComponent::mouseUp (const juce::MouseEvent&)
{
    if (auto* canvas = findParentComponentOfClass<DspNetworkGraph>())
        canvas->endLasso();
}

// The origin (0, 0) is the signal for "no target" and clears the marker; any other point is turned
// into an insert index.
void ContainerComponent::setDropTarget (juce::Point<int> position)
{
    if (position.isOrigin())
    {
        clearDropTarget();
        return;
    }

    if (const auto p = getInsertPosition (position); p != addPosition)
    {
        addPosition = p;
        repaint();
    }
}

// Goes down into nested containers as well, as a drag may have left its marker on any of them. The
// boxes without a marker are not repainted.
void ContainerComponent::clearDropTarget()
{
    if (addPosition != -1)
    {
        addPosition = -1;
        repaint();
    }

    for (auto* c : childNodeComponents)
        if (auto* container = dynamic_cast<ContainerComponent*> (c))
            container->clearDropTarget();
}

// Swaps the dragged box for a placeholder at the same index, so the indices getInsertPosition
// returns during the drag still count the slot of the dragged node. A box that is not a direct
// child, or one without a node, is ignored.
void ContainerComponent::removeDraggedNode (NodeComponent* dragged)
{
    const auto index = childNodeComponents.indexOf (dragged);

    if (index == -1 || dragged->getNode() == nullptr)
        return;

    removeChildComponent (dragged);
    auto* placeholder = new DeactivatedComponent (dragged->getNode());
    addAndMakeVisible (placeholder);
    childNodeComponents.set (index, placeholder, false); // the dragged box lives on with the drag
    // The placeholder was just created without bounds; this layout gives it the place of the box
    // it replaces.
    resized();
    repaint();
}

// Ends a drag over this container: it removes the placeholder, then moves or copies the node to
// the marked slot as one undo step.
void ContainerComponent::insertDraggedNode (NodeComponent* dragged, bool copyNode)
{
    for (int i = 0; i < childNodeComponents.size(); ++i)
    {
        if (dynamic_cast<DeactivatedComponent*> (childNodeComponents[i]) != nullptr)
        {
            // The marked index still counts the placeholder. With A, B, C and A dragged in front
            // of C, the index is 2; a move takes A out first, so 1 is right and gives B, A, C. A
            // copy leaves A in the tree, so 2 stands and gives A, B, copy, C.
            if (! copyNode && i < addPosition)
                --addPosition;

            childNodeComponents.remove (i);
            break;
        }
    }

    auto* draggedNode = dragged != nullptr ? dragged->getNode() : nullptr;
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    if (addPosition == -1 || draggedNode == nullptr || network == nullptr)
    {
        resized();
        return;
    }

    // Read and reset before the tree changes, so that later repaints no longer draw the drop
    // marker.
    const auto index = addPosition;
    addPosition = -1;
    auto* um = node->getUndoManager();

    if (um != nullptr)
        um->beginNewTransaction();

    if (copyNode)
    {
        juce::Array<DspNetwork::IdChange> changes;
        // The copy needs ids of its own, because the original stays in the same network.
        auto copy = network->copyTreeWithUniqueIds (draggedNode->getValueTree(), changes, true);
        // Only the tree is changed here. The box for the copy is made later, in the async rebuild.
        dataReference.getOrCreateChildWithName (ids::Nodes, um).addChild (copy, index, um);
    }
    else
    {
        draggedNode->setParent (juce::var (node.get()), index);
    }

    // Queued even if the node lands where it was and the tree reports no change: its placeholder
    // has been removed, so only a rebuild brings its box back.
    triggerAsyncUpdate();
}

// Collects nodes at any depth whose boxes overlap the area. This container and the network's root
// node are left out, and so are nodes inside a container that is already in the list.
juce::Array<NodeBase*> ContainerComponent::findLassoItemsInArea (juce::Rectangle<int> area) const
{
    juce::Array<NodeBase*> items;
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    std::function<void (const ContainerComponent&)> visit = [&] (const ContainerComponent& container) {
        for (auto* c : container.childNodeComponents)
        {
            auto* n = c->getNode();

            if (n == nullptr || ! c->isVisible() || (network != nullptr && network->getRootNode() == n) || n == node.get())
                continue;

            // A nested box has bounds relative to its own parent; they are converted to this
            // component's coordinates, in which the area is given.
            const auto bounds = getLocalArea (c->getParentComponent(), c->getBounds());
            const auto overlap = bounds.getIntersection (area);

            // Boxes that only touch the edge of the area have an overlap of zero width or height
            // and are not taken.
            if (overlap.getWidth() > 0 && overlap.getHeight() > 0)
            {
                bool ancestorListed = false;

                // A container is visited before its children, so an ancestor that overlaps is
                // already listed here. Listing its children too would make later actions handle
                // them twice.
                for (auto* p = n->getParentNode(); p != nullptr && ! ancestorListed; p = p->getParentNode())
                    ancestorListed = items.contains (p);

                if (! ancestorListed)
                    items.addIfNotAlreadyThere (n);
            }

            if (auto* inner = dynamic_cast<const ContainerComponent*> (c))
                visit (*inner);
        }
    };

    visit (*this);
    return items;
}

// The stack takes the size of the first clone, hidden or not, which is also the size getBoxSize
// adds for it.
void ContainerComponent::placeDuplicateComponent (juce::Point<int> position)
{
    if (duplicateComponent == nullptr)
        return;

    auto& nodes = dynamic_cast<NodeContainer*> (node.get())->getChildNodeList();

    if (nodes.isEmpty())
        return;

    const auto size = getBoxSize (*nodes.getFirst());
    duplicateComponent->setBounds (position.x, position.y, size.x, size.y);
}

//==============================================================================
ContainerComponent::PeakSource ContainerComponent::peakSource;

// Channels lie 24 px apart around the centre: one channel gives 0, two give -12 and 12. The
// integer division drops half a pixel for an odd width, so 101 gives -12.5 and 11.5.
float ContainerComponent::getChannelOffset (int width, int numChannels, int channel)
{
    return (float) (width / 2 + (2 * channel - numChannels + 1) * 12) - (float) width * 0.5f;
}

// The negated comparison also catches NaN, which would pass a plain test for a negative peak.
float ContainerComponent::getArrowLevel (float peak, float baseSize, bool displayOn)
{
    if (! displayOn || ! (peak >= 0.0f))
        return 0.0f;

    auto m = juce::jmin (peak, 1.0f);

    // Lifts quiet signals so their arrows can be seen: a peak of 0.5 becomes 0.625 and one of
    // 0.001 about 0.25, while 1 stays 1. Anything below 0.001 is left as it is and gives
    // practically no arrow.
    if (m >= 0.001f)
        m = m * 0.75f + 0.25f;

    return m * baseSize;
}

// Adds one triangle for about every 12 px of the line, and at least one on a short line. A size or
// length of zero adds nothing, which also avoids dividing by the length.
void ContainerComponent::addMovingArrows (juce::Path& p, juce::Line<float> segment, float size, float timeSeconds)
{
    const auto length = segment.getLength();

    if (size <= 0.0f || length <= 0.0f)
        return;

    const auto half = 0.75f * size;
    const auto count = juce::jmax (1, juce::roundToInt (length / 12.0f));
    const auto along = (segment.getEnd() - segment.getStart()) / length;
    const juce::Point<float> across { -along.y, along.x };

    for (int i = 0; i < count; ++i)
    {
        // Arrows run at 20 px per second and wrap at the end. On a 60 px line there are five, 12
        // px apart; after one second the first is at 20 and the last, started at 48, has wrapped
        // from 68 to 8.
        const auto d = std::fmod ((float) i * length / (float) count + timeSeconds * 20.0f, length);
        const auto base = segment.getStart() + along * (d - half);
        // The tip stops at the end of the line, so an arrow flattens as it arrives instead of
        // poking into the next box.
        const auto tip = segment.getStart() + along * juce::jmin (d + half, length);
        p.addTriangle (base + across * half, base - across * half, tip);
    }
}

void ContainerComponent::setSignalDisplay (bool shouldShow)
{
    signalDisplay = shouldShow;
    repaint();
}

// At least one channel, so a missing node or a channel count of zero still yields one line to
// draw.
int ContainerComponent::getNumSignalChannels() const
{
    return node != nullptr ? juce::jmax (1, node->getCurrentChannelCount()) : 1;
}

// A negative index means this container itself, as for the line that enters it. An index past the
// last child, a display that is off or an unset peak source gives 0, and then no arrows are drawn.
// The peak source is static and so shared by all container boxes.
float ContainerComponent::getArrowSize (int childIndex, int channel, bool output) const
{
    NodeBase* n = childIndex < 0 ? node.get()
                                 : (juce::isPositiveAndBelow (childIndex, childNodeComponents.size()) ? childNodeComponents[childIndex]->getNode() : nullptr);

    if (n == nullptr || ! signalDisplay || ! peakSource)
        return 0.0f;

    return getArrowLevel (peakSource (*n, channel, output), (float) getSignalArrowSize(), true);
}

// The index is not checked, so callers must pass that of an existing child box. The result is in
// this component's coordinates, at the child's top or bottom edge.
juce::Point<float> ContainerComponent::getChildChannelPoint (int childIndex, int channel, bool bottom) const
{
    const auto b = childNodeComponents[childIndex]->getBounds().toFloat();
    const auto x = b.getX() + b.getWidth() * 0.5f + getChannelOffset (getLayoutWidth(), getNumSignalChannels(), channel);
    return { x, bottom ? b.getBottom() : b.getY() };
}

int ContainerComponent::getFirstStripeOffset() const
{
    auto* graph = dynamic_cast<juce::Component*> (GraphRootNavigator::findFor (const_cast<ContainerComponent*> (this)));

    if (graph == nullptr)
        return 0;

    const auto top = graph->getLocalPoint (this, juce::Point<int>()).y;
    // C++ keeps the sign in a remainder, so 10 is added and the modulo taken again. A top of -45
    // gives -6, then 4; the result stays within 0..9 for a box scrolled above the graph's edge.
    return ((top + 39) % 10 + 10) % 10;
}

// The node's colour at 70 percent brightness with its alpha kept. A fully transparent header
// colour would hide the lines, so grey takes its place.
juce::Colour ContainerComponent::getSignalColour() const
{
    const auto c = header.colour;
    const auto darker = c.withBrightness (juce::jmin (1.0f, c.getBrightness() * 0.7f)).withAlpha (c.getAlpha());

    if (darker.getARGB() == 0 || c.getAlpha() == 0)
        return juce::Colour (0xffaaaaaa);

    return darker;
}

// The width the children are centred in and the signal lines are based on; using the full content
// width in one of them would pull the lines away from the boxes.
int ContainerComponent::getLayoutWidth() const
{
    return getContentArea().getWidth() - (cloneOptions != nullptr ? cloneOptionsWidth : 0);
}

juce::Point<int> ContainerComponent::getStartPosition() const
{
    return { 10, (bool) dataReference[ids::ShowParameters] ? firstChildYWithParameters : firstChildY };
}

// Only a locked container that is also a SerialNode counts; any other locked container is still
// sized with its children.
bool ContainerComponent::isShownAsLockedBox (const NodeBase& n)
{
    auto* container = dynamic_cast<const NodeContainer*> (&n);
    return container != nullptr && dynamic_cast<const SerialNode*> (&n) != nullptr && container->isLocked();
}

// Computes a node's box size from the node alone, recursing through its children, so a size is
// available before any box exists. The order of the cases matters: a folded node is header-sized
// whatever its type, and a locked serial container is sized like a plain parameter box.
juce::Point<int> ContainerComponent::getBoxSize (NodeBase& n)
{
    if ((bool) n.getValueTree()[ids::Folded])
        return n.getGraphBounds ({ 0, 0, 0, NodeComponent::headerHeight }).getBottomRight();

    // The spec node's whole box is its display: it sets its own size.
    if (auto* spec = dynamic_cast<analyse::SpecNode*> (&n))
        return spec->getGraphBox ({}).getBottomRight();

    auto* container = dynamic_cast<NodeContainer*> (&n);

    if (container == nullptr || isShownAsLockedBox (n))
        return n.getGraphBounds (DefaultParameterNodeComponent::getBoundsWithParameters (n.getNumParameters(), {},
                                                                                         DefaultParameterNodeComponent::getExtraComponentSize (n),
                                                                                         n.getEmbeddedNetwork() != nullptr))
            .getBottomRight();

    const auto titleWidth = juce::roundToInt (juce::Font (14.0f).getStringWidthFloat (n.getTitleText()));
    // Wide enough for 100 px per parameter and for the title plus 96 px, but at least 128 px.
    const auto minWidth = juce::jmax (128, 100 * n.getNumParameters(), titleWidth + 96);
    const auto startY = (bool) n.getValueTree()[ids::ShowParameters] ? firstChildYWithParameters : firstChildY;
    const auto* serial = dynamic_cast<SerialNode*> (&n);
    const auto stacked = serial != nullptr && serial->isVertical();
    int width = 0, height = 0;

    juce::Array<juce::Point<int>> sizes;
    const auto& children = container->getChildNodeList();
    auto* clone = dynamic_cast<CloneNode*> (&n);

    // Hidden clones take no room, in line with the boxes rebuildNodes creates.
    for (int i = 0; i < children.size(); ++i)
        if (clone == nullptr || clone->shouldShowClone (i))
            sizes.add (getBoxSize (*children[i]));

    // The card stack of the hidden clones takes the place of one more clone.
    static const juce::Identifier showClonesId ("ShowClones"), displayedClonesId ("DisplayedClones");

    if (clone != nullptr && ! children.isEmpty()
        && (getNumHiddenClones (*clone) > 0 || (! (bool) n.getValueTree().getProperty (showClonesId, true) && n.getValueTree().hasProperty (displayedClonesId))))
        sizes.add (getBoxSize (*children.getFirst()));

    if (stacked)
    {
        // Example: children of 200 x 80 and 150 x 60 under a minimum width of 128 give a width of
        // 200 + 20 = 220 and a height of startY + 90 + 70 + 24. The 10 px per child is the gap
        // SerialNodeComponent::resized leaves.
        int widest = 0, sum = 0;

        for (const auto& size : sizes)
        {
            widest = juce::jmax (widest, size.x);
            sum += size.y + 10;
        }

        width = juce::jmax (minWidth, widest) + 20;
        height = startY + sum + 24;
    }
    else
    {
        // The same two children side by side give 10 + 210 + 160 = 380 px of width and a height of
        // startY + 80 + 34. Without children the height is startY + 34.
        int sum = 10, lowest = 0;

        for (const auto& size : sizes)
        {
            sum += size.x + 10;
            lowest = juce::jmax (lowest, startY + size.y);
        }

        width = juce::jmax (minWidth, sum);
        height = juce::jmax (startY, lowest) + 34;
    }

    // A clone container keeps a strip for its options at the right.
    if (clone != nullptr)
    {
        width += cloneOptionsWidth;
        // 90 px is the height of the button strip, which would otherwise be cut off in a container
        // with low children or none.
        height = juce::jmax (height, startY + 90);
    }

    return n.getGraphBounds ({ 0, 0, width, height }).getBottomRight();
}

// A box whose node has been deleted gets an empty rectangle.
juce::Rectangle<int> ContainerComponent::getChildBounds (NodeComponent& child, juce::Point<int> position)
{
    auto* n = child.getNode();

    if (n == nullptr)
        return {};

    const auto size = getBoxSize (*n);
    return { position.x, position.y, size.x, size.y };
}

void ContainerComponent::paintContainerBackground (juce::Graphics& g)
{
    // Only the part in the area being repainted is filled and outlined: a root container of
    // thousands of nodes is hundreds of thousands of pixels high, and JUCE would build its
    // outline's edge table over the whole height for a repaint of a single knob.
    const auto content = getContentArea();
    const auto clip = g.getClipBounds();
    g.setColour (juce::Colour (containerFill));
    g.fillRect (content.getIntersection (clip));
    g.setColour (getOutlineColour());

    // The four edges as Graphics::drawRect (content, 1) fills them: the sides between the
    // top and bottom lines, so a translucent outline covers each corner once.
    const auto sides = content.reduced (0, 1);

    for (const auto& edge : { content.withHeight (1), sides.withWidth (1), sides.withLeft (sides.getRight() - 1),
                              content.withTop (content.getBottom() - 1) })
        if (const auto shown = edge.getIntersection (clip); ! shown.isEmpty())
            g.fillRect (shown);

    paintHelp (g);
}

// The listener also hears about changes deeper in the tree. The comparison picks this container's
// own level: a node added to "Nodes", or the "Nodes" tree itself being added. Without it, a change
// in a nested container would rebuild each container around it.
void ContainerComponent::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (parent == nodesTree || parent == dataReference)
        triggerAsyncUpdate();
}

void ContainerComponent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == nodesTree || parent == dataReference)
        triggerAsyncUpdate();
}

void ContainerComponent::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    // A reordering inside the container changes the layout as much as an insertion.
    if (parent == nodesTree)
        triggerAsyncUpdate();
}

void ContainerComponent::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    static const juce::Identifier showClones ("ShowClones"), displayedClones ("DisplayedClones");

    // Only this node's own properties count, as those of its descendants arrive here too. All four
    // change which child boxes exist or where they start.
    if (t == dataReference && (id == ids::Folded || id == ids::ShowParameters || id == showClones || id == displayedClones))
        triggerAsyncUpdate();
}

// Several changes in a row end in a single rebuild, because a pending update is not queued twice.
// The tree is fetched again as the "Nodes" child may have been added or replaced since.
void ContainerComponent::handleAsyncUpdate()
{
    nodesTree = dataReference.getChildWithName (ids::Nodes);
    rebuildNodes();
}

//==============================================================================
int SerialNodeComponent::getInsertPosition (juce::Point<int> p) const
{
    // Finds the first box whose middle lies below the pointer. For a box from y = 60 to 140, a
    // pointer at 99 inserts before it and one at 100 goes on to the next. Past the last middle the
    // result is the number of boxes, meaning append.
    for (int i = 0; i < childNodeComponents.size(); ++i)
    {
        const auto b = childNodeComponents[i]->getBounds();

        if (b.getY() + b.getHeight() / 2 > p.y)
            return i;
    }

    return childNodeComponents.size();
}

juce::Rectangle<float> SerialNodeComponent::getInsertRuler (int index) const
{
    // An index past the last box puts the ruler near the bottom edge. Otherwise it lies 7 px above
    // the box, 5 px high, within the 10 px gap between two boxes.
    const auto y = juce::isPositiveAndBelow (index, childNodeComponents.size()) ? childNodeComponents[index]->getY() : getHeight() - 24;
    return { 10.0f, (float) (y - 7), (float) (getWidth() - 20), 5.0f };
}

void SerialNodeComponent::resized()
{
    ContainerComponent::resized();
    auto position = getStartPosition();

    for (auto* c : childNodeComponents)
    {
        if (c->getNode() == nullptr)
            continue;

        auto b = getChildBounds (*c, position);
        b.setX ((getLayoutWidth() - b.getWidth()) / 2);
        c->setBounds (b);
        position.y = b.getY() + 10 + b.getHeight();
    }

    if (duplicateComponent != nullptr)
    {
        // Sets the size first; the line after it needs the width to centre the stack.
        placeDuplicateComponent (position);
        duplicateComponent->setTopLeftPosition ((getLayoutWidth() - duplicateComponent->getWidth()) / 2, position.y);
    }
}

juce::Path SerialNodeComponent::createSignalPath (int channel) const
{
    // An area beyond any canvas: every line.
    return createSignalPathWithin (channel, { -1.0e7f, -1.0e7f, 2.0e7f, 2.0e7f });
}

// Builds only the lines that cross the area, so repainting one knob in a long chain does not
// stroke the lines of the whole chain.
juce::Path SerialNodeComponent::createSignalPathWithin (int channel, juce::Rectangle<float> area) const
{
    juce::Path p;
    const auto x = (float) (getLayoutWidth() / 2) + getChannelOffset (getLayoutWidth(), getNumSignalChannels(), channel);
    const auto start = juce::Point<float> (x, (float) (getStartPosition().y - 22));
    const auto end = juce::Point<float> (x, (float) (getContentArea().getBottom() - 10));
    const auto modulationChain = dynamic_cast<ModulationChainNode*> (node.get()) != nullptr;
    const auto n = childNodeComponents.size();

    auto addLine = [&] (juce::Point<float> a, juce::Point<float> b, float arrowSize) {
        // Arrows and the 4-pixel stroke stay within a few pixels of the line.
        if (! area.intersects (juce::Rectangle<float> (a, b).expanded (arrowSize + 4.0f)))
            return;

        p.startNewSubPath (a);
        p.lineTo (b);
        addMovingArrows (p, { a, b }, arrowSize, signalTime);
    };

    // An empty container gets a 22 px stub below the input dot in place of a line to the first
    // child. The negative index asks for the container's own input level.
    addLine (start, n > 0 ? getChildChannelPoint (0, channel, false) : start.translated (0.0f, 22.0f), getArrowSize (-1, channel, false));

    // A modulation chain has no line leaving its last child, and paintSignalPaths draws no output
    // dot for it either.
    if (! modulationChain)
        addLine (n > 0 ? getChildChannelPoint (n - 1, channel, true) : juce::Point<float> (x, (float) (getContentArea().getBottom() - 34)), end,
                 n > 0 ? getArrowSize (n - 1, channel, true) : 0.0f);

    // Joins each box to the next one; the arrows show the output level of the upper box.
    for (int i = 0; i + 1 < n; ++i)
        addLine (getChildChannelPoint (i, channel, true), getChildChannelPoint (i + 1, channel, false), getArrowSize (i, channel, true));

    return p;
}

void SerialNodeComponent::paintSignalPaths (juce::Graphics& g)
{
    const auto modulationChain = dynamic_cast<ModulationChainNode*> (node.get()) != nullptr;
    const juce::PathStrokeType dark (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);
    const juce::PathStrokeType line (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded);

    for (int c = 0; c < getNumSignalChannels(); ++c)
    {
        const auto x = (float) (getLayoutWidth() / 2) + getChannelOffset (getLayoutWidth(), getNumSignalChannels(), c);
        g.setColour (juce::Colour (0xff888888));
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre ({ x, (float) (getStartPosition().y - 22) }));

        if (! modulationChain)
            g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre ({ x, (float) (getContentArea().getBottom() - 10) }));

        // Stroked twice: 4 px dark, then 2 px in the signal colour, which leaves a dark edge of 1
        // px on each side. The other order would cover the coloured line.
        const auto path = createSignalPathWithin (c, g.getClipBounds().toFloat());
        g.setColour (juce::Colour (0xff262626));
        g.strokePath (path, dark);
        g.setColour (getSignalColour());
        g.strokePath (path, line);
    }
}

void SerialNodeComponent::paint (juce::Graphics& g)
{
    // Read once before any line is built, so all channels and segments of this repaint place their
    // arrows for the same moment.
    signalTime = (float) juce::Time::getMillisecondCounter() / 1000.0f;
    paintContainerBackground (g);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x22000000), 0.0f, 24.0f, juce::Colour (0x00000000), 0.0f, 50.0f, false));
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 50));

    // Stripes on the graph's 10-pixel grid, so nested containers line up.
    const auto outline = getOutlineColour();
    const auto h = (float) juce::jmax (1, getHeight());

    // The stripes in the area being repainted only (each is 9 pixels high on a 10-pixel grid).
    const auto clip = g.getClipBounds();
    const auto firstStripe = getFirstStripeOffset();
    // Skips whole stripes above the clip without shifting the pattern. With a first stripe at 4
    // and a clip starting at 100, 87 / 10 * 10 is 80, so drawing starts at 84, still on the grid.
    const auto firstShown = firstStripe + juce::jmax (0, (clip.getY() - 9 - firstStripe) / 10 * 10);
    const auto endShown = juce::jmin (getHeight() + 10, clip.getBottom());

    for (int y = firstShown; y < endShown; y += 10)
    {
        // The stripes grow stronger downwards, from 4 percent of the outline's alpha at the top to
        // 12 percent at the bottom.
        const auto alpha = juce::jmin (255, juce::roundToInt (((float) y / h + 0.5f) * 0.08f * (float) outline.getAlpha()));
        g.setColour (outline.withAlpha ((juce::uint8) alpha));
        g.fillRect (2, y, getWidth() - 2, 9);
    }

    if (! isFolded())
        paintSignalPaths (g);

    if (hoverPosition != -1)
        g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 3));

    if (hoverPosition != -1)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
        g.fillRoundedRectangle (getInsertRuler (hoverPosition), 2.5f);
    }

    if (addPosition != -1)
    {
        g.setColour (juce::Colour (0x0d90ffb1));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
        g.setColour (juce::Colour (0xff90ffb1));
        g.fillRoundedRectangle (getInsertRuler (addPosition), 2.5f);
    }
}

//==============================================================================
int ParallelNodeComponent::getInsertPosition (juce::Point<int> p) const
{
    for (int i = 0; i < childNodeComponents.size(); ++i)
    {
        const auto b = childNodeComponents[i]->getBounds();

        // The horizontal counterpart of the serial rule: the middle of each box decides, and the
        // number of boxes means append.
        if (b.getX() + b.getWidth() / 2 > p.x)
            return i;
    }

    return childNodeComponents.size();
}

juce::Rectangle<float> ParallelNodeComponent::getInsertRuler (int index) const
{
    int x = 0;

    // With no child to stand beside, the 5 px ruler is centred in the box.
    if (childNodeComponents.isEmpty())
        x = getWidth() / 2 - 2;
    else
        x = (juce::isPositiveAndBelow (index, childNodeComponents.size()) ? childNodeComponents[index]->getX() : getWidth()) - 7;

    return { (float) x, 24.0f, 5.0f, (float) (getHeight() - 24) };
}

void ParallelNodeComponent::resized()
{
    ContainerComponent::resized();
    auto position = getStartPosition();

    for (auto* c : childNodeComponents)
    {
        if (c->getNode() == nullptr)
            continue;

        const auto b = getChildBounds (*c, position);
        c->setBounds (b);
        // The 10 px gap matches the one getBoxSize adds per child, so the last box ends 10 px
        // before the right edge of the layout.
        position.x = b.getX() + b.getWidth() + 10;
    }

    placeDuplicateComponent (position);
}

juce::Path ParallelNodeComponent::createSignalPath (int channel) const
{
    juce::Path p;
    const auto numChannels = getNumSignalChannels();
    const auto x = (float) (getLayoutWidth() / 2) + getChannelOffset (getLayoutWidth(), numChannels, channel);
    const auto start = juce::Point<float> (x, (float) (getStartPosition().y - 17));
    const auto end = juce::Point<float> (x, (float) (getContentArea().getBottom() - 17));
    const auto modulationChain = dynamic_cast<ModulationChainNode*> (node.get()) != nullptr;
    const auto n = childNodeComponents.size();

    // Adds the outline of a 2 px stroke instead of the bare line, because paint fills this path.
    // The arrow triangles can then share the same fill.
    auto addSegment = [&] (juce::Point<float> a, juce::Point<float> b, float arrowSize) {
        juce::Path line;
        line.startNewSubPath (a);
        line.lineTo (b);
        juce::Path outline;
        juce::PathStrokeType (2.0f).createStrokedPath (outline, line);
        p.addPath (outline);
        addMovingArrows (p, { a, b }, arrowSize, signalTime);
    };

    auto* clone = dynamic_cast<CloneNode*> (node.get());

    // Where each child receives the signal, each gets a line in and a line out. A clone container
    // counts as split for any mode other than 0.
    if (dynamic_cast<SplitNode*> (node.get()) != nullptr || (clone != nullptr && clone->getSplitMode() != 0))
    {
        if (n < 8)
        {
            for (int i = 0; i < n; ++i)
            {
                addSegment (start, getChildChannelPoint (i, channel, false), getArrowSize (-1, channel, false));

                if (! modulationChain)
                    addSegment (getChildChannelPoint (i, channel, true), end, getArrowSize (i, channel, true));
            }
        }
        else
        {
            // From eight children on, only the first and last are connected, with one straight
            // line through the middle and no arrows, which keeps the fan of lines readable.
            for (auto i : { 0, n - 1 })
            {
                addSegment (start, getChildChannelPoint (i, channel, false), 0.0f);

                if (! modulationChain)
                    addSegment (getChildChannelPoint (i, channel, true), end, 0.0f);
            }

            addSegment (start, end, 0.0f);
        }
    }
    else if (auto* branch = dynamic_cast<BranchNode*> (node.get()))
    {
        // Only the selected child carries the signal; an index outside the children draws no line
        // at all.
        const auto i = branch->getCurrentIndex();

        if (juce::isPositiveAndBelow (i, n))
        {
            addSegment (start, getChildChannelPoint (i, channel, false), 0.0f);

            if (! modulationChain)
                addSegment (getChildChannelPoint (i, channel, true), end, 0.0f);
        }
    }
    else if (dynamic_cast<SerialNode*> (node.get()) != nullptr)
    {
        if (n > 0)
        {
            addSegment (start, getChildChannelPoint (0, channel, false), 0.0f);
            addSegment (getChildChannelPoint (n - 1, channel, true), end, 0.0f);

            for (int i = 0; i + 1 < n; ++i)
            {
                const auto a = childNodeComponents[i]->getBounds().toFloat();
                // Runs from the right edge of one box to the centre of the next. Child boxes are
                // painted over their parent, so the part under the next box does not show.
                addSegment ({ a.getRight(), a.getCentreY() }, childNodeComponents[i + 1]->getBounds().toFloat().getCentre(), 0.0f);
            }
        }
    }
    else if (dataReference[ids::FactoryPath].toString() == "container.multi")
    {
        // The channels are dealt out to the children in order. With two stereo children, channel 3
        // skips the first (0 + 2 is not above 3) and meets the second with before = 2, as that
        // child's channel 1.
        int before = 0;

        for (int i = 0; i < n; ++i)
        {
            auto* child = childNodeComponents[i]->getNode();
            const auto channels = child != nullptr ? child->getCurrentChannelCount() : 0;

            if (before + channels > channel)
            {
                // A bypassed child still uses up its channels, but no line is drawn for them.
                if (child != nullptr && ! child->isBypassed())
                {
                    const auto b = childNodeComponents[i]->getBounds().toFloat();
                    // Centred with the child's own width and channel count, since it sees only its
                    // share of the channels.
                    const auto cx = b.getX() + b.getWidth() * 0.5f + getChannelOffset (b.toNearestInt().getWidth(), channels, channel - before);
                    addSegment (start, { cx, b.getY() }, getArrowSize (-1, channel, false));
                    addSegment ({ cx, b.getBottom() }, end, getArrowSize (-1, channel, true));
                }

                break;
            }

            before += channels;
        }
    }

    return p;
}

void ParallelNodeComponent::paint (juce::Graphics& g)
{
    signalTime = (float) juce::Time::getMillisecondCounter() / 1000.0f;

    // A box being dragged is drawn as one layer at 30 percent, so overlapping fills do not add up.
    // The flag is tested again at the end to close the layer, and both calls must stay paired,
    // with no return in between.
    if (header.isDragging)
        g.beginTransparencyLayer (0.3f);

    paintContainerBackground (g);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 26), 0.0f, 0.0f,
                                             juce::Colour (0x00000000), 0.0f, 15.0f, false));
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), 15));

    const auto outline = getOutlineColour();
    const auto w = (float) juce::jmax (1, getWidth());

    // The stripes in the area being repainted only (each is 9 pixels wide on a 10-pixel grid).
    const auto clip = g.getClipBounds();
    const auto endShown = juce::jmin (getWidth() + 10, clip.getRight());

    // Starts on the 10 px grid at or just before the clip: a clip from x = 100 gives 2 + 80 = 82,
    // one stripe early rather than one late.
    for (int x = 2 + juce::jmax (0, (clip.getX() - 11) / 10 * 10); x < endShown; x += 10)
    {
        // Weakest in the middle, at 3.5 percent of the outline's alpha, rising to 10.5 percent at
        // both sides.
        const auto alpha = juce::jmin (255, juce::roundToInt ((std::abs ((float) x - w * 0.5f) / (w * 0.5f) + 0.5f) * 0.07f * (float) outline.getAlpha()));
        g.setColour (outline.withAlpha ((juce::uint8) alpha));
        g.fillRect (x, 2, 9, getHeight() - 2);
    }

    if (! isFolded())
    {
        const auto numChannels = getNumSignalChannels();

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = (float) (getLayoutWidth() / 2) + getChannelOffset (getLayoutWidth(), numChannels, c);
            g.setColour (juce::Colour (0xff888888));
            g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre ({ x, (float) (getStartPosition().y - 17) }));
            g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre ({ x, (float) (getContentArea().getBottom() - 17) }));

            // A bypassed container keeps its input and output dots but shows no lines between
            // them.
            if (node == nullptr || ! node->isBypassed())
            {
                g.setColour (getSignalColour());
                g.fillPath (createSignalPath (c));
            }
        }
    }

    if (hoverPosition != -1)
    {
        g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 3));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
        g.fillRoundedRectangle (getInsertRuler (hoverPosition), 2.5f);
    }

    if (addPosition != -1)
    {
        g.setColour (juce::Colour (0x0d90ffb1));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
        g.setColour (juce::Colour (0xcc90ffb1));
        g.fillRoundedRectangle (getInsertRuler (addPosition), 2.5f);
    }

    if (header.isDragging)
        g.endTransparencyLayer();
}

} // namespace nodeflow
