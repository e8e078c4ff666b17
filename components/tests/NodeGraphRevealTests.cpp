// A node added to the network where the graph editor's view does not show it is scrolled into
// the view once the canvas has its box: a table over every edit that adds nodes (the creation
// popup's insert, a duplicate, the undo of a delete, a wrap into a new container), with the
// new node below, above and right of what the view shows, each at several zooms. A node added
// where the view already shows it leaves the view where it was. (The graph zooms up to 1.5.)
// In a small window on the desktop, each way a user inserts at a long chain's end shows the
// new node too.
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/GraphToolbar.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
/** "net": a chain of 30 gains g0 ... g29, far taller than the view. */
juce::ValueTree longChain()
{
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < 30; ++i)
        gains.add (makeNodeTree ("core.gain", "g" + juce::String (i)));

    return makeNetworkTree ("net", gains);
}

/** "net": a split "sp" of 16 gains s0 ... s15 side by side, far wider than the view. */
juce::ValueTree wideSplit()
{
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < 16; ++i)
        gains.add (makeNodeTree ("core.gain", "s" + juce::String (i)));

    return makeNetworkTree ("net", { makeNodeTree ("container.split", "sp", gains) });
}

/** The graph editor (toolbar and zoomable view, 900 x 700) on the network, settled at zoom 1. */
struct Editor
{
    explicit Editor (const juce::ValueTree& tree) : t (tree), graph (new DspNetworkGraph (t.network.get())), wrapper (graph)
    {
        wrapper.setSize (900, 700);
        wrapper.setVisible (true);

        // The view centres the canvas at zoom 1 after its first layout (posted).
        quor::test::pumpUntil ([this] {
            auto& v = getViewport();
            return graph->getPosition() == juce::Point<int> ((v.getWidth() - graph->getWidth()) / 2, (v.getHeight() - graph->getHeight()) / 2)
                   && v.getZoomFactor() == 1.0f && isUpToDate();
        });
    }

    quor::ZoomableViewport& getViewport() { return wrapper.getViewport(); }

    bool isUpToDate() const { return ! graph->isUpdatePending(); }

    /** The view at the zoom, scrolled so that the canvas point lies at its top left corner. */
    void show (float zoom, juce::Point<int> canvasPoint)
    {
        auto& viewport = getViewport();
        viewport.setZoomFactor (zoom);
        const auto z = (double) viewport.getZoomFactor();
        viewport.getHorizontalScrollBar().setCurrentRangeStart (
            quor::ZoomableViewport::getStartForContentPoint (0.0, canvasPoint.x * z, viewport.getWidth(), graph->getWidth() * z),
            juce::sendNotificationSync);
        viewport.getVerticalScrollBar().setCurrentRangeStart (
            quor::ZoomableViewport::getStartForContentPoint (0.0, canvasPoint.y * z, viewport.getHeight(), graph->getHeight() * z),
            juce::sendNotificationSync);
    }

    /** The canvas area of the node's box (empty without a box). */
    juce::Rectangle<int> boxArea (const juce::String& id) const
    {
        auto* node = t.network->getNodeWithId (id);
        auto* box = node != nullptr ? graph->findNodeComponent (node) : nullptr;
        return box != nullptr ? graph->getLocalArea (box, box->getLocalBounds()) : juce::Rectangle<int>();
    }

    /** What the view shows of the canvas, less the scroll bars over its right and bottom edges. */
    juce::Rectangle<int> shownArea()
    {
        auto& viewport = getViewport();
        const auto view = viewport.getLocalBounds().withTrimmedRight (quor::ZoomableViewport::scrollBarWidth)
                              .withTrimmedBottom (quor::ZoomableViewport::scrollBarWidth);
        return graph->getLocalArea (&viewport, view);
    }

    void selectOnly (const juce::String& id)
    {
        t.network->deselectAll();
        t.network->addToSelection (t.node (id), 0);
    }

    /** The creation popup's insert of a gain (after the selection, at the end without one);
        the new node's id. */
    juce::String insertGain()
    {
        DspNetworkGraph::showKeyboardPopup (*graph);
        auto* popup = graph->getKeyboardPopup();

        if (popup == nullptr)
            return {};

        popup->setSearchText ("core.gain");
        return popup->insertSelected()[ids::ID].toString();
    }

    /** The id of child i of the container's "Nodes". */
    juce::String childId (const juce::String& container, int i) const
    {
        return t.node (container)->getValueTree().getChildWithName (ids::Nodes).getChild (i)[ids::ID].toString();
    }

    TestNetwork t;
    DspNetworkGraph* graph;
    DspNetworkGraph::WrapperWithMenuBar wrapper;
};

TEST (NodeGraphReveal, ANodeAddedOutsideTheViewIsScrolledIntoIt)
{
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("");

    enum class Where
    {
        below,
        above,
        right
    };

    struct Edit
    {
        const char* name;
        Where where;
        /** Makes the edit and returns the id of the node that must be shown. */
        std::function<juce::String (Editor&)> run;
    };

    const Edit edits[] = {
        { "the creation popup's insert at the end of the root", Where::below,
          [] (Editor& e) {
              e.t.network->deselectAll();
              return e.insertGain();
          } },
        { "a duplicate of the last node", Where::below,
          [] (Editor& e) {
              e.selectOnly ("g29");
              DspNetworkGraph::duplicateSelection (*e.graph);
              return e.childId ("net", 30);
          } },
        { "the undo of the last node's delete", Where::below,
          [] (Editor& e) {
              const auto shown = e.shownArea();
              e.selectOnly ("g29");
              DspNetworkGraph::deleteSelection (*e.graph);
              quor::test::pumpUntil ([&] { return e.isUpToDate() && e.boxArea ("g29").isEmpty(); });
              e.show (e.getViewport().getZoomFactor(), shown.getPosition());
              DspNetworkGraph::undo (*e.graph);
              return juce::String ("g29");
          } },
        { "a wrap of the last node into a new chain", Where::below,
          [] (Editor& e) {
              e.selectOnly ("g29");
              DspNetworkGraph::wrapSelection (*e.graph, 11);
              const auto id = e.childId ("net", 29);
              return id != "g29" ? id : juce::String();
          } },
        { "the creation popup's insert after the first node", Where::above,
          [] (Editor& e) {
              e.selectOnly ("g0");
              return e.insertGain();
          } },
        { "a duplicate of the first node", Where::above,
          [] (Editor& e) {
              e.selectOnly ("g0");
              DspNetworkGraph::duplicateSelection (*e.graph);
              return e.childId ("net", 1);
          } },
        { "a duplicate of the split's last gain", Where::right,
          [] (Editor& e) {
              e.selectOnly ("s15");
              DspNetworkGraph::duplicateSelection (*e.graph);
              return e.childId ("sp", 16);
          } },
        { "the creation popup's insert after the split's last gain", Where::right,
          [] (Editor& e) {
              e.selectOnly ("s15");
              return e.insertGain();
          } },
    };

    for (const auto zoom : { 0.5f, 1.0f, 1.5f })
    {
        for (const auto& edit : edits)
        {
            SCOPED_TRACE (juce::String (edit.name) + " at zoom " + juce::String (zoom));
            Editor e (edit.where == Where::right ? wideSplit() : longChain());

            // The view shows the canvas's top left, or for a node added above, the last gain at
            // its top (the first ones far above it).
            const auto last = e.boxArea (edit.where == Where::right ? "s15" : "g29");
            const auto first = e.boxArea (edit.where == Where::right ? "s0" : "g0");
            e.show (zoom, edit.where == Where::above ? juce::Point<int> (0, last.getY()) : juce::Point<int>());
            ASSERT_EQ (e.getViewport().getZoomFactor(), zoom);

            const auto shown = e.shownArea();
            ASSERT_FALSE (shown.intersects (edit.where == Where::above ? first : last)) << shown.toString() << " shows the far end";

            const auto rebuilds = e.graph->getNumRebuilds();
            const auto id = edit.run (e);
            ASSERT_TRUE (id.isNotEmpty());
            ASSERT_TRUE (quor::test::pumpUntil ([&] { return e.graph->getNumRebuilds() > rebuilds && e.isUpToDate(); }));

            const auto box = e.boxArea (id);
            ASSERT_FALSE (box.isEmpty()) << id << " has a box";
            EXPECT_TRUE (e.shownArea().contains (box)) << id << " at " << box.toString() << ", the view shows " << e.shownArea().toString();
            EXPECT_EQ (e.getViewport().getZoomFactor(), zoom) << "the reveal keeps the zoom";

            // The view moved the way of the node, no further than it takes (a pixel or two of
            // rounding at zooms other than 1), and not along the other axis.
            const auto now = e.shownArea();

            if (edit.where == Where::below)
                EXPECT_TRUE (now.getBottom() - box.getBottom() <= 2 && std::abs (now.getX() - shown.getX()) <= 2) << now.toString();
            else if (edit.where == Where::above)
                EXPECT_TRUE (box.getY() - now.getY() <= 2 && std::abs (now.getX() - shown.getX()) <= 2) << now.toString();
            else
                EXPECT_TRUE (now.getRight() - box.getRight() <= 2 && std::abs (now.getY() - shown.getY()) <= 2) << now.toString();
        }
    }

    // Inserted at the top while the top is shown: the view stays.
    for (const auto zoom : { 0.5f, 1.0f, 1.5f })
    {
        SCOPED_TRACE (zoom);
        Editor e (longChain());
        e.show (zoom, {});
        const auto before = e.shownArea();
        e.selectOnly ("g0");
        const auto rebuilds = e.graph->getNumRebuilds();
        const auto id = e.insertGain();
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return e.graph->getNumRebuilds() > rebuilds && e.isUpToDate(); }));
        EXPECT_TRUE (before.contains (e.boxArea (id))) << e.boxArea (id).toString();
        EXPECT_EQ (e.shownArea().getPosition(), before.getPosition()) << "a node inserted in view does not move it";
    }
}

TEST (NodeGraphReveal, InASmallWindowANodeInsertedAtTheEndOfALongChainIsShownAndSelected)
{
    // The graph editor in a window on the desktop, its view far smaller than the chain of 30
    // gains. Each way a user inserts at the chain's end: the key N, the toolbar's add button
    // and a click on the chain below its last node open the creation popup (a gain chosen in
    // it, or the clipboard's node pasted), Ctrl+D duplicates the last node. Before each the
    // view shows the chain's top, or for the click its bottom edge, so that the new node ends
    // below the view; after it the new node's box lies inside the view less the scroll bars,
    // and a node the popup inserted is the one selected node.
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("");

    struct Way
    {
        const char* name;
        bool fromTheBottom;
        bool selectsTheNewNode; // the popup's inserts; a duplicate keeps the selection
        /** Makes the insert; the id of the new node. */
        std::function<juce::String (Editor&)> run;
    };

    const auto fromPopup = [] (Editor& e, const juce::String& text, bool clipboard) {
        auto* popup = e.graph->getKeyboardPopup();

        if (popup == nullptr)
            return juce::String();

        popup->setSearchText (text);

        if (clipboard)
        {
            const auto& shown = popup->getShownEntries();

            if (shown.isEmpty() || ! shown.getFirst().isClipboard())
                return juce::String();

            popup->setSelectedIndex (0);
        }

        return popup->insertSelected()[ids::ID].toString();
    };

    const Way ways[] = {
        { "key N, a gain", false, true, [&] (Editor& e) {
              e.selectOnly ("g29");
              e.graph->keyPressed (juce::KeyPress ('N', {}, 0));
              return fromPopup (e, "core.gain", false);
          } },
        { "the toolbar's add, a gain", false, true, [&] (Editor& e) {
              e.selectOnly ("g29");
              auto* add = e.wrapper.createActionButton ("add");
              return add != nullptr && add->press() ? fromPopup (e, "core.gain", false) : juce::String();
          } },
        { "key N, the clipboard's node", false, true, [&] (Editor& e) {
              juce::SystemClipboard::copyTextToClipboard (NodeComponent::createCopyText (e.t.node ("g3")->getValueTree()));
              e.selectOnly ("g29");
              e.graph->keyPressed (juce::KeyPress ('N', {}, 0));
              return fromPopup (e, {}, true);
          } },
        { "a click on the chain below its last node, a gain", true, true, [&] (Editor& e) {
              e.t.network->deselectAll();
              auto* box = dynamic_cast<ContainerComponent*> (e.graph->findNodeComponent (e.t.network->getRootNode()));

              if (box == nullptr)
                  return juce::String();

              const auto p = juce::Point<float> ((float) box->getWidth() * 0.5f, (float) box->getHeight() - 6.0f);

              if (box->getInsertPosition (p.toInt()) != 30)
                  return juce::String();

              const auto now = juce::Time::getCurrentTime();
              box->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, box, box, now, p, now, 1, false));
              return fromPopup (e, "core.gain", false);
          } },
        { "Ctrl+D on the last node", false, false, [&] (Editor& e) {
              e.selectOnly ("g29");
              e.graph->keyPressed (juce::KeyPress ('d', juce::ModifierKeys::ctrlModifier, 0));
              return e.childId ("net", 30);
          } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        juce::SystemClipboard::copyTextToClipboard ("");
        Editor e (longChain());
        e.wrapper.setBounds (40, 40, 520, 420);
        e.wrapper.addToDesktop (0);
        auto& viewport = e.getViewport();
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return e.wrapper.getPeer() != nullptr && e.graph->isShowing() && e.isUpToDate(); }, 10000));

        const auto last = e.boxArea ("g29");
        const auto view = viewport.getViewArea();
        ASSERT_LT (view.getHeight() * 3, e.graph->getHeight()) << "a view far smaller than the chain";

        // The chain's top at the view's top, or its bottom edge at the view's bottom.
        e.show (1.0f, { 0, way.fromTheBottom ? e.graph->getHeight() - view.getHeight() : 0 });
        const auto before = e.shownArea();
        ASSERT_FALSE (way.fromTheBottom ? ! before.contains (e.graph->getLocalBounds().getBottomLeft() - juce::Point<int> (0, 1))
                                        : before.intersects (last))
            << before.toString() << " " << last.toString();

        const auto rebuilds = e.graph->getNumRebuilds();
        const auto id = way.run (e);
        ASSERT_TRUE (id.isNotEmpty());
        EXPECT_EQ (e.childId ("net", 30), id) << "inserted at the end";
        ASSERT_TRUE (quor::test::pumpUntil ([&] {
            return e.graph->getNumRebuilds() > rebuilds && e.isUpToDate() && e.graph->getKeyboardPopup() == nullptr;
        }, 10000));

        auto* node = e.t.node (id);
        ASSERT_NE (node, nullptr);
        auto* box = e.graph->findNodeComponent (node);
        ASSERT_NE (box, nullptr);
        const auto shown = viewport.getLocalArea (box, box->getLocalBounds());
        EXPECT_TRUE (viewport.getViewArea().contains (shown)) << id << " at " << shown.toString() << " in " << viewport.getViewArea().toString();
        if (way.selectsTheNewNode)
        {
            EXPECT_TRUE (e.t.network->isSelected (node));
            EXPECT_EQ (e.t.network->getSelection().getNumSelected(), 1);
        }
        EXPECT_EQ (viewport.getZoomFactor(), 1.0f);
    }
}
} // namespace
} // namespace nodeflow::graphtest
