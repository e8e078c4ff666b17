// The node-creation popup: filtering and selection, Return with and without a selection,
// the insert at the container's index through the undo manager, the clipboard entry, the
// refusal of clipboard texts that are no safe paste, and its place inside what the graph's
// viewport shows for each way it opens and after the viewport is resized.
#include "NodeGraphTestNetwork.h"

#include "components/look_and_feel/PopupPlacement.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/GraphToolbar.h"
#include "node_network/containers/CloneNode.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "tools/valuetree/ValueConversions.h"

#include <gtest/gtest.h>

#include <set>

namespace nodeflow::graphtest
{
namespace
{
TEST (NodeGraphPopup, TheSelectedEntryIsPreviewedAndTagsFilterByFamily)
{
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("no paste here");
    TestNetwork t;
    const auto before = t.network->getValueTree().toXmlString();
    KeyboardPopup popup (*t.network, t.network->getRootNode(), 1);
    // 640 wide; the list's 240 pixels under the field and the rows of family tags (32 each).
    std::set<int> tagRows;
    for (auto* tag : popup.getTags())
        tagRows.insert (tag->getY());
    EXPECT_EQ (popup.getBounds().getBottomRight(), juce::Point<int> (640, 292 + 32 * (int) tagRows.size()));
    EXPECT_FALSE (popup.getPreviewImage().isValid()) << "nothing selected, no picture";
    EXPECT_TRUE (popup.getPreviewArea().getX() >= 330);

    // The preview follows the selected entry: after an exact match, that entry.
    popup.setSearchText ("core.gain");
    const auto& selected = popup.getShownEntries()[popup.getSelectedIndex()];
    EXPECT_EQ (selected.path, "core.gain");
    EXPECT_EQ (popup.getPreviewPath(), "core.gain");
    EXPECT_FALSE (popup.getPreviewImage().isValid()) << "drawn on the preview's timer";
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return popup.getPreviewImage().isValid(); }, 10000));
    EXPECT_LE (popup.getPreviewImage().getWidth(), popup.getPreviewArea().getWidth());
    EXPECT_LE (popup.getPreviewImage().getHeight(), popup.getPreviewArea().getHeight());
    popup.setSearchText ("container.chain");
    EXPECT_EQ (popup.getPreviewPath(), "container.chain");
    EXPECT_EQ (popup.getOneLiner(), t.network->getRootNode()->getKindDescription()) << "the kind's one-line description";
    EXPECT_TRUE (popup.getOneLiner().isNotEmpty());
    EXPECT_EQ (t.network->getValueTree().toXmlString(), before) << "the previewed nodes are not part of the network";
    EXPECT_EQ (t.network->getNodeWithId ("chain"), nullptr);

    // Tags: one per family, hue k / n * 0.6 + 0.2; a click filters, a second click resets.
    const auto& tags = popup.getTags();
    ASSERT_EQ (tags.size(), t.network->getFactories().size());
    ASSERT_GE (tags.size(), 2);
    for (int k = 0; k < tags.size(); ++k)
    {
        EXPECT_NEAR (tags[k]->getColour().getHue(), (float) k / (float) tags.size() * 0.6f + 0.2f, 0.005f) << tags[k]->getName();
        EXPECT_FALSE (tags[k]->isActive());
    }

    const auto family = tags[1]->getName();
    popup.toggleTag (family);
    EXPECT_EQ (popup.getCurrentTag(), family);
    EXPECT_EQ (popup.getSearchField().getText(), family);
    EXPECT_TRUE (tags[1]->isActive());
    EXPECT_FALSE (tags[0]->isActive());
    for (const auto& e : popup.getShownEntries())
        EXPECT_TRUE (e.path.containsIgnoreCase (family)) << e.path;

    popup.toggleTag (family);
    EXPECT_TRUE (popup.getCurrentTag().isEmpty());
    EXPECT_TRUE (popup.getSearchField().getText().isEmpty());
    EXPECT_FALSE (tags[1]->isActive());
    EXPECT_EQ (tags[0]->alpha, 0.5f);
    EXPECT_EQ (popup.getSelectedIndex(), 0) << "the emptied field selects the first entry";
    EXPECT_EQ (popup.getPreviewPath(), popup.getShownEntries()[0].path);
}

/** A left click at the point of the popup, sent to the component the popup has there. */
juce::Component* clickAt (KeyboardPopup& popup, juce::Point<int> at)
{
    auto* hit = popup.getComponentAt (at);

    if (hit == nullptr)
        return nullptr;

    const auto p = hit->getLocalPoint (&popup, at).toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, hit, hit, now, p, now, 1, false);
    const juce::MouseEvent up (juce::Desktop::getInstance().getMainMouseSource(), p, {}, juce::MouseInputSource::defaultPressure,
                               0.0f, 0.0f, 0.0f, 0.0f, hit, hit, now, p, now, 1, false);
    hit->mouseDown (down);
    hit->mouseUp (up);
    return hit;
}

TEST (NodeGraphPopup, TheFamilyTagsWrapInsideThePopupAtEveryWidthAndEachFilters)
{
    // The network's own families (more than one row's worth at the popup's 640 pixels), at
    // the popup's width and narrower ones, down to less than the widest tag.
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("no paste here");
    TestNetwork t;
    KeyboardPopup popup (*t.network, t.network->getRootNode(), -1);
    popup.setVisible (true); // a click finds only what is shown
    const auto& tags = popup.getTags();
    ASSERT_EQ (tags.size(), t.network->getFactories().size());

    int natural = 3, widest = 0;
    for (auto* tag : tags)
    {
        natural += tag->getWidth() + 3;
        widest = juce::jmax (widest, tag->getWidth());
    }
    ASSERT_GT (natural, 640) << "one row of every tag is wider than the popup";

    for (const auto width : { 640, 480, 300, 200, widest - 10 })
    {
        SCOPED_TRACE ("width " + juce::String (width));
        popup.setSize (width, 324);
        ASSERT_EQ (popup.getWidth(), width);
        const auto local = popup.getLocalBounds();
        std::set<int> rowTops;
        int tagsBottom = 0;

        for (int i = 0; i < tags.size(); ++i)
        {
            const auto b = tags[i]->getBounds();
            EXPECT_TRUE (tags[i]->isVisible()) << tags[i]->getName();
            EXPECT_FALSE (b.isEmpty()) << tags[i]->getName();
            EXPECT_TRUE (local.contains (b)) << tags[i]->getName() << " " << b.toString() << " in " << local.toString();
            EXPECT_EQ (popup.getComponentAt (b.getCentre()), tags[i]) << tags[i]->getName() << " is reachable by a click";

            for (int j = 0; j < i; ++j)
                EXPECT_FALSE (b.intersects (tags[j]->getBounds())) << tags[i]->getName() << " over " << tags[j]->getName();

            rowTops.insert (b.getY());
            tagsBottom = juce::jmax (tagsBottom, b.getBottom());
        }

        // The rows of tags push the list and the preview down; the popup grows by as many rows.
        EXPECT_LE (popup.getSearchField().getBottom(), tags[0]->getY());
        EXPECT_GE (popup.getListViewport().getY(), tagsBottom);
        EXPECT_GE (popup.getPreviewArea().getY(), tagsBottom);
        EXPECT_EQ (popup.getListViewport().getHeight(), 240) << "the list keeps its height";
        EXPECT_EQ (popup.getHeight(), 324 + 32 * ((int) rowTops.size() - 1));
        EXPECT_TRUE (local.contains (popup.getListViewport().getBounds()));
        EXPECT_GT (rowTops.size(), 1u);
    }

    // At the popup's own width each tag, the ones past the first row's end among them, is
    // clicked where it is drawn: it becomes the filter, and a second click clears it.
    popup.setSize (640, 324);
    popup.setSearchText ({});
    const auto all = popup.getShownEntries();
    const auto everything = all.size();
    int x = 3;
    int pastTheEdge = 0, filtered = 0;

    for (auto* tag : tags)
    {
        SCOPED_TRACE (tag->getName());
        pastTheEdge += x + tag->getWidth() > 640 ? 1 : 0;
        x += tag->getWidth() + 3;
        ASSERT_EQ (clickAt (popup, tag->getBounds().getCentre()), tag);
        EXPECT_EQ (popup.getCurrentTag(), tag->getName());
        EXPECT_EQ (popup.getSearchField().getText(), tag->getName());
        EXPECT_TRUE (tag->isActive());
        int expected = 0;
        for (const auto& e : all)
            expected += e.getDisplay().containsIgnoreCase (tag->getName()) ? 1 : 0;
        filtered += expected;
        EXPECT_EQ (popup.getShownEntries().size(), expected) << "the family's entries (none for one without node types here)";
        for (const auto& e : popup.getShownEntries())
            EXPECT_TRUE (e.path.containsIgnoreCase (tag->getName())) << e.path;

        ASSERT_EQ (clickAt (popup, tag->getBounds().getCentre()), tag);
        EXPECT_TRUE (popup.getCurrentTag().isEmpty());
        EXPECT_TRUE (popup.getSearchField().getText().isEmpty());
        EXPECT_EQ (popup.getShownEntries().size(), everything);
    }

    EXPECT_GT (pastTheEdge, 0) << "tags that one row would put past the popup's right edge";
    EXPECT_GE (filtered, everything) << "each node type is found by its family's tag";
}

TEST (NodeGraphPopup, FiltersSelectsAndInsertsAtTheIndexAsOneUndoStep)
{
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("no paste here");
    TestNetwork t;
    auto nodes = t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    KeyboardPopup popup (*t.network, t.network->getRootNode(), 1);
    EXPECT_EQ (KeyboardPopup::getListHeight (10), 240);
    EXPECT_EQ (popup.getSelectedIndex(), -1) << "nothing typed, nothing selected";
    EXPECT_FALSE (popup.insertSelected().isValid()) << "Return with nothing selected inserts nothing";
    EXPECT_EQ (nodes.getNumChildren(), 3);

    popup.setSearchText ("chain");
    ASSERT_FALSE (popup.getShownEntries().isEmpty());
    for (const auto& e : popup.getShownEntries())
        EXPECT_TRUE (e.path.containsIgnoreCase ("chain")) << e.path;
    EXPECT_EQ (popup.getSelectedIndex(), 0);

    // Up and Down walk the shown entries and put the selected path into the field without
    // filtering again; Down past the last selects none, one more Down the first.
    const auto shownEntries = popup.getShownEntries();
    const auto n = shownEntries.size();
    const auto pathAt = [&] (int i) { return i >= 0 ? shownEntries[i].path : juce::String(); };
    struct Step { int key; int expected; };
    std::vector<Step> steps { { juce::KeyPress::upKey, 0 } };

    for (int i = 1; i < n; ++i)
        steps.push_back ({ juce::KeyPress::downKey, i });

    steps.push_back ({ juce::KeyPress::downKey, -1 });
    steps.push_back ({ juce::KeyPress::downKey, 0 });
    steps.push_back ({ juce::KeyPress::downKey, juce::jmin (1, n) == n ? -1 : 1 });
    steps.push_back ({ juce::KeyPress::upKey, 0 });

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.key == juce::KeyPress::upKey ? "Up to " : "Down to ") + juce::String (step.expected));
        EXPECT_TRUE (popup.keyPressed (juce::KeyPress (step.key)));
        EXPECT_EQ (popup.getSelectedIndex(), step.expected);
        EXPECT_EQ (popup.getSearchField().getText(), pathAt (step.expected));
        EXPECT_EQ (popup.getShownEntries().size(), n) << "the list is not filtered by the path";
    }

    // With a modifier the keys are not the popup's.
    for (const auto key : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::returnKey })
        for (const auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
            EXPECT_FALSE (popup.keyPressed (juce::KeyPress (key, mods, 0))) << key << " " << mods;

    EXPECT_EQ (popup.getSelectedIndex(), 0);

    // An exact match is selected even when an earlier entry contains the text.
    juce::StringArray all;
    popup.setSearchText ("");
    for (const auto& e : popup.getShownEntries())
        all.add (e.path);
    juce::String exact;
    for (int i = 1; i < all.size() && exact.isEmpty(); ++i)
        for (int j = 0; j < i && exact.isEmpty(); ++j)
            if (all[j].containsIgnoreCase (all[i]))
                exact = all[i];
    ASSERT_TRUE (exact.isNotEmpty()) << "some node path is part of an earlier one";
    popup.setSearchText (exact);
    ASSERT_TRUE (juce::isPositiveAndBelow (popup.getSelectedIndex(), popup.getShownEntries().size()));
    EXPECT_EQ (popup.getShownEntries()[popup.getSelectedIndex()].path, exact);
    EXPECT_GT (popup.getSelectedIndex(), 0);

    // Return inserts core.gain at index 1 and selects it; one undo removes it.
    bool closed = false;
    popup.onClose = [&] { closed = true; };
    popup.setSearchText ("core.gain");
    t.network->getUndoManager()->clearUndoHistory();
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_EQ (nodes.getNumChildren(), 4);
    EXPECT_EQ (nodes.getChild (1)[ids::FactoryPath].toString(), "core.gain");
    const auto newId = nodes.getChild (1)[ids::ID].toString();
    EXPECT_FALSE (juce::StringArray ({ "pma", "g1", "g2" }).contains (newId));
    ASSERT_NE (t.node (newId), nullptr);
    EXPECT_TRUE (t.network->isSelected (t.node (newId)));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return closed; })) << "the popup asks to close";
    t.network->getUndoManager()->undo();
    EXPECT_EQ (nodeIdsOf (nodes), juce::StringArray ({ "pma", "g1", "g2" }));
}

// Every way the list is filtered again (opening, typing, a tag on and off, a deleted unused
// node) against the same rules: an entry is shown when its text holds the typed text in any
// case (the clipboard entry by its node's id, an unused node by its id); after a change of the
// text the exact match is selected, else the first entry, and the preview shows the selection.
TEST (NodeGraphPopup, EachRefilterShowsTheEntriesByTheirTextAndSelectsAsTheTextSays)
{
    quor::test::ClipboardLock lock;
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "LFO1"), makeNodeTree ("core.gain", "Drop") }));
    auto nodes = t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    ASSERT_NE (t.node ("LFO1"), nullptr);
    juce::SystemClipboard::copyTextToClipboard (NodeComponent::createCopyText (t.node ("g1")->getValueTree()));
    nodes.removeChild (nodes.getChildWithProperty (ids::ID, "LFO1"), t.network->getUndoManager());
    nodes.removeChild (nodes.getChildWithProperty (ids::ID, "Drop"), t.network->getUndoManager());
    ASSERT_TRUE (t.network->getUnusedNodeIds().contains ("LFO1"));

    KeyboardPopup popup (*t.network, t.network->getRootNode(), 0);
    const auto displays = [&] {
        juce::StringArray d;
        for (const auto& e : popup.getShownEntries())
            d.add (e.getDisplay());
        return d;
    };
    const auto selectedDisplay = [&] {
        const auto i = popup.getSelectedIndex();
        return juce::isPositiveAndBelow (i, popup.getShownEntries().size()) ? popup.getShownEntries()[i].getDisplay() : juce::String ("<none>");
    };
    const auto family = popup.getTags()[1]->getName();

    enum Step { open, type, tagOn, tagOff, deleteDrop };
    struct Case
    {
        Step step;
        const char* text;
        juce::StringArray mustShow, mustHide;
        const char* selected; // the display of the selected entry, "<first>" or "<none>"
    };

    const Case cases[] = {
        { open, "", { "g1", "LFO1", "Drop", "core.gain" }, {}, "<none>" },
        { type, "g1", { "g1" }, { "LFO1", "core.gain" }, "g1" },         // the clipboard entry by its node's id
        { type, "gain", { "core.gain" }, { "g1" }, "<first>" },          // ... and not by its type
        { type, "LFO1", { "LFO1" }, { "g1" }, "LFO1" },                  // an id with capitals, typed as it is
        { type, "lfo", { "LFO1" }, {}, "LFO1" },
        { type, "Core.Gain", { "core.gain" }, { "LFO1" }, "core.gain" }, // an exact match in any case
        { type, " lfo1  ", { "LFO1" }, { "g1" }, "LFO1" },               // spaces around the term do not count
        { type, "", { "g1", "LFO1", "core.gain" }, {}, "<first>" },      // an emptied field selects the first
        { tagOn, "", {}, { "g1", "LFO1" }, "<first>" },
        { tagOff, "", { "g1", "LFO1", "core.gain" }, {}, "<first>" },
        { type, "drop", { "Drop" }, {}, "Drop" },
        { deleteDrop, "", {}, { "Drop" }, "<first>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("step ") + juce::String ((int) c.step) + " text " + juce::String (c.text).quoted());

        switch (c.step)
        {
            case open:   break;
            case type:   popup.setSearchText (c.text); break;
            case tagOn:
            case tagOff: popup.toggleTag (family); break;
            case deleteDrop:
                ASSERT_TRUE (popup.deleteUnusedNode ("Drop"));
                ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! displays().contains ("Drop"); }));
                break;
        }

        const auto shown = displays();

        for (const auto& d : c.mustShow)
            EXPECT_TRUE (shown.contains (d)) << d << " missing from " << shown.joinIntoString (",").substring (0, 200);

        for (const auto& d : c.mustHide)
            EXPECT_FALSE (shown.contains (d)) << d << " shown";

        if (c.step == tagOn)
        {
            for (const auto& d : shown)
                EXPECT_TRUE (d.containsIgnoreCase (family)) << d;
        }

        const juce::String expected (c.selected);
        const auto wanted = expected == "<first>" ? (shown.isEmpty() ? juce::String ("<none>") : shown[0]) : expected;
        EXPECT_EQ (selectedDisplay(), wanted);

        // The preview and the line under it belong to the selected entry.
        const auto selectedPath = popup.getSelectedIndex() >= 0 ? popup.getShownEntries()[popup.getSelectedIndex()].path : juce::String();
        EXPECT_EQ (popup.getPreviewPath(), selectedPath);

        for (int i = 0; i < popup.getList().getNumItems(); ++i)
            EXPECT_EQ (popup.getList().getItem (i)->selected, i == popup.getSelectedIndex()) << "item " << i;
    }
}

TEST (NodeGraphPopup, TheClipboardNodeIsFirstAndPastesWithNewIds)
{
    quor::test::ClipboardLock lock;
    TestNetwork t;
    auto nodes = t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    juce::SystemClipboard::copyTextToClipboard (NodeComponent::createCopyText (t.node ("g1")->getValueTree()));

    KeyboardPopup popup (*t.network, t.network->getRootNode(), -1);
    EXPECT_TRUE (popup.getClipboardError().isEmpty()) << popup.getClipboardError();
    ASSERT_FALSE (popup.getShownEntries().isEmpty());
    EXPECT_TRUE (popup.getShownEntries()[0].isClipboard());
    EXPECT_EQ (popup.getShownEntries()[0].path, "core.gain");
    popup.setSelectedIndex (0);
    const auto pasted = popup.insertSelected();
    ASSERT_TRUE (pasted.isValid());
    EXPECT_EQ (nodes.getNumChildren(), 4);
    EXPECT_EQ (nodes.getChild (3), pasted);
    EXPECT_NE (pasted[ids::ID].toString(), "g1") << "the clashing id is renamed";
    EXPECT_NE (t.node (pasted[ids::ID].toString()), nullptr);
}

TEST (NodeGraphPopup, UnusedNodesFollowTheClipboardAndComeBackAsThemselvesOrAreDeleted)
{
    quor::test::ClipboardLock lock;
    TestNetwork t;
    auto nodes = t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    juce::SystemClipboard::copyTextToClipboard (NodeComponent::createCopyText (t.node ("g2")->getValueTree()));

    // Removed from the tree, g1 and pma stay in the network (for undo): unused nodes.
    auto* g1 = t.node ("g1");
    const auto g1Tree = g1->getValueTree();
    nodes.removeChild (g1Tree, t.network->getUndoManager());
    nodes.removeChild (nodes.getChildWithProperty (ids::ID, "pma"), t.network->getUndoManager());
    const auto unusedIds = [&] {
        auto ids = t.network->getUnusedNodeIds();
        ids.sort (false);
        return ids.joinIntoString (",");
    };
    ASSERT_EQ (unusedIds(), "g1,pma");

    juce::DocumentWindow window ("popup", juce::Colours::black, 0);
    auto popup = std::make_unique<KeyboardPopup> (*t.network, t.network->getRootNode(), 0);
    window.setContentNonOwned (popup.get(), true);

    // The list order: the clipboard, the unused nodes, the node types.
    const auto& shown = popup->getShownEntries();
    ASSERT_GE (shown.size(), 4);
    EXPECT_TRUE (shown[0].isClipboard());
    EXPECT_TRUE (shown[1].isUnusedNode() && shown[2].isUnusedNode());
    EXPECT_EQ (juce::StringArray (shown[1].path, shown[2].path), t.network->getUnusedNodeIds());
    EXPECT_FALSE (shown[3].isUnusedNode() || shown[3].isClipboard());
    EXPECT_EQ (shown[3].path, t.network->getFactories()[0]->getModuleList()[0]);

    // Only the unused rows get a delete button.
    const auto deleteButtonOf = [&] (int row) -> juce::Button* {
        // The item's own button (null when the item has none).
        auto* item = popup->getList().getItem (row);
        auto* b = item != nullptr ? item->getDeleteButton() : nullptr;
        return b != nullptr && b->getParentComponent() == item && b->getName() == "delete" ? b : nullptr;
    };
    EXPECT_EQ (deleteButtonOf (0), nullptr);
    EXPECT_NE (deleteButtonOf (1), nullptr);
    EXPECT_NE (deleteButtonOf (2), nullptr);
    EXPECT_EQ (deleteButtonOf (3), nullptr);

    // The exact id selects the unused node; Return puts the same node back at the index.
    popup->setSearchText ("g1");
    ASSERT_TRUE (juce::isPositiveAndBelow (popup->getSelectedIndex(), shown.size()));
    EXPECT_TRUE (shown[popup->getSelectedIndex()].isUnusedNode());
    const auto inserted = popup->insertSelected();
    EXPECT_EQ (inserted, g1Tree);
    EXPECT_EQ (nodes.getChild (0), g1Tree);
    EXPECT_EQ (t.node ("g1"), g1) << "the node itself, not a new one";
    EXPECT_EQ (unusedIds(), "pma");
    t.network->getUndoManager()->undo();
    EXPECT_FALSE (g1Tree.getParent().isValid()) << "one undo step takes it out again";

    // Its delete button removes the unused node from the network and the row from the list.
    popup = std::make_unique<KeyboardPopup> (*t.network, t.network->getRootNode(), 0);
    window.setContentNonOwned (popup.get(), true);
    popup->setSearchText ("pma");
    const auto& pmaEntries = popup->getShownEntries();
    ASSERT_GE (pmaEntries.size(), 2) << "the unused pma and the node type";
    ASSERT_TRUE (pmaEntries[0].isUnusedNode());
    auto* button = deleteButtonOf (0);
    ASSERT_NE (button, nullptr);
    button->triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! popup->getShownEntries()[0].isUnusedNode(); }));
    for (const auto& e : popup->getShownEntries())
        EXPECT_FALSE (e.isUnusedNode()) << e.path;
    EXPECT_EQ (t.network->getNodeWithId ("pma"), nullptr);
    EXPECT_EQ (unusedIds(), "g1");
    EXPECT_FALSE (popup->deleteUnusedNode ("g2")) << "a node in the tree is not deleted";
    EXPECT_NE (t.node ("g2"), nullptr);
    window.clearContentComponent();
}

TEST (NodeGraphPopup, TheHelpButtonAndF1OpenTheSelectedTypesPage)
{
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("no paste here");
    TestNetwork t;
    KeyboardPopup popup (*t.network, t.network->getRootNode(), 0);
    popup.documentationServer = juce::URL ("https://docs.example.org/base/");
    juce::StringArray opened;
    popup.openUrl = [&] (const juce::URL& url) { opened.add (url.toString (false)); };

    struct Case { const char* display; const char* page; };
    for (const auto& c : { Case { "core.gain", "nodeflow/list/core/gain.html" }, Case { "container.chain", "nodeflow/list/container/chain.html" },
                           Case { "g1", "nodeflow/list/g1/.html" }, Case { "", "nodeflow/list/.html" } })
        EXPECT_EQ (KeyboardPopup::getHelpUrl (popup.documentationServer, c.display).toString (false), juce::String ("https://docs.example.org/base/") + c.page)
            << c.display;

    EXPECT_EQ (popup.getHelpButton().getBounds(), juce::Rectangle<int> (640 - 27, 5, 22, 22));

    // The button opens the selected entry's page; F1 in the field clicks it (posted).
    popup.setSearchText ("core.gain");
    popup.getHelpButton().triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return opened.size() == 1; }));
    EXPECT_EQ (opened[0], "https://docs.example.org/base/nodeflow/list/core/gain.html");

    popup.setSearchText ("container.chain");
    EXPECT_TRUE (popup.keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return opened.size() == 2; }));
    EXPECT_EQ (opened[1], "https://docs.example.org/base/nodeflow/list/container/chain.html");
    EXPECT_FALSE (popup.keyPressed (juce::KeyPress (juce::KeyPress::F1Key, juce::ModifierKeys::shiftModifier, 0))) << "only plain F1";
}

TEST (NodeGraphPopup, APythonWrittenClipboardTextPastesWithRenamedIdsAndReferences)
{
    // The fixture is written by Python from the format's description, not by our writer.
    juce::String text;
    const auto script = juce::File (QUOR_GRAPHICS_FIXTURES).getChildFile ("node_clipboard.py");
    ASSERT_EQ (quor::test::runProgram ({ "python3", script.getFullPathName() }, &text), 0) << text;
    ASSERT_TRUE (text.startsWith ("NodeFlow"));

    // It reads back as the tree the script describes.
    auto expectedPma = makeNodeTree ("control.pma", "pma");
    juce::ValueTree targets (ids::ModulationTargets), target (ids::Connection);
    target.setProperty (ids::NodeId, "g1", nullptr);
    target.setProperty (ids::ParameterId, "Gain", nullptr);
    targets.appendChild (target, nullptr);
    expectedPma.appendChild (targets, nullptr);
    auto expectedGain = makeNodeTree ("core.gain", "g1");
    juce::ValueTree parameters (ids::Parameters), gain (ids::Parameter);
    gain.setProperty (ids::ID, "Gain", nullptr);
    gain.setProperty (ids::Automated, true, nullptr);
    parameters.appendChild (gain, nullptr);
    expectedGain.appendChild (parameters, nullptr);
    const auto expected = makeNodeTree ("container.chain", "pc", { expectedPma, expectedGain });
    EXPECT_TRUE (quor::valueTreeFromBase64 (text.substring (8)).isEquivalentTo (expected)) << quor::valueTreeFromBase64 (text.substring (8)).toXmlString();

    // Pasted into a network that has a "pma" and a "g1" already: both are renamed, and the
    // modulation target follows the gain's new id.
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard (text);
    TestNetwork t;
    KeyboardPopup popup (*t.network, t.network->getRootNode(), -1);
    ASSERT_TRUE (popup.getClipboardError().isEmpty()) << popup.getClipboardError();
    ASSERT_TRUE (popup.getShownEntries()[0].isClipboard());
    popup.setSelectedIndex (0);
    const auto pasted = popup.insertSelected();
    ASSERT_TRUE (pasted.isValid());
    const auto pastedNodes = pasted.getChildWithName (ids::Nodes);
    ASSERT_EQ (pastedNodes.getNumChildren(), 2);
    const auto newPma = pastedNodes.getChild (0)[ids::ID].toString(), newGain = pastedNodes.getChild (1)[ids::ID].toString();
    EXPECT_NE (newPma, "pma");
    EXPECT_NE (newGain, "g1");
    const auto pastedTarget = pastedNodes.getChild (0).getChildWithName (ids::ModulationTargets).getChild (0);
    EXPECT_EQ (pastedTarget[ids::NodeId].toString(), newGain) << "the connection names the renamed gain";
    EXPECT_NE (t.node (newGain), nullptr);
    EXPECT_TRUE (t.node ("g1")->getValueTree().getChildWithName (ids::Parameters).getChild (0)[ids::Automated].isVoid()
                 || ! (bool) t.node ("g1")->getValueTree().getChildWithName (ids::Parameters).getChild (0)[ids::Automated])
        << "the original gain is not driven by the pasted modulator";
}

/** "pc": a chain of the gains "g1" and "g2" whose macro drives both gains. */
juce::ValueTree drivenGroup()
{
    juce::ValueTree macro (ids::Parameter), connections (ids::Connections);
    macro.setProperty (ids::ID, "Macro", nullptr);
    macro.setProperty (ids::MinValue, 0.0, nullptr);
    macro.setProperty (ids::MaxValue, 1.0, nullptr);
    macro.setProperty (ids::Value, 0.5, nullptr);

    for (auto* id : { "g1", "g2" })
    {
        juce::ValueTree c (ids::Connection);
        c.setProperty (ids::NodeId, id, nullptr);
        c.setProperty (ids::ParameterId, "Gain", nullptr);
        connections.appendChild (c, nullptr);
    }

    macro.appendChild (connections, nullptr);
    auto group = makeNodeTree ("container.chain", "pc", { makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2") });
    group.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (macro, nullptr);
    return group;
}

/** Every "Node" id of the tree, depth first. */
juce::StringArray allNodeIds (const juce::ValueTree& tree)
{
    juce::StringArray result;

    if (tree.hasType (ids::Node))
        result.add (tree[ids::ID].toString());

    for (const auto& c : tree)
        result.addArray (allNodeIds (c));

    return result;
}

// Every way of copying a group gives each of its nodes an id of its own and keeps each
// connection on the copy of the node it drove: a paste of another network's group (its
// "g1" and "g2" pasted where a "g1" is; the paste made two "g2" nodes, and the copied macro
// drove the first twice and the second not at), Ctrl+D, an Alt-drop and the clone
// container's copies.
TEST (NodeGraphPopup, EveryWayOfCopyingAGroupGivesItsNodesIdsOfTheirOwnAndKeepsItsConnections)
{
    quor::test::ClipboardLock lock;

    struct Way
    {
        const char* what;
        juce::ValueTree network;
        std::function<void (TestNetwork&, DspNetworkGraph&)> copy;
        int groupsAfter;
    };

    auto clone = makeNodeTree ("container.clone", "cl", { drivenGroup() });
    const Way ways[] = {
        { "a paste from another network", makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1") }),
          [] (TestNetwork& t, DspNetworkGraph&) {
              juce::SystemClipboard::copyTextToClipboard (NodeComponent::createCopyText (drivenGroup()));
              KeyboardPopup popup (*t.network, t.network->getRootNode(), -1);
              ASSERT_TRUE (popup.getClipboardError().isEmpty()) << popup.getClipboardError();
              popup.setSelectedIndex (0);
              ASSERT_TRUE (popup.insertSelected().isValid());
          }, 1 },
        { "Ctrl+D", makeNetworkTree ("net", { drivenGroup() }),
          [] (TestNetwork& t, DspNetworkGraph& g) {
              t.network->addToSelection (t.node ("pc"), 0);
              ASSERT_TRUE (DspNetworkGraph::duplicateSelection (g));
          }, 2 },
        { "an Alt-drop", makeNetworkTree ("net", { drivenGroup() }),
          [] (TestNetwork& t, DspNetworkGraph& g) {
              auto* root = dynamic_cast<ContainerComponent*> (g.getRootComponent());
              ASSERT_NE (root, nullptr);
              auto* box = g.findNodeComponent (t.node ("pc"));
              ASSERT_NE (box, nullptr);
              const auto last = root->getChildNodeComponents().getLast()->getBounds();
              root->setDropTarget ({ last.getCentreX(), last.getBottom() + 5 });
              root->insertDraggedNode (box, true);
          }, 2 },
        { "the clone container's copies", makeNetworkTree ("net", { clone }),
          [] (TestNetwork& t, DspNetworkGraph&) {
              auto* cl = dynamic_cast<CloneNode*> (t.node ("cl"));
              ASSERT_NE (cl, nullptr);
              cl->duplicateClones (2);
          }, 2 },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        TestNetwork t (way.network);
        DspNetworkGraph graph (t.network.get());
        const auto numBefore = allNodeIds (t.network->getValueTree()).size();
        way.copy (t, graph);
        quor::test::pumpMessages (10);

        const auto idsAfter = allNodeIds (t.network->getValueTree());
        ASSERT_EQ (idsAfter.size(), numBefore + 3) << "the group's three nodes were copied";
        std::set<juce::String> distinct (idsAfter.begin(), idsAfter.end());
        EXPECT_EQ (distinct.size(), (size_t) idsAfter.size()) << idsAfter.joinIntoString (" ");

        // Each group's macro names its own two gains, in their order.
        int groups = 0;

        for (const auto& id : idsAfter)
        {
            auto* n = t.node (id);

            if (n == nullptr || n == t.network->getRootNode() || n->getValueTree()[ids::FactoryPath].toString() != "container.chain")
                continue;

            ++groups;
            const auto tree = n->getValueTree();
            const auto gains = tree.getChildWithName (ids::Nodes);
            const auto connections = tree.getChildWithName (ids::Parameters).getChild (0).getChildWithName (ids::Connections);
            ASSERT_EQ (gains.getNumChildren(), 2);
            ASSERT_EQ (connections.getNumChildren(), 2);

            for (int i = 0; i < 2; ++i)
                EXPECT_EQ (connections.getChild (i)[ids::NodeId].toString(), gains.getChild (i)[ids::ID].toString()) << id << " connection " << i;
        }

        EXPECT_EQ (groups, way.groupsAfter);
    }
}

TEST (NodeGraphPopup, ClipboardTextsThatAreNoSafePasteAreRefusedWithAReason)
{
    TestNetwork t;
    juce::String error;
    auto check = [&] (const juce::String& text, const char* expectedStart) {
        error = {};
        EXPECT_FALSE (KeyboardPopup::readClipboardText (text, *t.network, error).isValid()) << expectedStart;
        EXPECT_TRUE (error.startsWith (expectedStart)) << error;
    };

    check ("NodeFlow@@@not base64@@@", "The clipboard holds no readable node");
    check ("NodeFlow" + quor::valueTreeToBase64 (juce::ValueTree ("Script")), "The clipboard holds a Script");

    auto unknown = makeNodeTree ("container.chain", "c", { makeNodeTree ("no.such_node", "x") });
    check ("NodeFlow" + quor::valueTreeToBase64 (unknown), "Unknown node type \"no.such_node\"");

    auto wide = makeNodeTree ("container.chain", "w");
    juce::ValueTree many (ids::Nodes);
    for (int i = 0; i < 10000; ++i)
        many.appendChild (makeNodeTree ("core.gain", "n" + juce::String (i)), nullptr);
    wide.appendChild (many, nullptr);
    check ("NodeFlow" + quor::valueTreeToBase64 (wide), "The clipboard holds more than 4096 nodes");

    // 20 MB of text: the bounded reader refuses it.
    check ("NodeFlow" + juce::String::repeatedString ("QUFB", 5 * 1024 * 1024), "The clipboard holds no readable node");

    // A text without the prefix is no paste and no error.
    error = {};
    EXPECT_FALSE (KeyboardPopup::readClipboardText ("plain text", *t.network, error).isValid());
    EXPECT_TRUE (error.isEmpty());

    // The good one reads back.
    EXPECT_TRUE (KeyboardPopup::readClipboardText (NodeComponent::createCopyText (t.node ("g1")->getValueTree()), *t.network, error).isValid());
}

TEST (NodeGraphPopup, TheGraphOpensItForTheSelectionAndNAndClosesItAfterTheInsert)
{
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("");
    TestNetwork t;
    DspNetworkGraph graph (t.network.get());
    t.network->addToSelection (t.node ("g1"), 0);
    EXPECT_TRUE (graph.keyPressed (juce::KeyPress ('N', {}, 0)));
    ASSERT_NE (graph.getKeyboardPopup(), nullptr);
    graph.getKeyboardPopup()->setSearchText ("core.gain");
    graph.getKeyboardPopup()->insertSelected();
    auto nodes = t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    ASSERT_EQ (nodes.getNumChildren(), 4);
    EXPECT_EQ (nodes.getChild (2)[ids::FactoryPath].toString(), "core.gain") << "after the selected g1";
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getKeyboardPopup() == nullptr; }));
}

} // namespace
} // namespace nodeflow::graphtest

namespace nodeflow::graphtest
{
namespace
{
TEST (NodeGraphPopup, EscapeInsertsNothingAndIsPassedOn)
{
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("no paste here");
    TestNetwork t;
    const auto before = t.network->getValueTree().toXmlString();
    KeyboardPopup popup (*t.network, t.network->getRootNode(), 1);
    bool closed = false;
    popup.onClose = [&] { closed = true; };
    popup.setSearchText ("core.gain");
    ASSERT_GE (popup.getSelectedIndex(), 0);

    EXPECT_FALSE (popup.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "not consumed";
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return closed; }));
    EXPECT_EQ (t.network->getValueTree().toXmlString(), before);
}

/** A split of eight chains of twelve gains: a canvas larger than its view both ways. */
juce::ValueTree wideNetwork()
{
    juce::Array<juce::ValueTree> chains;

    for (int c = 0; c < 8; ++c)
    {
        juce::Array<juce::ValueTree> gains;

        for (int g = 0; g < 12; ++g)
            gains.add (makeNodeTree ("core.gain", "g" + juce::String (c) + "_" + juce::String (g)));

        chains.add (makeNodeTree ("container.chain", "c" + juce::String (c), gains));
    }

    return makeNetworkTree ("net", { makeNodeTree ("container.split", "wide", chains) });
}

/** The area of a component inside the viewport, in the viewport's coordinates. */
juce::Rectangle<int> areaInView (const quor::ZoomableViewport& viewport, const juce::Component& c)
{
    return viewport.getLocalArea (&c, c.getLocalBounds());
}

/** Puts the graph's window on the desktop at the bounds and waits until the viewport has
    centred the canvas after its first layout. */
bool showCentred (DspNetworkGraph::WrapperWithMenuBar& wrapper, DspNetworkGraph& graph, juce::Rectangle<int> bounds)
{
    auto& viewport = wrapper.getViewport();
    wrapper.setBounds (bounds);
    wrapper.addToDesktop (0);
    wrapper.setVisible (true);

    return quor::test::pumpUntil ([&] {
        return graph.isShowing() && wrapper.getPeer() != nullptr
               && std::abs (areaInView (viewport, graph).getCentreX() - viewport.getWidth() / 2) <= 2;
    }, 10000);
}

/** The popup of the graph, once open, shows whole, at its own size, inside what the
    viewport shows less its scroll bars, and as near the asked point (in the viewport's
    coordinates) as fits. */
void expectPopupWholeInView (DspNetworkGraph& graph, quor::ZoomableViewport& viewport, juce::Point<int> asked)
{
    auto* popup = graph.getKeyboardPopup();
    ASSERT_NE (popup, nullptr);
    const juce::Rectangle<int> bars[] = { viewport.getVerticalScrollBar().getBounds(), viewport.getHorizontalScrollBar().getBounds() };
    const auto view = quor::getVisibleAreaOf (viewport)
                          .withTrimmedRight (quor::ZoomableViewport::scrollBarWidth)
                          .withTrimmedBottom (quor::ZoomableViewport::scrollBarWidth);
    const auto shown = areaInView (viewport, *popup);
    EXPECT_EQ (quor::getVisibleAreaOf (*popup), popup->getLocalBounds()) << "cut by the components it lies in";
    EXPECT_EQ (shown.getWidth(), 640) << shown.toString();
    EXPECT_EQ (shown.getHeight(), popup->getHeight()) << shown.toString();
    EXPECT_GE (shown.getHeight(), 324) << shown.toString();
    EXPECT_TRUE (view.contains (shown)) << shown.toString() << " in " << view.toString();

    for (const auto& bar : bars)
    {
        EXPECT_FALSE (bar.isEmpty());
        EXPECT_FALSE (shown.intersects (bar)) << "over the scroll bar " << bar.toString() << ": " << shown.toString();
    }

    // As far as it fits, the popup opens where it was asked for (a pixel off for the zoom's rounding).
    if (view.getRight() - asked.x >= shown.getWidth())
    {
        EXPECT_NEAR (shown.getX(), asked.x, 1);
    }

    if (view.getBottom() - asked.y >= shown.getHeight())
    {
        EXPECT_NEAR (shown.getY(), asked.y, 1);
    }
}

TEST (NodeGraphPopup, OpenedNearEachEdgeOfTheViewThePopupLiesInsideIt)
{
    // A canvas smaller than the popup (one chain of two gains) and one larger than the view,
    // each at a zoom out, at 1 and in, scrolled along both bars from one end to the other
    // (this viewport lets the canvas's edge move into the view); a popup asked for at each
    // corner and edge of what is on view of the canvas.
    struct Case { const char* name; juce::ValueTree network; };
    const Case cases[] = {
        { "small", makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2") }) },
        { "wide", wideNetwork() },
    };

    for (const auto& c : cases)
    {
        TestNetwork t (c.network);
        auto* graph = new DspNetworkGraph (t.network.get());
        DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
        wrapper.setSize (900, 700);
        auto& viewport = wrapper.getViewport();

        for (const auto zoom : { 0.5f, 1.0f, 2.0f })
        {
            viewport.setZoomFactor (zoom);
            const auto scaledWidth = graph->getWidth() * zoom, scaledHeight = graph->getHeight() * zoom;

            if (juce::String (c.name) == "small")
            {
                ASSERT_LT (graph->getWidth(), 640) << graph->getBounds().toString();
            }
            else if (zoom >= 1.0f)
            {
                ASSERT_GT (scaledWidth, viewport.getWidth() + 200.0f) << zoom << " " << graph->getBounds().toString();
            }

            ASSERT_GT (scaledHeight, 0.0f);

            for (int step = 0; step <= 10; ++step)
            {
                const auto u = step / 10.0;

                for (auto* bar : { &viewport.getHorizontalScrollBar(), &viewport.getVerticalScrollBar() })
                {
                    const auto range = bar->getRangeLimit().getLength() - bar->getCurrentRangeSize();
                    bar->setCurrentRangeStart (bar->getRangeLimit().getStart() + u * range, juce::sendNotificationSync);
                }

                const auto visible = quor::getVisibleAreaOf (*graph);
                const auto expected = graph->getLocalArea (&viewport, viewport.getLocalBounds()).getIntersection (graph->getLocalBounds());
                ASSERT_EQ (visible, expected) << u;
                ASSERT_FALSE (visible.isEmpty()) << u;

                for (const auto at : { visible.getTopLeft(), visible.getTopRight() - juce::Point<int> (1, 0),
                                       visible.getBottomLeft() - juce::Point<int> (0, 1), visible.getBottomRight() - juce::Point<int> (1, 1),
                                       visible.getCentre(), juce::Point<int> (visible.getRight() - 5, visible.getCentreY()),
                                       juce::Point<int> (visible.getCentreX(), visible.getBottom() - 5) })
                {
                    SCOPED_TRACE (juce::String (c.name) + " zoom " + juce::String (zoom) + " scrolled " + juce::String (u) + " at " + at.toString());
                    graph->showCreateNodePopup (t.network->getRootNode(), -1, *graph, { at.x, at.y, 1, 1 });
                    expectPopupWholeInView (*graph, viewport, viewport.getLocalPoint (graph, at));
                }
            }
        }
    }
}

TEST (NodeGraphPopup, EachWayOfOpeningItPlacesItInsideTheViewWithTheKeysInItsField)
{
    // A small canvas (a chain of two gains) scrolled so that its lower right corner lies 30
    // pixels in from the view's, in a window: the key N, the toolbar's add button and a click
    // on the chain below its last node each ask for the popup at an insert ruler near the
    // view's right and bottom edges.
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("");
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2") }));
    auto* graph = new DspNetworkGraph (t.network.get());
    DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
    auto& viewport = wrapper.getViewport();

    // The viewport centres the canvas after its first layout; the next one fits its bars to it.
    ASSERT_TRUE (showCentred (wrapper, *graph, { 40, 40, 880, 680 }));
    wrapper.setBounds (40, 40, 900, 700);
    viewport.setZoomFactor (1.0f);
    ASSERT_LT (graph->getWidth(), 640) << graph->getBounds().toString();

    auto* root = t.network->getRootNode();
    ContainerComponent* box = nullptr;

    struct Way { const char* name; std::function<int()> open; };
    // The add button is not in the default row; a row that holds it runs the same action.
    auto* add = wrapper.createActionButton ("add");
    ASSERT_NE (add, nullptr);

    // With the last node selected the popup inserts after it: at the end.
    const auto selectLast = [&] {
        const auto nodes = root->getValueTree().getChildWithName (ids::Nodes);
        t.network->deselectAll();
        t.network->addToSelection (t.node (nodes.getChild (nodes.getNumChildren() - 1)[ids::ID].toString()), 0);
        return nodes.getNumChildren();
    };
    const Way ways[] = {
        { "key N", [&] { const auto index = selectLast(); graph->keyPressed (juce::KeyPress ('N', {}, 0)); return index; } },
        { "toolbar add", [&] {
              const auto index = selectLast();
              return add->press() ? index : -2;
          } },
        { "click on the chain", [&] {
              t.network->deselectAll();
              const auto p = juce::Point<float> ((float) box->getWidth() - 6.0f, (float) box->getHeight() - 8.0f);
              const auto now = juce::Time::getCurrentTime();
              box->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, box, box, now, p, now, 1, false));
              return box->getInsertPosition (p.toInt());
          } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        box = dynamic_cast<ContainerComponent*> (graph->findNodeComponent (root));
        ASSERT_NE (box, nullptr);

        // The canvas's lower right corner 30 pixels in from the view's.
        const auto W = (double) viewport.getWidth(), H = (double) viewport.getHeight();
        const auto C = graph->getWidth() * (double) viewport.getZoomFactor(), Ch = graph->getHeight() * (double) viewport.getZoomFactor();
        viewport.getHorizontalScrollBar().setCurrentRangeStart (quor::ZoomableViewport::getStartForContentPoint (W - 30.0, C, W, C), juce::sendNotificationSync);
        viewport.getVerticalScrollBar().setCurrentRangeStart (quor::ZoomableViewport::getStartForContentPoint (H - 30.0, Ch, H, Ch), juce::sendNotificationSync);
        const auto canvasInView = areaInView (viewport, *graph);
        ASSERT_NEAR (canvasInView.getRight(), viewport.getWidth() - 30, 8) << canvasInView.toString();
        ASSERT_NEAR (canvasInView.getBottom(), viewport.getHeight() - 30, 8) << canvasInView.toString();

        const auto before = root->getValueTree().getChildWithName (ids::Nodes).getNumChildren();
        const auto index = way.open();
        ASSERT_GE (index, 0);
        const auto ruler = box->getInsertRuler (index).toNearestInt();
        expectPopupWholeInView (*graph, viewport, viewport.getLocalPoint (box, ruler.getTopLeft()));
        auto* popup = graph->getKeyboardPopup();
        ASSERT_NE (popup, nullptr);
        EXPECT_LT (areaInView (viewport, *popup).getX(), viewport.getLocalPoint (box, ruler.getTopLeft()).x) << "moved in from the right";
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return popup->getSearchField().hasKeyboardFocus (false); }, 10000));

        // A key the popup and its field leave goes on to the canvas: Ctrl+= zooms in.
        const auto zoom = viewport.getZoomFactor();
        wrapper.getPeer()->handleKeyPress (juce::KeyPress ('=', juce::ModifierKeys::ctrlModifier, 0));
        EXPECT_GT (viewport.getZoomFactor(), zoom);
        viewport.setZoomFactor (zoom);
        EXPECT_TRUE (popup->getSearchField().hasKeyboardFocus (false));

        // The insert goes in at the asked index; the popup closes and the canvas has the keys.
        popup->setSearchText ("core.gain");
        const auto made = popup->insertSelected();
        ASSERT_TRUE (made.isValid());
        const auto nodes = root->getValueTree().getChildWithName (ids::Nodes);
        EXPECT_EQ (nodes.getNumChildren(), before + 1);
        EXPECT_EQ (nodes.indexOf (made), index);
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getKeyboardPopup() == nullptr && graph->hasKeyboardFocus (true); }, 10000));
    }
}


TEST (NodeGraphPopup, AnOpenPopupIsPlacedInsideTheViewAgainWhenTheViewIsResized)
{
    // The popup asked for near the view's lower right corner (it opens moved in from both
    // edges), then the window, and with it the view, made narrower, lower, both, smaller than
    // the popup, and as large as at first again: after each resize the open popup lies whole
    // inside what the view shows less its scroll bars, as near the asked point as fits; in a
    // view smaller than itself its top left corner (its field) at the view's. The popup stays
    // the same one, with the keys.
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("");
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2") }));
    auto* graph = new DspNetworkGraph (t.network.get());
    DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
    auto& viewport = wrapper.getViewport();
    ASSERT_TRUE (showCentred (wrapper, *graph, { 40, 40, 900, 700 }));

    const auto asked = viewport.getViewArea().getBottomRight() - juce::Point<int> (40, 40);
    graph->showCreateNodePopup (t.network->getRootNode(), -1, viewport, { asked.x, asked.y, 1, 1 });
    auto* popup = graph->getKeyboardPopup();
    ASSERT_NE (popup, nullptr);
    expectPopupWholeInView (*graph, viewport, asked);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return popup->getSearchField().hasKeyboardFocus (false); }, 10000));
    const auto popupSize = popup->getBounds().getBottomRight() - popup->getBounds().getTopLeft();

    struct Size { int width, height; };
    const Size sizes[] = { { 760, 700 }, { 900, 580 }, { 720, 560 }, { 560, 360 }, { 900, 700 } };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height));
        wrapper.setSize (size.width, size.height);
        ASSERT_EQ (graph->getKeyboardPopup(), popup) << "still open";
        const auto view = viewport.getViewArea();
        const auto shown = areaInView (viewport, *popup);
        EXPECT_EQ (shown.getBottomRight() - shown.getTopLeft(), popupSize) << "at its own size";

        if (view.getWidth() >= popupSize.x && view.getHeight() >= popupSize.y)
        {
            expectPopupWholeInView (*graph, viewport, asked);
        }
        else
        {
            EXPECT_EQ (shown.getX(), view.getWidth() >= popupSize.x ? juce::jmin (asked.x, view.getRight() - popupSize.x) : view.getX())
                << shown.toString() << " in " << view.toString();
            EXPECT_EQ (shown.getY(), view.getHeight() >= popupSize.y ? juce::jmin (asked.y, view.getBottom() - popupSize.y) : view.getY())
                << shown.toString() << " in " << view.toString();
        }

        EXPECT_TRUE (popup->getSearchField().hasKeyboardFocus (false));
    }

    // Still the popup of the root's end: its insert goes there, and it closes.
    popup->setSearchText ("core.gain");
    const auto made = popup->insertSelected();
    ASSERT_TRUE (made.isValid());
    EXPECT_EQ (t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes).indexOf (made), 2);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getKeyboardPopup() == nullptr; }, 10000));
}

TEST (NodeGraphPopup, WithoutAViewportAnOpenPopupIsPlacedInsideTheCanvasAgainWhenItShrinks)
{
    // The canvas alone (no viewport: the popup lies in it), the popup asked for near its lower
    // right corner; then the network loses chains and gains under the open popup (as another
    // editor of the network would), in steps, and the canvas shrinks to its boxes: after each
    // rebuild the popup lies inside the canvas, as near the asked point as fits.
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("");
    TestNetwork t (wideNetwork());
    DspNetworkGraph graph (t.network.get());
    const auto asked = graph.getLocalBounds().getBottomRight() - juce::Point<int> (40, 40);
    graph.showCreateNodePopup (t.network->getRootNode(), -1, graph, { asked.x, asked.y, 1, 1 });
    auto* popup = graph.getKeyboardPopup();
    ASSERT_NE (popup, nullptr);
    ASSERT_EQ (popup->getParentComponent(), &graph);
    const auto popupSize = popup->getBounds().getBottomRight() - popup->getBounds().getTopLeft();
    ASSERT_TRUE (graph.getLocalBounds().contains (popup->getBounds())) << popup->getBounds().toString();

    auto chains = t.node ("wide")->getValueTree().getChildWithName (ids::Nodes);

    struct Step { int chains, gains; };
    const Step steps[] = { { 6, 12 }, { 4, 12 }, { 4, 5 }, { 2, 3 } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.chains) + " chains of " + juce::String (step.gains));
        const auto before = graph.getBounds();

        while (chains.getNumChildren() > step.chains)
            chains.removeChild (chains.getNumChildren() - 1, nullptr);

        for (auto chain : chains)
            for (auto gains = chain.getChildWithName (ids::Nodes); gains.getNumChildren() > step.gains;)
                gains.removeChild (gains.getNumChildren() - 1, nullptr);

        ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! graph.isUpdatePending() && graph.getBounds() != before; }, 10000));
        ASSERT_EQ (graph.getKeyboardPopup(), popup) << "still open";
        const auto canvas = graph.getLocalBounds();
        const auto shown = popup->getBounds();
        EXPECT_EQ (shown.getBottomRight() - shown.getTopLeft(), popupSize);
        EXPECT_EQ (shown.getX(), canvas.getWidth() >= popupSize.x ? juce::jmin (asked.x, canvas.getRight() - popupSize.x) : 0)
            << shown.toString() << " in " << canvas.toString();
        EXPECT_EQ (shown.getY(), canvas.getHeight() >= popupSize.y ? juce::jmin (asked.y, canvas.getBottom() - popupSize.y) : 0)
            << shown.toString() << " in " << canvas.toString();

        if (canvas.getWidth() >= popupSize.x && canvas.getHeight() >= popupSize.y)
        {
            EXPECT_TRUE (canvas.contains (shown)) << shown.toString() << " in " << canvas.toString();
        }
    }
}

} // namespace
} // namespace nodeflow::graphtest
