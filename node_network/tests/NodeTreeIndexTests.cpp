/*
 * Checks that an index of node trees finds the same nodes, in the same order, as a depth-first
 * walk of the current tree, and uses its rebuild count to see when it walks again. Several nodes
 * share one id on purpose, so each carries a label in ParameterId and the tests compare lists of
 * labels. One index lives through the whole test while the tree changes under it. The changes
 * build on each other, so their order matters.
 */
#include "node_network/core/NodeTreeIndex.h"

#include "node_network/core/NetworkIds.h"

#include <gtest/gtest.h>

namespace nodeflow
{
namespace
{
namespace ids = PropertyIds;

// The empty "Nodes" list is needed: without it childList returns an invalid tree and children
// appended to that are lost.
juce::ValueTree makeNode (const juce::String& id)
{
    juce::ValueTree n (ids::Node);
    n.setProperty (ids::ID, id, nullptr);
    n.appendChild (juce::ValueTree (ids::Nodes), nullptr);
    return n;
}

juce::ValueTree childList (const juce::ValueTree& node)
{
    return node.getChildWithName (ids::Nodes);
}

// Reads the label, not the id, because the nodes found by one lookup all have the same id.
juce::StringArray idsOf (const std::vector<juce::ValueTree>& trees)
{
    juce::StringArray result;

    for (const auto& t : trees)
        result.add (t[ids::ParameterId].toString());

    return result;
}

// The index answers what a walk of the tree answers after every kind of change of the node
// structure, and walks again only after such a change.
TEST (NodeTreeIndex, AnswersLikeAWalkAfterEveryChangeOfTheNodeStructure)
{
    juce::ValueTree network (ids::Network);
    auto root = makeNode ("root");
    network.appendChild (root, nullptr);

    auto a = makeNode ("a");
    auto b = makeNode ("b");
    auto innerA = makeNode ("a");
    a.setProperty (ids::ParameterId, "first", nullptr);
    innerA.setProperty (ids::ParameterId, "nested", nullptr);
    childList (root).appendChild (a, nullptr);
    childList (root).appendChild (b, nullptr);
    childList (b).appendChild (innerA, nullptr);

    NodeTreeIndex index (network);

    EXPECT_EQ (idsOf (index.findNodeTrees (root, "a")), juce::StringArray ("first", "nested")) << "depth-first order";
    // Taken after the first lookup, so a walk made for that lookup is already counted.
    const int walks = index.getNumRebuilds();

    // Half of the lookups ask for an id that no node has: a miss must not cause a new walk either.
    for (int i = 0; i < 100; ++i)
        index.findNodeTrees (root, i % 2 == 0 ? "a" : "missing");

    EXPECT_EQ (index.getNumRebuilds(), walks) << "lookups without a change walk nothing";

    a.setProperty (ids::Value, 1.0, nullptr);
    a.appendChild (juce::ValueTree (ids::Parameters), nullptr);
    index.findNodeTrees (root, "a");
    EXPECT_EQ (index.getNumRebuilds(), walks) << "a property or a parameter list is no node structure";

    struct Change
    {
        const char* what;
        std::function<void()> apply;
        const char* id;
        juce::StringArray expected;
    };

    auto c = makeNode ("c");
    c.setProperty (ids::ParameterId, "added", nullptr);
    auto d = makeNode ("a");
    d.setProperty (ids::ParameterId, "replaced", nullptr);

    // Starting from "first" in a and "nested" in b, c joins below "nested" and is found as "a"
    // once its id changes. Moving b to the front gives nested, added, first. Removing b takes both
    // of its nodes away, and the new list in a brings "replaced".
    const Change changes[] = {
        { "a node added deep", [&] { childList (innerA).appendChild (c, nullptr); }, "c", { "added" } },
        { "an id changed", [&] { c.setProperty (ids::ID, "a", nullptr); }, "a", { "first", "nested", "added" } },
        { "a subtree moved before the other", [&] { childList (root).moveChild (1, 0, nullptr); }, "a", { "nested", "added", "first" } },
        { "a subtree removed", [&] { childList (root).removeChild (b, nullptr); }, "a", { "first" } },
        { "a node list replaced", [&] { a.removeChild (childList (a), nullptr); a.appendChild (juce::ValueTree (ids::Nodes), nullptr); childList (a).appendChild (d, nullptr); }, "a", { "first", "replaced" } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        change.apply();
        EXPECT_EQ (idsOf (index.findNodeTrees (root, change.id)), change.expected);
    }

    // This root is outside the network the index was made for. The lookup by its own id shows that
    // the root counts as a result too.
    auto otherRoot = makeNode ("other");
    EXPECT_TRUE (index.findNodeTrees (otherRoot, "a").empty()) << "another root is walked on its own";
    EXPECT_EQ (index.findNodeTrees (otherRoot, "other").size(), 1u);
}

} // namespace
} // namespace nodeflow
