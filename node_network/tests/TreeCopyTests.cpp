// Copies of node trees for pasting and duplicating: unique ids and renamed references.

#include "ConnectionTestHelpers.h"

namespace nodeflow::testfamily
{

struct TreeCopies : public NetworkFixture
{
};

TEST_F (TreeCopies, ACopyGetsFreeIdsAndItsReferencesFollow)
{
    // chain holds gain1 and drives it through its macro; a property names the chain.
    auto gain = makeGainTree ("gain1", 1.0);
    gain.getChildWithName (ids::Parameters).getChild (0).setProperty (ids::Automated, true, nullptr);
    gain.getChildWithName (ids::Parameters).getChild (0).setProperty ("Other", 1, nullptr);

    auto chain = makeMacroContainer ("chain", { 0.0, 1.0 }, 0.5, { { "gain1", "Gain" }, { "outside", "Value" } }, { gain });
    juce::ValueTree properties (ids::Properties);
    juce::ValueTree cable (ids::Property);
    cable.setProperty (ids::ID, "Connection", nullptr);
    cable.setProperty (ids::Value, "chain", nullptr);
    properties.appendChild (cable, nullptr);
    chain.appendChild (properties, nullptr);
    chain.getChildWithName (ids::Parameters).getChild (0).setProperty (ids::Automated, false, nullptr);

    build (makeNetworkTree ("net", { chain, makeProbeTree ("outside") }));
    ASSERT_NE (node ("chain"), nullptr);
    ASSERT_NE (node ("gain1"), nullptr);

    juce::Array<DspNetwork::IdChange> changes;
    const auto copy = network->copyTreeWithUniqueIds (node ("chain")->getValueTree(), changes, true);

    ASSERT_EQ (changes.size(), 2);
    EXPECT_EQ (changes[0], DspNetwork::IdChange ("chain", "chain1"));
    EXPECT_EQ (changes[1], DspNetwork::IdChange ("gain1", "gain2"));

    EXPECT_EQ (copy[ids::ID].toString(), "chain1");
    const auto copiedGain = copy.getChildWithName (ids::Nodes).getChild (0);
    EXPECT_EQ (copiedGain[ids::ID].toString(), "gain2");

    const auto connections = copy.getChildWithName (ids::Parameters).getChild (0).getChildWithName (ids::Connections);
    EXPECT_EQ (connections.getChild (0)[ids::NodeId].toString(), "gain2");
    EXPECT_EQ (connections.getChild (1)[ids::NodeId].toString(), "outside") << "a node outside the copy keeps its id";
    EXPECT_EQ (copy.getChildWithName (ids::Properties).getChild (0)[ids::Value].toString(), "chain1");

    // "Automated" true goes, false stays; the original is untouched.
    const auto copiedParameter = copiedGain.getChildWithName (ids::Parameters).getChild (0);
    EXPECT_FALSE (copiedParameter.hasProperty (ids::Automated));
    EXPECT_TRUE (copiedParameter.hasProperty ("Other"));
    EXPECT_TRUE (copy.getChildWithName (ids::Parameters).getChild (0).hasProperty (ids::Automated));
    EXPECT_TRUE ((bool) node ("gain1")->getParameterFromIndex (0)->getTreeWithValue()[ids::Automated]);
    EXPECT_EQ (node ("chain")->getId(), "chain");

    // Without the update flag the references stay; ids already handed out are skipped.
    const auto second = network->copyTreeWithUniqueIds (node ("chain")->getValueTree(), changes, false);
    EXPECT_EQ (second[ids::ID].toString(), "chain2");
    EXPECT_EQ (second.getChildWithName (ids::Parameters).getChild (0).getChildWithName (ids::Connections).getChild (0)[ids::NodeId].toString(), "gain1");
}

// A group that comes from elsewhere (the clipboard of another network, a hand-written text)
// may hold ids the network has, ids the renaming would hand out, and one id twice. The copy
// must come out with ids of its own (among themselves and against the network's), and each
// connection of the copy must name the copy of the node it named: a group holding "g1" and
// "g2" pasted into a network with a "g1" came out with two "g2" nodes and both connections
// on the first.
TEST_F (TreeCopies, EveryNodeOfACopyGetsAnIdOfItsOwnAndEachReferenceItsOwnTarget)
{
    struct Case
    {
        const char* what;
        juce::StringArray networkIds;           // gains the network holds beside the group's place
        juce::StringArray groupIds;             // the group's gains, in order
        int referenced;                         // the group's gain its connection names
        juce::StringArray expectedIds;          // the copy's gains, in order
    };

    const Case cases[] = {
        { "the next id of a renamed one is in the group", { "g1" }, { "g1", "g2" }, 1, { "g3", "g2" } },
        { "the next id comes first in the group", { "g1" }, { "g2", "g1" }, 1, { "g2", "g3" } },
        { "a chain of next ids", { "a", "a1" }, { "a", "a1", "a2" }, 0, { "a3", "a4", "a2" } },
        { "one id twice in the group, the network without it", {}, { "x", "x" }, 0, { "x", "x1" } },
        { "one id twice in the group, the network with it", { "x" }, { "x", "x" }, 1, { "x1", "x2" } },
        { "nothing to rename", { "n" }, { "m", "k" }, 1, { "m", "k" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Array<juce::ValueTree> networkNodes;

        for (const auto& id : c.networkIds)
            networkNodes.add (makeGainTree (id, 1.0));

        build (makeNetworkTree ("net", networkNodes));

        juce::Array<juce::ValueTree> gains;

        for (const auto& id : c.groupIds)
            gains.add (makeGainTree (id, 1.0));

        // The group's macro drives each gain by id; the referenced one is named once more.
        Targets targets;

        for (const auto& id : c.groupIds)
            targets.push_back ({ id, "Gain" });

        const auto group = makeMacroContainer ("grp", { 0.0, 1.0 }, 0.5, targets, gains);
        juce::Array<DspNetwork::IdChange> changes;
        auto copy = network->copyTreeWithUniqueIds (group, changes, true);

        juce::StringArray copiedIds;

        for (const auto& g : copy.getChildWithName (ids::Nodes))
            copiedIds.add (g[ids::ID].toString());

        EXPECT_EQ (copiedIds.joinIntoString (","), c.expectedIds.joinIntoString (","));

        // The connection of the referenced gain (the first of its id) names its copy.
        const auto connections = copy.getChildWithName (ids::Parameters).getChild (0).getChildWithName (ids::Connections);
        ASSERT_EQ (connections.getNumChildren(), c.groupIds.size());
        EXPECT_EQ (connections.getChild (c.referenced)[ids::NodeId].toString(), c.expectedIds[c.groupIds.indexOf (c.groupIds[c.referenced])]);

        // Inserted, the network makes each node under the id the copy gave it.
        network->getRootNode()->getValueTree().getChildWithName (ids::Nodes).appendChild (copy, nullptr);

        for (const auto& id : c.expectedIds)
        {
            auto* made = node (id);
            ASSERT_NE (made, nullptr) << id;
            EXPECT_TRUE (made->getValueTree().isAChildOf (copy)) << id << " is the copy's";
        }
    }
}

TEST_F (TreeCopies, UpdatingReferencesTouchesOnlyTheKnownPlaces)
{
    juce::ValueTree root ("Anything");
    auto add = [&root] (const char* type, const char* key, const char* value) {
        juce::ValueTree t (type);
        t.setProperty (key, value, nullptr);
        root.appendChild (t, nullptr);
        return t;
    };

    auto connection = add ("Connection", "NodeId", "a");
    auto modTarget = add ("ModulationTarget", "NodeId", "a");
    auto switchTarget = add ("SwitchTarget", "NodeId", "a");
    auto other = add ("Node", "NodeId", "a");
    auto property = add ("Property", "ID", "Connection");
    property.setProperty (ids::Value, "a", nullptr);
    auto otherProperty = add ("Property", "ID", "Mode");
    otherProperty.setProperty (ids::Value, "a", nullptr);

    DspNetwork::updateIdReferences (root, "a", "b");

    EXPECT_EQ (connection["NodeId"].toString(), "b");
    EXPECT_EQ (modTarget["NodeId"].toString(), "b");
    EXPECT_EQ (switchTarget["NodeId"].toString(), "b");
    EXPECT_EQ (other["NodeId"].toString(), "a");
    EXPECT_EQ (property[ids::Value].toString(), "b");
    EXPECT_EQ (otherProperty[ids::Value].toString(), "a");
}

TEST_F (TreeCopies, ADeepTreeIsCopiedAndItsNestedNodeRenamed)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 1.0) }));

    juce::ValueTree top ("Node");
    auto t = top;

    for (int i = 0; i < 5000; ++i)
    {
        juce::ValueTree child ("Node");
        t.appendChild (child, nullptr);
        t = child;
    }

    t.setProperty (ids::ID, "g", nullptr);

    juce::Array<DspNetwork::IdChange> changes;
    const auto copy = network->copyTreeWithUniqueIds (top, changes, true);
    ASSERT_EQ (changes.size(), 1);
    EXPECT_EQ (changes[0].second, "g1");
}

} // namespace nodeflow::testfamily
