// The node list of a network: used and unused nodes, deletion, clearing (also from another
// thread), lookups by path, and the timing scope of nodes.

#include "NetworkTestFixture.h"

#include "node_network/core/NodeIdIndex.h"
#include "quor_test/MessagePump.h"

#include <functional>
#include <thread>

using namespace nodeflow;
using namespace nodeflow::testfamily;

struct NodeLists : public NetworkFixture
{
    void SetUp() override
    {
        build (makeNetworkTree ("net", { makeGainTree ("a", 1.0), makeNodeTree ("container.chain", "box", { makeGainTree ("b", 1.0) }) }));
    }
};

TEST_F (NodeLists, ClearingTheGraphKeepsTheNodesUntilUnusedOnesAreDropped)
{
    network->getRootNode()->getScriptParameter ("Macro");
    ASSERT_EQ (network->getRootNode()->getNumParameters(), 1);

    network->clear (true, false);
    EXPECT_EQ (network->getUsedNodeIds(), juce::StringArray ({ "net" }));
    // Nodes taken out of the graph lead the node list in the order they left it.
    EXPECT_EQ (network->getUnusedNodeIds(), juce::StringArray ({ "box", "a" }));
    EXPECT_EQ (network->getRootNode()->getNumParameters(), 0);
    EXPECT_EQ (network->getNodeList().size(), 4); // "b" still lies inside "box"

    network->clear (false, true);
    juce::StringArray remaining;

    for (auto* n : network->getNodeList())
        remaining.add (n->getId());

    EXPECT_EQ (remaining, juce::StringArray ({ "net" }));
}

/** What is wrong with the network's order (empty when nothing): the nodes outside the graph
    first, then the graph's nodes in depth-first tree order; each container's children are the
    nodes of its child trees, in their order. */
juce::String orderProblem (DspNetwork& network)
{
    juce::Array<juce::ValueTree> walk;
    std::function<void (const juce::ValueTree&)> visit = [&] (const juce::ValueTree& t) {
        walk.add (t);

        for (const auto& c : t.getChildWithName (ids::Nodes))
            visit (c);
    };
    visit (network.getRootNode()->getValueTree());

    juce::Array<juce::ValueTree> inside;
    bool insideMet = false;

    for (auto* n : network.getNodeList())
    {
        const auto t = n->getValueTree();

        if (walk.contains (t))
        {
            inside.add (t);
            insideMet = true;
        }
        else if (insideMet)
        {
            return n->getId() + " outside the graph after a node of it";
        }
    }

    if (inside != walk)
        return "the graph's nodes are not listed in tree order";

    for (auto* n : network.getNodeList())
    {
        auto* container = dynamic_cast<NodeContainer*> (n);

        if (container == nullptr || ! walk.contains (n->getValueTree()))
            continue;

        juce::StringArray listed, trees;

        for (auto* c : container->getChildNodeList())
            listed.add (c->getId());

        for (const auto& c : n->getValueTree().getChildWithName (ids::Nodes))
            trees.add (c[ids::ID].toString());

        if (listed != trees)
            return n->getId() + " lists " + listed.joinIntoString (",") + " for " + trees.joinIntoString (",");
    }

    return {};
}

// The list is sorted again (and each container lists its children again) after every edit
// that adds or removes node trees: each kind of edit, and the undo and redo of each, leaves
// the list in order and every container's children as its tree holds them.
TEST_F (NodeLists, EveryKindOfEditLeavesTheListInTreeOrderAndTheChildrenAsTheTreesHoldThem)
{
    build (makeNetworkTree ("net", { makeGainTree ("a", 1.0),
                                     makeNodeTree ("container.chain", "box", { makeGainTree ("b", 1.0), makeGainTree ("c", 1.0) }),
                                     makeNodeTree ("container.split", "sp", { makeGainTree ("d", 1.0) }),
                                     makeGainTree ("e", 1.0) }));
    auto& um = enableUndo();
    auto nodesOf = [this] (const char* id) { return node (id)->getValueTree().getChildWithName (ids::Nodes); };

    struct Edit
    {
        const char* what;
        std::function<void()> apply;
    };

    const Edit edits[] = {
        { "a leaf removed", [&] { nodesOf ("box").removeChild (0, &um); } },
        { "a container removed", [&] { nodesOf ("net").removeChild (node ("sp")->getValueTree(), &um); } },
        { "a node inserted first", [&] { nodesOf ("net").addChild (makeGainTree ("f", 1.0), 0, &um); } },
        { "a container appended", [&] { nodesOf ("net").appendChild (makeNodeTree ("container.chain", "box2", { makeGainTree ("g", 1.0) }), &um); } },
        { "a node inserted in the middle of a container", [&] { nodesOf ("box2").addChild (makeGainTree ("h", 1.0), 0, &um); } },
        { "a node moved into another container", [&] { ASSERT_TRUE (node ("e")->setParent ("box2", 1).wasOk()); } },
        { "a node moved to the front of its own container", [&] { ASSERT_TRUE (node ("g")->setParent ("box2", 0).wasOk()); } },
        // A node made outside the graph is appended: the next edit puts it first.
        { "a node made outside the graph, then one of the graph removed", [&] {
              network->createNodeFromPath ("test.gain", "loose");
              nodesOf ("net").removeChild (node ("a")->getValueTree(), &um);
          } },
        { "the outside node put into the graph", [&] { ASSERT_TRUE (node ("loose")->setParent ("box", 0).wasOk()); } },
    };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.what);
        um.beginNewTransaction();
        edit.apply();
        EXPECT_EQ (orderProblem (*network), juce::String());
    }

    // Back through every step, then forward again.
    for (int i = 0; um.canUndo(); ++i)
    {
        SCOPED_TRACE ("undo " + juce::String (i));
        ASSERT_TRUE (um.undo());
        EXPECT_EQ (orderProblem (*network), juce::String());
    }

    for (int i = 0; um.canRedo(); ++i)
    {
        SCOPED_TRACE ("redo " + juce::String (i));
        ASSERT_TRUE (um.redo());
        EXPECT_EQ (orderProblem (*network), juce::String());
    }
}

TEST_F (NodeLists, ClearingFromAnotherThreadDropsTheUnusedNodesOnTheMessageThread)
{
    std::thread scripting ([this] { network->clear (true, true); });
    scripting.join();

    // Taken out of the graph at once; dropped once the message thread gets to it.
    EXPECT_EQ (network->getUsedNodeIds(), juce::StringArray ({ "net" }));
    EXPECT_TRUE (quor::test::pumpUntil ([this] { return network->getNodeList().size() == 1; }));
}

TEST_F (NodeLists, DeleteIfUnusedNeverRemovesANodeOfTheGraph)
{
    EXPECT_FALSE (network->deleteIfUnused ("a"));

    // A second node with the same id outside the graph (made with a creation target, so its
    // id is kept) is the one that goes.
    struct Target : public NodeBase::Holder {} target;
    NodeBase* twin = nullptr;
    {
        DspNetwork::ScopedNodeHolderTarget scope (*network, &target);
        twin = network->createFromValueTree (false, makeGainTree ("a", 1.0), true);
    }
    network->addNodeToList (twin);
    ASSERT_EQ (network->getNodesWithPath ("test.gain", true).size(), 3);

    EXPECT_TRUE (network->deleteIfUnused ("a"));
    EXPECT_EQ (network->getNodeWithId ("a")->getValueTree().getParent().isValid(), true);
    EXPECT_FALSE (network->deleteIfUnused ("a"));
    EXPECT_FALSE (network->deleteIfUnused ("unknown"));
}

// Every change of a holder's node list but an append counts a new version, so that the index
// of nodes by id (which holds raw pointers) never answers with a node the list dropped.
TEST_F (NodeLists, EachChangeOfAHoldersListButAnAppendCountsAVersionTheIndexFollows)
{
    struct Target : public NodeBase::Holder
    {
        using Holder::removeNodeFromList;
        using Holder::clearNodeList;
        using Holder::replaceNodeList;
    } target;

    NodeBase::Ptr x, y;
    {
        DspNetwork::ScopedNodeHolderTarget scope (*network, &target);
        x = network->createFromValueTree (false, makeGainTree ("x", 1.0), true);
        y = network->createFromValueTree (false, makeGainTree ("y", 1.0), true);
    }
    ASSERT_EQ (target.getNodeList().size(), 2);

    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool countsAVersion;
        NodeBase* foundX;
        NodeBase* foundY;
    };

    const Step steps[] = {
        { "appending a listed node", [&] { target.addNodeToList (x.get()); }, false, x.get(), y.get() },
        { "removing one", [&] { target.removeNodeFromList (0); }, true, nullptr, y.get() },
        { "appending it again", [&] { target.addNodeToList (x.get()); }, false, x.get(), y.get() },
        { "replacing the list", [&] { juce::ReferenceCountedArray<NodeBase> only; only.add (x.get()); target.replaceNodeList (only); }, true, x.get(), nullptr },
        { "clearing it", [&] { target.clearNodeList(); }, true, nullptr, nullptr },
    };

    NodeIdIndex index;

    for (const auto& step : steps)
    {
        index.find (target, "x"); // the index is up to date before the change
        const auto before = target.getNodeListVersion();
        step.change();

        EXPECT_EQ (target.getNodeListVersion() != before, step.countsAVersion) << step.what;
        EXPECT_EQ (index.find (target, "x"), step.foundX) << step.what;
        EXPECT_EQ (index.find (target, "y"), step.foundY) << step.what;
    }
}

// The look-up by id answers what a walk of the node list answers (the first listed node with
// the id, the root for the network's id), through every change of the list or of an id
// between look-ups: nodes made, renamed, renamed back by an undo, moved, taken out, dropped,
// a twin of an id listed after the first, the list sorted into tree order.
TEST_F (NodeLists, ALookUpByIdFollowsEveryChangeOfTheListAndOfTheIds)
{
    network->setUndoEnabled (true);
    auto* um = network->getUndoManager();
    const juce::StringArray wanted { "net", "a", "b", "box", "c", "made", "made1", "unknown", "" };

    const auto walk = [this] (const juce::String& id) -> NodeBase*
    {
        if (id.isNotEmpty() && id == network->getValueTree()[ids::ID].toString())
            return network->getRootNode();

        for (auto* n : network->getNodeList())
            if (id.isNotEmpty() && n->getId() == id)
                return n;

        return nullptr;
    };

    struct Target : public NodeBase::Holder {} target;
    NodeBase* twin = nullptr;

    struct Step
    {
        const char* what;
        std::function<void()> change;
    };

    const Step steps[] = {
        { "as built", [] {} },
        { "a node made from a path", [&] { network->createAndAdd ("test.gain", "made", juce::var (node ("box"))); } },
        { "a second one (a new id)", [&] { network->createAndAdd ("test.gain", "made", juce::var (network->getRootNode())); } },
        { "a renamed node", [&] { node ("a")->getValueTree().setProperty (ids::ID, "c", um); } },
        { "the rename undone", [&] { um->undo(); } },
        { "a node moved to another container", [&] { ASSERT_TRUE (node ("made")->setParent ("net", 0).wasOk()); } },
        { "a node taken out of the graph", [&] { node ("b")->setParent ({}, -1); } },
        { "a twin of an id listed after it", [&]
          {
              {
                  DspNetwork::ScopedNodeHolderTarget scope (*network, &target);
                  twin = network->createFromValueTree (false, makeGainTree ("a", 1.0), true);
              }
              network->addNodeToList (twin);
          } },
        { "the twin renamed", [&] { twin->getValueTree().setProperty (ids::ID, "c", nullptr); } },
        { "the first one renamed to the twin's id", [&] { node ("a")->getValueTree().setProperty (ids::ID, "c", nullptr); } },
        { "unused nodes dropped", [&] { network->clear (false, true); } },
        { "the graph cleared and its nodes dropped", [&] { network->clear (true, true); } },
    };

    for (const auto& step : steps)
    {
        // A look-up before the change, so that the index has something to be stale about.
        for (const auto& id : wanted)
            network->getNodeWithId (id);

        step.change();

        for (const auto& id : wanted)
            EXPECT_EQ (network->getNodeWithId (id), walk (id)) << step.what << ": \"" << id << "\"";
    }

    EXPECT_EQ (network->getNodeWithId ("net"), network->getRootNode());
}

TEST_F (NodeLists, NodesWithAPathLeaveUnconnectedOnesOutUnlessAsked)
{
    node ("b")->setParent ({}, -1);
    EXPECT_EQ (network->getNodesWithPath ("test.gain", false).size(), 1);
    EXPECT_EQ (network->getNodesWithPath ("test.gain", true).size(), 2);
    EXPECT_TRUE (network->getNodesWithPath ("test.nothing", true).isEmpty());

    EXPECT_TRUE (network->isConnectedToRoot (network->getRootNode()));
    EXPECT_TRUE (network->isConnectedToRoot (node ("a")));
    EXPECT_FALSE (network->isConnectedToRoot (node ("b")));
    EXPECT_FALSE (network->isConnectedToRoot (nullptr));
}

TEST_F (NodeLists, ParametersChangedByDataAreListedForConnectedNodes)
{
    auto* pa = node ("a")->getParameterFromIndex (0);
    auto* pb = node ("b")->getParameterFromIndex (0);
    pa->setChangedByData (true);
    pb->setChangedByData (true);
    EXPECT_EQ (network->getParametersChangedByData().size(), 2);

    node ("box")->setParent ({}, -1);
    EXPECT_EQ (network->getParametersChangedByData(), juce::Array<Parameter*> ({ pa }));
}

TEST_F (NodeLists, ProfilingRecordsBlockSizesAndSmoothsTheTime)
{
    prepare (44100.0, 128);
    auto* a = node ("a");

    float samples[2][64] = {};
    float* channels[] = { samples[0], samples[1] };

    network->process (channels, 2, 64);
    EXPECT_EQ (a->getLastBlockSize(), 0); // profiling off: nothing is measured
    EXPECT_EQ (a->getCpuUsage(), 0.0);

    network->setCpuProfilingEnabled (true);
    a->setCpuUsage (10.0);
    network->process (channels, 2, 37);
    EXPECT_EQ (a->getLastBlockSize(), 37);

    // 0.1 x a short measured time + 0.9 x 10 ms.
    EXPECT_GE (a->getCpuUsage(), 9.0);
    EXPECT_LT (a->getCpuUsage(), 9.5);

    // A preparation starts the measurement afresh.
    prepare (48000.0, 128);
    EXPECT_EQ (a->getCpuUsage(), 0.0);
}
