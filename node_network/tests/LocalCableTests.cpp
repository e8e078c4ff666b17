/*
 * Builds small networks of cable nodes from value trees and checks that cables with the same name
 * act as one signal. A value set on one cable's parameter goes through the slot of its name to the
 * other cables of that name, and from there to the probes wired to their outputs. The manager owns
 * the slots, numbered in the order the names appear, and each cable keeps a list of the other
 * members as its targets. A test first calls build, then prepare where outputs must run, and only
 * then sets values or edits the tree and reads the result straight away.
 */
#include "ConnectionTestHelpers.h"
#include "LocalRoutingFixture.h"

#include "node_network/routing/LocalCable.h"
#include "nodeflow/routing/GlobalRoutingManager.h"

using namespace nodeflow;
using namespace nodeflow::localrouting_test;

namespace localcable_test
{
using Cable = routing::local_cable_base;

/** A cable node whose output drives the "Value" of the probe. */
juce::ValueTree cableWithProbe (const juce::String& id, const juce::String& name, const juce::String& probe)
{
    // The connection names the probe by its node id, so the network also needs a probe tree with
    // that id.
    auto t = cableTree (id, name);
    juce::ValueTree targets (PropertyIds::ModulationTargets);
    targets.appendChild (makeConnectionTree (probe, "Value"), nullptr);
    t.appendChild (targets, nullptr);
    return t;
}

// Shortcuts by node id. They dereference what they find, so build must have run and the id must
// exist in the network.
struct LocalCables : public RoutingFixture
{
    // objectOf casts without a check, so the id has to be that of a cable node.
    Cable& cableOf (const juce::String& id) { return objectOf<Cable> (node (id)); }
    Cable::Manager& manager() { return *Cable::Manager::of (network.get()); }

    /** The value the node's "Value" target last received. */
    double valueOf (const juce::String& id) { return node (id)->getParameterFromIndex (0)->getDynamicParameter()->getDisplayValue(); }

    // A running total since the probe was made; tests compare the difference around a step, not
    // the number itself.
    int countOf (const juce::String& probe) { return dynamic_cast<ProbeNode*> (node (probe))->getObject().numValues.load(); }

    // Widened to 64 bits because an opaque ARGB value is above the int range: 0xFF000000 is
    // 4278190080, not a negative number.
    juce::int64 colourOf (const juce::String& id) { return (juce::int64) node (id)->getValueTree()[PropertyIds::NodeColour]; }

    void rename (const juce::String& id, const juce::String& name)
    {
        // Goes through the node property, so the cable reacts as it would to an edit of its name,
        // before this call returns.
        node (id)->setNodePropertyValue ("LocalId", name);
    }
};
} // namespace localcable_test

using namespace localcable_test;

TEST_F (LocalCables, AValueReachesEveryMemberAndEachOutputOnce)
{
    build (makeNetworkTree ("net", { cableWithProbe ("c1", "a", "p1"), cableWithProbe ("c2", "a", "p2"),
                                     makeProbeTree ("p1"), makeProbeTree ("p2") }));
    prepare (44100.0, 16);

    // Taken after prepare, so values sent while the network was set up do not count.
    const int before1 = countOf ("p1"), before2 = countOf ("p2");
    node ("c1")->getParameterFromIndex (0)->setValueNow (0.3);

    EXPECT_DOUBLE_EQ (valueOf ("c2"), 0.3);
    EXPECT_DOUBLE_EQ (probeValue (node ("p1")), 0.3);
    EXPECT_DOUBLE_EQ (probeValue (node ("p2")), 0.3);
    // A difference of 2 would mean that the value had come back to the sender or reached a member
    // twice.
    EXPECT_EQ (countOf ("p1") - before1, 1);
    EXPECT_EQ (countOf ("p2") - before2, 1);

    EXPECT_EQ (cableOf ("c1").getSlotIndex(), 0);
    EXPECT_EQ (cableOf ("c2").getSlotIndex(), 0);
    EXPECT_DOUBLE_EQ (manager().getSlotValue (0), 0.3);
    EXPECT_EQ (colourOf ("c1"), colourOf ("c2"));
}

TEST_F (LocalCables, ARenamedCableGetsANewSlotAndColourAtOnce)
{
    build (makeNetworkTree ("net", { cableTree ("c1", "a"), cableTree ("c2", "a") }));
    prepare (44100.0, 16);

    // "a" already holds slot 0, so the new name "b" is appended as slot 1.
    rename ("c2", "b");
    EXPECT_EQ (cableOf ("c2").getSlotIndex(), 1);
    EXPECT_EQ (colourOf ("c2"), (juce::int64) routing::GlobalRoutingManager::getIdColour ("b").getARGB());
    EXPECT_NE (colourOf ("c2"), colourOf ("c1"));
    EXPECT_EQ (manager().getSlotIds(), juce::StringArray ({ "a", "b" }));
    // A cable is not its own target, so the only member of "b" has an empty list.
    EXPECT_TRUE (cableOf ("c2").getTargets().isEmpty());

    // The cable that kept its name keeps its old target until its name is refreshed.
    EXPECT_EQ (cableOf ("c1").getTargets().size(), 1);
    // Refreshing by the old name rebuilds the list of the cable left behind: from one target to
    // none.
    manager().refreshSlots ("a");
    EXPECT_TRUE (cableOf ("c1").getTargets().isEmpty());
}

TEST_F (LocalCables, AnUnnamedCableHasNoSlotButDrivesItsOwnOutput)
{
    build (makeNetworkTree ("net", { cableWithProbe ("c", "", "p"), makeProbeTree ("p") }));
    prepare (44100.0, 16);

    // -1 stands for no slot; the value below must therefore reach the probe without the manager.
    EXPECT_EQ (cableOf ("c").getSlotIndex(), -1);
    EXPECT_TRUE (cableOf ("c").getTargets().isEmpty());
    EXPECT_EQ (colourOf ("c"), (juce::int64) 0x000ED604);

    node ("c")->getParameterFromIndex (0)->setValueNow (0.7);
    EXPECT_DOUBLE_EQ (probeValue (node ("p")), 0.7);
}

TEST_F (LocalCables, AJoiningCableSendsTheStoredValueToItsTargetsOnly)
{
    build (makeNetworkTree ("net", { cableWithProbe ("c1", "a", "p1"), makeProbeTree ("p1"), makeProbeTree ("p2") }));
    node ("c1")->getParameterFromIndex (0)->setValueNow (0.4);

    auto joiner = cableWithProbe ("c2", "a", "p2");
    // Adding to the Nodes tree of the live network creates the node at once; the assertion guards
    // the lookups that follow.
    network->getNodeWithId ("net")->getValueTree().getChildWithName (PropertyIds::Nodes).appendChild (joiner, nullptr);
    ASSERT_NE (node ("c2"), nullptr);

    // Joining updates the lists on both sides without a call to refreshSlots, unlike the rename
    // tested above.
    EXPECT_EQ (cableOf ("c1").getTargets().size(), 1);
    EXPECT_EQ (cableOf ("c2").getTargets().size(), 1);

    // Prepared, with outputs: the joiner's assignment drives the other member, not its own output.
    prepare (44100.0, 16);
    node ("c1")->getParameterFromIndex (0)->setValueNow (0.6);
    // Both counts are read after 0.6 was sent, so only the assignment below can change them.
    const int ownBefore = countOf ("p2"), otherBefore = countOf ("p1");
    // The cable already has slot 0; assigning it again still sends the stored 0.6 to c1, whose
    // output then drives p1.
    cableOf ("c2").assignSlot (0);
    EXPECT_EQ (countOf ("p2"), ownBefore);
    EXPECT_EQ (countOf ("p1"), otherBefore + 1);
    EXPECT_DOUBLE_EQ (probeValue (node ("p1")), 0.6);
}

TEST_F (LocalCables, The65thNameHasASlotButNoStoredValue)
{
    juce::Array<juce::ValueTree> cables;

    // 65 different names take the slots 0 to 64, one more than the 64 that keep a value.
    for (int i = 0; i < 65; ++i)
        cables.add (cableTree ("c" + juce::String (i), "name" + juce::String (i)));

    build (makeNetworkTree ("net", cables));
    prepare (44100.0, 16);

    EXPECT_EQ (cableOf ("c64").getSlotIndex(), 64);
    // The node itself takes 0.9, but slot 64 lies past the stored values and reads as 0.
    node ("c64")->getParameterFromIndex (0)->setValueNow (0.9);
    EXPECT_EQ (manager().getSlotValue (64), 0.0);

    // A cable joining the 65th name is resent 0 by its slot.
    auto joiner = cableTree ("late", "name64");
    network->getNodeWithId ("net")->getValueTree().getChildWithName (PropertyIds::Nodes).appendChild (joiner, nullptr);
    ASSERT_NE (node ("late"), nullptr);
    EXPECT_EQ (cableOf ("late").getSlotIndex(), 64);
    // The 0.9 set above is overwritten: the join sends the slot's 0 to the member that was already
    // there.
    EXPECT_DOUBLE_EQ (valueOf ("c64"), 0.0);
}

TEST_F (LocalCables, TheRangeOfOneMemberIsMirroredInOneUndoStep)
{
    build (makeNetworkTree ("net", { cableTree ("c1", "a"), cableTree ("c2", "a"), cableTree ("c3", "other") }));
    network->setUndoEnabled (true);
    auto* um = network->getUndoManager();
    // Starts a fresh transaction, so the single undo below covers just the range change and its
    // mirrored copy.
    um->beginNewTransaction();

    auto p1 = node ("c1")->getParameterTree().getChild (0);
    // The undo manager is passed here, and the mirrored write has to join the same transaction or
    // c2 would keep 4.0 after the undo.
    p1.setProperty (PropertyIds::MaxValue, 4.0, um);

    EXPECT_EQ ((double) node ("c2")->getParameterTree().getChild (0)[PropertyIds::MaxValue], 4.0);
    // Another name is another group: c3 keeps its maximum of 1.0.
    EXPECT_EQ ((double) node ("c3")->getParameterTree().getChild (0)[PropertyIds::MaxValue], 1.0);

    um->undo();
    EXPECT_EQ ((double) node ("c1")->getParameterTree().getChild (0)[PropertyIds::MaxValue], 1.0);
    EXPECT_EQ ((double) node ("c2")->getParameterTree().getChild (0)[PropertyIds::MaxValue], 1.0);
}

// A member's range may be a text (a network read from XML) where another member's is a double:
// the text is compared as toDouble reads it, so "1e4294967306" is mirrored, or not, as the text
// "0" is, next to a 0 and next to a 1e10 (the number JUCE's reader makes of it).
TEST_F (LocalCables, ARangeTextMeetingADoubleIsMirroredAsTheTextZeroIs)
{
    build (makeNetworkTree ("net", { cableTree ("c1", "a"), cableTree ("c2", "a") }));
    network->setUndoEnabled (true);
    auto p1 = node ("c1")->getParameterTree().getChild (0);
    auto p2 = node ("c2")->getParameterTree().getChild (0);

    /** Whether c2's range took c1's text, after both held the double. */
    auto mirrors = [&] (double other, const juce::String& text)
    {
        p2.setProperty (PropertyIds::MaxValue, other, nullptr);
        EXPECT_TRUE (p2[PropertyIds::MaxValue].isDouble());
        p1.setProperty (PropertyIds::MaxValue, text, nullptr);
        // The type shows the outcome: a mirrored text turns c2's value into a string, a skipped
        // one leaves the double.
        return p2[PropertyIds::MaxValue].isString();
    };

    for (const double other : { 0.0, 1e10, 2.5 })
    {
        SCOPED_TRACE (other);
        // Compares the two texts with each other only; the fixed results after the loop rule out
        // that both are simply treated alike in every case.
        EXPECT_EQ (mirrors (other, "1e4294967306"), mirrors (other, "0"));
    }

    EXPECT_FALSE (mirrors (0.0, "1e4294967306")) << "equal to 0";
    EXPECT_TRUE (mirrors (1e10, "1e4294967306"));
}

TEST_F (LocalCables, TheColoursMatchAnIndependentImplementation)
{
    // One name is a single non-ASCII character given as its two UTF-8 bytes, so both sides must
    // also agree beyond ASCII.
    const juce::StringArray names { "A", "gain", juce::CharPointer_UTF8 ("\xc3\xbc"), "modulation_value" };
    juce::Array<juce::ValueTree> cables;
    juce::Array<juce::var> list;

    for (int i = 0; i < names.size(); ++i)
    {
        cables.add (cableTree ("c" + juce::String (i), names[i]));
        list.add (names[i]);
    }

    build (makeNetworkTree ("net", cables));

    const auto script = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                            .getChildFile ("nodeflow/tests/fixtures/routing/id_colour.js");
    juce::String output;
    // The names travel as one JSON argument on a single line, and the script answers with one line
    // per name, in order.
    ASSERT_EQ (quor::test::runProgram ({ "node", script.getFullPathName(), juce::JSON::toString (list, true) }, &output), 0) << output;
    const auto lines = juce::StringArray::fromLines (output.trim());
    ASSERT_EQ (lines.size(), names.size());

    for (int i = 0; i < names.size(); ++i)
    {
        // The second field of a line is the colour in hex.
        const auto fields = juce::StringArray::fromTokens (lines[i], " ", "");
        EXPECT_EQ ((juce::uint32) colourOf ("c" + juce::String (i)), (juce::uint32) fields[1].getHexValue64()) << names[i];
    }
}

TEST_F (LocalCables, TreeWalksFindNamesAndSkipBlankOnes)
{
    // "deep" sits in a folded container, so the walks have to enter child networks; the name of
    // "blank" is only spaces.
    auto inner = makeNodeTree ("container.chain", "inner", { cableTree ("deep", "b"), cableTree ("blank", "  ") });
    inner.setProperty (PropertyIds::Folded, true, nullptr);
    build (makeNetworkTree ("net", { cableTree ("c1", "b"), cableTree ("c2", "a"), inner, cableTree ("huge", juce::String::repeatedString ("x", 100000)) }));

    auto ids = Cable::collectAllIds (network->getValueTree());
    // Five cables give three ids: "b" occurs twice and counts once, and the blank name is left
    // out.
    ASSERT_EQ (ids.size(), 3);
    // Sorted, not in tree order: "b" comes first in the tree.
    EXPECT_EQ (ids[0], "a");
    EXPECT_EQ (ids[1], "b");
    EXPECT_EQ (Cable::findCableTrees (network->getValueTree(), "b").size(), 2);
    EXPECT_TRUE (Cable::findCableTrees (network->getValueTree(), "").isEmpty());

    Cable::selectConnectedNodes (network.get(), "b");
    // Selecting by name unfolds the container around a match, so that "deep" can be seen.
    EXPECT_FALSE ((bool) network->getNodeWithId ("inner")->getValueTree()[PropertyIds::Folded]);
    EXPECT_TRUE (network->isSelected (node ("deep")));
    EXPECT_TRUE (network->isSelected (node ("c1")));
    EXPECT_FALSE (network->isSelected (node ("c2")));
}

TEST_F (LocalCables, TheUnscaledKindIsListedAsUnnormalised)
{
    build (makeNetworkTree ("net", { cableTree ("u", "a", "local_cable_unscaled") }));
    ASSERT_NE (node ("u"), nullptr);

    auto registry = NodePropertyRegistry::get();
    // The kind must be known as unscaled in three places: the registry's node list, its parameter
    // query and the live node.
    EXPECT_TRUE (registry->isNodeIdListed ("UseUnnormalisedModulation", "local_cable_unscaled"));
    EXPECT_TRUE (registry->isUnscaledParameter ("local_cable_unscaled", "Value"));
    EXPECT_FALSE (node<ModulationSourceNode> ("u")->isUsingNormalisedRange());
}
