// The node boxes of the graph editor on a network built from a value tree: the knob bound
// to its parameter tree (value, undo, range, default, texts, connection state and drops of
// modulation sources), the knob grid and box sizes, the header's texts, the outline
// colours, the rename field and the context menu.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/NodeEditPopup.h"
#include "components/node_graph/DefaultParameterNodeComponent.h"
#include "components/node_graph/GraphToolbar.h"
#include "quor_test/MessagePump.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/valuetree/ValueConversions.h"
#include "quor_test/ClipboardLock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace nodeflow::graphtest
{
namespace
{
juce::var modulationOutput (const juce::String& nodeId)
{
    // The var takes a counted reference to the object, so nothing has to delete it.
    auto* o = new juce::DynamicObject();
    o->setProperty (ids::ID, nodeId);
    o->setProperty (ids::ParameterId, "");
    o->setProperty (ids::Automated, true);
    return juce::var (o);
}

juce::ValueTree parameterTreeOf (NodeBase* n, int index)
{
    // A ValueTree is a handle to shared data: what a test writes through the returned copy reaches
    // the parameter itself.
    return n->getParameterFromIndex (index)->getTreeWithValue();
}

TEST (NodeGraphKnob, WritesTheParameterTreeAsOneUndoStepAndFollowsTreeChanges)
{
    TestNetwork t;
    auto* gain = t.node ("g1");
    ASSERT_NE (gain, nullptr);
    auto tree = parameterTreeOf (gain, 0);
    const auto before = (double) tree[ids::Value];

    DefaultParameterNodeComponent box (gain);
    // One knob per parameter, in the same order, so the knob and the parameter tree at index 0
    // belong together.
    ASSERT_EQ (box.getSliders().size(), gain->getNumParameters());
    auto& knob = *box.getSliders()[0];
    EXPECT_EQ (knob.getName(), "Gain");
    EXPECT_FALSE (knob.isScrollWheelEnabled()) << "the wheel scrolls the graph, not the knob";

    // A drag: start, two moves, end.
    knob.startedDragging();
    // With sendNotificationSync the listeners run before setValue returns, so the tree can be read
    // below without pumping messages.
    knob.setValue (-12.0, juce::sendNotificationSync);
    knob.setValue (-20.0, juce::sendNotificationSync);
    knob.stoppedDragging();
    EXPECT_NEAR ((double) tree[ids::Value], -20.0, 1e-5);

    auto* um = t.network->getUndoManager();
    ASSERT_NE (um, nullptr);
    // Undo has to go from -20 past -12 to the value before the drag. If each move opened its own
    // step, it would stop at -12.
    EXPECT_TRUE (um->undo());
    EXPECT_DOUBLE_EQ ((double) tree[ids::Value], before) << "the whole drag is one undo step";

    // A change of the tree (a script, an undo) moves the knob.
    tree.setProperty (ids::Value, -6.0, nullptr);
    // The knob follows the tree through the message loop, so its value is waited for, not read at
    // once.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return std::abs (knob.getValue() + 6.0) < 1e-5; }));
}

TEST (NodeGraphKnob, CreatesAMissingDefaultOnceAndResetsOnlyToADefaultInTheRange)
{
    auto tree = chainWithModulatorAndGains();
    // The first child is the root container, and in its node list the pma has index 0 and g1 index
    // 1.
    auto g1 = tree.getChild (0).getChildWithName (ids::Nodes).getChild (1);
    juce::ValueTree parameters (ids::Parameters);
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, "Gain", nullptr);
    p.setProperty (ids::MinValue, -100.0, nullptr);
    p.setProperty (ids::MaxValue, 0.0, nullptr);
    // The hand-made parameter has a value but no default, in a range of -100 to 0. The cases
    // further down rely on these limits.
    p.setProperty (ids::Value, -3.0, nullptr);
    parameters.appendChild (p, nullptr);
    g1.appendChild (parameters, nullptr);

    TestNetwork t (tree);
    auto* gain = t.node ("g1");
    auto pt = parameterTreeOf (gain, 0);
    // Removed again once the network is built, so the default is surely missing whatever the
    // construction added.
    pt.removeProperty (ids::DefaultValue, nullptr);

    {
        // Constructing the knob is enough to write the default. The scope ends this knob before
        // the value changes, so the next one starts from the stored default.
        ParameterSlider knob (gain, 0);
        EXPECT_DOUBLE_EQ ((double) pt[ids::DefaultValue], -3.0) << "made from Value";
    }

    // Now value and default differ: a second knob that made the default anew would store -9 in
    // place of -3.
    pt.setProperty (ids::Value, -9.0, nullptr);
    ParameterSlider knob (gain, 0);
    EXPECT_DOUBLE_EQ ((double) pt[ids::DefaultValue], -3.0) << "made once only";
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), -3.0);

    struct Case { double defaultValue; bool resets; };
    // Both ends of the range count as inside: 0 and -100 reset, while 0.001 and -100.5 lie just
    // outside and switch the double click off.
    for (const auto& c : { Case { 0.0, true }, Case { -100.0, true }, Case { 0.001, false }, Case { -100.5, false } })
    {
        pt.setProperty (ids::DefaultValue, c.defaultValue, nullptr);
        // The value is part of the condition because the reset is already on before the first two
        // cases. Asking only whether it is on would end the wait before the new default has
        // arrived.
        ASSERT_TRUE (quor::test::pumpUntil ([&] {
            return knob.isDoubleClickReturnEnabled() == c.resets && (! c.resets || knob.getDoubleClickReturnValue() == c.defaultValue);
        })) << c.defaultValue;
    }
}

TEST (NodeGraphKnob, ShowsOneDecimalAboveARangeOfFourElseTwoAndEmptyWithoutParameter)
{
    TestNetwork t;
    auto* gain = t.node ("g1");
    auto pt = parameterTreeOf (gain, 0);
    ParameterSlider knob (gain, 0);

    struct Case { double end; const char* text; };
    // The limit itself still gets two decimals: a range of 4.0 shows 1.25, one of 4.5 shows 1.2.
    // As 1.25 is exact in binary, one decimal is a tie, and the expected text is the lower 1.2.
    for (const auto& c : { Case { 4.0, "1.25" }, Case { 4.5, "1.2" }, Case { 100.0, "1.2" } })
    {
        pt.setProperty (ids::MinValue, 0.0, nullptr);
        pt.setProperty (ids::MaxValue, c.end, nullptr);
        // The number of decimals depends on the knob's range, which follows the tree later, so the
        // text may only be read after the new maximum is in.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return knob.getMaximum() == c.end; })) << c.end;
        EXPECT_EQ (knob.getTextFromValue (1.25), c.text) << c.end;
    }

    // An index past the last parameter still has to give a usable knob: disabled, the same text
    // for a value, and zero for typed text.
    ParameterSlider empty (gain, 99);
    EXPECT_EQ (empty.getTextFromValue (0.5), "Empty");
    EXPECT_EQ (empty.getValueFromText ("3"), 0.0);
    EXPECT_FALSE (empty.isEnabled());
}

TEST (NodeGraphKnob, FaceProportionAndPlacement)
{
    using L = ParameterKnobLookAndFeel;
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case { double v, s, e, skew; float p; };
    // With a skew of 0.5 the proportion is the root, so 0.25 gives 0.5. Values outside the range
    // stop at 0 or 1, and both a NaN and a range without length give 0, so no invalid angle
    // reaches the drawing.
    for (const auto& c : { Case { 0.5, 0.0, 1.0, 1.0, 0.5f }, Case { 0.25, 0.0, 1.0, 0.5, 0.5f }, Case { 2.0, 0.0, 1.0, 1.0, 1.0f },
                           Case { -1.0, 0.0, 1.0, 1.0, 0.0f }, Case { nan, 0.0, 1.0, 1.0, 0.0f }, Case { 0.5, 1.0, 1.0, 1.0, 0.0f } })
        EXPECT_FLOAT_EQ (L::getFaceProportion (c.v, c.s, c.e, c.skew), c.p) << c.v << " in " << c.s << ".." << c.e;

    // The face stays 48 pixels square and is centred across: (100 - 48) / 2 = 26. In a cell only
    // 30 high it does not shrink but starts 6 pixels above the top edge.
    EXPECT_EQ (L::getFaceArea (100, 30), juce::Rectangle<int> (26, -6, 48, 48));
    EXPECT_EQ (L::getFaceArea (100, 60), juce::Rectangle<int> (26, 3, 48, 48));
}

TEST (NodeGraphKnob, ModulationOutputDroppedOnAKnobConnectsItAndUndoRemovesBoth)
{
    TestNetwork t;
    auto* gain = t.node ("g1");
    auto pt = parameterTreeOf (gain, 0);
    DefaultParameterNodeComponent box (gain);
    auto& knob = *box.getSliders()[0];

    // An empty description stands for a drag of something else, which the knob must not accept.
    juce::DragAndDropTarget::SourceDetails nothing ({}, nullptr, {});
    EXPECT_FALSE (knob.isInterestedInDragSource (nothing));
    juce::DragAndDropTarget::SourceDetails fromPma (modulationOutput ("pma"), nullptr, {});
    ASSERT_TRUE (knob.isInterestedInDragSource (fromPma));

    knob.itemDropped (fromPma);
    // This handle shows the pma's live list, so the counts after the refused drops and after the
    // undo are read through it too.
    const auto targets = t.node ("pma")->getValueTree().getChildWithName (ids::ModulationTargets);
    ASSERT_EQ (targets.getNumChildren(), 1);
    EXPECT_EQ (targets.getChild (0).getType(), ids::Connection);
    EXPECT_EQ (targets.getChild (0)[ids::NodeId].toString(), "g1");
    EXPECT_EQ (targets.getChild (0)[ids::ParameterId].toString(), "Gain");
    EXPECT_TRUE ((bool) pt[ids::Automated]);
    // The tree is marked at once, but the knob's own state follows through the message loop.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! knob.isEnabled(); })) << "a connected knob is disabled";
    EXPECT_EQ (knob.getTooltip(), "g1.Gain - connected to: pma");

    // A second drop is refused with a message, and nothing changes.
    juce::Array<juce::String> refusals;
    const auto oldShow = ParameterSlider::showRefusal;
    // The replacement collects titles in place of showing messages. It is shared by all knobs and
    // captures a local, so it is put back before the first check that could leave the test.
    ParameterSlider::showRefusal = [&] (const ParameterSlider::Refusal& r) { refusals.add (r.title); };
    knob.itemDropped (fromPma);
    juce::DragAndDropTarget::SourceDetails fromItself (modulationOutput ("g1"), nullptr, {});
    // Dropped on the second knob because the first is already connected and would be refused for
    // that reason. This one is free, so only the node being its own source can stop it.
    box.getSliders()[1]->itemDropped (fromItself);
    ParameterSlider::showRefusal = oldShow;
    EXPECT_EQ (refusals, juce::Array<juce::String> ({ "Already connected", "Can't assign to itself" }));
    EXPECT_EQ (targets.getNumChildren(), 1);

    // One undo removes the connection and clears the mark together. The two refused drops came
    // later, so this also shows that they put no step of their own on top.
    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_EQ (targets.getNumChildren(), 0);
    EXPECT_FALSE ((bool) pt[ids::Automated]);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return knob.isEnabled(); }));
    EXPECT_EQ (knob.getTooltip(), "g1.Gain");
}

//==============================================================================
TEST (NodeGraphKnobGrid, ColumnsRowsAndBoxSizes)
{
    using D = DefaultParameterNodeComponent;

    // Five knobs in a two-row area: three columns, the second row half a cell further right.
    const auto cells = D::layoutKnobs (5, { 10, 34, 500, 152 });
    // An area 152 high holds two rows of 76, so five knobs need three columns: cells 0 to 2 in the
    // first row, 3 and 4 in the second.
    ASSERT_EQ (cells.size(), 5);
    EXPECT_EQ (cells[0].getY(), cells[2].getY());
    EXPECT_GT (cells[3].getY(), cells[0].getY());
    // Half of the cell width of 100. The shift places the two lower knobs between the three upper
    // ones.
    EXPECT_EQ (cells[3].getX() - cells[0].getX(), 50);
    EXPECT_EQ (cells[0].getWidth(), 100);
    EXPECT_EQ (cells[0].getHeight(), 66) << "a 10-pixel gap under a row with room below";

    // One knob, one cell; none, no cells.
    EXPECT_EQ (D::layoutKnobs (1, { 10, 34, 300, 76 }).size(), 1);
    // No knobs must give an empty list, not a cell of some default size.
    EXPECT_TRUE (D::layoutKnobs (0, { 10, 34, 300, 76 }).isEmpty());

    struct Case { int n; int width; int height; };
    // Widths are 100 per column plus 20: four columns for 7 and 8 knobs, five for 11 and 200,
    // where the box grows only downwards. Heights are a header of 24, 76 per row less the last gap
    // of 10, and a margin of 20, so 11 knobs in three rows give 24 + 228 - 10 + 20 = 262. Without
    // knobs 24 + 20 = 44 remains.
    for (const auto& c : { Case { 7, 420, 24 + 2 * 76 + 10 }, Case { 11, 520, 24 + 3 * 76 - 10 + 20 }, Case { 0, 276, 44 },
                           Case { 1, 120, 24 + 76 - 10 + 20 }, Case { 8, 420, 24 + 2 * 76 - 10 + 20 }, Case { 200, 520, 24 + 40 * 76 - 10 + 20 } })
    {
        // The position is passed through unchanged; only the size depends on the number of knobs.
        const auto b = D::getBoundsWithParameters (c.n, { 5, 7 }, {}, false);
        EXPECT_EQ (b.getPosition(), juce::Point<int> (5, 7)) << c.n;
        EXPECT_EQ (b.getWidth(), c.width) << c.n;
        EXPECT_EQ (b.getHeight(), c.height) << c.n;
    }

    // The width is that of a box without knobs, while the height is 44 plus another 24, and the
    // result starts 10 pixels up and left of the given position.
    EXPECT_EQ (D::getBoundsForParameterColumns (3, 0, {}, true), juce::Rectangle<int> (-10, -10, 276, 68));
}

TEST (NodeGraphBox, KnobsFollowTheParameterListAndABoxWithoutParametersIsSane)
{
    TestNetwork t;
    DefaultParameterNodeComponent box (t.node ("g1"));
    // A fixed size, not one computed from the knobs, so the layout has to fit them into whatever
    // area it gets.
    box.setSize (320, 120);
    const auto n = box.getSliders().size();
    ASSERT_GT (n, 0);

    for (auto* s : box.getSliders())
        EXPECT_TRUE (box.getLocalBounds().contains (s->getBounds())) << s->getName();

    DefaultParameterNodeComponent root (t.network->getRootNode());
    EXPECT_TRUE (root.getSliders().isEmpty()) << "a container without macro parameters";
    // Asking for a parameter the container does not have adds it. The box was built before that,
    // so its knob can only come from following the list.
    t.network->getRootNode()->getScriptParameter ("Macro");
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return root.getSliders().size() == 1; })) << "a new parameter gets a knob";
    EXPECT_EQ (root.getSliders()[0]->getName(), "Macro");

    // The header's usual height would stick out of a box of 10 pixels, so it is cut to the height
    // of the box.
    root.setSize (10, 10);
    EXPECT_EQ (root.getHeader().getHeight(), 10) << "a box lower than the header is all header";
}

//==============================================================================
TEST (NodeGraphHeader, TooltipsLinkAndRename)
{
    TestNetwork t;
    auto* gain = t.node ("g2");
    NodeComponent box (gain);
    EXPECT_EQ (box.getName(), "g2");
    // The dots of the factory path core.gain become slashes in the link.
    EXPECT_EQ (box.getLink(), "nodeflow/list/core/gain/");

    auto tree = gain->getValueTree();
    // A name equal to the ID is shown once; as soon as they differ, the tooltip adds the ID. Both
    // texts are read without pumping, so they have to be current right after the change.
    tree.setProperty (ids::Name, "g2", nullptr);
    EXPECT_EQ (box.getHeader().getTooltip(), "g2, Type: core.gain");
    tree.setProperty (ids::Name, "Gain", nullptr);
    EXPECT_EQ (box.getHeader().getTooltip(), "Gain, ID: g2, Type: core.gain");

    // F2 opens the field; Escape keeps the old name, Return takes the typed one.
    EXPECT_FALSE (box.keyPressed (juce::KeyPress (juce::KeyPress::F2Key, juce::ModifierKeys::shiftModifier, 0)));
    // Only the plain F2 is taken. With Shift the key was reported as unhandled above, so it stays
    // free for others.
    ASSERT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::F2Key)));
    auto* editor = box.getHeader().getRenameEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("Typed");
    editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The field closes through the message loop. The name is compared only after that, so a late
    // write by the closing field would be caught as well.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return box.getHeader().getRenameEditor() == nullptr; }));
    EXPECT_EQ (tree[ids::Name].toString(), "Gain");

    ASSERT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::F2Key)));
    // The field is fetched again from the header, because the first editor closed with Escape and
    // its pointer must not be used any more.
    box.getHeader().getRenameEditor()->setText ("Louder");
    box.getHeader().getRenameEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return tree[ids::Name].toString() == "Louder"; }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return box.getHeader().getRenameEditor() == nullptr; }));
}

TEST (NodeGraphHeader, NodeColourHasOneReading)
{
    struct Case { juce::var value; juce::uint32 argb; };
    // Hex with # or 0x, decimal digits as text (4281545523 is 0xff333333) and a plain number all
    // give the same kind of ARGB value. Other texts give 0, which is fully transparent; 12abc
    // shows that a valid beginning is not enough. The number is an int64 because 0xff778899 does
    // not fit into a signed 32-bit int.
    for (const auto& c : { Case { "#ff112233", 0xff112233 }, Case { "0xFF445566", 0xff445566 }, Case { "4281545523", 0xff333333 },
                           Case { (juce::int64) 0xff778899, 0xff778899 }, Case { "red", 0 }, Case { "", 0 }, Case { "12abc", 0 } })
        EXPECT_EQ (NodeComponent::parseNodeColour (c.value).getARGB(), c.argb) << c.value.toString();
}

TEST (NodeGraphBox, OutlineColourPrecedence)
{
    TestNetwork t;
    auto* gain = t.node ("g1");
    NodeComponent box (gain);
    EXPECT_EQ (box.getOutlineColour().getARGB(), 0xff555555u);

    // The flag stays set to the end of the test, so the next colours are checked against a box
    // that is still being dragged: the node colour wins over the drag, and the error over both.
    box.getHeader().isDragging = true;
    EXPECT_EQ (box.getOutlineColour().getARGB(), 0x88444444u);

    gain->getValueTree().setProperty (ids::NodeColour, "#ff2288aa", nullptr);
    EXPECT_EQ (box.getOutlineColour().getARGB(), 0xff2288aau);

    Error e;
    e.code = Error::CompileFail;
    t.network->getErrorRegistry().addError (gain, e, "broken");
    EXPECT_EQ (box.getOutlineColour().getARGB(), 0xffff0000u) << "an error wins over the node colour";

    // The error belongs to g1, so the root's box keeps its own grey.
    NodeComponent root (t.network->getRootNode());
    EXPECT_TRUE (root.isRoot());
    EXPECT_EQ (root.getOutlineColour().getARGB(), 0xff808080u) << "the root without a processor";
}

TEST (NodeGraphBox, TheContextMenuHasItsTenEntriesInOrder)
{
    TestNetwork t;
    NodeComponent box (t.node ("g1"));

    juce::PopupMenu m;
    // The menu is filled without being opened, so its entries can be read with no window and no
    // click.
    box.fillContextMenu (m);
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE (item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;
        // Headers are written as the word section because they cannot be chosen and so have no
        // number that matters.
        items.add ((item.isSectionHeader ? juce::String ("section") : juce::String (item.itemID)) + " " + item.text);
    }

    // The numbers are as binding as the texts: handlePopupMenuResult picks the action by them, and
    // the next test calls it with the same ones.
    const juce::StringArray expected { "3 Export as snippet", "4 Export as template", "6 Edit Properties", "section Wrap into container",
                                       "11 Chain", "12 Split", "13 Multi", "14 Frame", "20 Oversample(4x)",
                                       "section Surround with nodes", "21 send / receive", "22 ms_encode / ms_decode" };
    EXPECT_EQ (items, expected) << items.joinIntoString (" | ");
}

TEST (NodeGraphBox, EveryContextMenuEntryDoesItsActionAsOneUndoStep)
{
    const quor::test::ClipboardLock clipboardLock;
    // Read anew from the network at each call, so the lists before the action, after it and after
    // the undo are all current.
    const auto nodesOf = [] (TestNetwork& t) { return t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes); };
    const auto pathsOf = [] (const juce::ValueTree& nodes)
    {
        juce::StringArray r;
        for (const auto& n : nodes)
            r.add (n[ids::FactoryPath].toString());
        return r;
    };

    // A null inner marks the entries that put a pair of nodes around g1. The others wrap it, and
    // inner is then the ID expected inside the new container.
    struct Case { int id; const char* rootPaths; const char* inner; };
    const Case cases[] = {
        { 11, "control.pma|container.chain|core.gain", "g1" },
        { 12, "control.pma|container.split|core.gain", "g1" },
        { 13, "control.pma|container.multi|core.gain", "g1" },
        { 14, "control.pma|container.frame2_block|core.gain", "g1" },
        { 20, "control.pma|container.oversample4x|core.gain", "g1" },
        { 21, "control.pma|routing.receive|core.gain|routing.send|core.gain", nullptr },
        { 22, "control.pma|routing.ms_encode|core.gain|routing.ms_decode|core.gain", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // A new network for each case, so no action sees the nodes or the undo steps of the one
        // before. It is declared before the wrapper and so outlives it, as the graph works on this
        // network.
        TestNetwork t;
        auto* graph = new DspNetworkGraph (t.network.get());
        DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
        wrapper.setSize (900, 700);
        // The box must come from the canvas: the wrapping entries do nothing on a box that stands
        // alone, as the last test shows.
        auto* box = graph->findNodeComponent (t.node ("g1"));
        ASSERT_NE (box, nullptr);
        // With an empty history the undo below can only take back the menu action, not a step left
        // from building the network.
        t.network->getUndoManager()->clearUndoHistory();
        const auto before = pathsOf (nodesOf (t));

        // The second path is the node the action adds first, such as container.split for entry 12.
        // If the network cannot create it, the case is left out instead of failing.
        if (! t.network->getAllNodePaths().contains (juce::StringArray::fromTokens (c.rootPaths, "|", "")[1]))
            continue; // a kind this build lacks

        ASSERT_TRUE (box->handlePopupMenuResult (c.id));
        const auto nodes = nodesOf (t);
        EXPECT_EQ (pathsOf (nodes).joinIntoString ("|"), c.rootPaths);

        // The wrapper takes the place of g1 at index 1, between the pma and g2, and g1 must be its
        // only child.
        if (c.inner != nullptr)
            EXPECT_EQ (nodeIdsOf (nodes.getChild (1).getChildWithName (ids::Nodes)), juce::StringArray (c.inner));
        else
        {
            // The pair sits right before and after the node.
            EXPECT_EQ (nodes.getChild (2)[ids::ID].toString(), "g1");

            // Order alone would not carry the signal: the send at index 3 has to name the receive
            // at index 1, or the pair would be placed but not connected.
            if (c.id == 21)
            {
                auto* send = t.network->getNodeWithId (nodes.getChild (3)[ids::ID].toString());
                ASSERT_NE (send, nullptr);
                EXPECT_EQ (send->getNodePropertyValue ("Connection").toString(), nodes.getChild (1)[ids::ID].toString());
            }
        }

        // One undo step takes it all back.
        ASSERT_TRUE (t.network->getUndoManager()->undo());
        // Creating the nodes, moving g1 and connecting the pair must all share one step, since
        // undo is called only once.
        EXPECT_EQ (pathsOf (nodesOf (t)), before);
    }
}

TEST (NodeGraphBox, SnippetTemplateAndPropertiesEntries)
{
    // Lives to the end of the test, because the snippet is written to and read back from the one
    // clipboard of the system.
    const quor::test::ClipboardLock clipboardLock;
    TestNetwork t;
    auto* graph = new DspNetworkGraph (t.network.get());
    DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
    wrapper.setSize (900, 700);
    auto* gain = t.node ("g1");
    auto* box = graph->findNodeComponent (gain);
    ASSERT_NE (box, nullptr);

    // 3: the snippet on the clipboard.
    juce::SystemClipboard::copyTextToClipboard ("before");
    // The clipboard holds a known other text at this point, so a snippet left from an earlier run
    // cannot make the check pass.
    EXPECT_TRUE (box->handlePopupMenuResult (3));
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    ASSERT_TRUE (text.startsWith ("NodeFlow"));
    // The prefix NodeFlow has eight characters, so the encoded tree starts at index 8.
    EXPECT_TRUE (quor::valueTreeFromBase64 (text.substring (8)).isEquivalentTo (gain->getValueTree()));
    EXPECT_EQ (NodeComponent::createCopyText (gain->getValueTree()), text);

    // 4: the node's tree as XML in the chosen file; a dismissed choice writes nothing.
    const auto file = juce::File::createTempFile (".xml");
    juce::String suggested;
    // Replaces the file dialog, so the test runs without a user, and records the name offered.
    box->templateFileChooser = [&] (const juce::String& name) { suggested = name; return file; };
    EXPECT_TRUE (box->handlePopupMenuResult (4));
    EXPECT_EQ (suggested, "g1");
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // The node's tree on the left, so its doubles are compared with the file's texts as numbers
    // (a text on the left is compared with JUCE's own text of the double, which has 16 digits
    // where the file has as many as the double needs to read back).
    EXPECT_TRUE (gain->getValueTree().isEquivalentTo (juce::ValueTree::fromXml (*xml)));

    // Every double of the node's tree is in the file as a text that reads back bit for bit.
    std::function<void (const juce::ValueTree&, const juce::ValueTree&)> expectSameDoubles = [&] (const juce::ValueTree& node, const juce::ValueTree& written)
    {
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);

            // Only doubles are compared here. In the tree read from XML each property is a text,
            // so the written side has to be parsed first.
            if (const auto& v = node[name]; v.isDouble())
            {
                const auto d = (double) v, back = quor::parser_text::toDouble (written[name]);
                // Comparing the bytes is stricter than ==, which takes 0.0 and -0.0 as equal.
                EXPECT_EQ (std::memcmp (&d, &back, sizeof (double)), 0) << name.toString() << ": " << written[name].toString();
            }
        }

        // The smaller count keeps the walk within both trees. A missing child has already failed
        // the comparison of the whole trees above.
        for (int i = 0; i < node.getNumChildren() && i < written.getNumChildren(); ++i)
            expectSameDoubles (node.getChild (i), written.getChild (i));
    };

    expectSameDoubles (gain->getValueTree(), juce::ValueTree::fromXml (*xml));
    // Deleted before the next call, so a file found afterwards could only come from the dismissed
    // choice.
    file.deleteFile();
    // An empty File is what a dismissed dialog gives; the entry then has to report that it did
    // nothing.
    box->templateFileChooser = [] (const juce::String&) { return juce::File(); };
    EXPECT_FALSE (box->handlePopupMenuResult (4));
    EXPECT_FALSE (file.existsAsFile());

    // 6: the node becomes the selection and its edit popup opens over the canvas.
    t.network->deselectAll();
    EXPECT_TRUE (box->handlePopupMenuResult (6));
    EXPECT_TRUE (t.network->isSelected (gain));
    auto* popup = dynamic_cast<NodeEditPopup*> (wrapper.getViewport().getCurrentModalWindow());
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->nodeComponent.getComponent(), box);
    // Closes the popup, so the remaining calls run with no modal window over the canvas.
    wrapper.getViewport().setCurrentModalWindow (nullptr);

    // Ids without an action, and a box outside any canvas, do nothing.
    for (const int id : { 0, 1, 2, 5, 15, 23 })
        EXPECT_FALSE (box->handlePopupMenuResult (id)) << id;

    // Built directly, with no graph as its parent. One entry of each kind that needs the canvas is
    // tried: the edit popup, a wrap and a surrounding pair.
    NodeComponent loose (t.node ("g2"));
    for (const int id : { 6, 11, 21 })
        EXPECT_FALSE (loose.handlePopupMenuResult (id)) << id;
}

} // namespace
} // namespace nodeflow::graphtest
