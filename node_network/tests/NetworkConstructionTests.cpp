// How a "Network" tree becomes a network: defaults, node creation and ids, lookups, the
// report of unknown node types, limits on hostile trees, and undo steps.

#include "TestNodeFamily.h"

#include "compression/zstd/ZCompressor.h"
#include "core/main_controller/MainController.h"
#include "node_network/core/EmbeddedNetworkText.h"
#include "node_network/core/NetworkFileReader.h"
#include "tools/valuetree/OutsideTreeDepth.h"

#include "quor_test/ThreadCpuTime.h"
#include "quor_test/MessagePump.h"
#include "quor_test/NestedInputs.h"
#include "quor_test/SmallStackThread.h"

#include <gtest/gtest.h>

using namespace nodeflow;
using namespace nodeflow::testfamily;

struct NetworkConstruction : public ::testing::Test
{
    DspNetwork* build (const juce::ValueTree& tree)
    {
        network = new DspNetwork (holder, tree, false);
        return network.get();
    }

    CreationErrors errors;
    Holder holder;
    DspNetwork::Ptr network;
};

TEST_F (NetworkConstruction, MissingNetworkKeysGetExactlyTheDefaultsAndPresentOnesStay)
{
    struct Case
    {
        const char* key;
        juce::var defaultValue;
        juce::var storedValue;
    };

    const Case cases[] = {
        { "AllowCompilation", false, true },
        { "AllowPolyphonic", false, true },
        { "CompileChannelAmount", 2, 5 },
        { "HasTail", true, false },
        { "SuspendOnSilence", false, true },
        { "Version", "0.0.0", "1.2.3" },
    };

    // Nothing stored: exactly the defaults (and nothing else) are added.
    auto bare = makeNetworkTree ("net");
    const auto before = bare.getNumProperties();
    DspNetwork bareNetwork (holder, bare, false);

    EXPECT_EQ (bare.getNumProperties(), before + (int) std::size (cases));

    for (const auto& c : cases)
        EXPECT_EQ (bare[c.key], c.defaultValue) << c.key;

    // Everything stored: nothing changes.
    auto stored = makeNetworkTree ("net2");

    for (const auto& c : cases)
        stored.setProperty (c.key, c.storedValue, nullptr);

    const auto copy = stored.createCopy();
    DspNetwork storedNetwork (holder, stored, false);
    EXPECT_EQ (stored.getNumProperties(), copy.getNumProperties());

    for (int i = 0; i < copy.getNumProperties(); ++i)
        EXPECT_EQ (stored[copy.getPropertyName (i)], copy[copy.getPropertyName (i)]) << copy.getPropertyName (i).toString();

    EXPECT_FALSE (storedNetwork.hasTail());
    EXPECT_TRUE (storedNetwork.canBeSuspended());

    // A polyphonic network writes its polyphony.
    auto poly = makeNetworkTree ("poly");
    DspNetwork polyNetwork (holder, poly, true);
    EXPECT_EQ (poly["AllowPolyphonic"], juce::var (true));
}

TEST_F (NetworkConstruction, NodeTreesGetTheirDefaultsOnceAndKeepStoredValues)
{
    auto plain = makeNodeTree ("test.gain", "g1");
    auto stored = makeNodeTree ("test.gain", "g2");
    stored.setProperty ("Bypassed", true, nullptr);
    stored.setProperty ("Name", "Loud", nullptr);
    stored.setProperty ("NodeColour", (int) 0xff00ff00, nullptr);
    stored.setProperty ("Comment", "kept", nullptr);

    build (makeNetworkTree ("net", { plain, stored }));

    EXPECT_EQ (plain["Bypassed"], juce::var (false));
    EXPECT_EQ (plain["Name"].toString(), "g1");
    EXPECT_EQ ((int) plain["NodeColour"], 0);
    EXPECT_EQ (plain["Comment"].toString(), "");
    EXPECT_TRUE (plain.getChildWithName ("Properties").isValid());

    EXPECT_EQ (stored["Name"].toString(), "Loud");
    EXPECT_EQ ((int) stored["NodeColour"], (int) 0xff00ff00);
    EXPECT_EQ (stored["Comment"].toString(), "kept");
    EXPECT_TRUE (network->getNodeWithId ("g2")->isBypassed());
    EXPECT_FALSE (network->getNodeWithId ("g1")->isBypassed());
}

TEST_F (NetworkConstruction, NodeIdsGetTheNextFreeTrailingNumber)
{
    build (makeNetworkTree ("net"));

    // Creating the same path without an id gives chain, chain1, chain2.
    juce::StringArray made;

    for (int i = 0; i < 3; ++i)
        made.add (dynamic_cast<NodeBase*> (network->createNodeFromPath ("container.chain", {}).getObject())->getId());

    EXPECT_EQ (made, juce::StringArray ({ "chain", "chain1", "chain2" }));

    for (const auto* id : { "osc_2", "osc3", "osc4", "osc007" })
        network->createNodeFromPath ("test.gain", id);

    struct Case
    {
        const char* wanted;
        const char* expected;
    };

    const Case cases[] = {
        { "osc_2", "osc_3" },      // the trailing number counts up
        { "osc3", "osc5" },        // osc4 is taken too
        { "free", "free" },        // unused ids stay
        { "chain", "chain3" },
        { "osc007", "osc008" },    // the digits after the leading zeros count up
        { "net", "net1" },         // the network id names the root
    };

    for (const auto& c : cases)
        EXPECT_EQ (network->makeUniqueNodeId (c.wanted), c.expected) << c.wanted;

    // A reserved id is skipped and the new one is reserved too.
    juce::StringArray reserved { "osc_3" };
    EXPECT_EQ (network->makeUniqueNodeId ("osc_2", reserved), "osc_4");
    EXPECT_TRUE (reserved.contains ("osc_4"));
}

TEST_F (NetworkConstruction, UniqueIdsSkipNodesReservedIdsAndTheNetworkIdAlike)
{
    build (makeNetworkTree ("net"));

    for (const auto* id : { "a", "a1", "a2", "a4", "ab1", "x10", "n0", "net1" })
        network->createNodeFromPath ("test.gain", id);

    struct Case
    {
        const char* wanted;
        juce::StringArray reserved;
        const char* expected;
    };

    const Case cases[] = {
        { "a", { "a3", "a5" }, "a6" },     // node ids and reserved ids interleave
        { "a", { "ab2" }, "a3" },          // an id with a longer base blocks nothing
        { "ab1", { "ab2", "ab4" }, "ab3" },
        { "x9", {}, "x9" },                // free: unchanged
        { "x10", {}, "x11" },
        { "n0", {}, "n01" },               // a trailing 0 is no number: digits are appended
        { "net", { "net2" }, "net3" },     // the network id and net1 are taken
        { "free", { "free" }, "free" },    // a wanted id that no node has is kept as it is
    };

    for (const auto& c : cases)
    {
        auto reserved = c.reserved;
        const auto id = network->makeUniqueNodeId (c.wanted, reserved);
        EXPECT_EQ (id, c.expected) << c.wanted;
        EXPECT_EQ (reserved.contains (id), id != juce::String (c.wanted) || c.reserved.contains (id)) << c.wanted;
    }
}

TEST_F (NetworkConstruction, TrailingNumbersBeyondAnyIntegerStillGiveAUniqueId)
{
    build (makeNetworkTree ("net"));

    for (const auto* id : { "n4294967296", "n99999999999999999999999", "n9223372036854775806" })
    {
        network->createNodeFromPath ("test.gain", id);
        const auto unique = network->makeUniqueNodeId (id);
        EXPECT_NE (unique, juce::String (id));
        EXPECT_EQ (network->getNodeWithId (unique), nullptr) << unique;
        EXPECT_TRUE (unique.startsWith ("n")) << unique;
    }

    EXPECT_EQ (network->makeUniqueNodeId ("n4294967296"), "n4294967297");
}

TEST_F (NetworkConstruction, TheNetworkIdGivesTheRootAndUnknownValuesGiveNothing)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 1.0) }));

    auto* root = network->getRootNode();
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (network->getNodeFromVar ("net").getObject(), root);
    EXPECT_EQ (network->getNodeFromVar (juce::var (root)).getObject(), root);
    EXPECT_EQ (network->getNodeWithId ("g")->getValueTree()["FactoryPath"].toString(), "test.gain");

    for (const auto& unknown : { juce::var(), juce::var (""), juce::var ("nothing"), juce::var (42) })
        EXPECT_TRUE (network->getNodeFromVar (unknown).isVoid()) << unknown.toString();

    // The root leads the node list; children follow in tree order.
    ASSERT_EQ (network->getNodeList().size(), 2);
    EXPECT_EQ (network->getNodeList()[0], root);
}

TEST_F (NetworkConstruction, AnUnknownChildPathBuildsTheParentAndNamesBoth)
{
    auto bad = makeNodeTree ("nofamily.thing", "mystery");
    auto good = makeGainTree ("kept", 1.0);
    build (makeNetworkTree ("net", { makeNodeTree ("container.chain", "outer", { good, bad }) }));

    auto* outer = network->getNodeWithId ("outer");
    ASSERT_NE (outer, nullptr);
    EXPECT_NE (network->getNodeWithId ("kept"), nullptr);
    EXPECT_EQ (network->getNodeWithId ("mystery"), nullptr);
    EXPECT_EQ (outer->getChildNodes (false).size(), 1);

    EXPECT_EQ (errors.get(), juce::StringArray ({ "Error at node `outer`:  \n> Can't create node with factory path `nofamily.thing`" }));
}

TEST_F (NetworkConstruction, CreateAndAddInsertsAtTheEndOfTheParent)
{
    build (makeNetworkTree ("net", { makeGainTree ("first", 1.0) }));

    auto node = network->createAndAdd ("test.gain", {}, "net");
    auto* added = dynamic_cast<NodeBase*> (node.getObject());
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->getId(), "gain");

    auto children = network->getRootNode()->getChildNodes (false);
    ASSERT_EQ (children.size(), 2);
    EXPECT_EQ (children[1], added);
    EXPECT_EQ (added->getParentNode(), network->getRootNode());

    // The node list follows the tree order.
    EXPECT_EQ (network->getNodeList()[2], added);

    EXPECT_TRUE (network->createAndAdd ("nofamily.x", {}, "net").isVoid());
}

TEST_F (NetworkConstruction, ANodeHolderTargetCollectsNewNodesWithTheirIds)
{
    build (makeNetworkTree ("net", { makeGainTree ("gain", 1.0) }));

    struct Target : public NodeBase::Holder
    {
    } target;

    {
        DspNetwork::ScopedNodeHolderTarget scope (*network, &target);
        auto* made = network->createFromValueTree (false, makeGainTree ("gain", 0.5), true);
        ASSERT_NE (made, nullptr);
        EXPECT_EQ (made->getId(), "gain"); // not renamed although the network has a "gain"
        EXPECT_TRUE (target.getNodeList().contains (made));
        EXPECT_EQ (network->getCurrentNodeHolder(), &target);
    }

    EXPECT_EQ (network->getCurrentNodeHolder(), network.get());
    EXPECT_EQ (network->getNodeList().size(), 2);
}

TEST_F (NetworkConstruction, EmptyOrForeignRootsGiveANetworkWithoutRoot)
{
    juce::ValueTree empty ("Network");
    empty.setProperty ("ID", "empty", nullptr);
    build (empty);
    EXPECT_EQ (network->getRootNode(), nullptr);
    EXPECT_TRUE (network->getNodeFromVar ("empty").isVoid());

    // Preparing marks it initialised without preparing anything; processing leaves audio alone.
    network->setNumChannels (2);
    network->prepareToPlay (44100.0, 64);
    EXPECT_TRUE (network->isInitialised());

    float samples[4] = { 0.25f, 0.5f, 0.75f, 1.0f };
    float* channels[] = { samples };
    network->process (channels, 1, 4);
    EXPECT_EQ (samples[3], 1.0f);

    juce::ValueTree foreign ("Network");
    foreign.setProperty ("ID", "foreign", nullptr);
    foreign.appendChild (juce::ValueTree ("Something"), nullptr);
    DspNetwork foreignNetwork (holder, foreign, false);
    EXPECT_EQ (foreignNetwork.getRootNode(), nullptr);
}

TEST_F (NetworkConstruction, NestingBeyondTheLimitIsReportedAndCutOff)
{
    // A chain of chains deeper than allowed; each chain holds the next.
    auto innermost = makeGainTree ("leaf", 1.0);
    auto tree = innermost;

    for (int i = DspNetwork::maxNestingDepth + 10; --i >= 0;)
        tree = makeNodeTree ("container.chain", "c" + juce::String (i), { tree });

    juce::ValueTree network_ ("Network");
    network_.setProperty ("ID", "deep", nullptr);
    network_.appendChild (makeNodeTree ("container.chain", "deep", { tree }), nullptr);
    build (network_);

    ASSERT_NE (network->getRootNode(), nullptr);
    EXPECT_EQ (network->getNodeWithId ("leaf"), nullptr);
    EXPECT_LE (network->getNodeList().size(), DspNetwork::maxNestingDepth);

    // One message for the whole cut: the chains nest 75 levels, the leaf one more.
    EXPECT_EQ (errors.get(), juce::StringArray ("The network nests 76 levels deep; only the first 64 levels were created"));
}

TEST (NetworkConstructionReport, EachCutIsAlsoAConsoleLineOfTheHoldersEngine)
{
    // The two cuts of a hostile tree, each said in the console of the engine that holds the
    // network (where the development tools show it) as well as where creation errors go.
    auto deepTree = [] {
        auto tree = makeGainTree ("leaf", 1.0);

        for (int i = DspNetwork::maxNestingDepth + 10; --i >= 0;)
            tree = makeNodeTree ("container.chain", "c" + juce::String (i), { tree });

        juce::ValueTree network ("Network");
        network.setProperty ("ID", "deep", nullptr);
        network.appendChild (makeNodeTree ("container.chain", "deep", { tree }), nullptr);
        return network;
    };

    auto wideTree = [] {
        juce::Array<juce::ValueTree> gains;

        for (int i = 0; i < DspNetwork::maxNumNodes + 100; ++i)
            gains.add (makeNodeTree ("test.gain", "g" + juce::String (i)));

        return makeNetworkTree ("wide", gains);
    };

    const struct
    {
        const char* name;
        std::function<juce::ValueTree()> tree;
        juce::String line;
    } cases[] = {
        { "nesting", deepTree, "Network deep: The network nests 76 levels deep; only the first 64 levels were created" },
        { "count", wideTree, "Network wide: The network has " + juce::String (DspNetwork::maxNumNodes + 100)
                                 + " nodes; only the first " + juce::String (DspNetwork::maxNumNodes) + " were created" },
    };

    for (const auto& c : cases)
    {
        quor::MainController mc;
        CreationErrors errors;
        Holder holder (&mc);
        DspNetwork::Ptr network = new DspNetwork (holder, c.tree(), false);

        juce::StringArray console;
        mc.getConsoleHandler().drainConsole ([&console] (const quor::CodeHandler::ConsoleMessage& m) { console.add (m.text); });
        EXPECT_TRUE (console.contains (c.line)) << c.name << ": " << console.joinIntoString ("\n");
        EXPECT_EQ (errors.get().size(), 1) << c.name;
        network = nullptr;
    }
}

TEST_F (NetworkConstruction, TenThousandNodesStopAtTheLimitWithAReport)
{
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < 10000; ++i)
        gains.add (makeNodeTree ("test.gain", "g" + juce::String (i)));

    const auto seconds = quor::test::threadSecondsFor ([&] { build (makeNetworkTree ("big", gains)); });

    EXPECT_EQ (network->getNodeList().size(), DspNetwork::maxNumNodes + 1); // and the root
    EXPECT_EQ (network->getRootNode()->getChildNodes (false).size(), DspNetwork::maxNumNodes);
    EXPECT_EQ (network->getNodeWithId ("g9999"), nullptr);
    EXPECT_LT (seconds, 60.0 * quor::test::sanitizerTimeFactor); // bounded: a hang or a quadratic blow-up fails here

    // The refused nodes are counted, not reported one by one.
    EXPECT_EQ (errors.get(), juce::StringArray ("The network has 10000 nodes; only the first 4096 were created"));
}

TEST_F (NetworkConstruction, AHundredThousandSiblingsGiveOneMessageAndTheFirst4096Nodes)
{
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < 100000; ++i)
        gains.add (makeNodeTree ("test.gain", "g" + juce::String (i)));

    build (makeNetworkTree ("big", gains));

    EXPECT_EQ (network->getRootNode()->getChildNodes (false).size(), DspNetwork::maxNumNodes);
    EXPECT_NE (network->getNodeWithId ("g4095"), nullptr);
    EXPECT_EQ (network->getNodeWithId ("g4096"), nullptr);
    EXPECT_EQ (errors.get(), juce::StringArray ("The network has 100000 nodes; only the first 4096 were created"));
}

namespace
{
/** A network file whose chains nest levels deep, written as text (no tree is built for it). */
juce::String nestedChainMarkup (int levels)
{
    juce::String open ("<Network ID=\"deep\">"), close;

    for (int i = 0; i < levels; ++i)
    {
        open << "<Node FactoryPath=\"container.chain\" ID=\"c" << i << "\">" << (i + 1 < levels ? "<Nodes>" : "");
        close = juce::String (i + 1 < levels ? "</Nodes>" : "") + "</Node>" + close;
    }

    return open + close + "</Network>";
}

/** The embedded text (Base64 of a zstd frame of the binary tree form) of a network whose
    chains nest levels deep, written byte by byte. */
juce::String nestedChainEmbeddedText (int levels)
{
    juce::MemoryBlock binary;
    {
        juce::MemoryOutputStream out (binary, false);
        out.writeString ("Network");
        out.writeCompressedInt (0);
        out.writeCompressedInt (1);

        for (int i = 0; i < levels; ++i)
        {
            out.writeString ("Node");
            out.writeCompressedInt (0);
            out.writeCompressedInt (i + 1 < levels ? 1 : 0);

            if (i + 1 < levels)
            {
                out.writeString ("Nodes");
                out.writeCompressedInt (0);
                out.writeCompressedInt (1);
            }
        }
    }

    juce::MemoryBlock compressed;
    EXPECT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().compress (binary, compressed).wasOk());
    return compressed.toBase64Encoding();
}
} // namespace

// Both readers of stored networks refuse a network that nests 10,000 levels before they
// build a tree of it (building and freeing one recurses once per level), on the stack of a
// host's worker thread. The deepest file they read still nests 128 levels: the network
// makes the first 64 and says so once.
TEST_F (NetworkConstruction, TenThousandNestedChainsAreRefusedByTheReadersAndTheDeepestReadableOneGivesOneDepthMessage)
{
    struct Case
    {
        const char* reader;
        std::function<juce::Result (int levels, juce::ValueTree&)> read;
    };

    const Case cases[] = {
        { "network file", [] (int levels, juce::ValueTree& tree) {
              const auto text = nestedChainMarkup (levels);
              return NetworkFileReader::read (text.toRawUTF8(), text.getNumBytesAsUTF8(), tree);
          } },
        { "embedded network text", [] (int levels, juce::ValueTree& tree) {
              return EmbeddedNetworkText::read (nestedChainEmbeddedText (levels), tree);
          } },
    };

    // 128 chains: a "Network", then a "Node" and a "Nodes" per level but the last.
    constexpr int deepestReadable = quor::maxOutsideTreeDepth / 2;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reader);

        quor::test::runOnThreadWithStack (256 * 1024 * quor::test::sanitizerStackFactor, [&]
        {
            juce::ValueTree tree;
            const auto r = c.read (10000, tree);
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (r.getErrorMessage().contains ("deeper than " + juce::String (quor::maxOutsideTreeDepth) + " levels")) << r.getErrorMessage();
            EXPECT_FALSE (tree.isValid());

            juce::ValueTree readable;
            const auto accepted = c.read (deepestReadable, readable);
            EXPECT_TRUE (accepted.wasOk()) << accepted.getErrorMessage();
            EXPECT_EQ (quor::test::depthOf (readable), 2 * deepestReadable);
        });
    }

    juce::ValueTree readable;
    ASSERT_TRUE (cases[0].read (deepestReadable, readable).wasOk());
    build (readable);

    ASSERT_NE (network->getRootNode(), nullptr);
    EXPECT_EQ (network->getNodeList().size(), DspNetwork::maxNestingDepth);
    EXPECT_EQ (errors.get(), juce::StringArray ("The network nests " + juce::String (deepestReadable)
                                                + " levels deep; only the first 64 levels were created"));
}

// A network file is the network itself: one without its root node is refused with that reason,
// where the holder took it for a reference by id and skipped it as not found.
TEST (NetworkFileReading, AFileIsRefusedUnlessItHoldsANetworkWithItsRootNode)
{
    struct Case
    {
        const char* text;
        const char* error; // empty: read
    };

    for (const auto& c : { Case { "<Network ID=\"x\"/>", "the network \"x\" has no root node" },
                           Case { "<Network ID=\"x\">\n</Network>", "the network \"x\" has no root node" },
                           Case { "<Foo/>", "the file holds a Foo, not a network" },
                           Case { "<Network ID=\"y\"><Node ID=\"y\" FactoryPath=\"container.chain\"/></Network>", "" } })
    {
        const juce::String text (c.text);
        juce::ValueTree tree;
        const auto r = NetworkFileReader::read (text.toRawUTF8(), text.getNumBytesAsUTF8(), tree);
        EXPECT_EQ (r.getErrorMessage(), c.error) << c.text;
        EXPECT_EQ (tree.isValid(), r.wasOk()) << c.text;
    }
}

TEST_F (NetworkConstruction, EditsWithinTheUndoIntervalAreOneStep)
{
    build (makeNetworkTree ("net", { makeGainTree ("g", 1.0) }));
    network->setUndoEnabled (true);
    auto* um = network->getUndoManager();
    ASSERT_NE (um, nullptr);

    auto* node = network->getNodeWithId ("g");
    auto tree = node->getValueTree();

    // Wait for the transaction the timer begins, so the edits start one of their own.
    um->beginNewTransaction();
    tree.setProperty ("Comment", "first", um);
    tree.setProperty ("Name", "second", um);
    EXPECT_EQ (um->getNumActionsInCurrentTransaction(), 2);

    ASSERT_TRUE (quor::test::pumpUntil ([um] { return um->getNumActionsInCurrentTransaction() == 0; }, 10000));

    tree.setProperty ("Comment", "third", um);

    ASSERT_TRUE (um->undo());
    EXPECT_EQ (tree["Comment"].toString(), "first");
    EXPECT_EQ (tree["Name"].toString(), "second");

    ASSERT_TRUE (um->undo());
    EXPECT_EQ (tree["Comment"].toString(), "");
    EXPECT_EQ (tree["Name"].toString(), "g");

    // Off: no undo manager is handed out.
    network->setUndoEnabled (false);
    EXPECT_EQ (network->getUndoManager(), nullptr);
}

TEST_F (NetworkConstruction, PostInitFunctionsStayQueuedUntilTheyReturnTrue)
{
    build (makeNetworkTree ("net"));

    int calls = 0;
    network->addPostInitFunction ([&calls] { return ++calls >= 3; });

    network->runPostInitFunctions();
    EXPECT_EQ (calls, 1);
    network->prepareToPlay (44100.0, 512); // at its start only: no channel count yet
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (network->getNumPostInitFunctions(), 1);
    network->setNumChannels (2);           // at the start of the preparation: done
    EXPECT_EQ (calls, 3);
    EXPECT_EQ (network->getNumPostInitFunctions(), 0);
    network->prepareToPlay (48000.0, 512);
    EXPECT_EQ (calls, 3);
}

TEST_F (NetworkConstruction, FamiliesComeInTheirOrderWithTheHoldersOwnBeforeTheProject)
{
    build (makeNetworkTree ("net"));

    juce::StringArray ids;

    for (auto* f : network->getFactories())
        ids.add (f->getId().toString());

    EXPECT_EQ (ids, juce::StringArray ({ "container", "core", "math", "envelope", "routing", "analyse", "fx",
                                         "control", "dynamics", "filters", "jdsp", "test", "project" }));

    // Only families that offer nodes are listed by id; every path of every family is.
    EXPECT_EQ (network->getFactoryIds(), juce::StringArray ({ "container", "core", "math", "envelope", "routing", "analyse", "fx",
                                                              "control", "dynamics", "filters", "jdsp", "test" }));
    EXPECT_TRUE (network->getAllNodePaths().contains ("container.chain"));
    EXPECT_TRUE (network->getAllNodePaths().contains ("routing.local_cable"));
    EXPECT_TRUE (network->getAllNodePaths().contains ("test.gain"));
}

namespace nodeflow::testfamily
{
namespace
{
struct NodeCapAndUndo : public NetworkConstruction
{
    /** A network of gains g0 ... g(count - 1) with undo on; gives the root's "Nodes" tree. */
    juce::ValueTree buildGains (int count)
    {
        juce::Array<juce::ValueTree> gains;

        for (int i = 0; i < count; ++i)
            gains.add (makeNodeTree ("test.gain", "g" + juce::String (i)));

        build (makeNetworkTree ("net", gains));
        network->setUndoEnabled (true);
        return network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    }
};

TEST_F (NodeCapAndUndo, NodesKeptForUndoDoNotCountAgainstTheCap)
{
    // 3,700 live gains, then 500 rounds of duplicating a gain and deleting the copy again
    // (each deleted node stays listed so that an undo can bring it back).
    auto nodes = buildGains (3700);
    auto* um = network->getUndoManager();
    for (int round = 0; round < 500; ++round)
    {
        // A duplicate of a gain (ids chosen here: the network's unique-id search is not what
        // this measures), added and deleted again.
        auto copy = makeNodeTree ("test.gain", "d" + juce::String (round));
        nodes.appendChild (copy, um);
        ASSERT_NE (network->getNodeWithId (copy[ids::ID].toString()), nullptr) << "round " << round;
        nodes.removeChild (copy, um);
    }

    ASSERT_GT (network->getNodeList().size(), DspNetwork::maxNumNodes) << "the deleted nodes are kept";

    // A node added now is made: 3,701 live nodes are below the cap.
    auto late = makeNodeTree ("test.gain", "late");
    nodes.appendChild (late, um);
    EXPECT_NE (network->getNodeWithId ("late"), nullptr);
    EXPECT_TRUE (network->getCreationRefusal (makeNodeTree ("test.gain", "another")).isEmpty());
    EXPECT_TRUE (errors.get().isEmpty()) << errors.get().joinIntoString ("\n");

    // Live nodes still stop at the cap, with the reason given before the tree is touched.
    for (int i = 0; i < 1000 && network->getRootNode()->getChildNodes (true).size() < DspNetwork::maxNumNodes; ++i)
        nodes.appendChild (makeNodeTree ("test.gain", "fill" + juce::String (i)), nullptr);

    EXPECT_EQ (network->getCreationRefusal (makeNodeTree ("test.gain", "over")),
               "The network has 4096 nodes; no more can be created");
}

TEST_F (NodeCapAndUndo, CopiesAfterThousandsOfDeletedCopiesGetTheNextFreeId)
{
    // 2,000 live gains, then 2,000 rounds of duplicating g1 and deleting the copy: the deleted
    // copies stay listed for undo, so round r's copy is the next free number, g(2000 + r).
    // A search that asked the node list once per candidate number took hours here.
    auto nodes = buildGains (2000);
    auto* um = network->getUndoManager();
    const auto original = network->getNodeWithId ("g1")->getValueTree();

    for (int round = 0; round < 2000; ++round)
    {
        juce::Array<DspNetwork::IdChange> changes;
        auto copy = network->copyTreeWithUniqueIds (original, changes, true);
        ASSERT_EQ (copy[ids::ID].toString(), "g" + juce::String (2000 + round)) << "round " << round;
        nodes.appendChild (copy, um);
        ASSERT_NE (network->getNodeWithId (copy[ids::ID].toString()), nullptr) << "round " << round;
        nodes.removeChild (copy, um);
    }

    EXPECT_GE (network->getNodeList().size(), 4000) << "the deleted copies are kept";
    EXPECT_EQ (network->makeUniqueNodeId ("g1"), "g4000");
}
} // namespace
} // namespace nodeflow::testfamily
