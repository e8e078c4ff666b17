// The clone container: active clones, split modes, keeping the clones equal through the
// tree, the displayed clones, duplicating and deleting clones, and the clone parameter
// holder that gives every clone a value of its own.

#include "NetworkTestFixture.h"

#include "node_network/connections/DynamicChain.h"
#include "node_network/containers/CloneNode.h"
#include "node_network/containers/ParallelNode.h"
#include "quor_test/ThreadCpuTime.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/MessagePump.h"

#include <cmath>
#include <limits>

namespace nodeflow::testfamily
{
namespace
{

/** A clone: a chain holding one gain node. */
juce::ValueTree makeGainClone (int index, double gain)
{
    // The index goes into both ids: index 2 gives chain "clone2" holding gain "g2". The tests
    // fetch nodes by these ids, so two clones must not share an index.
    const auto suffix = juce::String (index);
    return makeNodeTree ("container.chain", "clone" + suffix, { makeGainTree ("g" + suffix, gain) });
}

/** A clone: a chain holding a probe whose "Value" ranges over 20..20000. */
juce::ValueTree makeProbeClone (int index)
{
    // The parameter list is written out by hand so that the probe has a wide range with a minimum
    // above zero. A value passed on raw then differs clearly from one mapped into the range: 0.5
    // maps to 10010.
    const auto suffix = juce::String (index);
    auto probe = makeNodeTree ("test.probe", "p" + suffix);
    juce::ValueTree parameters (ids::Parameters), p (ids::Parameter);
    p.setProperty (ids::ID, "Value", nullptr);
    p.setProperty (ids::MinValue, 20.0, nullptr);
    p.setProperty (ids::MaxValue, 20000.0, nullptr);
    p.setProperty (ids::Value, 20.0, nullptr);
    parameters.appendChild (p, nullptr);
    probe.appendChild (parameters, nullptr);
    return makeNodeTree ("container.chain", "clone" + suffix, { probe });
}

struct Clones : public NetworkFixture
{
    // Builds a network holding just the clone container "cl", then sets the count and the split
    // mode through the node's parameters, which exist only once the node is built. Tests that call
    // this in a loop fetch the container anew for each case and don't keep the earlier pointer.
    CloneNode* buildClones (const juce::Array<juce::ValueTree>& clones, int numClones, int splitMode)
    {
        auto cloneTree = makeNodeTree ("container.clone", "cl", clones);
        build (makeNetworkTree ("net", { cloneTree }));
        auto* cl = node<CloneNode> ("cl");
        cl->getParameterFromName ("NumClones")->setValueInTree ((double) numClones);
        cl->getParameterFromName ("SplitSignal")->setValueInTree ((double) splitMode);
        return cl;
    }

    // `count` is how many clones the tree holds, `numClones` how many of them are to be active.
    // Most tests let the two differ so that some clones lie beyond the active count.
    CloneNode* buildGainClones (int count, double gain, int numClones, int splitMode)
    {
        juce::Array<juce::ValueTree> clones;

        for (int i = 0; i < count; ++i)
            clones.add (makeGainClone (i, gain));

        return buildClones (clones, numClones, splitMode);
    }

    // An empty string means that no error is registered for the node.
    juce::String errorText (NodeBase* n) const { return network->getErrorRegistry().getErrorMessage (n); }

    // Reads what the probe in the clone of this index, "p0", "p1" and so on, holds now. The value
    // is an atomic, hence the load().
    double probeValue (int index) const { return node<ProbeNode> ("p" + juce::String (index))->getObject().value.load(); }
};

//==============================================================================
TEST_F (Clones, TheActiveCountBypassesTheClonesBeyondIt)
{
    auto* cl = buildGainClones (4, 0.5, 2, 0);
    prepare (44100.0, 64);
    const auto& clones = cl->getChildNodeList();
    // An ASSERT, since the checks below index the list up to 3 and must not run on a shorter one.
    ASSERT_EQ (clones.size(), 4);

    EXPECT_EQ (cl->getCloneManager().getNumActiveClones(), 2);
    EXPECT_FALSE (clones[0]->isBypassed() || clones[1]->isBypassed());
    EXPECT_TRUE (clones[2]->isBypassed() && clones[3]->isBypassed());
    EXPECT_FALSE ((bool) clones[2]->getValueTree()[ids::Bypassed]) << "the run-time state only";
    // The parameter's upper limit follows the number of clones present (4), not the number active
    // (2).
    EXPECT_EQ ((double) cl->getParameterFromName ("NumClones")->getTreeWithValue()[ids::MaxValue], 4.0);

    // Serial: two clones of 0.5 in a row.
    EXPECT_FLOAT_EQ (runBlock (*cl, 2, 64)[1][10], 0.25f * input (1, 10));

    // Zero (below the range, as a script may set it): every clone bypassed, one active.
    cl->setNumClones (0.0);
    // The active count stays at 1 although the loop below finds all four clones bypassed, so the
    // count alone doesn't tell whether anything processes.
    EXPECT_EQ (cl->getCloneManager().getNumActiveClones(), 1);

    for (auto* c : clones)
        EXPECT_TRUE (c->isBypassed());

    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), 1.0e300, -1.0e300 })
    {
        // Back to a valid count first, so that each bad value meets the same state. Only the lower
        // bound of 1 is checked afterwards; whether a bad value is ignored or limited is left open
        // here.
        cl->setNumClones (3.0);
        cl->setNumClones (bad);
        EXPECT_GE (cl->getCloneManager().getNumActiveClones(), 1) << bad;
    }

    // Bypassed: only the first clone processes.
    cl->setNumClones (4.0);
    // With four active clones in series the factor would be 0.5^4 = 0.0625. Bypassing the
    // container leaves a single clone at work, hence 0.5.
    cl->setBypassed (true);
    EXPECT_FLOAT_EQ (runBlock (*cl, 2, 64)[0][3], 0.5f * input (0, 3));
}

TEST_F (Clones, CopyAndParallelSumWhatTheActiveClonesMake)
{
    struct Case
    {
        int numActive, mode, numChannels;
        float factor; // output = factor x input
    };

    // Copy gives each active clone the input and sums the results, so n clones of 0.5 make n x
    // 0.5. Parallel adds the clones' output for silence to the input, which leaves the factor at
    // 1. Serial multiplies: 0.5^3 = 0.125. With five channels even Copy expects the input
    // unchanged, while 1, 2 and 16 channels are processed.
    const Case cases[] = {
        { 2, 2, 2, 1.0f },  // Copy: 0.5 + 0.5
        { 3, 2, 2, 1.5f },  // Copy: three halves
        { 3, 2, 1, 1.5f },
        { 3, 2, 16, 1.5f },
        { 3, 1, 2, 1.0f },  // Parallel: the clones make nothing from silence
        { 3, 1, 5, 1.0f },  // five channels pass unchanged
        { 3, 2, 5, 1.0f },
        { 3, 0, 2, 0.125f } // Serial
    };

    for (const auto& k : cases)
    {
        auto* cl = buildGainClones (4, 0.5, k.numActive, k.mode);
        prepare (44100.0, 32, k.numChannels);
        EXPECT_EQ (cl->getSplitMode(), k.mode);
        // The container's "IsVertical" property follows the split mode: true for Serial (0), false
        // for Parallel and Copy.
        EXPECT_EQ ((bool) cl->getValueTree()["IsVertical"], k.mode == 0);

        const auto audio = runBlock (*cl, k.numChannels, 32);
        // The last channel is the one checked, so processing that stopped after the first two
        // would show up in the 16-channel row. The tolerance allows for rounding when the clones
        // are summed.
        EXPECT_NEAR (audio[(size_t) k.numChannels - 1][7], k.factor * input (k.numChannels - 1, 7), 1.0e-5)
            << "active " << k.numActive << ", mode " << k.mode << ", " << k.numChannels << " channels";
    }
}

TEST_F (Clones, AddingACloneRaisesACountThatShowedThemAll)
{
    // Starting at 4 the count equals its maximum and has to grow with the clones; starting at 2
    // the user has chosen fewer, and adding a clone must leave that choice alone.
    for (const int numActive : { 4, 2 })
    {
        auto* cl = buildGainClones (4, 0.5, numActive, 0);
        prepare (44100.0, 32);

        cl->getNodeTree().appendChild (makeGainClone (4, 0.5), nullptr);
        auto* count = cl->getParameterFromName ("NumClones");
        EXPECT_EQ ((double) count->getTreeWithValue()[ids::Value], numActive == 4 ? 5.0 : 2.0);
        EXPECT_EQ ((double) count->getTreeWithValue()[ids::MaxValue], 5.0);
        EXPECT_EQ (cl->getChildNodeList()[4]->isBypassed(), numActive == 2) << "a clone beyond the count starts bypassed";

        // Taking the fifth clone away lowers the maximum to 4 again, so a count of 5 has to come
        // down with it, while a count of 2 stays.
        cl->getNodeTree().removeChild (4, nullptr);
        EXPECT_EQ ((double) count->getTreeWithValue()[ids::Value], numActive == 4 ? 4.0 : 2.0);
    }
}

// A container's count or index from a network file is text: one whose exponent an int cannot
// hold reads as "0" reads (parser_text), where JUCE's reader wrapped the exponent and read 1e10,
// when the container checks it again after a change of its children.
TEST_F (Clones, ACountOrIndexTextWithAnExponentBeyondAnIntReadsAsZeroWhenTheChildrenChange)
{
    struct Row
    {
        const char* name;
        // Builds a network of its own, puts `number` into the parameter's tree, changes the
        // children and returns the count or index that the container ends up with.
        std::function<int (Clones& f, const juce::var& number)> read;
    };

    const Row rows[] = {
        { "clone count when a clone is added", [] (Clones& f, const juce::var& number) {
              auto* cl = f.buildGainClones (4, 0.5, 2, 0);
              // The var is written straight into the tree, because setValueInTree is given a
              // double in these tests and the text would be lost. Adding a clone then makes the
              // container check the stored text again.
              cl->getParameterFromName ("NumClones")->getTreeWithValue().setProperty (ids::Value, number, nullptr);
              cl->getNodeTree().appendChild (makeGainClone (4, 0.5), nullptr);
              return cl->getCloneManager().getNumActiveClones();
          } },
        { "branch index when a child is removed", [] (Clones& f, const juce::var& number) {
              f.build (makeNetworkTree ("net", { makeNodeTree ("container.branch", "b", {
                  makeGainTree ("g0", 0.5), makeGainTree ("g1", 0.25), makeGainTree ("g2", 0.125) }) }));
              auto* b = f.node<BranchNode> ("b");
              b->getParameterFromName ("Index")->getTreeWithValue().setProperty (ids::Value, number, nullptr);
              // Two of the three branches remain, so the index is checked against a smaller range
              // than the one it was set in.
              b->getNodeTree().removeChild (0, nullptr);
              return b->getCurrentIndex();
          } },
    };

    // 4294967306 is 2^32 + 10, so an exponent wrapped to 32 bits would become 10. The expected
    // result comes from running the same steps with "0", which keeps the test independent of the
    // limits that the container applies to a zero.
    for (const auto& row : rows)
        EXPECT_EQ (row.read (*this, "1e4294967306"), row.read (*this, "0")) << row.name;
}

TEST_F (Clones, CloneStructureErrorsAreRegisteredAndClearedAtTheNextCheck)
{
    // A bare gain node stands where a clone should be. The root of a clone has to be a container,
    // even if it would hold a single node.
    buildClones ({ makeGainTree ("g", 1.0) }, 1, 0);
    EXPECT_EQ (errorText (node ("cl")), juce::String ("cl - clone root element must be a container"));
    EXPECT_EQ (network->getErrorRegistry().getError (node ("cl")).code, (uint32_t) Error::CloneMismatch);

    auto* cl = buildGainClones (2, 1.0, 2, 0);
    // An empty chain is a container, so it passes the first rule, but it lacks the gain that the
    // other two clones hold.
    cl->getNodeTree().appendChild (makeNodeTree ("container.chain", "odd"), nullptr);
    EXPECT_EQ (errorText (cl), juce::String ("cl - clone doesn't match"));

    // Removing the odd clone changes the children, which runs the check again and clears the error
    // without any further call.
    cl->getNodeTree().removeChild (2, nullptr);
    EXPECT_TRUE (errorText (cl).isEmpty());
}

TEST_F (Clones, AContainerInsideTheCloneReportsParametersOfItsOwn)
{
    auto clone = makeGainClone (0, 1.0);
    juce::ValueTree parameters (ids::Parameters), p (ids::Parameter);
    p.setProperty (ids::ID, "Macro", nullptr);
    parameters.appendChild (p, nullptr);
    // The list is added to the clone's root chain itself, not to the gain inside it, whose
    // parameters are allowed.
    clone.appendChild (parameters, nullptr);

    buildClones ({ clone }, 1, 0);
    EXPECT_EQ (errorText (node ("clone0")), juce::String ("clone0 - A cloned container must not have any parameters of its own"));
    EXPECT_EQ (node ("clone0")->getNumParameters(), 1) << "the parameter is made all the same";
}

TEST_F (Clones, TheDisplayedClonesFollowTheTextWithinTheCloneCount)
{
    struct Case
    {
        const char* text;
        int numClones;
        juce::Array<int> expected;
    };

    // The text counts clones from 1, the result from 0, so "1;3-4" gives 0, 2 and 3. Semicolons
    // and commas both separate. A 0 names no clone and is dropped, a range without a start begins
    // at the first clone ("-3" gives 0 to 2), and numbers beyond the count are limited to the last
    // clone. Text that names nothing shows the first clone.
    const Case cases[] = {
        { "1;3-4", 4, { 0, 2, 3 } },
        { "", 4, { 0 } },
        { "0, 2", 4, { 1 } },
        { " 2 - 3 ;;", 4, { 1, 2 } },
        { "1-2000000000", 5, { 0, 1, 2, 3, 4 } },
        { "-3", 4, { 0, 1, 2 } },
        { "99999999999999999999", 3, { 2 } },
        { "abc", 3, { 0 } },
    };

    for (const auto& k : cases)
    {
        juce::BigInteger set;
        // The range up to two billion must be cut to the clone count before it is walked; a loop
        // over the whole range would take too long. Thread time is measured so that a busy machine
        // doesn't fail the test.
        EXPECT_LT (quor::test::threadSecondsFor ([&] { set = CloneNode::parseDisplayedClones (k.text, k.numClones); }), 1.0) << k.text;

        juce::Array<int> indices;
        // getHighestBit() is -1 for an empty set, so the loop then doesn't run and the index list
        // stays empty.
        for (int i = 0; i <= set.getHighestBit(); ++i)
            if (set[i])
                indices.add (i);

        EXPECT_EQ (indices, k.expected) << k.text;
    }

    auto* cl = buildGainClones (4, 1.0, 4, 0);
    EXPECT_TRUE (cl->shouldShowClone (3)) << "ShowClones is true when absent";

    // With ShowClones false the "DisplayedClones" text decides, which hides the second clone
    // (index 1) here.
    cl->getValueTree().setProperty ("ShowClones", false, nullptr);
    cl->getValueTree().setProperty ("DisplayedClones", "1;3-4", nullptr);
    EXPECT_TRUE (cl->shouldShowClone (0) && cl->shouldShowClone (2) && cl->shouldShowClone (3));
    EXPECT_FALSE (cl->shouldShowClone (1));
}

TEST_F (Clones, PropertiesAndConnectionsInsideOneCloneReachEveryClone)
{
    // Each gain carries a connection list (as a source node does), so that the clones have
    // equal places for connections.
    juce::Array<juce::ValueTree> clones;

    for (int i = 0; i < 3; ++i)
    {
        auto clone = makeGainClone (i, 1.0);
        clone.getChildWithName (ids::Nodes).appendChild (makeNodeTree ("test.probe", "q" + juce::String (i)), nullptr);
        // Child 0 is the gain, since the probe was appended behind it. The list has to be added to
        // all three clones alike, or they would no longer match.
        clone.getChildWithName (ids::Nodes).getChild (0).appendChild (juce::ValueTree (ids::Connections), nullptr);
        clones.add (clone);
    }

    auto* cl = buildClones (clones, 3, 0);
    network->setUndoEnabled (true);

    // The edit starts in the middle clone, so it has to travel both to an earlier and to a later
    // one. It goes through the undo manager, while the bypass and connection edits below pass
    // nullptr; mirroring has to work either way.
    node ("g1")->getValueTree().setProperty (ids::NodeColour, (juce::int64) 0xff112233, network->getUndoManager());

    for (const auto* id : { "g0", "g1", "g2" })
        EXPECT_EQ ((juce::int64) node (id)->getValueTree()[ids::NodeColour], (juce::int64) 0xff112233) << id;

    // A clone's own bypass stays its own; a node's inside the clones is mirrored.
    node ("clone1")->getValueTree().setProperty (ids::Bypassed, true, nullptr);
    EXPECT_FALSE ((bool) node ("clone0")->getValueTree()[ids::Bypassed]);
    EXPECT_FALSE ((bool) node ("clone2")->getValueTree()[ids::Bypassed]);
    node ("g2")->getValueTree().setProperty (ids::Bypassed, true, nullptr);
    EXPECT_TRUE ((bool) node ("g0")->getValueTree()[ids::Bypassed]);

    // A connection in clone 0 to the probe of clone 0 appears in every clone, aimed at that
    // clone's probe.
    juce::ValueTree connection (ids::Connection);
    connection.setProperty (ids::NodeId, "q0", nullptr);
    connection.setProperty (ids::ParameterId, "Value", nullptr);
    // The source's id can't be copied as it stands: the connection aims at "q0", and in clone 2
    // the same entry has to name "q2". Otherwise all clones would drive the probe of the first.
    node ("g0")->getValueTree().getChildWithName (ids::Connections).appendChild (connection, nullptr);

    for (int i = 0; i < 3; ++i)
    {
        const auto list = node ("g" + juce::String (i))->getValueTree().getChildWithName (ids::Connections);
        ASSERT_EQ (list.getNumChildren(), 1) << i;
        EXPECT_EQ (list.getChild (0)[ids::NodeId].toString(), "q" + juce::String (i));
    }

    // The connection was added in clone 0 and is removed in clone 1: the mirrored entries are
    // equals, and none of them is the master.
    node ("g1")->getValueTree().getChildWithName (ids::Connections).removeChild (0, nullptr);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (node ("g" + juce::String (i))->getValueTree().getChildWithName (ids::Connections).getNumChildren(), 0) << i;

    // Three clones hold a probe at this place, yet the result is 2, as the tree that was passed in
    // is left out.
    EXPECT_EQ (cl->collectEquivalentTrees (node ("q2")->getValueTree(), true).size(), 2);
    // The path counts every tree on the way: the clone, its "Nodes" list, the node.
    const auto path = cl->getIndexPath (node ("q2")->getValueTree());
    ASSERT_EQ (path.size(), 3);
    // The first step is clone 2, the last is the probe's place 1 behind the gain. The middle step,
    // the position of the "Nodes" list in the clone, isn't checked.
    EXPECT_EQ (path.getFirst(), 2);
    EXPECT_EQ (path.getLast(), 1);
    // Comparing two ValueTrees tells whether they refer to the same underlying tree, so an equal
    // probe from another clone would fail here.
    EXPECT_EQ (CloneNode::resolveIndexPath (cl->getNodeTree(), path), node ("q2")->getValueTree());
}

TEST_F (Clones, DuplicateAppendsCopiesOfTheFirstCloneAsOneUndoableStep)
{
    auto* cl = buildGainClones (2, 0.5, 2, 0);
    prepare (44100.0, 32);
    network->setUndoEnabled (true);

    // The count is limited to 1..128, and text without a number gives 1.
    EXPECT_EQ (CloneNode::parseCloneCount ("1e9"), 128);
    EXPECT_EQ (CloneNode::parseCloneCount ("3"), 3);
    EXPECT_EQ (CloneNode::parseCloneCount ("-4"), 1);
    EXPECT_EQ (CloneNode::parseCloneCount ("nonsense"), 1);

    // The number includes the clone being copied: 3 appends two copies, which takes the two
    // existing clones to four.
    cl->duplicateClones (CloneNode::parseCloneCount ("3"));
    ASSERT_EQ (cl->getChildNodeList().size(), 4);

    juce::StringArray idsSeen;

    for (auto* c : cl->getChildNodeList())
    {
        // Repeated ids are not added, so the list reaches 8 (four clones with two ids each) only
        // if the copies were given new ids at both levels.
        idsSeen.addIfNotAlreadyThere (c->getId());
        idsSeen.addIfNotAlreadyThere (c->getChildNodes (false)[0]->getId());
    }

    EXPECT_EQ (idsSeen.size(), 8) << idsSeen.joinIntoString (" ");
    EXPECT_TRUE (errorText (cl).isEmpty());

    network->getUndoManager (true)->undo();
    EXPECT_EQ (cl->getNodeTree().getNumChildren(), 2) << "one undo takes both copies away";

    // Delete leaves the first clone; the others' nodes leave the network later.
    cl->duplicateClones (4);
    ASSERT_EQ (cl->getNodeTree().getNumChildren(), 5);
    cl->getValueTree().setProperty ("DisplayedClones", "1-2", nullptr);
    // The id is taken before the deletion, as the node itself may be gone by the time it is looked
    // up.
    const auto removedId = cl->getChildNodeList()[4]->getId();

    cl->deleteClones();
    EXPECT_EQ (cl->getNodeTree().getNumChildren(), 1);
    EXPECT_FALSE (cl->getValueTree().hasProperty ("DisplayedClones"));
    // The tree shrinks at once, but the node objects go later, so messages have to be pumped until
    // the lookup finds nothing.
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return network->getNodeWithId (removedId) == nullptr; }));
}

TEST_F (Clones, AnEmptyCloneContainerMakesItsFirstClone)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.clone", "cl") }));
    auto* cl = node<CloneNode> ("cl");
    ASSERT_EQ (cl->getChildNodeList().size(), 1);
    EXPECT_EQ (cl->getChildNodeList()[0]->getId(), juce::String ("cl_child"));
    // The colour is compared as a 64-bit number, because an opaque ARGB value doesn't fit a signed
    // 32-bit int.
    EXPECT_EQ ((juce::int64) cl->getChildNodeList()[0]->getValueTree()[ids::NodeColour], (juce::int64) 0xff949494);
    EXPECT_TRUE ((bool) cl->getValueTree()["ShowClones"]);
}

//==============================================================================
TEST_F (Clones, ACloneHolderGivesEveryCloneItsOwnValue)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.clone", "cl", { makeProbeClone (0), makeProbeClone (1), makeProbeClone (2) }),
                                     makeNodeTree ("test.probe", "outside") }));
    auto* cl = node<CloneNode> ("cl");

    parameter::clone_holder::Ptr holder (new parameter::clone_holder());
    auto* p0 = node ("p0")->getParameterFromName ("Value");
    // The holder is given the first clone's parameter alone. From it, it finds the surrounding
    // container and the matching parameter in the other clones, hence three targets.
    holder->setParameter (node ("p0"), p0->getDynamicParameter());
    EXPECT_EQ (holder->getCloneContainer(), cl);
    ASSERT_EQ (holder->getNumCloneTargets(), 3);

    // Normalised values are mapped into each target's range.
    holder->sendToClone (0, 0.5);
    holder->sendToClone (1, 0.5);
    holder->sendToClone (2, 0.25);
    // 20 + 0.5 x (20000 - 20) = 10010.
    EXPECT_DOUBLE_EQ (probeValue (0), 10010.0);
    EXPECT_DOUBLE_EQ (probeValue (1), 10010.0);
    EXPECT_DOUBLE_EQ (probeValue (2), 20.0 + 0.25 * 19980.0);

    // Without normalising, the value reaches the target as it is, even though 0.5 lies below the
    // probe's range. The setting is put back because the replay below expects mapped values.
    holder->setNormalised (false);
    holder->sendToClone (0, 0.5);
    EXPECT_DOUBLE_EQ (probeValue (0), 0.5);
    holder->setNormalised (true);

    // A clone that does not exist yet: the value is only stored (appended). Non-finite
    // values and negative indices are dropped.
    holder->sendToClone (5, 0.75);
    holder->sendToClone (-1, 0.5);
    holder->sendToClone (1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (holder->getLastValues(), (std::vector<double> { 0.5, 0.5, 0.25, 0.75 }));

    // A new clone: the targets are rebuilt and the stored values replayed.
    holder->sendToClone (0, 0.0);
    cl->getNodeTree().appendChild (makeProbeClone (3), nullptr);
    ASSERT_EQ (holder->getNumCloneTargets(), 4);
    EXPECT_DOUBLE_EQ (probeValue (3), 20.0 + 0.75 * 19980.0);
    EXPECT_DOUBLE_EQ (probeValue (0), 20.0);

    // The values of at most 128 clones are kept, without growing while sending.
    {
        // The count covers the sending loop alone. Indices 0 to 3 have targets, those from 4 to
        // 127 extend the stored list, and the rest must not; storage therefore has to be reserved
        // beforehand.
        const quor::test::ScopedAllocationCounter counter;

        for (int i = 0; i < 200; ++i)
            holder->sendToClone (i, 0.5);

        EXPECT_EQ (counter.getNumAllocations(), 0);
    }

    EXPECT_EQ (holder->getLastValues().size(), (size_t) parameter::clone_holder::maxNumValues);
}

TEST_F (Clones, ACloneHolderRefusesUnclonedNodesAndOtherClonesThanTheFirst)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.clone", "cl", { makeProbeClone (0), makeProbeClone (1) }),
                                     makeNodeTree ("test.probe", "outside") }));

    parameter::clone_holder::Ptr holder (new parameter::clone_holder());
    // The probe "outside" isn't within a clone container. The holder registers the error on that
    // node and keeps neither a container nor a target.
    holder->setParameter (node ("outside"), node ("outside")->getParameterFromName ("Value")->getDynamicParameter());
    EXPECT_EQ (errorText (node ("outside")), juce::String ("outside - Can't connect clone source to uncloned node"));
    EXPECT_EQ (network->getErrorRegistry().getError (node ("outside")).code, (uint32_t) Error::CloneMismatch);
    EXPECT_EQ (holder->getCloneContainer(), nullptr);
    EXPECT_EQ (holder->getTarget(), nullptr);

    // The second clone's probe is refused as well: the holder takes the first clone as its
    // starting point for the others.
    holder->setParameter (node ("p1"), node ("p1")->getParameterFromName ("Value")->getDynamicParameter());
    EXPECT_EQ (errorText (node ("p1")), juce::String ("p1 - You need to connect the first clone"));
    EXPECT_EQ (holder->getNumCloneTargets(), 0);

    // Connecting the first clone clears the error of that node.
    holder->setParameter (node ("p0"), node ("p0")->getParameterFromName ("Value")->getDynamicParameter());
    EXPECT_EQ (holder->getNumCloneTargets(), 2);
    EXPECT_TRUE (errorText (node ("p0")).isEmpty());
}

TEST_F (Clones, CloneListenersHearTheActiveCount)
{
    struct CountListener : public wrap::clone_manager::Listener
    {
        void numClonesChanged (int n) override { counts.add (n); }
        juce::Array<int> counts;
    };

    auto* cl = buildGainClones (4, 1.0, 1, 0);
    CountListener listener;
    cl->getCloneManager().addNumClonesListener (&listener);
    // Adding the same listener a second time must not make it hear each change twice.
    cl->getCloneManager().addNumClonesListener (&listener);

    cl->setNumClones (3.0);
    cl->setNumClones (3.0);
    // Starting from 1 active clone, the first 3 is reported and the repeated 3 is not. The 9 is
    // limited to the four clones present and reported as 4, so listeners hear the limited count
    // and not the requested one.
    cl->setNumClones (9.0);
    EXPECT_EQ (listener.counts, (juce::Array<int> { 3, 4 }));
    EXPECT_EQ (cl->getCloneManager().getTotalNumClones(), 4);
}

} // namespace
} // namespace nodeflow::testfamily

namespace nodeflow
{
namespace
{
TEST (CloneManager, ListenersAreListedOnceToldOfChangesOnlyAndGoneOnesAreSkipped)
{
    // Stands in for a container, so the listener handling is tested without a network. The using
    // declaration makes setActiveCount public here, and a total of 16 leaves room for the counts
    // used below.
    struct Manager : public wrap::clone_manager
    {
        int getTotalNumClones() const override { return 16; }
        using clone_manager::setActiveCount;
    };

    struct Counter : public wrap::clone_manager::Listener
    {
        void numClonesChanged (int n) override { counts.add (n); }
        juce::Array<int> counts;
    };

    Manager manager;
    Counter a;
    // On the heap, so that it can be destroyed while the manager still lists it.
    auto b = std::make_unique<Counter>();

    manager.addNumClonesListener (&a);
    manager.addNumClonesListener (&a);
    manager.addNumClonesListener (b.get());
    manager.setActiveCount (3);
    EXPECT_EQ (a.counts, juce::Array<int> ({ 3 })) << "listed once";
    EXPECT_EQ (b->counts, juce::Array<int> ({ 3 }));

    manager.setActiveCount (3);
    EXPECT_EQ (a.counts.size(), 1) << "an unchanged count tells nobody";

    // The listener goes without being removed first. The next change must notice this and still
    // reach the listeners that are left.
    b.reset();
    manager.setActiveCount (5);
    EXPECT_EQ (a.counts.getLast(), 5) << "a destroyed listener is skipped";
    EXPECT_EQ (manager.getNumActiveClones(), 5);

    manager.removeNumClonesListener (&a);
    manager.setActiveCount (6);
    // The count has moved on to 6, but the removed listener's last entry is still the 5 from
    // before.
    EXPECT_EQ (a.counts.getLast(), 5);
}
} // namespace
} // namespace nodeflow
