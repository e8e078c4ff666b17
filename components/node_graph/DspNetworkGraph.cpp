/*
 * Shows one container of a node network as nested boxes on a canvas and turns keys, drags and
 * lasso gestures into edits of the network's value tree. Edits travel in a loop: a command writes
 * to the tree, the tree listener here notes what changed and posts an update, and the async
 * handler then rebuilds, resizes or repaints and scrolls to what was added. The selection lives in
 * the network, so commands read it afresh and find boxes by their node. Boxes do not survive a
 * rebuild, and a pointer to one must not be kept across it. Two undo histories run side by side:
 * the network's for edits, and the canvas's own for which container is shown as root.
 */
#include "DspNetworkGraph.h"

#include "components/look_and_feel/PopupPlacement.h"
#include "GraphBreadcrumbs.h"
#include "components/node_editors/NodeEditPopup.h"
#include "GraphToolbar.h"

#include "core/main_controller/PresetHandler.h"
#include "node_network/containers/NodeContainer.h"
#include "node_network/containers/SerialNode.h"
#include "node_network/core/NetworkIds.h"
#include "tools/valuetree/ValueTreeHelpers.h"

namespace nodeflow
{
namespace ids = PropertyIds;

namespace
{
juce::UndoManager* undoManagerOf (DspNetworkGraph& g)
{
    return g.getNetwork() != nullptr ? g.getNetwork()->getUndoManager() : nullptr;
}

// Closes the previous undo step, so the edits that follow form one step: five nodes deleted
// together come back with one undo. Without an undo manager it does nothing, and the edits then
// pass a null manager, which a ValueTree takes as "change without history".
void beginTransaction (DspNetworkGraph& g)
{
    if (auto* um = undoManagerOf (g))
        um->beginNewTransaction();
}

juce::Array<NodeBase*> getSelectedNodes (DspNetworkGraph& g)
{
    juce::Array<NodeBase*> nodes;

    // The selection holds weak references. A node destroyed while selected reads as null and is
    // left out, so callers get no null entries.
    if (auto* n = g.getNetwork())
        for (auto& w : n->getSelection())
            if (auto* node = w.get())
                nodes.add (node);

    return nodes;
}

// True for the same node and for an ancestor or descendant at any depth, because isAChildOf climbs
// through all parents. Two siblings are not related.
bool isRelated (const NodeBase& a, const NodeBase& b)
{
    const auto ta = a.getValueTree(), tb = b.getValueTree();
    return ta == tb || ta.isAChildOf (tb) || tb.isAChildOf (ta);
}
} // namespace

juce::Array<NodeBase*> DspNetworkGraph::getSelectedNodeList (DspNetworkGraph& g)
{
    return getSelectedNodes (g);
}

//==============================================================================
RootUndoAction::RootUndoAction (DspNetworkGraph& g, NodeBase* oldR, NodeBase* newR)
    : graph (&g), oldRoot (oldR), newRoot (newR)
{
}

// Passes withUndo = false, since this call already comes from an undo manager; with true it would
// record a further step from inside the step. A null root stands for the network's own root.
bool RootUndoAction::perform()
{
    if (auto* g = dynamic_cast<DspNetworkGraph*> (graph.getComponent()))
        g->setCurrentRootNode (newRoot.get(), false, true);

    return true;
}

bool RootUndoAction::undo()
{
    if (auto* g = dynamic_cast<DspNetworkGraph*> (graph.getComponent()))
        g->setCurrentRootNode (oldRoot.get(), false, true);

    // Reports success even when the canvas is gone: an UndoManager clears its whole history when
    // an action's undo fails.
    return true;
}

//==============================================================================
const std::vector<DspNetworkGraph::KeyCommand>& DspNetworkGraph::getKeyCommands()
{
    using K = juce::KeyPress;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto ctrlShift = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier;

    // Letters come in both cases: the platforms differ in which they report (Linux reports
    // Ctrl+Y as a lower-case y, so a capital-only redo key would never fire there).
    static const std::vector<KeyCommand> table {
        { "sn_deselect_all", K (K::escapeKey) },
        { "delete", K (K::deleteKey) },
        { "delete", K (K::backspaceKey) },
        { "undo", K ('z', ctrl, 0) },
        { "undo", K ('Z', ctrl, 0) },
        { "redo", K ('Y', ctrl, 0) },
        { "redo", K ('y', ctrl, 0) },
        { "redo", K ('Z', ctrlShift, 0) },
        { "redo", K ('z', ctrlShift, 0) },
        { "sn_duplicate", K ('d', ctrl, 0) },
        { "sn_duplicate", K ('D', ctrl, 0) },
        { "sn_new_node", K ('n', {}, 0) },
        { "sn_new_node", K ('N', {}, 0) },
        { "sn_fold", K ('f', {}, 0) },
        { "sn_fold", K ('F', {}, 0) },
        { "copy", K ('c', ctrl, 0) },
        { "copy", K ('C', ctrl, 0) },
        { "zoom_in", K ('+', ctrl, 0) },
        { "zoom_in", K ('=', ctrl, 0) },
        { "zoom_out", K ('-', ctrl, 0) },
        { "zoom_fit", K ('0', ctrl, 0) },
        { "zoom_reset", K (K::backspaceKey, ctrl, 0) },
        { "sn_toggle_cables", K ('c', {}, 0) },
        { "sn_toggle_cables", K ('C', {}, 0) },
        { "sn_bookmark", K ('b', {}, 0) },
        { "sn_bookmark", K ('B', {}, 0) },
        { "sn_edit_property", K ('p', {}, 0) },
        { "sn_edit_property", K ('P', {}, 0) },
    };
    // The table is built once and searched from the top. A command may have several keys, and
    // keyPressed() picks the action by comparing these names, so a renamed entry must be renamed
    // there too.
    return table;
}

juce::String DspNetworkGraph::getCommandFor (const juce::KeyPress& k)
{
    const auto mods = k.getModifiers();

    // Shift, Ctrl and Alt count; a key without modifiers matches only a plain press.
    for (const auto& c : getKeyCommands())
    {
        const auto keyMods = c.key.getModifiers();

        // The three modifiers must agree exactly, not just be included. Ctrl+Shift+Z passes over
        // the "undo" entries, which have no Shift, and ends at "redo"; plain backspace gives
        // "delete", while Ctrl+backspace gives "zoom_reset".
        if (c.key.getKeyCode() == k.getKeyCode() && keyMods.isShiftDown() == mods.isShiftDown()
            && keyMods.isCtrlDown() == mods.isCtrlDown() && keyMods.isAltDown() == mods.isAltDown())
            return c.name;
    }

    return {};
}

//==============================================================================
DspNetworkGraph::DspNetworkGraph (DspNetwork* n)
    : network (n),
      networkTree (n != nullptr ? n->getValueTree() : juce::ValueTree())
{
    // Must exist before rebuildNodes() below: that ends in resized(), which uses the buttons
    // without a null check as soon as there is a root box.
    rootUndoButtons = std::make_unique<RootUndoButtons> (*this);
    addChildComponent (*rootUndoButtons);

    if (network != nullptr)
        network->addSelectionListener (this);

    // The true also delivers the mouse events of nested children, so the watcher hears moves over
    // the boxes and not only over bare canvas.
    addMouseListener (&hoverWatcher, true);
    rebuildNodes();
    setWantsKeyboardFocus (true);
    // ValueTree listeners are attached to this one ValueTree object, not to the data it refers to.
    // That is why the tree is kept as a member and the destructor removes the listener from the
    // same object.
    networkTree.addListener (this);
    // An opaque component has to cover its whole bounds itself, which paint() does by filling
    // them.
    setOpaque (true);
}

DspNetworkGraph::~DspNetworkGraph()
{
    removeMouseListener (&hoverWatcher);
    cableScene.reset();
    popup.reset();

    // The host is a component outside this canvas and can outlive it. It would go on calling
    // popupKeys and popupHostWatcher, which are members here, so both are taken off first.
    if (popupHost != nullptr)
    {
        popupHost->removeKeyListener (&popupKeys);
        popupHost->removeComponentListener (&popupHostWatcher);
    }

    draggedComponent.reset();
    networkTree.removeListener (this);
    // Comes after the tree listener is removed, so no tree change can post another update behind
    // it.
    cancelPendingUpdate();

    if (network != nullptr)
        network->removeSelectionListener (this);

    root.reset();
    breadcrumbs.clear();
    rootUndoButtons.reset();
    masterReference.clear();
}

NodeBase* DspNetworkGraph::getCurrentRootNode() const
{
    // A shown container that left the network's tree (deleted, or inside a deleted one) lives
    // on for the undo, but it is gone from the network: nothing added to it would be saved.
    if (auto* r = currentRootNode.get(); r != nullptr && network != nullptr && network->isConnectedToRoot (r))
        return r;

    // Falls back without clearing currentRootNode. When an undo puts the deleted container back
    // into the network, the next rebuild shows it as root again.
    return network != nullptr ? network->getRootNode() : nullptr;
}

// Without a network this counts as showing the root, which keeps the band, the breadcrumbs and the
// undo buttons away.
bool DspNetworkGraph::isShowingRootNode() const
{
    return network == nullptr || getCurrentRootNode() == network->getRootNode();
}

// Throws the whole box tree away and creates it again from the node now shown. Pointers to earlier
// boxes are dangling afterwards, which is why the tree listener only requests a rebuild and leaves
// it to the async update.
void DspNetworkGraph::rebuildNodes()
{
    ++numRebuilds;
    rebuildPending = false;
    invalidateCableScene();
    root.reset();

    if (auto* shown = getCurrentRootNode())
    {
        root = ContainerComponent::createComponentForNode (shown);

        if (root != nullptr)
            addAndMakeVisible (*root);

        // A node shown as sub-root shows its whole help beside it, without the comment button.
        if (auto* help = shown->getHelpManagerIfCreated(); help != nullptr && ! isShowingRootNode())
        {
            help->setCommentsVisible (true);

            if (auto* nc = dynamic_cast<NodeComponent*> (root.get()); nc != nullptr && nc->getCommentButton() != nullptr)
                nc->getCommentButton()->setVisible (false);
        }
    }

    // The new root box was added on top of its siblings, so the popup and a box being dragged are
    // raised above it again. The false keeps the keyboard focus where it is.
    if (popup != nullptr)
        popup->toFront (false);

    if (draggedComponent != nullptr)
        draggedComponent->toFront (false);

    // Before resizeNodes(), because the widths of the breadcrumbs count towards the width of the
    // canvas.
    updateBreadcrumbs();
    resizeNodes();

    // The new headers learn whether their bypass is modulated.
    bypassSourcesChanged = true;
    // The flag was set by hand because the new headers know nothing yet, even if no connection has
    // changed since the last search.
    refreshBypassSources();
}

bool DspNetworkGraph::refreshBypassSources()
{
    // Takes the flag and clears it in one step, so a change reported by another thread during the
    // search below stays marked for the next round. The flag is also used up when there is no root
    // box, but rebuildNodes() sets it again once it has made one.
    if (! bypassSourcesChanged.exchange (false) || network == nullptr || root == nullptr)
        return false;

    // The connections are collected once for the whole network and handed to each box, instead of
    // searching the network anew for each node.
    const auto connections = NodeBase::findBypassConnections (network->getValueTree());
    std::vector<juce::Component*> pending { root.get() };

    // Walks the component tree with a stack of its own. It goes through components that are not
    // boxes too, since nested boxes can lie inside them.
    while (! pending.empty())
    {
        auto* c = pending.back();
        pending.pop_back();

        if (auto* box = dynamic_cast<NodeComponent*> (c); box != nullptr && box->getNode() != nullptr)
            box->getHeader().setBypassModulated (box->getNode()->updateDynamicBypassSource (connections).isNotEmpty());

        for (auto* child : c->getChildren())
            pending.push_back (child);
    }

    // True means that a search was made, not that a source differs. handleAsyncUpdate() answers it
    // by repainting the whole canvas.
    return true;
}

// Only posts an update for a change already marked; it does not mark one itself.
void DspNetworkGraph::requestBypassSourceRefresh()
{
    if (bypassSourcesChanged.load())
        triggerAsyncUpdate();
}

// Height of the strip at the top that holds the undo buttons and breadcrumbs of a sub-root. It is
// at most 60 and never more than the canvas: a canvas 45 high gives 45.
int DspNetworkGraph::getBandHeight() const
{
    return isShowingRootNode() ? 0 : juce::jmin (getHeight(), 60);
}

void DspNetworkGraph::resizeNodes()
{
    resizePending = false;
    invalidateCableScene();
    auto* shown = getCurrentRootNode();

    if (shown == nullptr)
        return;

    // The box gets a margin of 10 on each side, and a sub-root 60 more in height for the band. The
    // 80 in b is the space left of the first breadcrumb, 10 + 70 in resized(). For a 200 x 100 box
    // as sub-root with breadcrumbs 90 and 60 wide, b is 230, so the canvas becomes max(220, 230) =
    // 230 wide and 180 high.
    const auto size = ContainerComponent::getBoxSize (*shown);
    int b = 80;

    for (auto* crumb : breadcrumbs)
        b += crumb->getWidth();

    const auto w = juce::jmax (size.x + 20, b);
    const auto h = size.y + (isShowingRootNode() ? 20 : 80);

    // setSize() calls resized() only when the size really changes. A new root box in a canvas of
    // the same size would stay without bounds, so the layout is then called directly.
    if (getWidth() != w || getHeight() != h)
        setSize (w, h);
    else
        resized();
}

void DspNetworkGraph::updateBreadcrumbs()
{
    breadcrumbs.clear();
    breadcrumbNodes.clear();

    if (isShowingRootNode())
        return;

    // The shown root first (without an arrow), then each parent up to the network's root.
    for (auto* n = getCurrentRootNode(); n != nullptr; n = n->getParentNode())
    {
        // breadcrumbs owns the button, and breadcrumbNodes gets its node at the same index. The
        // two lists must be filled and cleared together.
        auto* crumb = breadcrumbs.add (new BreadcrumbButton (n, n == getCurrentRootNode()));
        breadcrumbNodes.add (n);
        addAndMakeVisible (crumb);
    }
}

// A call during a running animation only moves the target, and the zoom carries on from where it
// is. Without a viewport there is nothing to zoom and the timer is not started.
void DspNetworkGraph::RootZoomAnimator::animateTo (float newTarget)
{
    target = newTarget;

    if (graph.findParentComponentOfClass<quor::ZoomableViewport>() != nullptr)
        startTimer (15);
}

void DspNetworkGraph::RootZoomAnimator::timerCallback()
{
    auto* viewport = graph.findParentComponentOfClass<quor::ZoomableViewport>();

    if (viewport == nullptr)
    {
        stopTimer();
        return;
    }

    // Each tick covers a quarter of the distance left: from 1.0 to 2.0 it goes 1.25, 1.4375 and so
    // on. Such steps never arrive exactly, so below 0.002 the target itself is set and the timer
    // stops, here after some 23 ticks of 15 ms.
    const auto current = viewport->getZoomFactor();
    const auto done = std::abs (target - current) < 0.002f;
    viewport->setZoomFactor (done ? target : current + (target - current) * 0.25f, graph.getLocalBounds().getCentre().toFloat());

    if (done)
        stopTimer();
}

void DspNetworkGraph::setCurrentRootNode (NodeBase* newRoot, bool withUndo, bool animate)
{
    // The network's root is stored as null, so "whole network shown" has a single value and the
    // comparison below also catches a request for the root that is already there.
    if (network != nullptr && newRoot == network->getRootNode())
        newRoot = nullptr;

    auto* current = currentRootNode.get();

    if (newRoot == current)
        return;

    if (withUndo)
    {
        // The step goes to rootUndoManager, not to the network's manager, so undoing an edit does
        // not change the view. perform() runs the action at once, which calls back here with
        // withUndo = false and does the actual switch. That call animates regardless of the
        // animate passed in here.
        const auto name = newRoot != nullptr ? newRoot->getTitleText() : networkTree[ids::ID].toString();
        rootUndoManager.beginNewTransaction ("show " + name + " as root");
        rootUndoManager.perform (new RootUndoAction (*this, current, newRoot));

        // The history holds the step only now: its buttons are laid out again.
        if (rootUndoButtons != nullptr)
            rootUndoButtons->resized();

        return;
    }

    // The rebuild comes before the zoom is worked out, because it gives the canvas the size that
    // the zoom has to fit.
    currentRootNode = newRoot;
    rebuildNodes();

    if (auto* viewport = findParentComponentOfClass<quor::ZoomableViewport>())
    {
        // Fits the canvas plus 40 into the view, kept within the viewport's own zoom limits. A
        // canvas of 760 x 360 in a 400 x 400 viewport gives min(400 / 800, 400 / 400) = 0.5.
        const auto zoom = juce::jmax (quor::ZoomableViewport::minZoom,
                                      juce::jmin ((float) viewport->getWidth() / (float) (getWidth() + 40),
                                                  (float) viewport->getHeight() / (float) (getHeight() + 40), viewport->getMaxZoomFactor()));
        if (animate)
        {
            rootZoom.animateTo (zoom);
        }
        else
        {
            // A running animation would otherwise pull the zoom back to its old target on the next
            // tick.
            rootZoom.stopTimer();
            viewport->setZoomFactor (zoom, getLocalBounds().getCentre().toFloat());
        }
    }

    repaint();
}

void DspNetworkGraph::showCreateNodePopup (NodeBase* container, int index, juce::Component& asking, juce::Rectangle<int> area)
{
    if (network == nullptr || container == nullptr)
        return;

    // Replaces a popup that is still open. An index of -1 reaches this point from
    // showKeyboardPopup() when the node is to go to the end of the container.
    popup = std::make_unique<KeyboardPopup> (*network, container, index);
    juce::WeakReference<DspNetworkGraph> safeThis (this);

    popup->onClose = [safeThis] {
        if (safeThis != nullptr)
        {
            safeThis->popup.reset();
            safeThis->grabKeyboardFocus();
        }
    };

    // The canvas can be larger than the viewport's view or smaller than the popup: the popup
    // lies in the viewport, moved into what it shows.
    auto& host = getPopupHost();

    // The listeners stay on the host after the popup closes, so they are added only when the host
    // is a new one and first taken off the former. Adding the canvas itself would be of no use:
    // its own keyPressed() and resized() do this work.
    if (&host != this && popupHost != &host)
    {
        if (popupHost != nullptr)
        {
            popupHost->removeKeyListener (&popupKeys);
            popupHost->removeComponentListener (&popupHostWatcher);
        }

        popupHost = &host;
        host.addKeyListener (&popupKeys);
        host.addComponentListener (&popupHostWatcher);
    }

    // Kept in the host's coordinates, so placePopup() can start from the same point each time the
    // host changes its size.
    popupAskedAt = host.getLocalArea (&asking, area).getTopLeft();
    placePopup();
    host.addAndMakeVisible (*popup);
    // Last, because a component can take the focus only once it is showing.
    popup->getSearchField().grabKeyboardFocus();
}

void DspNetworkGraph::placePopup()
{
    if (popup == nullptr)
        return;

    // Off the viewport's scroll bars too: a popup over them would hide them and take their drags.
    auto& host = getPopupHost();
    auto visible = quor::getVisibleAreaOf (host);

    if (auto* viewport = dynamic_cast<quor::ZoomableViewport*> (&host))
        visible = visible.getIntersection (viewport->getViewArea());

    // Starts from the point that was asked for, not from the popup's present place. A popup pushed
    // aside by a small view moves back when the view grows.
    popup->setBounds (quor::placeInsideArea (popup->getBounds().withPosition (popupAskedAt), visible));
}

// Stays attached to the host between popups, so it checks that a popup is open and that this is
// still its host. Mere moves are ignored, since the popup moves along with its parent.
void DspNetworkGraph::PopupHostResizeWatcher::componentMovedOrResized (juce::Component& host, bool, bool wasResized)
{
    if (wasResized && graph.getKeyboardPopup() != nullptr && &graph.getPopupHost() == &host)
        graph.placePopup();
}

// Looked up on each call rather than stored, since the canvas can be put into or taken out of a
// viewport.
juce::Component& DspNetworkGraph::getPopupHost()
{
    if (auto* viewport = findParentComponentOfClass<quor::ZoomableViewport>())
        return *viewport;

    return *this;
}

bool DspNetworkGraph::PopupKeyForwarder::keyPressed (const juce::KeyPress& k, juce::Component*)
{
    // The host hears every key that reaches it; only those left by the popup are the canvas's.
    auto* p = graph.getKeyboardPopup();
    // The popup is a child of the viewport, so keys it leaves over go up past the canvas. The true
    // also counts focus in its children, such as the search field. Without the focus test, a key
    // the canvas had already declined would be handled a second time here.
    return p != nullptr && p->hasKeyboardFocus (true) && graph.keyPressed (k);
}

bool DspNetworkGraph::showKeyboardPopup (DspNetworkGraph& g)
{
    const auto selected = getSelectedNodes (g);
    NodeBase* container = g.getCurrentRootNode();
    int index = -1;

    // A selected container takes the new node at its end. For another node the place is right
    // behind it in its parent: the third child has index 2, so the new node gets index 3. With no
    // selection, or with a selected node that has no parent, the shown root is used and the index
    // stays -1.
    if (! selected.isEmpty())
    {
        auto* first = selected.getFirst();

        if (dynamic_cast<NodeContainer*> (first) != nullptr && first->getParentNode() != nullptr)
            container = first;
        else if (auto* parent = first->getParentNode())
        {
            container = parent;
            index = first->getValueTree().getParent().indexOf (first->getValueTree()) + 1;
        }
    }

    // The container may lie outside the shown root and so have no box. Then no popup opens, but
    // the key still counts as used.
    auto* box = g.findNodeComponent (container);
    auto* containerBox = dynamic_cast<ContainerComponent*> (box);

    if (containerBox == nullptr)
        return true;

    // Only the ruler needs a real position: with four children, -1 becomes ruler 4, behind the
    // last one. The popup is still given -1.
    const auto rulerIndex = index == -1 ? containerBox->getChildNodeComponents().size() : index;
    g.showCreateNodePopup (container, index, *containerBox, containerBox->getInsertRuler (rulerIndex).toNearestInt());
    return true;
}

bool DspNetworkGraph::startDraggingNode (NodeComponent& box)
{
    auto* container = box.getParentComponent();
    auto* target = dynamic_cast<NodeDropTarget*> (container);

    if (target == nullptr)
        return false;

    // Worked out while the box still has its old parent, as the conversion depends on it. Set
    // again after the move, this keeps the box at the same spot on the screen.
    const auto bounds = getLocalArea (container, box.getBounds());
    // The box is painted once into an image, and the drag then only moves that image.
    box.setBufferedToImage (true);
    target->removeDraggedNode (&box);

    // From here the canvas owns the box. Resetting the owning pointer to the object it already
    // holds would delete that object, hence the comparison.
    if (draggedComponent.get() != &box)
        draggedComponent.reset (&box);

    addAndMakeVisible (box);
    box.setBounds (bounds);
    return true;
}

void DspNetworkGraph::updateDragging (juce::Point<int> position, bool copy)
{
    // Remembered for finishDragging(), so the last position before the drop decides between moving
    // and copying.
    copyDraggedNode = copy;
    auto* rootTarget = dynamic_cast<NodeDropTarget*> (root.get());

    if (rootTarget != nullptr)
        rootTarget->setDropTarget ({});

    if (root == nullptr || ! root->isVisible())
        return;

    const auto inRoot = root->getLocalPoint (this, position);

    if (! root->getLocalBounds().contains (inRoot))
        return;

    auto* c = root->getComponentAt (inRoot);

    if (c == nullptr)
        c = root.get();

    // Climbs from the deepest component under the mouse to the innermost one that accepts nodes,
    // so a nested container wins over the one around it.
    for (; c != nullptr && c != this; c = c->getParentComponent())
    {
        if (auto* target = dynamic_cast<NodeDropTarget*> (c))
        {
            // The former target is told to drop its mark first; otherwise two containers would
            // show an insert position.
            if (currentDropTarget != nullptr && currentDropTarget.getComponent() != c)
                dynamic_cast<NodeDropTarget*> (currentDropTarget.getComponent())->setDropTarget ({});

            currentDropTarget = c;
            auto p = c->getLocalPoint (this, position);

            // (0, 0) means "no target" to a container.
            if (p.isOrigin())
                p = { 1, 1 };

            target->setDropTarget (p);
            return;
        }
    }
}

void DspNetworkGraph::finishDragging()
{
    // With no target, or with one deleted in the meantime, the cast gives null and nothing is
    // inserted.
    if (auto* target = dynamic_cast<NodeDropTarget*> (currentDropTarget.getComponent()))
        target->insertDraggedNode (dynamic_cast<NodeComponent*> (draggedComponent.get()), copyDraggedNode);

    currentDropTarget = nullptr;
    juce::Component::SafePointer<DspNetworkGraph> safeThis (this);

    // Posted instead of done here, so a mouse handler of the dragged box that is still running can
    // return before the box is deleted. The rebuild then creates boxes as the tree has them, which
    // also puts back a box that was dropped nowhere.
    juce::MessageManager::callAsync ([safeThis] {
        if (safeThis != nullptr)
        {
            safeThis->draggedComponent.reset();
            safeThis->rebuildNodes();
        }
    });
}

void DspNetworkGraph::beginLasso (const juce::MouseEvent& e, ContainerComponent& source)
{
    // The container where the lasso started limits what it can pick: findLassoItemsInArea() asks
    // only this one. The lasso itself lies in the canvas and must have a parent before
    // beginLasso().
    lassoSource = &source;
    addAndMakeVisible (lasso);
    lasso.beginLasso (e.getEventRelativeTo (this), this);
}

void DspNetworkGraph::dragLasso (const juce::MouseEvent& e)
{
    if (lasso.isVisible())
        lasso.dragLasso (e.getEventRelativeTo (this));
}

void DspNetworkGraph::endLasso()
{
    // Visibility serves as the "lasso is running" state, since beginLasso() shows the component
    // and ending it hides it.
    if (! lasso.isVisible())
        return;

    lasso.endLasso();
    removeChildComponent (&lasso);
    lassoSource = nullptr;
}

void DspNetworkGraph::findLassoItemsInArea (juce::Array<juce::WeakReference<NodeBase>>& results, const juce::Rectangle<int>& area)
{
    if (lassoSource == nullptr)
        return;

    // The area arrives in canvas coordinates and is converted to those of the source container.
    for (auto* n : lassoSource->findLassoItemsInArea (lassoSource->getLocalArea (this, area)))
        results.add (n);
}

juce::SelectedItemSet<juce::WeakReference<NodeBase>>& DspNetworkGraph::getLassoSelection()
{
    // The lasso needs a reference to some selection, so without a network it works on an unused
    // one.
    return network != nullptr ? network->getSelection() : noSelection;
}

NodeComponent* DspNetworkGraph::findNodeComponent (NodeBase* n) const
{
    if (n == nullptr || root == nullptr)
        return nullptr;

    // Searches depth first from the shown root box, and is a std::function so that it can call
    // itself. Nodes outside the shown root have no box here and give null.
    std::function<NodeComponent* (juce::Component&)> find = [&] (juce::Component& c) -> NodeComponent* {
        if (auto* box = dynamic_cast<NodeComponent*> (&c); box != nullptr && box->getNode() == n)
            return box;

        for (auto* child : c.getChildren())
            if (auto* found = find (*child))
                return found;

        return nullptr;
    };

    return find (*root);
}

//==============================================================================
void DspNetworkGraph::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

// Painted after the children, so the cables lie on top of the boxes.
void DspNetworkGraph::paintOverChildren (juce::Graphics& g)
{
    paintCables (g);
}

bool DspNetworkGraph::selectWithArrowKey (DspNetworkGraph& g, const juce::KeyPress& k)
{
    auto* network = g.getNetwork();
    const auto selected = getSelectedNodes (g);

    // Moves only from exactly one selected node and with no modifier held. In other cases false
    // leaves the key to the parent components.
    if (network == nullptr || selected.size() != 1 || k.getModifiers().isAnyModifierKeyDown())
        return false;

    auto* n = selected.getFirst();
    auto* parent = n->getParentNode();
    auto select = [&] (NodeBase* target) {
        if (target == nullptr)
            return false;

        network->deselectAll();
        network->addToSelection (target, 0);
        return true;
    };

    auto childrenOf = [] (NodeBase* c) {
        auto* container = dynamic_cast<NodeContainer*> (c);
        return container != nullptr ? container->getChildNodeList() : juce::Array<NodeBase*>();
    };

    // True when neither the node nor any of its ancestors is folded, which is what lets the down
    // key step into its children.
    auto isShown = [] (NodeBase* c) {
        for (auto* p = c; p != nullptr; p = p->getParentNode())
            if ((bool) p->getValueTree()[ids::Folded])
                return false;
        return true;
    };

    if (k.getKeyCode() == juce::KeyPress::upKey)
    {
        if (parent == nullptr)
            return false;

        const auto siblings = childrenOf (parent);
        // In a container holding A, B (with B1 and B2) and C, up goes from C to B2, from B1 to B
        // and from B to A. The first child therefore leads to the parent, and a sibling with
        // children is entered at its last one.
        const auto index = siblings.indexOf (n);

        if (index <= 0)
            return select (parent);

        auto* previous = siblings[index - 1];
        const auto inner = childrenOf (previous);
        return select (! inner.isEmpty() ? inner.getLast() : previous);
    }

    if (k.getKeyCode() == juce::KeyPress::downKey)
    {
        // The reverse way: from B to B1 if nothing is folded, from B1 to B2, and from B2, which
        // has no next sibling, to C behind its parent.
        if (const auto inner = childrenOf (n); ! inner.isEmpty() && isShown (n))
            return select (inner.getFirst());

        if (parent == nullptr)
            return false;

        const auto siblings = childrenOf (parent);

        if (const auto index = siblings.indexOf (n); index + 1 < siblings.size())
            return select (siblings[index + 1]);

        if (auto* grandParent = parent->getParentNode())
        {
            // Looks only one level further up. If the parent is the last child as well, the
            // selection stays and the key is passed on.
            const auto parents = childrenOf (grandParent);

            if (const auto index = parents.indexOf (parent); index + 1 < parents.size())
                return select (parents[index + 1]);
        }
    }

    return false;
}

void DspNetworkGraph::resized()
{
    // Without a viewport the popup lies in the canvas: it is placed into the new size.
    if (popup != nullptr && &getPopupHost() == this)
        placePopup();

    if (root == nullptr)
        return;

    auto* shown = getCurrentRootNode();
    const auto band = getBandHeight();
    const auto subRoot = ! isShowingRootNode();
    rootUndoButtons->setVisible (subRoot);

    if (subRoot)
    {
        // In a full band of 60 the buttons start at y = 10 and the breadcrumbs at y = 14, so both
        // are centred.
        const auto g = juce::jmin (getWidth(), 10);
        rootUndoButtons->setBounds (g, (band - 40) / 2, 66, 40);
        rootUndoButtons->resized(); // the history may have changed without a new size
        auto x = g + 70;

        // Runs backwards because the list begins with the shown container: the network's root ends
        // up on the left and the shown one on the right.
        for (int i = breadcrumbs.size(); --i >= 0;)
        {
            auto* crumb = breadcrumbs[i];
            crumb->setTopLeftPosition (x, (band - 32) / 2);
            x += crumb->getWidth();
        }
    }

    // Centres the box inside the margins of 10 and below the band. A 200 wide box in a 230 wide
    // canvas gets x = (210 - 200) / 2 + 10 = 15.
    const auto size = ContainerComponent::getBoxSize (*shown);
    const auto remaining = getHeight() - band;
    auto x = (juce::jmax (getWidth() - 20, 0) - size.x) / 2 + 10;
    auto y = (juce::jmax (remaining - 20, 0) - size.y) / 2 + band + 10;

    // A sub-root out of a horizontal serial node sits at the top and stays centred sideways. Other
    // sub-roots sit at the left edge and stay centred in height.
    if (subRoot)
    {
        auto* serialParent = dynamic_cast<SerialNode*> (shown->getParentNode());

        if (serialParent != nullptr && ! serialParent->isVertical())
            y = band + 10;
        else
            x = 10;
    }

    root->setBounds (x, y, size.x, size.y);
}

bool DspNetworkGraph::keyPressed (const juce::KeyPress& k)
{
    // The result tells JUCE whether the key was used. A command that returns false, such as undo
    // with an empty history, lets the key travel on to the parents.
    const auto command = getCommandFor (k);

    if (command == "sn_deselect_all")
        return deselectAll (*this);
    if (command == "delete")
        return deleteSelection (*this);
    if (command == "undo")
        return undo (*this);
    if (command == "redo")
        return redo (*this);
    if (command == "sn_duplicate")
        return duplicateSelection (*this);
    if (command == "sn_fold")
        return toggleFoldSelection (*this);
    if (command == "sn_new_node")
        return showKeyboardPopup (*this);
    if (command == "copy")
        return copySelection (*this);
    if (command == "zoom_in" || command == "zoom_out")
        return changeZoom (*this, command == "zoom_in");
    // A sub-root is fitted with the whole canvas, so the breadcrumbs above its box stay in view.
    if (command == "zoom_fit")
        return zoomToArea (*this, isShowingRootNode() && root != nullptr ? root->getBounds() : getLocalBounds(), 20);
    if (command == "zoom_reset")
        return WrapperWithMenuBar::resetZoom (*this);
    if (command == "sn_toggle_cables")
        return toggleCables (*this);
    if (command == "sn_bookmark")
        return network != nullptr && createBookmark (*network) != -1;
    if (command == "sn_edit_property")
        return editNodeProperties (*this);

    // The arrow keys are not in the table; selectWithArrowKey() checks their modifiers itself.
    if (k.getKeyCode() == juce::KeyPress::upKey || k.getKeyCode() == juce::KeyPress::downKey)
        return selectWithArrowKey (*this, k);

    return false;
}

//==============================================================================
bool DspNetworkGraph::undo (DspNetworkGraph& g)
{
    auto* um = undoManagerOf (g);
    return um != nullptr && um->undo();
}

bool DspNetworkGraph::redo (DspNetworkGraph& g)
{
    auto* um = undoManagerOf (g);
    return um != nullptr && um->redo();
}

bool DspNetworkGraph::deselectAll (DspNetworkGraph& g)
{
    if (auto* n = g.getNetwork())
        n->deselectAll();

    return true;
}

bool DspNetworkGraph::deleteSelection (DspNetworkGraph& g)
{
    const auto nodes = getSelectedNodes (g);
    beginTransaction (g);

    // The list is a copy, so removing nodes does not disturb the loop. The network's root is left
    // alone. If a container and a node inside it are both selected, the node still has its parent
    // within the removed part and is taken out there; one undo restores both.
    for (auto* n : nodes)
    {
        auto tree = n->getValueTree();

        if (auto parent = tree.getParent(); parent.isValid() && n != g.getNetwork()->getRootNode())
            parent.removeChild (tree, undoManagerOf (g));
    }

    // Deleted nodes can live on for the undo, so they would otherwise stay in the selection.
    g.getNetwork()->deselectAll();
    return true;
}

bool DspNetworkGraph::copySelection (DspNetworkGraph& g)
{
    const auto nodes = getSelectedNodes (g);

    if (nodes.isEmpty())
        return false;

    // Copies only the first selected node. If it has a box, its own menu handler does the work; a
    // node outside the shown root has none, and its text is made here directly.
    if (auto* box = g.findNodeComponent (nodes.getFirst()))
        return box->handlePopupMenuResult (3);

    juce::SystemClipboard::copyTextToClipboard (NodeComponent::createCopyText (nodes.getFirst()->getValueTree()));
    return true;
}

bool DspNetworkGraph::duplicateSelection (DspNetworkGraph& g)
{
    const auto nodes = getSelectedNodes (g);

    if (nodes.isEmpty())
        return false;

    beginTransaction (g);

    for (auto* n : nodes)
    {
        auto tree = n->getValueTree();
        auto parent = tree.getParent();

        if (! parent.isValid() || n == g.getNetwork()->getRootNode())
            continue;

        // The copy gets IDs of its own, since nodes are referred to by ID. It goes right behind
        // its original: with A and B selected, the order becomes A, copy of A, B, copy of B.
        juce::Array<DspNetwork::IdChange> changes;
        auto copy = g.getNetwork()->copyTreeWithUniqueIds (tree, changes, true);
        parent.addChild (copy, parent.indexOf (tree) + 1, undoManagerOf (g));
    }

    return true;
}

bool DspNetworkGraph::toggleBypass (DspNetworkGraph& g)
{
    const auto nodes = getSelectedNodes (g);

    if (nodes.isEmpty())
        return false;

    // The first selected node decides and the rest follow, so a mixed selection ends up uniform:
    // [on, off] becomes [off, off]. A missing property reads as false and is switched on.
    const auto bypass = ! (bool) nodes.getFirst()->getValueTree()[ids::Bypassed];
    beginTransaction (g);

    for (auto* n : nodes)
        n->getValueTree().setProperty (ids::Bypassed, bypass, undoManagerOf (g));

    return true;
}

bool DspNetworkGraph::toggleFoldSelection (DspNetworkGraph& g)
{
    const auto nodes = getSelectedNodes (g);

    if (nodes.isEmpty())
        return false;

    // Same rule as in toggleBypass(): the first node gives the new state for the whole selection.
    const auto fold = ! (bool) nodes.getFirst()->getValueTree()[ids::Folded];
    beginTransaction (g);

    for (auto* n : nodes)
        n->getValueTree().setProperty (ids::Folded, fold, undoManagerOf (g));

    return true;
}

bool DspNetworkGraph::toggleLock (DspNetworkGraph& g)
{
    static const juce::Identifier locked ("Locked");
    const auto nodes = getSelectedNodes (g);

    if (nodes.isEmpty())
        return true;

    const auto lock = ! (bool) nodes.getFirst()->getValueTree()[locked];
    beginTransaction (g);

    // Only containers are given the property. Writing it makes the tree listener here request a
    // rebuild of the boxes.
    for (auto* n : nodes)
        if (dynamic_cast<NodeContainer*> (n) != nullptr)
            n->getValueTree().setProperty (locked, lock, undoManagerOf (g));

    return true;
}

bool DspNetworkGraph::setRandomColour (DspNetworkGraph& g)
{
    const auto hue = juce::Random::getSystemRandom().nextFloat();
    const auto colour = juce::Colour::fromHSV (hue, 0.5f, 0.7f, 1.0f);
    beginTransaction (g);

    // One colour for the whole selection. It is stored as a 64 bit integer because an opaque ARGB
    // value, 0xff000000 and up, does not fit a signed 32 bit one.
    for (auto* n : getSelectedNodes (g))
        n->getValueTree().setProperty (ids::NodeColour, (juce::int64) colour.getARGB(), undoManagerOf (g));

    return true;
}

bool DspNetworkGraph::foldUnselectedNodes (DspNetworkGraph& g)
{
    const auto selected = getSelectedNodes (g);
    auto* network = g.getNetwork();

    if (network == nullptr)
        return true;

    if (selected.isEmpty())
        return WrapperWithMenuBar::resetZoom (g);

    // If the first selected node encloses the shown root instead of lying in it, it becomes the
    // shown root first. This is recorded in the view's own history, apart from the folding below.
    if (selected.getFirst()->getValueTree().isAChildOf (g.getCurrentRootNode()->getValueTree())
        == false && g.getCurrentRootNode()->getValueTree().isAChildOf (selected.getFirst()->getValueTree()))
        g.setCurrentRootNode (selected.getFirst(), true, true);

    beginTransaction (g);

    for (auto* n : network->getRootNode()->getChildNodes (true))
    {
        // A node stays open if it contains a selected node, lies inside one or is one itself. With
        // B1 in B selected, B and B1 open, while A beside B is folded.
        bool related = false;

        for (auto* s : selected)
            related = related || isRelated (*n, *s);

        n->getValueTree().setProperty (ids::Folded, ! related, undoManagerOf (g));
    }

    // The boxes resize (posted) before the selection can be fitted.
    juce::Component::SafePointer<DspNetworkGraph> safe (&g);
    juce::Timer::callAfterDelay (300, [safe] {
        if (safe != nullptr)
            zoomToSelection (*safe);
    });
    return true;
}

bool DspNetworkGraph::swapOrientation (DspNetworkGraph& g)
{
    // Only the first serial node found in the selection is turned; other selected nodes are passed
    // over.
    for (auto* n : getSelectedNodes (g))
    {
        if (auto* serial = dynamic_cast<SerialNode*> (n))
        {
            beginTransaction (g);
            n->getValueTree().setProperty ("IsVertical", ! serial->isVertical(), undoManagerOf (g));
            return true;
        }
    }

    return true;
}

// Returns the index of the bookmark in its list, or -1 when no name was given. The value is the
// selected node IDs joined by semicolons, such as "a;b;c".
int DspNetworkGraph::createBookmark (DspNetwork& network)
{
    const auto name = quor::PresetHandler::getCustomName ("Bookmark", "Enter the name for the bookmark");

    if (name.isEmpty())
        return -1;

    juce::StringArray selectedIds;

    for (auto& w : network.getSelection())
        if (auto* n = w.get())
            selectedIds.add (n->getId());

    const auto value = selectedIds.joinIntoString (";");
    auto* um = network.getUndoManager();
    auto tree = network.getValueTree();
    auto bookmarks = tree.getOrCreateChildWithName ("Bookmarks", um);

    // A name already in the list gets the new value and keeps its index, so names stay unique.
    for (int i = 0; i < bookmarks.getNumChildren(); ++i)
    {
        auto b = bookmarks.getChild (i);

        if (b[ids::ID].toString() == name)
        {
            quor::valuetree::Helpers::setProperty (b, ids::Value, value, um);
            return i;
        }
    }

    // Filled without an undo manager while it is not yet part of the tree. Appending it is then
    // the only recorded change, and undoing that removes the bookmark whole.
    juce::ValueTree b ("Bookmark");
    b.setProperty (ids::ID, name, nullptr);
    b.setProperty (ids::Value, value, nullptr);
    bookmarks.appendChild (b, um);
    return bookmarks.getNumChildren() - 1;
}

bool DspNetworkGraph::changeZoom (DspNetworkGraph& g, bool zoomIn)
{
    auto* viewport = g.findParentComponentOfClass<quor::ZoomableViewport>();
    return viewport != nullptr && viewport->changeZoom (zoomIn);
}

//==============================================================================
void DspNetworkGraph::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    childChanged (parent, child, true);
}

void DspNetworkGraph::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    childChanged (parent, child, false);
}

void DspNetworkGraph::childChanged (const juce::ValueTree& parent, const juce::ValueTree& child, bool added)
{
    const auto isConnection = child.hasType (ids::Connection);
    const auto isNode = child.hasType (ids::Node);
    // Tree listeners run on the thread that makes the change, which may be loading a network. The
    // list of cable areas and the list of added nodes are therefore filled only on the message
    // thread, and components are left to the async update.
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    // The bypass sources are searched in the whole network again only when one can have
    // changed: a connection to a "Bypassed", or a list or node that may hold one. A cable to
    // any other parameter costs the repaint of its own area only.
    if ((isConnection && child[ids::ParameterId].toString() == ids::Bypassed.toString()) || child.hasType (ids::Connections) || isNode)
        bypassSourcesChanged = true;

    if (isConnection)
    {
        juce::Rectangle<int> area;

        // When the area cannot be told, the whole canvas is repainted. An area that is found but
        // empty means there is nothing to paint for this cable.
        if (! onMessageThread || ! findCableChangeArea (parent, child, area))
            repaintAllPending = true;
        else if (! area.isEmpty())
            pendingCableAreas.add (area);
    }
    else if (child.hasType (ids::Connections) || isNode)
    {
        repaintAllPending = true;
    }

    // What the user added here is shown once it has its box; nodes that other threads add
    // (a network being loaded) are no edit of the user's.
    if (isNode && added && onMessageThread)
        addedNodes.add (child);

    if (isNode || child.hasType (ids::Parameters) || child.hasType (ids::Parameter))
        rebuildPending = true;

    // Other children, such as a bookmark, change nothing on the canvas and cost no update.
    if (isConnection || isNode || child.hasType (ids::Connections) || child.hasType (ids::Parameters) || child.hasType (ids::Parameter))
        triggerAsyncUpdate();
}

void DspNetworkGraph::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    // Children moved inside a container: the boxes follow the new order.
    if (parent.hasType (ids::Nodes))
    {
        rebuildPending = true;
        triggerAsyncUpdate();
    }
}

void DspNetworkGraph::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id)
{
    static const juce::Identifier showClones ("ShowClones"), displayedClones ("DisplayedClones"), locked ("Locked");

    // Three kinds of change, from dear to cheap: these properties need new boxes, folding and
    // shown parameters need only a new layout, and a bypass needs only a repaint. Other properties
    // leave before anything is posted.
    if (id == showClones || id == displayedClones || id == locked)
        rebuildPending = true;
    else if (id == ids::Folded || id == ids::ShowParameters)
        resizePending = true;
    else if (id != ids::Bypassed) // a bypass changes the colour of the cable to its header
        return;

    repaintAllPending = true;
    triggerAsyncUpdate();
}

void DspNetworkGraph::handleAsyncUpdate()
{
    // Many changes end up in one call, as pending triggers are merged: folding fifty nodes lays
    // out once. The flag is taken before the work starts, so a change from another thread
    // meanwhile asks for a new round. A rebuild includes the resize, hence the else below.
    auto wholeCanvas = repaintAllPending.exchange (false);

    if (rebuildPending)
        rebuildNodes();
    else if (resizePending)
        resizeNodes();

    // New bypass sources change cables to headers anywhere on the canvas.
    wholeCanvas = refreshBypassSources() || wholeCanvas;
    // After the rebuild, because only then do the added nodes have boxes with bounds to scroll to.
    revealAddedNodes();

    if (wholeCanvas)
        repaint();
    else
        for (const auto& area : pendingCableAreas)
            repaint (area);

    pendingCableAreas.clear();
}

bool DspNetworkGraph::isShownOnCanvas (const juce::Component* c) const
{
    // Fails if the component or a parent below the canvas is hidden, and also if the climb ends
    // without meeting the canvas, as it does for null.
    for (; c != nullptr && c != this; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return c == this;
}

void DspNetworkGraph::revealAddedNodes()
{
    // The list is emptied even if the function then returns early, so old additions are not
    // revealed by a later, unrelated update.
    const auto added = std::move (addedNodes);
    addedNodes = {};
    auto* viewport = findParentComponentOfClass<quor::ZoomableViewport>();

    if (viewport == nullptr || network == nullptr || added.isEmpty())
        return;

    // Together, as one area: a wrap adds the new container and moves the node into it.
    juce::Rectangle<int> area;

    for (const auto& tree : added)
    {
        // A node added and removed again before this update has no parent any more and is skipped.
        auto* box = tree.getParent().isValid() ? findNodeComponent (network->getNodeForTree (tree)) : nullptr;

        if (box != nullptr && isShownOnCanvas (box))
        {
            // Converted to canvas coordinates, as the boxes can be nested at different depths.
            // Boxes at (10, 10) sized 50 x 20 and at (100, 40) sized 30 x 30 give one area at (10,
            // 10) sized 120 x 60.
            const auto r = getLocalArea (box, box->getLocalBounds());
            area = area.isEmpty() ? r : area.getUnion (r);
        }
    }

    viewport->scrollToShow (area);
}

} // namespace nodeflow
