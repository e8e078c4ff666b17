// The outputs of control nodes with several outputs: "NumParameters" makes "SwitchTarget"
// children, each with its own connection list and holder.

#include "NetworkTestFixture.h"

#include "node_network/data/DynamicParameterList.h"

namespace nodeflow::testfamily
{
namespace
{

struct ParameterLists : public NetworkFixture
{
    // A ValueTree is a handle to shared data, so children appended to the result land in the node
    // itself. Without a "SwitchTargets" child the result is invalid and counts 0 children.
    juce::ValueTree outputs (const juce::String& id) const { return node (id)->getValueTree().getChildWithName (ids::SwitchTargets); }

    void setNumParameters (const juce::String& id, const juce::var& value)
    {
        node (id)->setNodePropertyValue ("NumParameters", value);
    }

    /** A "SwitchTarget" whose connection drives the parameter of the node. */
    static juce::ValueTree makeOutput (const juce::String& targetId, const juce::String& parameterId)
    {
        // The nesting is SwitchTarget, Connections, Connection. Tests that need just the
        // connection take it out with getChild (0) twice.
        juce::ValueTree output (ids::SwitchTarget), connections (ids::Connections), c (ids::Connection);
        c.setProperty (ids::NodeId, targetId, nullptr);
        c.setProperty (ids::ParameterId, parameterId, nullptr);
        connections.appendChild (c, nullptr);
        output.appendChild (connections, nullptr);
        return output;
    }
};

TEST_F (ParameterLists, NumParametersAddsAndRemovesOutputsThroughTheUndoManager)
{
    auto source = makeNodeTree ("test.probe", "src");
    source.appendChild (juce::ValueTree (ids::ModulationTargets), nullptr);
    build (makeNetworkTree ("net", { source }));
    // Undo has to be on before the counts change, or the later undo would have nothing to take
    // back.
    network->setUndoEnabled (true);

    parameter::dynamic_list list;
    list.initialise (node ("src"));
    EXPECT_FALSE (node ("src")->getValueTree().getChildWithName (ids::ModulationTargets).isValid()) << "the legacy list is gone";
    EXPECT_EQ (list.getNumSlots(), 0);

    setNumParameters ("src", 3);
    ASSERT_EQ (outputs ("src").getNumChildren(), 3);
    EXPECT_EQ (list.getNumSlots(), 3);

    for (const auto& output : outputs ("src"))
    {
        EXPECT_TRUE (output.hasType (ids::SwitchTarget));
        EXPECT_TRUE (output.getChildWithName (ids::Connections).isValid());
        EXPECT_EQ (output.getChildWithName (ids::Connections).getNumChildren(), 0);
    }

    // Starts a transaction of its own for the removal. Otherwise undo could take back the adding
    // of the three outputs along with it, and the count would not return to 3.
    network->getUndoManager (true)->beginNewTransaction();
    setNumParameters ("src", 1);
    EXPECT_EQ (outputs ("src").getNumChildren(), 1);
    EXPECT_EQ (list.getNumSlots(), 1);

    // Undo edits the tree without a call to the list, so the slots can only follow by the list
    // noticing the tree's change.
    network->getUndoManager (true)->undo();
    EXPECT_EQ (outputs ("src").getNumChildren(), 3) << "the removal was undoable";
    EXPECT_EQ (list.getNumSlots(), 3) << "an outside change rebuilds the slots";

    // Counts outside 0..128 are limited.
    setNumParameters ("src", 1.0e9);
    EXPECT_EQ (outputs ("src").getNumChildren(), parameter::dynamic_list::maxNumParameters);
    setNumParameters ("src", -5);
    EXPECT_EQ (outputs ("src").getNumChildren(), 0);
    EXPECT_EQ (list.getNumSlots(), 0);
}

// Covers both ways an output comes about: the first is made by the count and connected afterwards,
// the second arrives complete with its connection.
TEST_F (ParameterLists, AnOutputDrivesItsOwnConnectionsAndAnOutsideOutputRebuilds)
{
    build (makeNetworkTree ("net", { makeNodeTree ("test.probe", "src"), makeNodeTree ("test.probe", "a"), makeNodeTree ("test.probe", "b") }));

    parameter::dynamic_list list;
    list.initialise (node ("src"));
    setNumParameters ("src", 1);
    // The copy is needed because a ValueTree can have only one parent, and this connection already
    // belongs to the temporary output.
    outputs ("src").getChild (0).getChildWithName (ids::Connections).appendChild (makeOutput ("a", "Value").getChild (0).getChild (0).createCopy(), nullptr);

    // A pasted output (from outside the list) makes a slot at once.
    outputs ("src").appendChild (makeOutput ("b", "Value"), nullptr);
    // The count property was set to 1, so the second slot comes from the number of children in the
    // tree.
    ASSERT_EQ (list.getNumSlots(), 2);

    list.call (0, 0.25);
    list.call (1, 0.75);
    list.call (5, 0.5); // past the outputs: ignored
    EXPECT_DOUBLE_EQ (node<ProbeNode> ("a")->getObject().value.load(), 0.25);
    EXPECT_DOUBLE_EQ (node<ProbeNode> ("b")->getObject().value.load(), 0.75);

    // A rebuild starts every output from its last value.
    node<ProbeNode> ("b")->getObject().value.store (0.0);
    // This output has no "Connections" child and still gets a slot.
    outputs ("src").appendChild (juce::ValueTree (ids::SwitchTarget), nullptr);
    EXPECT_EQ (list.getNumSlots(), 3);
    EXPECT_DOUBLE_EQ (node<ProbeNode> ("b")->getObject().value.load(), 0.75);
}

// The tree already names a node that does not exist yet, so initialise cannot connect the output.
// The slot is made all the same, with a null target, and the connecting is left to a queued
// function.
TEST_F (ParameterLists, AFailedFirstBuildIsRetriedUntilItsTargetExists)
{
    auto source = makeNodeTree ("test.probe", "src");
    juce::ValueTree switchTargets (ids::SwitchTargets);
    switchTargets.appendChild (makeOutput ("later", "Value"), nullptr);
    source.appendChild (switchTargets, nullptr);
    addNodeProperty (source, "NumParameters", 1);
    build (makeNetworkTree ("net", { source }));

    // Building the network may have queued functions of its own, so the checks compare with this
    // number and not with zero.
    const int queuedBefore = network->getNumPostInitFunctions();
    parameter::dynamic_list list;
    list.initialise (node ("src"));
    ASSERT_EQ (list.getNumSlots(), 1);
    EXPECT_EQ (list.getSlot (0)->getHolder().getTarget(), nullptr);
    EXPECT_GT (network->getNumPostInitFunctions(), queuedBefore) << "a retry is queued";

    // The missing node must exist before the queued functions run, since the retry looks it up by
    // its id.
    network->createAndAdd ("test.probe", "later", juce::var (network->getRootNode()));
    network->runPostInitFunctions();

    ASSERT_EQ (list.getNumSlots(), 1);
    EXPECT_NE (list.getSlot (0)->getHolder().getTarget(), nullptr);
    EXPECT_EQ (network->getNumPostInitFunctions(), queuedBefore) << "the retry succeeded and is gone";

    // Shows that the retried target is really connected: the value passes through slot 0 to the
    // new node.
    list.call (0, 0.5);
    EXPECT_DOUBLE_EQ (node<ProbeNode> ("later")->getObject().value.load(), 0.5);
}

} // namespace
} // namespace nodeflow::testfamily
