#pragma once

#include "ContainerComponent.h"
#include "GraphCables.h"
#include "GraphCableSources.h"
#include "KeyboardPopup.h"
#include "NodeBoxExtras.h"

#include "components/floating_tiles/ZoomableViewport.h"

#include <atomic>
#include <vector>

namespace nodeflow
{

class DspNetworkGraph;
class ParameterSlider;

/** A change of the graph's shown root, in the graph's own root history: perform shows the
    new root, undo the old one (a null root is the network's root). */
class RootUndoAction : public juce::UndoableAction
{
public:
    RootUndoAction (DspNetworkGraph& graph, NodeBase* oldRoot, NodeBase* newRoot);

    bool perform() override;
    bool undo() override;

    /** A thousandth of the history's 30000 units: the root history keeps 30 changes. */
    int getSizeInUnits() override { return 1000; }

private:
    juce::Component::SafePointer<juce::Component> graph;
    juce::WeakReference<NodeBase> oldRoot, newRoot;
};

/** The canvas of the node network editor: it shows one network, or one container of it as
    the root ("sub-root view"), as one tree of node boxes on 0xff1d1d1d, sizes itself to the
    boxes and runs the editing commands from keys (keyCommands lists them). Every edit goes
    through the network's value tree and its undo manager; root changes go into the canvas's
    own root history (30 transactions kept).

    Tree changes: nodes added, removed or moved anywhere in the network (from any thread)
    are collected into one rebuild on the message thread; "Folded" and "ShowParameters" only
    resize; "ShowClones", "DisplayedClones", "Locked" and new parameter lists rebuild. Nodes
    added on the message thread (an insert, a duplicate, an undo) are scrolled into the
    enclosing viewport's view after the rebuild. A connection added or removed on the message
    thread repaints the area of its cable and its two ends (findCableChangeArea); every other
    change repaints the canvas.

    Thread contract: the message thread; the tree listener runs on the thread that edits the
    tree and only sets atomic flags and posts the update. */
class DspNetworkGraph : public juce::Component,
                        public juce::DragAndDropContainer,
                        public juce::LassoSource<juce::WeakReference<NodeBase>>,
                        public DspNetwork::SelectionListener,
                        public GraphRootNavigator,
                        private juce::ValueTree::Listener,
                        private juce::AsyncUpdater
{
public:
    explicit DspNetworkGraph (DspNetwork* network);
    ~DspNetworkGraph() override;

    /** The dimming while a connection is dragged: every 30 ms tick the alpha moves by 0.1
        towards 1 (enabled) or 0, the timer stops at either end, and the canvas repaints. */
    struct DragOverlay : public juce::Timer
    {
        explicit DragOverlay (juce::Component& over) : component (over) {}

        void setEnabled (bool shouldBeEnabled)
        {
            enabled = shouldBeEnabled;
            startTimer (30);
        }

        void timerCallback() override
        {
            alpha += enabled ? 0.1f : -0.1f;

            if (alpha >= 1.0f || alpha <= 0.0f)
                stopTimer();

            alpha = juce::jlimit (0.0f, 1.0f, alpha);
            component.repaint();
        }

        juce::Component& component;
        bool enabled = false;
        float alpha = 0.0f;
    };

    DragOverlay& getDragOverlay() noexcept { return dragOverlay; }

    /** The row of buttons above a container shown as root and the root history's undo and
        redo buttons (GraphBreadcrumbs.h). */
    class BreadcrumbButton;
    class RootUndoButtons;

    /** The toolbar's buttons and the wrapper that shows the canvas under them (GraphToolbar.h). */
    class ActionButton;
    class WrapperWithMenuBar;

    /** Up or Down without modifiers, with one node selected: the node before or after it in
        tree order (a container before its children; a folded container's children are
        skipped). False when there is no such node. */
    static bool selectWithArrowKey (DspNetworkGraph& g, const juce::KeyPress& k);

    /** The graph's key commands, the one table keyPressed and its tests read. */
    struct KeyCommand
    {
        const char* name;
        juce::KeyPress key;
    };
    static const std::vector<KeyCommand>& getKeyCommands();

    /** The command of the key press ("" for none). */
    static juce::String getCommandFor (const juce::KeyPress& k);

    //==============================================================================
    void rebuildNodes();
    void resizeNodes();

    /** After a change of the network's connections (or a rebuild of the boxes): finds the
        bypass source of every shown node with one walk of the network tree and tells each
        header whether its bypass is modulated (the power button is hidden then). Run by the
        update that follows the change (and by a rebuild); nothing happens while nothing
        changed. True when it walked. */
    bool refreshBypassSources();

    /** For the cable pass: when the bypass sources changed since the last refresh, triggers
        the update that refreshes them and repaints. A paint changes no component (shown
        buttons, repaints), so it draws the sources it had until that update. */
    void requestBypassSourceRefresh();

    /** The shown root: the network's root when none is set, or when the one set is gone or
        out of the network's tree (deleted; an undo of the deletion shows it again). */
    NodeBase* getCurrentRootNode() const;
    bool isShowingRootNode() const;

    /** Shows the container as root; with undo as one step "show X as root" (nothing when it
        is already shown). */
    void setCurrentRootNode (NodeBase* newRoot, bool withUndo, bool animate);

    /** After a root change the enclosing viewport's zoom steps towards the zoom that fits the
        new root (a quarter of the way every 15 ms, exact once within 0.002); a change during
        the steps goes on towards the newer target. Negative while no step is pending. */
    float getZoomTarget() const noexcept { return rootZoom.isTimerRunning() ? rootZoom.target : -1.0f; }
    void showAsRoot (NodeBase* container, bool withUndo, bool animate) override { setCurrentRootNode (container, withUndo, animate); }

    /** Shows the creation popup for the container and index at the area (popup at its
        top-left), with the keys in its field. The popup lies over the canvas in the enclosing
        viewport, at its own size whatever the zoom, moved into what the viewport shows (a
        canvas smaller than the popup cannot hold it); without a viewport it lies in the
        canvas. While it is open, a resize of the viewport (or of the canvas without one)
        places it again from the asked point into what is shown then. The keys it leaves
        unused go on to the canvas. */
    void showCreateNodePopup (NodeBase* container, int index, juce::Component& asking, juce::Rectangle<int> area) override;

    /** "N": the popup for the selection's place: inside a selected container (appended), or
        after a selected node; the shown root's end without a selection. */
    static bool showKeyboardPopup (DspNetworkGraph& g);

    KeyboardPopup* getKeyboardPopup() const noexcept { return popup.get(); }

    //==============================================================================
    // Carrying a node box to another place

    /** The box leaves its container (a placeholder keeps the slot) and becomes the canvas's
        child at the same place on screen. False when its parent takes no drops. */
    bool startDraggingNode (NodeComponent& box);

    /** Shows the insert marker of the innermost container under the position (canvas
        coordinates); outside the root no marker. Copy: Alt held. */
    void updateDragging (juce::Point<int> position, bool copy);

    /** Drops the box into the last container that showed a marker (nothing without one);
        the canvas rebuilds afterwards (posted: the box's own mouse handler is still running). */
    void finishDragging();

    juce::Component* getDraggedComponent() const noexcept { return draggedComponent.get(); }

    //==============================================================================
    // The lasso (shift + drag on a container)

    void beginLasso (const juce::MouseEvent& e, ContainerComponent& source);
    void dragLasso (const juce::MouseEvent& e);
    void endLasso();
    bool isLassoActive() const noexcept { return lasso.isVisible(); }

    void findLassoItemsInArea (juce::Array<juce::WeakReference<NodeBase>>& results, const juce::Rectangle<int>& area) override;
    juce::SelectedItemSet<juce::WeakReference<NodeBase>>& getLassoSelection() override;

    juce::UndoManager& getRootUndoManager() noexcept { return rootUndoManager; }
    juce::Component* getRootComponent() const noexcept { return root.get(); }
    DspNetwork* getNetwork() const noexcept { return network.get(); }
    int getNumRebuilds() const noexcept { return numRebuilds; }

    /** True while a tree change waits for the canvas's update (the rebuild, resize or repaint
        that follows it on the message thread). */
    using juce::AsyncUpdater::isUpdatePending;
    const juce::OwnedArray<BreadcrumbButton>& getBreadcrumbs() const noexcept { return breadcrumbs; }
    RootUndoButtons* getRootUndoButtons() const noexcept { return rootUndoButtons.get(); }

    /** The box of the node, or null. */
    NodeComponent* findNodeComponent (NodeBase* n) const;

    //==============================================================================
    // Commands: each returns whether it was handled.

    static bool undo (DspNetworkGraph& g);
    static bool redo (DspNetworkGraph& g);
    static bool deselectAll (DspNetworkGraph& g);

    /** Removes every selected node's tree through the undo manager (one step), then clears the selection. */
    static bool deleteSelection (DspNetworkGraph& g);

    /** The first selected node's copy (menu id 3); false without a selection. */
    static bool copySelection (DspNetworkGraph& g);

    /** Copies of the selected nodes with new ids, each after its original (one step). */
    static bool duplicateSelection (DspNetworkGraph& g);
    static bool toggleBypass (DspNetworkGraph& g);
    static bool toggleFoldSelection (DspNetworkGraph& g);

    /** "Locked" of the selected containers set to the inverse of the first selected node's. */
    static bool toggleLock (DspNetworkGraph& g);

    /** One random colour (saturation 0.5, brightness 0.7) for every selected node. */
    static bool setRandomColour (DspNetworkGraph& g);

    /** Folds every node unrelated to the selection, unfolds the related ones. */
    static bool foldUnselectedNodes (DspNetworkGraph& g);

    /** Inverts "IsVertical" of the first selected serial container. */
    static bool swapOrientation (DspNetworkGraph& g);

    /** Asks for a name; stores the selected ids (";") as bookmark "Value", updating a bookmark
        of the same name. The bookmark's index, -1 when cancelled. */
    static int createBookmark (DspNetwork& network);

    /** Ctrl + "+" / "-": the viewport's zoom x 1.1 or / 1.1 (clamped); false when unchanged or outside a viewport. */
    static bool changeZoom (DspNetworkGraph& g, bool zoomIn);

    /** The selected nodes that are alive, in selection order. */
    static juce::Array<NodeBase*> getSelectedNodeList (DspNetworkGraph& g);

    /** "C": shows or hides the cables (hidden ones are drawn faint). */
    static bool toggleCables (DspNetworkGraph& g);

    /** Marks every knob for the parameter-list selection, or stops marking. */
    static bool toggleProbe (DspNetworkGraph& g);

    /** "ShowComments" of the network tree inverted (no undo), then a rebuild. */
    static bool toggleComments (DspNetworkGraph& g);

    /** CPU profiling of the network on or off; while on the canvas repaints periodically. */
    static bool toggleCpuProfiling (DspNetworkGraph& g);
    bool isRepaintingPeriodically() const noexcept { return periodicRepainter.isTimerRunning(); }

    /** Selects the nodes that have an error message (the selection is cleared first). */
    static bool selectErrorNodes (DspNetworkGraph& g);

    /** Unfolds the first selected node's ancestors and shows it (selectAndShow). */
    static bool gotoSelection (DspNetworkGraph& g);

    /** Wraps the selected nodes (siblings of the first one, in their order) into a new
        container of the menu id's kind at the first one's place, as one undo step; the new
        container is selected. False for ids without a container kind here. */
    static bool wrapSelection (DspNetworkGraph& g, int menuId);

    /** The container path of a wrap menu id (11-20), empty for the others. */
    static juce::String getWrapPath (int menuId);

    /** Puts a pair of nodes around the first selected node, as one undo step: 21 a feedback
        loop (a routing.receive before it, a routing.send after it whose "Connection" names
        the receive), 22 mid/side (routing.ms_encode before, routing.ms_decode after). False
        for other ids, the root, or kinds this build lacks. */
    static bool surroundSelection (DspNetworkGraph& g, int menuId);

    /** The node pair of a surround menu id (21, 22): before and after; empty for the others. */
    static juce::StringArray getSurroundPaths (int menuId);

    /** The wrap menu (items whose kind this build has), its choice through wrapSelection. */
    static bool showWrapMenu (DspNetworkGraph& g);

    /** Unfolds the node's ancestors, makes it the only selected node and fits it (310 px
        around) into the viewport. */
    static void selectAndShow (DspNetworkGraph& g, NodeBase* node);

    /** Fits the selected boxes (and macro knobs in edit mode), 10 px around. */
    static bool zoomToSelection (DspNetworkGraph& g);

    /** Fits the node's box; nothing without one. */
    static bool zoomToNode (DspNetworkGraph& g, NodeBase* node);

    /** Zooms the enclosing viewport so the canvas area fills the view (padded by `pad`). */
    static bool zoomToArea (DspNetworkGraph& g, juce::Rectangle<int> area, int pad);

    //==============================================================================
    void paint (juce::Graphics& g) override;

    /** The drag overlay's dimming over the boxes. */
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& k) override;
    void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>&) override {}

    static constexpr juce::uint32 backgroundColour = 0xff1d1d1d;

    //==============================================================================
    // Cables (drawn above the boxes by paintOverChildren)

    /** Every cable goes through this (null: the look-and-feel's cable painter). */
    CablePainter cablePainter;

    /** Hidden cables are drawn at alpha 0.1 (a hovered one at 0.5, 0.6 with a button down). */
    bool showCables = true;

    /** Probe mode marks every knob (the parameter-list selection). */
    bool probeMode = false;

    /** Set while the network's parameter popup is open in the tile's root popup. */
    bool parameterPopupShown = false;

    /** The cables the last paint drew, and the texts of its block-size labels. */
    int getNumCablesDrawn() const noexcept { return numCablesDrawn; }

    /** How often the cable ends were searched among the canvas's components: once after
        each change of the boxes (rebuild, resize, a component added, shown, moved ...), not
        on every paint. */
    int getNumCableSceneBuilds() const noexcept { return numCableSceneBuilds; }

    /** The canvas area that the connection tree's change (added to or removed from the list
        of its source) asks to repaint: where its cable runs (from the source's pin to each
        knob the connection names, with the cable's sag and swing) and the two ends. False
        when only a repaint of the canvas shows the change right: a cable to a bypass (it
        ends above the header, whose power button changes), the sub-root view's breadcrumb
        cables, a locked container's strip, a target inside a clone container (the cable
        fans out into the clones), profiling's block-size labels, a connection dragged, a
        list this canvas does not draw cables from, or a change off the message thread. */
    bool findCableChangeArea (const juce::ValueTree& list, const juce::ValueTree& connection, juce::Rectangle<int>& area);

    /** The box a hovered automation dot tints: the box of the node whose tree holds the
        connection that drives the knob's parameter, or of its nearest ancestor with a box
        on the canvas; when that box sits inside a folded container, the box around it.
        Null when the parameter is not driven or no such box exists. */
    juce::Component* findAutomationSourceComponent (const ParameterSlider& s) const;

    /** The box the last paint tinted for a hovered automation dot (null for none). */
    juce::Component* getLastTintedComponent() const noexcept { return lastTintedComponent.getComponent(); }
    const juce::StringArray& getLastBlockSizeLabels() const noexcept { return lastBlockSizeLabels; }

    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details) override;

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void childChanged (const juce::ValueTree& parent, const juce::ValueTree& child, bool added);
    void handleAsyncUpdate() override;

    /** Scrolls the boxes of the nodes added since the last update into the viewport's view. */
    void revealAddedNodes();

    /** Whether the component and every parent up to the canvas is visible. */
    bool isShownOnCanvas (const juce::Component* c) const;
    void updateBreadcrumbs();
    int getBandHeight() const;

    /** The cable ends found on the canvas, kept between paints (GraphCables.cpp). */
    struct CableScene;
    struct CableSceneDeleter
    {
        void operator() (CableScene* s) const noexcept;
    };
    CableScene& getCableScene();
    void invalidateCableScene();

    /** One paint of the cables, its steps as functions (GraphCables.cpp). */
    struct CablePass;
    void paintCables (juce::Graphics& g);
    void paintDragPreview (juce::Graphics& g, const juce::Array<ParameterSlider*>& sliders);
    juce::Point<float> drawCable (juce::Graphics& g, const CableDrawing& c);
    void paintBlockSizeLabel (juce::Graphics& g, juce::Point<float> midPoint, juce::Colour colour, float alpha, NodeBase* a, NodeBase* b);

    /** Repaints the canvas while a connection is dragged (the cable follows the mouse). */
    struct DragRepainter : public juce::Timer
    {
        explicit DragRepainter (juce::Component& c) : canvas (c) {}
        void timerCallback() override { canvas.repaint(); }
        juce::Component& canvas;
    };

    /** Repaints the canvas when the mouse enters or leaves an automated knob: its dot turns
        red and the box its connection comes from is tinted (outside the knob's own area).
        Listens to every component below the canvas. Message thread. */
    struct AutomationHoverWatcher : public juce::MouseListener
    {
        explicit AutomationHoverWatcher (juce::Component& c) : canvas (c) {}
        void mouseEnter (const juce::MouseEvent& e) override { check (e); }
        void mouseExit (const juce::MouseEvent& e) override { check (e); }
        void check (const juce::MouseEvent& e);
        juce::Component& canvas;
    };

    /** Steps the viewport's zoom towards the target, about the canvas centre. Message thread. */
    struct RootZoomAnimator : public juce::Timer
    {
        explicit RootZoomAnimator (DspNetworkGraph& g) : graph (g) {}
        void animateTo (float newTarget);
        void timerCallback() override;
        DspNetworkGraph& graph;
        float target = 1.0f;
    };

    DspNetwork::Ptr network;
    juce::ValueTree networkTree;
    juce::UndoManager rootUndoManager { 30000, 30 };
    juce::WeakReference<NodeBase> currentRootNode;
    std::unique_ptr<juce::Component> root;

    /** While the creation popup has the focus, the keys it leaves go on to the canvas. */
    struct PopupKeyForwarder : public juce::KeyListener
    {
        explicit PopupKeyForwarder (DspNetworkGraph& g) : graph (g) {}
        bool keyPressed (const juce::KeyPress& k, juce::Component*) override;
        DspNetworkGraph& graph;
    };

    /** A resize of the viewport the creation popup lies in places the open popup again. */
    struct PopupHostResizeWatcher : public juce::ComponentListener
    {
        explicit PopupHostResizeWatcher (DspNetworkGraph& g) : graph (g) {}
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        DspNetworkGraph& graph;
    };

    /** The component the creation popup lies in: the enclosing viewport, else the canvas. */
    juce::Component& getPopupHost();

    /** The open popup moved as little as it takes from the point it was asked for into what
        its host shows (a viewport's view less its scroll bars). */
    void placePopup();

    PopupKeyForwarder popupKeys { *this };
    PopupHostResizeWatcher popupHostWatcher { *this };
    juce::Component::SafePointer<juce::Component> popupHost; // holds popupKeys and popupHostWatcher while set
    juce::Point<int> popupAskedAt; // in the popup host's coordinates
    std::unique_ptr<KeyboardPopup> popup;
    std::unique_ptr<juce::Component> draggedComponent;
    juce::Component::SafePointer<juce::Component> currentDropTarget;
    bool copyDraggedNode = false;
    juce::LassoComponent<juce::WeakReference<NodeBase>> lasso;
    juce::Component::SafePointer<ContainerComponent> lassoSource;
    juce::SelectedItemSet<juce::WeakReference<NodeBase>> noSelection;
    DragOverlay dragOverlay { *this };
    RootZoomAnimator rootZoom { *this };
    AutomationHoverWatcher hoverWatcher { *this };
    juce::OwnedArray<BreadcrumbButton> breadcrumbs;
    juce::Array<juce::WeakReference<NodeBase>> breadcrumbNodes;
    juce::Component::SafePointer<juce::Component> currentDragSource;
    DragRepainter dragRepainter { *this }, periodicRepainter { *this };
    float dragPreviewX = 0.0f, dragPreviewY = 0.0f;
    int numCablesDrawn = 0, numCableSceneBuilds = 0;
    std::unique_ptr<CableScene, CableSceneDeleter> cableScene;
    juce::Component::SafePointer<juce::Component> lastTintedComponent;
    juce::StringArray lastBlockSizeLabels;
    std::unique_ptr<RootUndoButtons> rootUndoButtons;
    std::atomic<bool> rebuildPending { false }, resizePending { false };
    int numRebuilds = 0;
    /** Set by the tree listener when connections change (any thread, like the rebuild flags)
        and by a rebuild; refreshBypassSources clears it. */
    std::atomic<bool> bypassSourcesChanged { true };
    /** Set by the tree listener (any thread) for a change that only a whole repaint shows. */
    std::atomic<bool> repaintAllPending { false };
    /** The cable areas and the added nodes' trees since the last update: the listener adds
        to them on the message thread only, the update reads and clears them. */
    juce::RectangleList<int> pendingCableAreas;
    juce::Array<juce::ValueTree> addedNodes;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DspNetworkGraph)
};

} // namespace nodeflow

// The breadcrumb and root-history buttons the canvas owns, complete for every user of it.
#include "GraphBreadcrumbs.h"
