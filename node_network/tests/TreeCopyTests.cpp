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
