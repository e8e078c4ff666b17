// The error registry of a network: one item per node, the texts, what removal keeps, the
// root-id check and the MIDI container check.

#include "NetworkTestFixture.h"

#include "quor_test/MessagePump.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;

struct NetworkErrors : public NetworkFixture
{
    void SetUp() override
    {
        build (makeNetworkTree ("net", { makeGainTree ("a", 1.0), makeGainTree ("b", 1.0),
                                         makeNodeTree ("container.chain", "box", { makeGainTree ("inner", 1.0) }) }));
    }

    NetworkErrorRegistry& registry() { return network->getErrorRegistry(); }
};

TEST_F (NetworkErrors, OneItemPerNodeAndItsTextNamesTheNode)
{
    auto* a = node ("a");
    registry().addError (a, { Error::ChannelMismatch, 2, 1 });
    EXPECT_EQ (registry().getNumErrors(), 1);
    EXPECT_EQ (registry().getErrorMessage (a), "a - **Channel amount mismatch**:  \n`1` (expected: `2`)");

    // A second error of the same node replaces the first.
    registry().addError (a, { Error::SampleRateMismatch, 44100, 48000 });
    EXPECT_EQ (registry().getNumErrors(), 1);
    EXPECT_EQ (registry().getError (a).code, (uint32_t) Error::SampleRateMismatch);

    // A custom text replaces the code's text; any later add or remove replaces the custom text.
    registry().addError (node ("b"), { Error::InitialisationError, 0, 0 }, "custom words");
    EXPECT_EQ (registry().getErrorMessage (node ("b")), "b - custom words");
    EXPECT_EQ (registry().getErrorMessage(), "a - custom words"); // the first item, with the registry's text

    // A removal that finds nothing leaves the text of the listed errors.
    registry().removeError (node ("inner"));
    EXPECT_EQ (registry().getErrorMessage (node ("b")), "b - custom words");

    registry().removeError (node ("b"));
    EXPECT_EQ (registry().getCustomMessage(), "");
    EXPECT_EQ (registry().getErrorMessage(), "a - **Samplerate mismatch**:  \n`48000` (expected: `44100`)");
    EXPECT_EQ (registry().getErrorMessage (node ("inner")), "");
}

TEST_F (NetworkErrors, RemovalOfAnyCodeKeepsConnectionWarningsAndBypassAdvice)
{
    struct Case
    {
        uint32_t code;
        bool keptByAnyCodeRemoval;
    };

    const Case cases[] = {
        { Error::ChannelMismatch, false },
        { Error::ConnectionWarning, true },
        { Error::UseSoftBypass, true },
        { Error::CloneMismatch, false },
    };

    for (const auto& c : cases)
    {
        auto* a = node ("a");
        registry().addError (a, { c.code, 0, 1 });
        registry().removeError (a, NetworkErrorRegistry::anyRemovableCode);
        EXPECT_EQ (registry().getNumErrors(), c.keptByAnyCodeRemoval ? 1 : 0) << c.code;

        registry().removeError (a, c.code); // an explicit removal always works
        EXPECT_EQ (registry().getNumErrors(), 0) << c.code;
    }

    // Removal with another code or another node leaves the item.
    registry().addError (node ("a"), { Error::ChannelMismatch, 0, 0 });
    registry().removeError (node ("a"), Error::BlockSizeMismatch);
    registry().removeError (node ("b"));
    EXPECT_EQ (registry().getNumErrors(), 1);
    registry().removeError (nullptr, Error::ChannelMismatch);
    EXPECT_EQ (registry().getNumErrors(), 0);
}

TEST_F (NetworkErrors, ARemovedNodeTreeKeepsOnlyCodes14And17)
{
    for (const auto& c : { std::pair<const char*, uint32_t> { "a", Error::ChannelMismatch },
                           { "b", Error::ConnectionWarning },
                           { "inner", Error::UseSoftBypass } })
        registry().addError (node (c.first), { c.second, 0, 1 });

    // "a" leaves the graph itself; "inner" leaves with its container.
    auto nodes = network->getRootNode()->getValueTree().getChildWithName ("Nodes");
    nodes.removeChild (node ("a")->getValueTree(), nullptr);
    nodes.removeChild (node ("box")->getValueTree(), nullptr);

    EXPECT_EQ (registry().getNumErrors(), 2); // "b" is still in the graph
    EXPECT_EQ (registry().getError (node ("inner")).code, (uint32_t) Error::UseSoftBypass);

    nodes.removeChild (node ("b")->getValueTree(), nullptr);
    EXPECT_EQ (registry().getError (node ("b")).code, (uint32_t) Error::ConnectionWarning);
}

TEST_F (NetworkErrors, ItemsOfDeletedNodesGoAtTheNextRemoval)
{
    registry().addError (node ("a"), { Error::ChannelMismatch, 0, 0 });
    network->getRootNode()->getValueTree().getChildWithName ("Nodes").removeChild (node ("a")->getValueTree(), nullptr);
    registry().addError (node ("a"), { Error::ConnectionWarning, 0, 1 }); // stays through the removal

    ASSERT_TRUE (network->deleteIfUnused ("a"));
    EXPECT_EQ (registry().getNumErrors(), 1); // the item of the deleted node is still counted
    EXPECT_EQ (registry().getErrorMessage(), ""); // but shows nothing

    registry().removeError (node ("b"), Error::ChannelMismatch);
    EXPECT_EQ (registry().getNumErrors(), 0);
}

TEST_F (NetworkErrors, ListenersHearNewItemsAndRemovalsButNotOverwrites)
{
    struct Listener
    {
        juce::Array<Error> heard;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    } listener;

    registry().errorBroadcaster.addListener (listener, [] (Listener& l, juce::WeakReference<NodeBase>, Error e) { l.heard.add (e); }, false);

    registry().addError (node ("a"), { Error::ChannelMismatch, 0, 0 });
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return listener.heard.size() == 1; }));

    registry().addError (node ("a"), { Error::BlockSizeMismatch, 0, 0 }); // overwrite: silent
    registry().removeError (node ("a"));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return listener.heard.size() >= 2; }));
    quor::test::pumpMessages (50);

    ASSERT_EQ (listener.heard.size(), 2);
    EXPECT_EQ (listener.heard[0].code, (uint32_t) Error::ChannelMismatch);
    EXPECT_EQ (listener.heard[1].code, (uint32_t) Error::OK); // nothing left

    registry().errorBroadcaster.removeListener (listener);
}

TEST_F (NetworkErrors, RenamingTheRootRaisesCode2AndRenamingBackClearsIt)
{
    auto rootTree = network->getRootNode()->getValueTree();
    rootTree.setProperty ("ID", "renamed", nullptr);

    ASSERT_TRUE (quor::test::pumpUntil ([this] { return registry().getNumErrors() == 1; }));
    const auto e = registry().getError (network->getRootNode());
    EXPECT_EQ (e.code, (uint32_t) Error::RootIdMismatch);
    EXPECT_EQ (registry().getErrorMessage(),
               "net - ID mismatch between DSP network file and root container.  \n"
               "> Rename the root container back to `net` in order to clear this error.");

    rootTree.setProperty ("ID", "net", nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([this] { return registry().getNumErrors() == 0; }));
}

TEST_F (NetworkErrors, ANetworkBuiltWithAMismatchedRootStartsWithCode2)
{
    auto tree = makeNetworkTree ("net");
    tree.getChild (0).setProperty ("ID", "other", nullptr);
    build (tree);
    EXPECT_EQ (registry().getError (network->getRootNode()).code, (uint32_t) Error::RootIdMismatch);
}

struct MidiContainerCheck : public NetworkFixture
{
};

TEST_F (MidiContainerCheck, EventNodesNeedAMidiChainAndNoNoMidiContainerAroundThem)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree; // holds a node "user"
        bool polyphonic;
        bool passes;
    };

    auto user = [] { return makeNodeTree ("test.event_user", "user"); };

    const Case cases[] = {
        { "directly in a monophonic root", user(), false, false },
        { "directly in a polyphonic root", user(), true, true },
        { "in a midichain", makeNodeTree ("test.midichain", "m", { user() }), false, true },
        { "in a no_midi inside a midichain", makeNodeTree ("test.midichain", "m", { makeNodeTree ("test.no_midi", "n", { user() }) }), false, false },
        { "in a midichain inside a no_midi", makeNodeTree ("test.no_midi", "n", { makeNodeTree ("test.midichain", "m", { user() }) }), false, false },
        { "in a no_midi of a polyphonic network", makeNodeTree ("test.no_midi", "n", { user() }), true, false },
    };

    for (const auto& c : cases)
    {
        build (makeNetworkTree ("net", { c.tree }), c.polyphonic);
        auto* u = node ("user");
        ASSERT_NE (u, nullptr) << c.name;

        try
        {
            NetworkErrorRegistry::checkMidiContainer (u);
            EXPECT_TRUE (c.passes) << c.name;
        }
        catch (const Error& e)
        {
            EXPECT_FALSE (c.passes) << c.name;
            EXPECT_EQ (e.code, (uint32_t) Error::NoMatchingParent) << c.name;
        }
    }
}

TEST_F (MidiContainerCheck, AChildsFailedPreparationIsListedForItAndTheRootsGoesToTheCaller)
{
    // A node below the root: its error is listed for it; the network is prepared.
    build (makeNetworkTree ("net", { makeNodeTree ("test.event_user", "user") }));
    network->setNumChannels (2);
    network->prepareToPlay (44100.0, 256);
    EXPECT_EQ (network->getErrorRegistry().getError (node ("user")).code, (uint32_t) Error::NoMatchingParent);

    // The root's own check fails: the caller gets the error (a MIDI chain refuses frames).
    auto tree = makeNetworkTree ("net2");
    tree.getChild (0).setProperty (ids::FactoryPath, "container.midichain", nullptr);
    build (tree);
    network->setNumChannels (2);

    try
    {
        network->prepareToPlay (44100.0, 1);
        FAIL() << "the MIDI chain root must refuse block size 1";
    }
    catch (const Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) Error::IllegalFrameCall);
    }

    EXPECT_FALSE (network->isInitialised());

    // The lock is free again: another preparation can take it.
    ASSERT_NE (network->getNetworkLock(), nullptr);
    EXPECT_FALSE (network->getNetworkLock()->writeAccessIsLocked());
    EXPECT_FALSE (network->getNetworkLock()->isWritePending());
}

TEST_F (NetworkErrors, ANodeTreeTakenOutOfTheGraphTakesItsErrorsAlong)
{
    auto* a = node ("a");
    auto* inner = node ("inner");
    registry().addError (a, { Error::ChannelMismatch, 2, 1 });
    registry().addError (inner, { Error::SampleRateMismatch, 44100, 48000 });
    registry().addError (node ("b"), { Error::ConnectionWarning, 0, 0 });
    ASSERT_EQ (registry().getNumErrors(), 3);

    auto aTree = a->getValueTree();
    aTree.getParent().removeChild (aTree, nullptr);
    EXPECT_EQ (registry().getErrorMessage (a), "");

    auto innerTree = inner->getValueTree();
    innerTree.getParent().removeChild (innerTree, nullptr);
    EXPECT_EQ (registry().getErrorMessage (inner), "");

    // A connection warning stays until its cause is dealt with; the node is still in the graph.
    EXPECT_EQ (registry().getNumErrors(), 1);
}

TEST_F (NetworkErrors, ANodeAddedToTheGraphTakesItsPlaceInTheNodeList)
{
    EXPECT_EQ (network->getUsedNodeIds().joinIntoString (","), "net,a,b,box,inner");

    // Inserted first into the root's list, then into the container: the node list follows
    // the tree's depth-first order, not the order of creation.
    auto rootNodes = network->getRootNode()->getValueTree().getChildWithName (PropertyIds::Nodes);
    rootNodes.addChild (makeGainTree ("first", 1.0), 0, nullptr);
    auto boxNodes = node ("box")->getValueTree().getChildWithName (PropertyIds::Nodes);
    boxNodes.addChild (makeGainTree ("boxed", 1.0), 0, nullptr);

    EXPECT_EQ (network->getUsedNodeIds().joinIntoString (","), "net,first,a,b,box,boxed,inner");
}
