/*
 * Builds small node networks and checks the value trees and the audio that result. The first group
 * of tests drives NetworkTreeBuilder, which addresses nodes by the integer index that addNode
 * returns, with 0 as the root. The second group turns direct connections into pairs of local
 * cables joined by name, with a prompt supplying that name. Both groups work on the network held
 * by the fixture, so build() has to come before a builder is made or a node is looked up.
 */
#include "ConnectionTestHelpers.h"
#include "LocalRoutingFixture.h"

#include "node_network/data/NetworkTreeBuilder.h"
#include "node_network/routing/DynamicMatrix.h"
#include "node_network/routing/LocalCable.h"
#include "node_network/routing/SendReceive.h"

using namespace nodeflow;
using namespace nodeflow::localrouting_test;

namespace treebuilder_test
{
using Cable = routing::local_cable_base;

// Adds nothing to the fixture. The separate type gives these tests their own suite name, since
// TEST_F names the suite after the fixture class.
struct TreeBuilder : public RoutingFixture {};

/** Answers the name prompt with a fixed text (or the proposal) and records the proposal. */
struct ScopedNameAnswer
{
    // With useProposal set, answerToGive is ignored and the prompt hands back whatever name it was
    // offered.
    explicit ScopedNameAnswer (juce::String answerToGive, bool useProposal = false)
    {
        // The lambda holds a raw this to fill the two arrays, so the object must stay alive and in
        // place for as long as the prompt is installed.
        Cable::setNamePrompt ([this, answerToGive, useProposal] (const juce::String& proposal, const juce::String& message)
        {
            proposals.add (proposal);
            messages.add (message);
            return useProposal ? proposal : answerToGive;
        });
    }

    // Removes the prompt before the arrays it writes to are gone. It does not put an earlier
    // prompt back, so two of these must not overlap: the end of one would also clear the other's.
    ~ScopedNameAnswer() { Cable::setNamePrompt (nullptr); }

    juce::StringArray proposals, messages;
};

struct Conversion : public RoutingFixture
{
    // Relies on the root being called "net", as in each test here; the looked-up node is used
    // without a null check.
    juce::ValueTree rootNodes() { return network->getNodeWithId ("net")->getValueTree().getChildWithName (PropertyIds::Nodes); }

    // Keeps the order of the children, so a comparison also checks where a node was inserted.
    juce::StringArray idsOf (const juce::ValueTree& list)
    {
        juce::StringArray ids;

        for (const auto& c : list)
            ids.add (c[PropertyIds::ID].toString());

        return ids;
    }
};
} // namespace treebuilder_test

using namespace treebuilder_test;

// Covers what connect() and addNode() write into the tree, and how they refuse bad indices: false
// from the one, -1 from the other.
TEST_F (TreeBuilder, IdsStayUniqueAndConnectionsMarkTheirTargets)
{
    build (makeNetworkTree ("net"));
    NetworkTreeBuilder b (network.get());

    const int g1 = b.addNode (0, "test.gain", "gain");
    const int g2 = b.addNode (0, "test.gain", "gain");
    const int probe = b.addNode (0, "test.probe", "probe");
    const int cable = b.addNode (0, "routing.local_cable", "cable");
    EXPECT_NE (b.getNodeTree (g1)[PropertyIds::ID], b.getNodeTree (g2)[PropertyIds::ID]);
    ASSERT_NE (node (b.getNodeTree (g2)[PropertyIds::ID].toString()), nullptr);

    // -1: a bypass connection that marks nothing as automated.
    EXPECT_TRUE (b.connect (cable, PropertyIds::ModulationTargets, 0, g1, -1));
    const auto bypass = b.getNodeTree (cable).getChildWithName (PropertyIds::ModulationTargets).getChild (0);
    EXPECT_EQ (bypass[PropertyIds::ParameterId].toString(), "Bypassed");
    // A missing property also reads as false here, so this passes whether the flag is absent or
    // cleared.
    EXPECT_FALSE ((bool) b.getNodeTree (g1).getChildWithName (PropertyIds::Parameters).getChild (0)[PropertyIds::Automated]);

    EXPECT_TRUE (b.connect (cable, PropertyIds::ModulationTargets, 0, probe, 0));
    EXPECT_TRUE (isAutomated (node ("probe")));

    // Outputs, parameters and nodes that do not exist: refused.
    EXPECT_FALSE (b.connect (cable, "SwitchTargets", 3, probe, 0));
    EXPECT_FALSE (b.connect (cable, PropertyIds::ModulationTargets, 0, probe, 5));
    EXPECT_FALSE (b.connect (99, PropertyIds::ModulationTargets, 0, probe, 0));
    EXPECT_EQ (b.addNode (42, "test.gain", "x"), -1);
    EXPECT_FALSE (b.ensureNodeCreated (-1));

    b.addRootParameter ("Level", { 0.0, 2.0 });
    EXPECT_TRUE ((bool) b.getNodeTree (0)[PropertyIds::ShowParameters]);
    EXPECT_EQ (b.getNodeTree (0).getChildWithName (PropertyIds::Parameters).getChild (0)[PropertyIds::ID].toString(), "Level");
}

TEST_F (TreeBuilder, ListsApplyToEachNodeAndUnknownNamesChangeNothing)
{
    build (makeNetworkTree ("net"));
    NetworkTreeBuilder b (network.get());
    const int g = b.addNode (0, "test.gain", "g");
    const int r = b.addNode (0, "routing.receive", "r");
    const auto before = b.getNodeTree (g).createCopy();

    // 77 is not the index of a node, so the list mixes valid and unknown entries.
    juce::Array<int> list { g, r, 77 };
    EXPECT_FALSE (b.setParameterValues (list, { "NoSuchParameter" }, { 0.3 }));
    // The call takes the list by reference and leaves in it none of the nodes when no name
    // matched. That is why the list is filled again before the later calls.
    EXPECT_TRUE (list.isEmpty());
    EXPECT_TRUE (b.getNodeTree (g).isEquivalentTo (before));

    list = { g, r };
    // Two names but one value: "Gain" takes 1.5 on g, while "Feedback" has no value at its
    // position and r stays at 0.0.
    EXPECT_TRUE (b.setParameterValues (list, { "Gain", "Feedback" }, { 1.5 }));
    EXPECT_EQ ((double) b.getNodeTree (g).getChildWithName (PropertyIds::Parameters).getChild (0)[PropertyIds::Value], 1.5);
    EXPECT_EQ ((double) b.getNodeTree (r).getChildWithName (PropertyIds::Parameters).getChild (0)[PropertyIds::Value], 0.0);

    list = { g, r };
    b.setFolded (list);
    list = { g };
    b.setComment (list, "note");
    list = { r };
    b.setNodeProperties (list, { { "Connection", "x" }, { "Extra", 3 } });
    EXPECT_TRUE ((bool) b.getNodeTree (r)[PropertyIds::Folded]);
    EXPECT_EQ (b.getNodeTree (g)[PropertyIds::Comment].toString(), "note");
    EXPECT_EQ ((int) b.getNodeTree (r).getChildWithName (PropertyIds::Properties).getChildWithProperty (PropertyIds::ID, "Extra")[PropertyIds::Value], 3);

    // A container's node is the network's to make.
    const int c = b.addNode (0, "container.chain", "c");
    const int numNodes = network->getNodeList().size();
    // True means that a node exists for the index, not that one was made: the count stays the
    // same.
    EXPECT_TRUE (b.ensureNodeCreated (c));
    EXPECT_EQ (network->getNodeList().size(), numNodes);
}

// An impulse runs through a feedback loop that is one block long. With a block of 16 and a gain of
// 0.5, left gives 1, 0.5, 0.25 at samples 0, 16, 32, and right, fed by left and its own loop,
// gives 1, 1, 0.75.
TEST_F (TreeBuilder, ABuiltNetworkWithFeedbackMatrixAndCablesMatchesScipy)
{
    constexpr int blockSize = 16, length = 96;
    build (makeNetworkTree ("net"));
    NetworkTreeBuilder b (network.get());

    // The receive comes before the send in the chain, so what is sent in one block can only be
    // picked up in the next. This order makes the delay equal to blockSize.
    const int receive = b.addNode (0, "routing.receive", "r");
    ASSERT_GE (b.addNode (0, "routing.matrix", "m"), 0);
    const int send = b.addNode (0, "routing.send", "s");
    const int driver = b.addNode (0, "routing.local_cable", "driver");
    const int follower = b.addNode (0, "routing.local_cable", "follower");

    juce::Array<int> list { driver, follower };
    // The shared LocalId joins the two cables: a value set on driver reaches follower, which
    // passes it on to parameter 0 of the receive.
    b.setNodeProperties (list, { { "LocalId", "feedback" } });
    EXPECT_TRUE (b.setConnectionTargets (send, { receive }));
    EXPECT_TRUE (b.connect (follower, PropertyIds::ModulationTargets, 0, receive, 0));

    prepare (44100.0, blockSize);

    // Left to left and sent to right, right to right.
    auto& m = objectOf<routing::dynamic_matrix> (node ("m")).getMatrix();
    m.addConnection (0, 0);
    m.addSendConnection (0, 1);
    m.addConnection (1, 1);

    list = { driver };
    b.setParameterValues (list, { "Value" }, { 0.5 });
    // Stops the test before any audio runs if the value did not travel through both cables, as the
    // outputs would then differ for a reason unrelated to the matrix.
    ASSERT_FLOAT_EQ (objectOf<routing::receive<cable::dynamic>> (node ("r")).feedback, 0.5f);

    std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
    left[0] = 1.0f;
    const auto out = run ({ left, right }, blockSize);

    // Left: x + 0.5 y[n - B]; right: left + 0.5 right[n - B].
    const auto expectedLeft = runReference ("feedback_lfilter.py", { "0.5", juce::String (blockSize), juce::String (length), "1.0" });
    // Must be fatal: a StringArray gives an empty string past its end, which would read as 0.0 in
    // the loop below.
    ASSERT_EQ (expectedLeft.size(), length);
    juce::StringArray args { "0.5", juce::String (blockSize), juce::String (length) };
    // The left result becomes the input of the second run, which mirrors the matrix sending left
    // into right.
    args.addArray (expectedLeft);
    const auto expectedRight = runReference ("feedback_lfilter.py", args);
    ASSERT_EQ (expectedRight.size(), length);

    for (int i = 0; i < length; ++i)
    {
        EXPECT_NEAR (out[0][(size_t) i], expectedLeft[i].getDoubleValue(), 1e-6) << i;
        EXPECT_NEAR (out[1][(size_t) i], expectedRight[i].getDoubleValue(), 1e-6) << i;
    }
}

//==============================================================================
TEST_F (Conversion, AModulationConnectionBecomesASourceAndATargetCableInOneUndoStep)
{
    auto source = cableTree ("X", "");
    juce::ValueTree targets (PropertyIds::ModulationTargets);
    targets.appendChild (makeConnectionTree ("p", "Value"), nullptr);
    source.appendChild (targets, nullptr);
    build (makeNetworkTree ("net", { source, makeGainTree ("g", 1.0), makeProbeTree ("p") }));
    // Undo is switched on after the build and the snapshot follows, so the single undo() at the
    // end has to return to exactly this state.
    network->setUndoEnabled (true);
    const auto before = network->getValueTree().createCopy();

    ScopedNameAnswer answer ({}, true);
    auto connection = node ("X")->getValueTree().getChildWithName (PropertyIds::ModulationTargets).getChild (0);
    Cable::convertConnectionToLocalCable (network.get(), connection);

    ASSERT_EQ (answer.proposals.size(), 1);
    EXPECT_EQ (answer.proposals[0], "X_mod_v");
    // The source cable lands right after X and the target cable right before p, with g left
    // between them.
    EXPECT_EQ (idsOf (rootNodes()), juce::StringArray ({ "X", "X_mod_source", "g", "X_mod_target", "p" }));

    const auto s = rootNodes().getChild (1);
    const auto t = rootNodes().getChild (3);
    EXPECT_EQ (s[PropertyIds::FactoryPath].toString(), "routing.local_cable");
    // The old direct connection is now split: X drives the source cable, and the target cable
    // drives p.
    EXPECT_EQ (node ("X")->getValueTree().getChildWithName (PropertyIds::ModulationTargets).getChild (0)[PropertyIds::NodeId].toString(), "X_mod_source");
    EXPECT_EQ (t.getChildWithName (PropertyIds::ModulationTargets).getChild (0)[PropertyIds::NodeId].toString(), "p");
    ASSERT_NE (node ("X_mod_target"), nullptr);
    EXPECT_EQ (objectOf<Cable> (node ("X_mod_target")).getName(), "X_mod_v");
    // Tests that the property is absent, which is stricter than reading it as false.
    EXPECT_FALSE (t.getChildWithName (PropertyIds::Parameters).getChild (0).hasProperty (PropertyIds::Automated));

    network->getUndoManager()->undo();
    EXPECT_TRUE (network->getValueTree().isEquivalentTo (before));
}

TEST_F (Conversion, AMacroConnectionPutsTheSourceFirstAndARepeatAddsOnlyATarget)
{
    auto container = makeMacroContainer ("C", { 0.0, 1.0 }, 0.5, { { "p", "Value" }, { "q", "Value" } },
                                         { makeGainTree ("g", 1.0) });
    build (makeNetworkTree ("net", { container, makeProbeTree ("p"), makeProbeTree ("q") }));

    ScopedNameAnswer answer ({}, true);
    // Fetches the list afresh on each call, because the conversions below change its contents.
    auto connections = [this] { return node ("C")->getValueTree().getChildWithName (PropertyIds::Parameters).getChild (0)
                                                   .getChildWithName (PropertyIds::Connections); };

    Cable::convertConnectionToLocalCable (network.get(), connections().getChild (0));
    ASSERT_EQ (answer.proposals[0], "C_Macro_v");
    const auto inner = node ("C")->getValueTree().getChildWithName (PropertyIds::Nodes);
    EXPECT_EQ (inner.getChild (0)[PropertyIds::ID].toString(), "C_Macro_source");
    EXPECT_EQ (inner.getChild (0)[PropertyIds::FactoryPath].toString(), "routing.local_cable"); // a 0..1 macro: scaled

    // The same name again: one more target cable, no second source.
    const int numBefore = (int) Cable::findCableTrees (network->getValueTree(), "C_Macro_v").size();
    // Looked up by node id, since the first conversion has replaced p's connection and q's
    // position in the list is not a given.
    Cable::convertConnectionToLocalCable (network.get(), connections().getChildWithProperty (PropertyIds::NodeId, "q"));
    EXPECT_EQ (Cable::findCableTrees (network->getValueTree(), "C_Macro_v").size(), numBefore + 1);
    EXPECT_EQ (connections().getNumChildren(), 1); // the source cable's connection only
    EXPECT_EQ (connections().getChild (0)[PropertyIds::NodeId].toString(), "C_Macro_source");
}

TEST_F (Conversion, EqualRangesGiveAnUnscaledCableAndACancelChangesNothing)
{
    // The same range goes to the macro and to the probe's parameter, which is the case that needs
    // no scaling between them.
    const InvertibleParameterRange range (0.0, 10.0);
    auto container = makeMacroContainer ("C", range, 5.0, { { "p", "Value" } });
    build (makeNetworkTree ("net", { container, makeProbeTree ("p", range) }));
    auto connection = [this] { return node ("C")->getValueTree().getChildWithName (PropertyIds::Parameters).getChild (0)
                                                 .getChildWithName (PropertyIds::Connections).getChild (0); };

    {
        // An empty answer counts as a cancel. The enclosing block ends this object before the next
        // one installs its own prompt.
        ScopedNameAnswer cancel ({});
        const auto before = network->getValueTree().createCopy();
        Cable::convertConnectionToLocalCable (network.get(), connection());
        EXPECT_TRUE (network->getValueTree().isEquivalentTo (before));
    }

    ScopedNameAnswer answer ("level_v");
    Cable::convertConnectionToLocalCable (network.get(), connection());
    const auto trees = Cable::findCableTrees (network->getValueTree(), "level_v");
    // One source and one target cable; the loop then checks that both took over the 0..10 range.
    ASSERT_EQ (trees.size(), 2);

    for (const auto& t : trees)
    {
        EXPECT_EQ (t[PropertyIds::FactoryPath].toString(), "routing.local_cable_unscaled");
        EXPECT_EQ ((double) t.getChildWithName (PropertyIds::Parameters).getChild (0)[PropertyIds::MaxValue], 10.0);
    }
}
