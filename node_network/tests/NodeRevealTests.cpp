// The graph editor's reveal of a node: unfolding the containers around it up to the
// first locked one.

#include "node_network/core/NetworkIds.h"
#include "node_network/editors/NodeReveal.h"

#include <gtest/gtest.h>

namespace nodeflow
{
namespace
{

// A chain of four folded nodes, root > outer > inner > target, below a network tree. Only outer is
// locked, so a walk up from target meets one unlocked container before the lock and one beyond it.
struct NestedTrees
{
    NestedTrees()
    {
        network.appendChild (root, nullptr);
        nest (root, outer);
        nest (outer, inner);
        nest (inner, target);

        // The loop copies handles, not trees, so the property lands in the members themselves.
        for (auto t : { root, outer, inner, target })
            t.setProperty (PropertyIds::Folded, true, nullptr);

        outer.setProperty ("Locked", true, nullptr);
    }

    // Children sit in a "Nodes" list, so between two nodes the way up passes a tree that is no
    // node.
    static void nest (juce::ValueTree parent, juce::ValueTree child)
    {
        auto nodes = parent.getOrCreateChildWithName (PropertyIds::Nodes, nullptr);
        nodes.appendChild (child, nullptr);
    }

    // A missing property also reads as false here, which is why the network tree is checked with
    // hasProperty instead.
    static bool folded (const juce::ValueTree& t) { return (bool) t[PropertyIds::Folded]; }

    juce::ValueTree network { "Network" };
    juce::ValueTree root { PropertyIds::Node }, outer { PropertyIds::Node }, inner { PropertyIds::Node }, target { PropertyIds::Node };
};

TEST (NodeReveal, UnfoldsUpToAndIncludingTheFirstLockedContainerAndNamesIt)
{
    NestedTrees t;
    juce::UndoManager undo;
    undo.beginNewTransaction();

    // Tree equality means the same underlying tree, so outer itself has to come back, not a copy.
    EXPECT_EQ (NodeReveal::reveal (t.target, &undo), t.outer);
    EXPECT_FALSE (NestedTrees::folded (t.target));
    EXPECT_FALSE (NestedTrees::folded (t.inner));
    EXPECT_FALSE (NestedTrees::folded (t.outer));
    EXPECT_TRUE (NestedTrees::folded (t.root)) << "outside the locked container nothing changes";
    EXPECT_FALSE (t.network.hasProperty (PropertyIds::Folded)) << "trees that are no node are passed by";

    // With an undo manager the unfolding is one undoable step.
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (NestedTrees::folded (t.target) && NestedTrees::folded (t.inner) && NestedTrees::folded (t.outer));
}

TEST (NodeReveal, ALockedNodeNamesItselfAndWithoutALockTheWalkReachesTheRoot)
{
    {
        NestedTrees t;
        t.target.setProperty ("Locked", true, nullptr);
        // The walk starts with the node itself: a locked target is unfolded and returned, and
        // inner is never reached.
        EXPECT_EQ (NodeReveal::reveal (t.target, nullptr), t.target);
        EXPECT_FALSE (NestedTrees::folded (t.target));
        EXPECT_TRUE (NestedTrees::folded (t.inner));
    }

    {
        NestedTrees t;
        t.outer.removeProperty ("Locked", nullptr); // a missing "Locked" reads false
        // With no lock on the way, the invalid result says that nothing stopped the walk, and all
        // four nodes are open.
        EXPECT_FALSE (NodeReveal::reveal (t.target, nullptr).isValid());

        for (auto n : { t.root, t.outer, t.inner, t.target })
            EXPECT_FALSE (NestedTrees::folded (n));
    }

    // An invalid tree is accepted and gives an invalid one back.
    EXPECT_FALSE (NodeReveal::reveal ({}, nullptr).isValid());
}

} // namespace
} // namespace nodeflow
