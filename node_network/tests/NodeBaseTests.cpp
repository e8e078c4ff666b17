// The node base: bypass, preparation, re-parenting, the parameter lookup of scripts, the
// node properties and the small tree operations of nodes.

#include "NetworkTestFixture.h"


using namespace nodeflow;
using namespace nodeflow::testfamily;

// Builds small networks from hand-made value trees and checks how nodes behave when they are
// prepared, moved, edited through their trees or called from a script. A test builds its network
// through the fixture and then fetches nodes by id as plain pointers, which belong to that
// network. Script calls go by name through call(), which looks up a slot and runs it, so they take
// a script's route rather than the C++ method's. Some tests keep a handle on a tree they passed in
// and read the node's writes through it, as value tree handles share their data.
struct NodeBaseTest : public NetworkFixture
{
    /** Calls a script method of the object by name. */
    static juce::var call (quor::ApiClass& o, const char* name, juce::Array<juce::var> args = {})
    {
        int slot = -1, numArgs = -1;

        // A misspelt name or a wrong argument count throws and so fails the test. The count must
        // match exactly, because callFunction gets only a bare pointer and a length.
        if (! o.findFunction (name, slot, numArgs) || numArgs != args.size())
            throw std::runtime_error (std::string ("no method ") + name + " taking " + std::to_string (args.size())
                                      + " arguments (found " + std::to_string (numArgs) + ")");

        return o.callFunction (slot, args.getRawDataPointer(), args.size());
    }
};

TEST_F (NodeBaseTest, TheStoredBypassStateHoldsFromConstructionAndIsAppliedOnceAtTheFirstPreparation)
{
    auto bypassedTree = makeGainTree ("off", 1.0);
    bypassedTree.setProperty ("Bypassed", true, nullptr);
    build (makeNetworkTree ("net", { bypassedTree, makeGainTree ("on", 0.5) }));

    auto* off = node<GainNode> ("off");
    auto* on = node<GainNode> ("on");
    EXPECT_TRUE (off->isBypassed());
    EXPECT_FALSE (on->isBypassed());

    // The first preparation applies the stored state once (through the node kind's own
    // setBypassed, which the base constructor cannot reach); later preparations do not.
    EXPECT_EQ (off->numBypassCalls.load(), 0);
    prepare (44100.0, 64);
    EXPECT_EQ (off->numBypassCalls.load(), 1);
    EXPECT_EQ (on->numBypassCalls.load(), 1);

    prepare (48000.0, 128);
    network->prepareToPlay (96000.0, 32);
    EXPECT_EQ (off->numBypassCalls.load(), 1);
    EXPECT_EQ (on->numBypassCalls.load(), 1);

    // A bypassed child is skipped by its chain.
    float left[2] = { 1.0f, 1.0f }, right[2] = { 1.0f, 1.0f };
    float* channels[] = { left, right };
    network->process (channels, 2, 2);
    EXPECT_EQ (left[0], 0.5f);

    // The tree drives the flag; the script's setBypassed does not write the tree.
    off->getValueTree().setProperty ("Bypassed", false, nullptr);
    EXPECT_FALSE (off->isBypassed());
    // From here the flag and the tree disagree: the flag turns true while the tree keeps the false
    // written just before.
    call (*off, "setBypassed", { true });
    EXPECT_TRUE (off->isBypassed());
    EXPECT_EQ (off->getValueTree()["Bypassed"], juce::var (false));
}

TEST_F (NodeBaseTest, APreparationResendsTheValuesOfParametersThatNoConnectionDrives)
{
    build (makeNetworkTree ("net", { makeGainTree ("free", 0.25), makeGainTree ("driven", 0.25) }));
    auto* free = node<GainNode> ("free");
    auto* driven = node<GainNode> ("driven");

    // This mark alone makes the parameter count as driven; no connection is built. Both gains are
    // then set to 1.5 directly, and the preparation puts "free" back to its parameter's 0.25 but
    // leaves "driven" at 1.5.
    driven->getParameterFromIndex (0)->getTreeWithValue().setProperty ("Automated", true, nullptr);

    // Values that reached the objects behind the tree's back are replaced by the parameter's.
    free->getObject().setGain (1.5);
    driven->getObject().setGain (1.5);
    prepare (44100.0, 64);

    EXPECT_EQ (free->getObject().gain.load(), 0.25f);
    EXPECT_EQ (driven->getObject().gain.load(), 1.5f);
    EXPECT_EQ (free->getLastSpecs().numChannels, 2);
    // Compares addresses: the node must refer to the network's own handler, not to a copy.
    EXPECT_EQ (free->getLastSpecs().voiceIndex, &network->getVoiceIndexHandler());
}

TEST_F (NodeBaseTest, SetParentMovesANodeOrRefusesALoop)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.chain", "outer", { makeNodeTree ("container.chain", "inner") }),
                                     makeGainTree ("g", 1.0) }));

    auto* g = node ("g");
    auto* outer = node ("outer");

    // Into a container by id, at an index.
    ASSERT_TRUE (g->setParent ("inner", 0).wasOk());
    EXPECT_EQ (g->getParentNode(), node ("inner"));
    EXPECT_EQ (network->getRootNode()->getChildNodes (false).size(), 1);

    // The network object stands for the root.
    ASSERT_TRUE (g->setParent (juce::var (network.get()), -1).wasOk());
    EXPECT_EQ (g->getParentNode(), network->getRootNode());
    EXPECT_EQ (network->getRootNode()->getChildNodes (false).getLast(), g);

    // Into itself or below itself: refused, nothing moves.
    for (const auto* target : { "outer", "inner" })
    {
        // outer holds inner, so either target would put outer inside itself. The parent is checked
        // along with the failure because a failed move can still change the graph, as the unknown
        // parent below shows.
        const auto r = outer->setParent (target, 0);
        EXPECT_TRUE (r.failed()) << target;
        EXPECT_EQ (outer->getParentNode(), network->getRootNode()) << target;
        EXPECT_TRUE (outer->isActive (true)) << target;
    }

    // An unknown parent takes the node out of the graph and says so.
    const auto r = g->setParent ("nowhere", 0);
    EXPECT_EQ (r.getErrorMessage(), "parent node nowhere not found.");
    EXPECT_FALSE (g->isActive (false));
    // The node is not destroyed: it stays known to the network as unused, so g can still be
    // queried.
    EXPECT_EQ (network->getUnusedNodeIds(), juce::StringArray ({ "g" }));
}

TEST_F (NodeBaseTest, SetParentRefusesToNestBeyondTheLimit)
{
    // c1 sits one level above the limit; a two-level box does not fit below it, a node does.
    auto deepest = makeNodeTree ("container.chain", "c1");

    // Each pass wraps the chain so far in a new one, so c1 ends up innermost. If the limit were
    // 10, i would run from 2 to 8 and give eight chains, which with the root make nine levels.
    // Below c1 only level 10 is then left: the box with its gain would need levels 10 and 11, a
    // single gain just 10.
    for (int i = 2; i < DspNetwork::maxNestingDepth - 1; ++i)
        deepest = makeNodeTree ("container.chain", "c" + juce::String (i), { deepest });

    build (makeNetworkTree ("net", { deepest, makeNodeTree ("container.chain", "box", { makeGainTree ("g", 1.0) }) }));
    // An unknown parent id makes setParent fail as well, so c1 must be shown to exist before the
    // refusal can be put down to the limit.
    ASSERT_NE (node ("c1"), nullptr);

    EXPECT_TRUE (node ("box")->setParent ("c1", 0).failed());
    EXPECT_EQ (node ("box")->getParentNode(), network->getRootNode());
    // Takes g out of the box, which stays where it was, and uses up the one level left.
    EXPECT_TRUE (node ("g")->setParent ("c1", 0).wasOk());
}

TEST_F (NodeBaseTest, GetParameterOnAContainerAppendsAMissingParameter)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 1.0) }));
    auto* root = network->getRootNode();

    // Asking a container for an unknown name is not a plain lookup: it creates the parameter with
    // a range of 0 to 1 and a value of 1.
    auto p = root->getScriptParameter ("Macro");
    auto* made = dynamic_cast<Parameter*> (p.getObject());
    ASSERT_NE (made, nullptr);

    const auto t = made->getTreeWithValue();
    EXPECT_EQ (t["ID"].toString(), "Macro");
    EXPECT_EQ ((double) t["MinValue"], 0.0);
    EXPECT_EQ ((double) t["MaxValue"], 1.0);
    EXPECT_EQ ((double) t["StepSize"], 0.0);
    EXPECT_EQ ((double) t["SkewFactor"], 1.0);
    EXPECT_EQ ((double) t["Value"], 1.0);
    EXPECT_EQ (root->getNumParameters(), 1);
    // The lookup by index gives the same object, so the parameter was made once and added to the
    // container's list.
    EXPECT_EQ (root->getScriptParameter (0).getObject(), made);

    // A node that is no container: unknown names and indexes give void.
    auto* g = node ("g");
    EXPECT_TRUE (g->getScriptParameter ("Macro").isVoid());
    EXPECT_TRUE (g->getScriptParameter (5).isVoid());
    EXPECT_EQ (dynamic_cast<Parameter*> (g->getScriptParameter ("Gain").getObject()), g->getParameterFromIndex (0));
    EXPECT_EQ (call (*g, "getNumParameters").operator int(), 1);

    // A container without "Parameters" child appends nothing.
    auto inner = makeNodeTree ("container.chain", "bare");
    // The fixture lets go of the first network here, so root and g are not used any further.
    build (makeNetworkTree ("net2", { inner }));
    auto* bare = node ("bare");
    bare->getValueTree().removeChild (bare->getValueTree().getChildWithName ("Parameters"), nullptr);
    // Copied after the removal, so the comparison would also show a "Parameters" child that came
    // back. The script still gets an object, although nothing is stored in the tree.
    const auto before = bare->getValueTree().createCopy();
    EXPECT_TRUE (bare->getScriptParameter ("X").isObject());
    EXPECT_TRUE (bare->getValueTree().isEquivalentTo (before));
}

TEST_F (NodeBaseTest, ChildNodesComeInTreeOrderAndDepthFirstWithRecursion)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.chain", "a", { makeGainTree ("a1", 1.0), makeGainTree ("a2", 1.0) }),
                                     makeGainTree ("b", 1.0) }));

    // Expects a script array that holds only nodes; with anything else it would dereference null.
    auto ids = [] (const juce::var& list) {
        juce::StringArray result;

        for (const auto& v : *list.getArray())
            result.add (dynamic_cast<NodeBase*> (v.getObject())->getId());

        return result;
    };

    auto* root = network->getRootNode();
    EXPECT_EQ (ids (call (*root, "getChildNodes", { false })), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (ids (call (*root, "getChildNodes", { true })), juce::StringArray ({ "a", "a1", "a2", "b" }));
    // A node that is no container answers with an empty array, not with void, so a script can loop
    // over the result.
    EXPECT_TRUE (call (*node ("b"), "getChildNodes", { true }).getArray()->isEmpty());

    // The node list follows the same order, root first.
    juce::StringArray listed;

    for (auto* n : network->getNodeList())
        listed.add (n->getId());

    EXPECT_EQ (listed, juce::StringArray ({ "net", "a", "a1", "a2", "b" }));
}

TEST_F (NodeBaseTest, NodePropertiesAreReadAndWrittenThroughTheirChildren)
{
    auto tree = makeGainTree ("g", 1.0);
    juce::ValueTree properties ("Properties");
    juce::ValueTree mode ("Property");
    mode.setProperty ("ID", "Mode", nullptr);
    mode.setProperty ("Value", "Fast", nullptr);
    properties.appendChild (mode, nullptr);
    tree.appendChild (properties, nullptr);
    build (makeNetworkTree ("net", { tree }));

    auto* g = node ("g");
    EXPECT_EQ (g->findConstant ("Mode"), 0); // one script constant per property
    EXPECT_EQ (call (*g, "get", { "Mode" }).toString(), "Fast");
    EXPECT_TRUE (call (*g, "get", { "Missing" }).isVoid());

    call (*g, "set", { "Mode", "Slow" });
    EXPECT_EQ (mode["Value"].toString(), "Slow");

    call (*g, "set", { "Name", "renamed" }); // a property of the node tree itself
    EXPECT_EQ (g->getValueTree()["Name"].toString(), "renamed");

    // An unknown name is dropped: neither a new "Property" child nor a property of the node tree
    // may appear. The copy is deep, so a stray write could not reach it too.
    const auto before = g->getValueTree().createCopy();
    call (*g, "set", { juce::var ("Unknown"), juce::var (3) }); // (const char*, int) would read as a raw array
    EXPECT_TRUE (g->getValueTree().isEquivalentTo (before));
}

TEST_F (NodeBaseTest, TitleVisibilityAndComplexDataSlots)
{
    auto tree = makeGainTree ("g", 1.0);
    juce::ValueTree complexData ("ComplexData");
    juce::ValueTree tables ("Tables");
    tables.appendChild (juce::ValueTree ("Table"), nullptr);
    tables.appendChild (juce::ValueTree ("Table"), nullptr);
    complexData.appendChild (tables, nullptr);
    tree.appendChild (complexData, nullptr);

    auto folded = makeNodeTree ("container.chain", "box", { makeGainTree ("hidden", 1.0) });
    build (makeNetworkTree ("net", { tree, folded }));

    auto* g = node ("g");
    g->getValueTree().setProperty ("Name", "", nullptr);
    EXPECT_EQ (g->getTitleText(), "g");
    g->getValueTree().setProperty ("Name", "Level", nullptr);
    EXPECT_EQ (g->getTitleText(), "Level");
    EXPECT_EQ (g->getPathWithNamespaceSeparator(), "test::gain");

    // Folding hides the container as well as its content, while a sibling outside it stays
    // visible.
    node ("box")->getValueTree().setProperty ("Folded", true, nullptr);
    EXPECT_FALSE (node ("hidden")->isVisibleInGraph());
    EXPECT_FALSE (node ("box")->isVisibleInGraph());
    EXPECT_TRUE (g->isVisibleInGraph());

    // The type "Table" leads to the "Tables" child, and slot 1 is its second entry, which gets
    // index 3. Only two slots exist, so slot 5 is refused, as are a type without a list and a node
    // without complex data.
    EXPECT_TRUE (call (*g, "setComplexDataIndex", { "Table", 1, 3 }));
    EXPECT_EQ ((int) tables.getChild (1)["Index"], 3);
    EXPECT_FALSE (call (*g, "setComplexDataIndex", { "Table", 5, 3 }));
    EXPECT_FALSE (call (*g, "setComplexDataIndex", { "SliderPack", 0, 3 }));
    EXPECT_FALSE (node ("hidden")->setComplexDataIndex ("Table", 0, 1));
}

TEST_F (NodeBaseTest, TheDynamicBypassSourceNamesTheConnectionsOwner)
{
    auto target = makeGainTree ("target", 1.0);

    // Makes a new tree on each call, because a value tree can have only one parent.
    auto connection = [] {
        juce::ValueTree c ("Connection");
        c.setProperty ("NodeId", "target", nullptr);
        c.setProperty ("ParameterId", "Bypassed", nullptr);
        return c;
    };

    struct Case
    {
        const char* name;
        std::function<juce::ValueTree()> makeSource;
        const char* expected;
    };

    const Case cases[] = {
        { "macro parameter", [&] {
              auto s = makeNodeTree ("container.chain", "src");
              juce::ValueTree ps ("Parameters"), p ("Parameter"), cs ("Connections");
              p.setProperty ("ID", "Macro", nullptr);
              cs.appendChild (connection(), nullptr);
              p.appendChild (cs, nullptr);
              ps.appendChild (p, nullptr);
              s.appendChild (ps, nullptr);
              return s; }, "src.Macro" },
        { "switch target", [&] {
              auto s = makeGainTree ("src", 1.0);
              // The connection hangs on the second target, so the result carries that target's
              // zero-based position, 1.
              juce::ValueTree sts ("SwitchTargets"), first ("SwitchTarget"), second ("SwitchTarget"), cs ("Connections");
              cs.appendChild (connection(), nullptr);
              second.appendChild (cs, nullptr);
              sts.appendChild (first, nullptr);
              sts.appendChild (second, nullptr);
              s.appendChild (sts, nullptr);
              return s; }, "src[1]" },
        { "switch target outside its list", [&] {
              auto s = makeGainTree ("src", 1.0);
              // The extra "Holder" level means that the switch target is no direct child of the
              // list; its index there is -1, and this number appears in the result as it is.
              juce::ValueTree sts ("SwitchTargets"), holder ("Holder"), st ("SwitchTarget"), cs ("Connections");
              cs.appendChild (connection(), nullptr);
              st.appendChild (cs, nullptr);
              holder.appendChild (st, nullptr);
              sts.appendChild (holder, nullptr);
              s.appendChild (sts, nullptr);
              return s; }, "src[-1]" },
        { "modulation targets", [&] {
              // This kind of source has neither a parameter name nor a position, so the node id
              // stands alone.
              auto s = makeGainTree ("src", 1.0);
              juce::ValueTree mts ("ModulationTargets");
              mts.appendChild (connection(), nullptr);
              s.appendChild (mts, nullptr);
              return s; }, "src" },
    };

    for (const auto& c : cases)
    {
        // The copy leaves target without a parent, so it can be used again for the next case.
        build (makeNetworkTree ("net", { target.createCopy(), c.makeSource() }));
        EXPECT_EQ (node ("target")->getDynamicBypassSource (true), c.expected) << c.name;
        EXPECT_EQ (node ("target")->getDynamicBypassSource (false), c.expected) << c.name;
    }

    build (makeNetworkTree ("net", { target.createCopy() }));
    EXPECT_EQ (node ("target")->getDynamicBypassSource (true), "");
}

TEST_F (NodeBaseTest, NodesWhoseHolderIsGoneDoNothing)
{
    // A counted reference outside the block keeps the node alive after its network has gone.
    NodeBase::Ptr orphan;

    {
        Holder shortLived;
        DspNetwork::Ptr n = shortLived.getOrCreate ("short");
        n->createAndAdd ("test.gain", "g", "short");
        orphan = n->getNodeWithId ("g");
        ASSERT_TRUE (orphan->checkParentNetwork());
        // Drops the holder's networks while n still refers to this one; n is released at the end
        // of the block, before shortLived, because it was declared after it.
        shortLived.clearAllNetworks();
    }

    // The network and its holder are gone; the node a script kept answers without effect.
    EXPECT_FALSE (orphan->checkParentNetwork());
    // The call is accepted but changes nothing, so the flag keeps its initial false. The other
    // calls answer in their own way: a failed result, void for the script and null for the undo
    // manager.
    orphan->setBypassed (true);
    EXPECT_FALSE (orphan->isBypassed());
    EXPECT_TRUE (orphan->setParent ("short", 0).failed());
    EXPECT_TRUE (call (*orphan, "isBypassed").isVoid());
    EXPECT_EQ (orphan->getUndoManager(), nullptr);
}
