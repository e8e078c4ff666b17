// The container base (child lists, script access, preparation and its errors, graph sizes)
// and the serial containers (chain, modchain, midichain, offline, sidechain).

#include "NetworkTestFixture.h"

#include "quor_test/AllocationCounter.h"

#include <cmath>
#include <limits>

namespace nodeflow::testfamily
{
namespace
{

// Builds small networks from value trees, prepares them and compares what the child nodes record
// with the expected result. A test builds its network first, because the helpers look nodes up by
// id in the current network, and it prepares before it runs blocks. Recorder nodes serve as
// probes: their log keeps blocks and events in order of arrival, and their specs keep the sizes
// they were prepared with. Errors are read per node from the network's registry, so a test can
// tell a failing child from its container.
struct Containers : public NetworkFixture
{
    // The cast gives null for a node that is not a container. childIds and most tests use the
    // result unchecked, so the id has to name a container in the current network.
    NodeContainer* container (const juce::String& id) const { return dynamic_cast<NodeContainer*> (network->getNodeWithId (id)); }

    // Ids come in list order, so comparing the result checks positions as well as membership.
    juce::StringArray childIds (const juce::String& id) const
    {
        juce::StringArray result;

        for (auto* c : container (id)->getChildNodeList())
            result.add (c->getId());

        return result;
    }

    // Hands out the node's own object and no copy, so a test can clear the log through it just
    // before the run it wants to look at.
    Recorder& recorder (const juce::String& id) const { return node<RecorderNode> (id)->getObject(); }

    // A node without a listed error reads as Error::OK, which is how the tests ask for "no error".
    Error errorOf (const juce::String& id) const { return network->getErrorRegistry().getError (node (id)); }

    // The events differ in timestamp and ignored flag alone, so a difference in a log comes from
    // these two.
    static quor::QuorEvent noteAt (int timestamp, bool ignored = false)
    {
        quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, 60, 100, 1);
        e.setTimestamp (timestamp);
        e.ignoreEvent (ignored);
        return e;
    }
};

// Turns a log into one string that shows order and sizes together: an event at 10 becomes "ev10",
// a block of 22 samples with two channels and no events "b22x2e0". Entries of a kind other than
// 'e' are written as blocks.
juce::String describeRecorderLog (const std::vector<Recorder::Entry>& log)
{
    juce::StringArray parts;

    for (const auto& e : log)
        parts.add (e.kind == 'e' ? "ev" + juce::String (e.value)
                                 : "b" + juce::String (e.value) + "x" + juce::String (e.numChannels) + "e" + juce::String (e.numEvents));

    return parts.joinIntoString (" ");
}

//==============================================================================
TEST_F (Containers, ScriptsReadMoveAndRemoveChildrenByIndex)
{
    // "a" and "b" start beside the box and "c" inside it, so a move has to change two child lists.
    build (makeNetworkTree ("net", { makeGainTree ("a", 1.0), makeGainTree ("b", 1.0),
                                     makeNodeTree ("container.chain", "box", { makeGainTree ("c", 1.0) }) }));
    auto* box = container ("box");
    // Stops the test here, since the box is dereferenced from now on.
    ASSERT_NE (box, nullptr);

    // Moving a node into another container at an index.
    box->assign (0, juce::var (node ("a")));
    // The move takes "a" out of its old parent, and inserting at 0 pushes "c" to index 1, which
    // the next reads and the removal rely on.
    EXPECT_EQ (childIds ("net"), juce::StringArray ({ "b", "box" }));
    EXPECT_EQ (childIds ("box"), juce::StringArray ({ "a", "c" }));
    EXPECT_EQ (node ("a")->getParentNode(), node ("box"));

    // Reading: the child, or undefined outside the list.
    EXPECT_EQ (box->getAssignedValue (1).getObject(), node ("c"));
    // The box holds two children, so 2 is the first index past the end; -1 and 100 lie clearly
    // outside.
    for (const int outside : { -1, 2, 100 })
        EXPECT_TRUE (box->getAssignedValue (outside).isUndefined()) << outside;

    // Anything but a node removes the child at the index; an index outside changes nothing.
    box->assign (1, juce::var());
    EXPECT_EQ (childIds ("box"), juce::StringArray ({ "a" }));
    box->assign (7, juce::var());
    EXPECT_EQ (childIds ("box"), juce::StringArray ({ "a" }));
    // Removing detaches the node without deleting it: "c" is still found by its id but has no
    // parent.
    EXPECT_EQ (node ("c")->getParentNode(), nullptr);

    // Index expressions that are no int give no element.
    const double inf = std::numeric_limits<double>::infinity();
    // Converting NaN, an infinity or 1e300 to int is undefined in C++, so the value must be
    // checked before the cast. The result -1 is an index that reads as undefined, as shown above.
    for (const double bad : { std::nan (""), inf, -inf, 1e300 })
        EXPECT_EQ (box->getCachedIndex (bad), -1) << bad;
    EXPECT_EQ (box->getCachedIndex (2.0), 2);
}

TEST_F (Containers, AContainerAssignedIntoItselfOrBelowIsRefusedAndTheTreeStays)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.chain", "box", {
                                        makeNodeTree ("container.chain", "inner", { makeGainTree ("g", 1.0) }) }) }));
    // A deep copy, so later changes to the network's tree can't reach it and the comparison stays
    // meaningful.
    const auto before = network->getValueTree().createCopy();

    // This would put the box below its own child and close a cycle; the next line tries the
    // shortest cycle, a container in itself.
    container ("inner")->assign (0, juce::var (node ("box")));
    container ("box")->assign (0, juce::var (node ("box")));

    EXPECT_TRUE (network->getValueTree().isEquivalentTo (before));
    // The value tree and the child lists both hold the structure. Checking each of them catches a
    // refusal that comes after one was already changed.
    EXPECT_EQ (childIds ("net"), juce::StringArray ({ "box" }));
    EXPECT_EQ (childIds ("box"), juce::StringArray ({ "inner" }));
    EXPECT_EQ (childIds ("inner"), juce::StringArray ({ "g" }));
    EXPECT_EQ (node ("box")->getParentNode(), node ("net"));
}

TEST_F (Containers, AThrowingChildIsListedForItselfAndItsSiblingsArePrepared)
{
    // The failing node stands before the recorder, so a prepared recorder shows that the loop went
    // on after the exception.
    build (makeNetworkTree ("net", { makeNodeTree ("container.chain", "box", {
                                        makeNodeTree ("test.wrong_channels", "bad"), makeNodeTree ("test.recorder", "after") }) }));
    prepare (48000.0, 128);

    EXPECT_TRUE (network->isInitialised());
    EXPECT_EQ (errorOf ("bad"), (Error { Error::ChannelMismatch, 2, 1 }));
    // The exception stops at the failing child: neither its container nor the network takes the
    // error over.
    EXPECT_EQ (errorOf ("box").code, (uint32_t) Error::OK);
    EXPECT_EQ (errorOf ("net").code, (uint32_t) Error::OK);
    ASSERT_EQ (recorder ("after").specs.size(), 1u);

    // The error goes once the node is no longer prepared with it.
    node ("bad")->setParent ({}, -1);
    // Counts the whole registry, so an error left under some other node would show as well.
    EXPECT_EQ (network->getErrorRegistry().getNumErrors(), 0);

    // A clean preparation clears a child's error.
    network->getErrorRegistry().addError (node ("after"), { Error::BlockSizeMismatch, 64, 128 });
    prepare (48000.0, 256);
    EXPECT_EQ (errorOf ("after").code, (uint32_t) Error::OK);
}

TEST_F (Containers, AStructureChangeRepreparesAtOnceWithTheStoredSizesButNotBeforeTheFirstPrepare)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.chain", "box") }));

    // Nothing is prepared yet and the stored sample rate is 0, so there are no sizes that the new
    // child could be given.
    network->createAndAdd ("test.recorder", "early", "box");
    EXPECT_TRUE (recorder ("early").specs.empty());
    EXPECT_EQ (container ("box")->getStoredSampleRate(), 0.0);

    prepare (44100.0, 512, 2);
    ASSERT_EQ (recorder ("early").specs.size(), 1u);

    // No call to prepare follows: adding the node must itself bring the stored 44100, 512 and 2 to
    // the children.
    network->createAndAdd ("test.recorder", "late", "box");

    for (const auto* id : { "early", "late" })
    {
        const auto& specs = recorder (id).specs;
        ASSERT_FALSE (specs.empty()) << id;
        EXPECT_EQ (specs.back().sampleRate, 44100.0) << id;
        EXPECT_EQ (specs.back().blockSize, 512) << id;
        EXPECT_EQ (specs.back().numChannels, 2) << id;
    }

    // One preparation comes from prepare and one from adding "late".
    EXPECT_EQ (recorder ("early").specs.size(), 2u); // the whole container again
    EXPECT_EQ (container ("box")->getStoredBlockSize(), 512);
}

TEST_F (Containers, GraphSizesFollowTheLayoutAndTheChildren)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree; // a container "c" (short title: the minimum width wins)
        int width, height;
    };

    // Both properties are set in every case, so no expected size depends on their defaults.
    auto chain = [] (bool vertical, bool showParameters, juce::Array<juce::ValueTree> children) {
        auto t = makeNodeTree ("container.chain", "c", children);
        t.setProperty ("IsVertical", vertical, nullptr);
        t.setProperty (ids::ShowParameters, showParameters, nullptr);
        return t;
    };

    // The nested case builds on the first one: the inner empty chain is 148 x 82, so the outer one
    // becomes 148 + 20 = 168 wide and 58 + 82 + 10 + 24 = 174 high. Two nodes come to 158 high
    // when stacked and 120 side by side.
    const Case cases[] = {
        { "empty, vertical", chain (true, false, {}), 148, 82 },
        { "two nodes, vertical", chain (true, false, { makeGainTree ("a", 1.0), makeGainTree ("b", 1.0) }), 148, 58 + 2 * 38 + 24 },
        { "parameters shown", chain (true, true, {}), 148, 164 + 24 },
        { "two nodes, horizontal", chain (false, false, { makeGainTree ("a", 1.0), makeGainTree ("b", 1.0) }), 246, 58 + 28 + 34 },
        { "a nested empty chain", chain (true, false, { makeNodeTree ("container.chain", "i") }), 148 + 20, 58 + 82 + 10 + 24 },
    };

    for (const auto& c : cases)
    {
        build (makeNetworkTree ("net", { c.tree }));
        // The position goes through unchanged; the layout decides the size alone.
        const auto b = node ("c")->getGraphBox ({ 5, 7 });
        EXPECT_EQ (b, juce::Rectangle<int> (5, 7, c.width, c.height)) << c.name;
    }
}

//==============================================================================
TEST_F (Containers, ABypassedChainLeavesTheAudioAndForwardsNoEvents)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.chain", "box", { makeGainTree ("g", 0.5), makeNodeTree ("test.recorder", "r") }) }));
    prepare (48000.0, 64);
    auto* box = node ("box");

    auto processed = runBlock (*box, 2, 16);
    // Channel 1 holds 2.003 at sample 3, so the gain gives 1.0015. The bypassed run below is
    // compared exactly, because untouched samples can't pick up a rounding error.
    EXPECT_FLOAT_EQ (processed[1][3], 0.5f * (2.0f + 0.003f));

    box->setBypassed (true);
    const auto passed = runBlock (*box, 2, 16);
    EXPECT_EQ (passed[1][3], 2.0f + 0.003f);

    auto e = noteAt (3);
    // The first, unbypassed run has already logged a block, so the log must be emptied before the
    // event is tried.
    recorder ("r").log.clear();
    box->handleEvent (e);
    EXPECT_TRUE (recorder ("r").log.empty());

    // Frames of other than 1 or 2 channels are not passed on.
    box->setBypassed (false);
    float frame[3] = { 1.0f, 1.0f, 1.0f };
    FrameView three { 3, frame };
    box->processFrame (three);
    EXPECT_TRUE (recorder ("r").frames.empty());
    // The stereo call runs the children: 1.0 is halved to 0.5, and the single recorded frame
    // confirms that the three-channel call added none.
    box->processStereoFrame (frame);
    EXPECT_EQ (frame[0], 0.5f);
    ASSERT_EQ (recorder ("r").frames.size(), 1u);
}

TEST_F (Containers, AMidiChainCutsTheBlockAtItsEvents)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.midichain", "m", { makeNodeTree ("test.recorder", "r") }) }));
    prepare (48000.0, 32);
    auto* m = node ("m");
    auto& r = recorder ("r");

    // Expected logs are written in the form of describeRecorderLog.
    struct Case
    {
        const char* name;
        bool bypassed;
        std::vector<std::pair<int, bool>> events; // timestamp, ignored
        const char* expected;
    };

    // Second row: the event at 0 comes before any samples, 10 samples follow, both events at 10
    // arrive with no empty block between them, and 32 - 10 = 22 samples remain. In the descending
    // row the position is already 20 when the event at 5 comes, so it is delivered without a cut;
    // 20 + 5 + 7 = 32. Cut blocks carry no event list (e0), because their events were handed over
    // separately.
    const Case cases[] = {
        { "no events", false, {}, "b32x2e0" },
        { "0, 10, 10 and an ignored 5", false, { { 0, false }, { 5, true }, { 10, false }, { 10, false } }, "ev0 b10x2e0 ev10 ev10 b22x2e0" },
        { "an event past the end", false, { { 40, false } }, "b32x2e0 ev40" },
        { "0, 0 and 10", false, { { 0, false }, { 0, false }, { 10, false } }, "ev0 ev0 b10x2e0 ev10 b22x2e0" },
        { "descending: the earlier one cuts nothing", false, { { 20, false }, { 5, false }, { 25, false } }, "b20x2e0 ev20 ev5 b5x2e0 ev25 b7x2e0" },
        { "only ignored events", false, { { 3, true }, { 9, true } }, "b32x2e0" },
        { "bypassed: one call with the events", true, { { 0, false }, { 10, false } }, "b32x2e2" },
    };

    for (const auto& c : cases)
    {
        std::vector<quor::QuorEvent> events;
        for (const auto& [t, ignored] : c.events)
            events.push_back (noteAt (t, ignored));

        // Set for each case, so a bypass can't carry over into the next one.
        m->setBypassed (c.bypassed);
        r.log.clear();
        runBlock (*m, 2, 32, events.data(), (int) events.size());
        EXPECT_EQ (describeRecorderLog (r.log), juce::String (c.expected)) << c.name;
    }

    // 64 channels are cut like two; a wider block passes untouched (its chunk table holds 64).
    m->setBypassed (false);
    // One event at 8 should split the 32 samples into 8 and 24 at any width the table can hold.
    auto e = noteAt (8, false);
    r.log.clear();
    runBlock (*m, 64, 32, &e, 1);
    EXPECT_EQ (describeRecorderLog (r.log), juce::String ("b8x64e0 ev8 b24x64e0"));

    r.log.clear();
    const auto wide = runBlock (*m, 65, 32, &e, 1);
    // The event isn't handed on either, and the last of the 65 channels keeps its input to the
    // final sample.
    EXPECT_TRUE (r.log.empty());
    EXPECT_EQ (wide[64][31], input (64, 31));

    r.log.clear();
    runBlock (*m, 2, 0, &e, 1);
    EXPECT_EQ (describeRecorderLog (r.log), juce::String ("ev8")) << "a block of no samples still hands on its events";
}

TEST_F (Containers, ContainersThatRunAtTheNetworksRateRefuseOthersAndFrames)
{
    // Both containers are empty, so the errors below come from the containers and not from a
    // child.
    build (makeNetworkTree ("net", { makeNodeTree ("container.midichain", "m"), makeNodeTree ("container.modchain", "mod") }));

    // Block size 1: the midichain is listed with kind 5, the modulation chain takes it.
    prepare (48000.0, 1);
    EXPECT_EQ (errorOf ("m").code, (uint32_t) Error::IllegalFrameCall);
    EXPECT_EQ (errorOf ("mod").code, (uint32_t) Error::OK);

    prepare (48000.0, 64);
    EXPECT_EQ (errorOf ("m").code, (uint32_t) Error::OK);

    // Calling prepare on the node directly lets the exception reach the test. Block size and
    // channels stay as prepared, so the rate is the one thing to object to; the error carries the
    // network's rate first, then the refused one.
    for (const auto* id : { "m", "mod" })
    {
        try
        {
            node (id)->prepare ({ 44100.0, 64, 2, nullptr });
            ADD_FAILURE() << id << " took a foreign rate";
        }
        catch (const Error& e)
        {
            EXPECT_EQ (e, (Error { Error::SampleRateMismatch, 48000, 44100 })) << id;
        }
    }
}

TEST_F (Containers, AModulationChainPassesTheAudioAndGivesItsChildrenOneSilentChannel)
{
    // A gain of 2 would be plainly visible in the output if the audio were sent through the
    // children.
    build (makeNetworkTree ("net", { makeNodeTree ("container.modchain", "mod", { makeGainTree ("g", 2.0), makeNodeTree ("test.recorder", "r") }) }));
    prepare (48000.0, 64);
    auto& r = recorder ("r");
    ASSERT_FALSE (r.specs.empty());
    EXPECT_EQ (r.specs.back().numChannels, 1);

    for (const int length : { 64, 17, 150 }) // longer than prepared: pieces of 64
    {
        r.log.clear();
        const auto out = runBlock (*node ("mod"), 2, length);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (out[(size_t) c][(size_t) i], 1.0f + (float) c + (float) i / 1000.0f) << length;

        // lastBlock holds the last piece the recorder was given: one channel, still silent.
        ASSERT_EQ (r.lastBlock.size(), 1u);
        for (const float v : r.lastBlock[0])
            EXPECT_EQ (v, 0.0f);

        // Pieces of at most 64 that add up to the length mean that no sample is skipped or run
        // twice; 150 splits into 64 + 64 + 22.
        int total = 0;
        for (const auto& e : r.log)
        {
            EXPECT_LE (e.value, 64);
            total += e.value;
        }
        EXPECT_EQ (total, length);
    }
}

TEST_F (Containers, ASidechainDoublesTheChannelsWithSilentOnes)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.sidechain", "side", { makeNodeTree ("test.recorder", "r") }) }));
    prepare (48000.0, 32, 2);
    auto& r = recorder ("r");
    ASSERT_FALSE (r.specs.empty());
    // The children see twice the two channels, while the sidechain itself still reports 2 to the
    // outside.
    EXPECT_EQ (r.specs.back().numChannels, 4);
    EXPECT_EQ (node ("side")->getCurrentChannelCount(), 2);

    node ("side")->setBypassed (true); // not looked at

    for (const int length : { 32, 70 })
    {
        r.log.clear();
        runBlock (*node ("side"), 2, length);
        ASSERT_EQ (r.lastBlock.size(), 4u);

        for (const float v : r.lastBlock[2]) EXPECT_EQ (v, 0.0f);
        for (const float v : r.lastBlock[3]) EXPECT_EQ (v, 0.0f);
        // The last piece starts at length minus its own size. With 70 samples in pieces of 32 it
        // holds 6 and starts at sample 64, so channel 1 begins with 2.064.
        EXPECT_EQ (r.lastBlock[1][0], 2.0f + (float) (length - (int) r.lastBlock[1].size()) / 1000.0f);

        int total = 0;
        for (const auto& e : r.log)
        {
            EXPECT_LE (e.value, 32);
            total += e.value;
        }
        EXPECT_EQ (total, length);
    }
}

TEST_F (Containers, AnOfflineChainPreparesItsChildrenButNeverRunsThem)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.offline", "off", { makeNodeTree ("test.recorder", "r") }) }));
    prepare (44100.0, 64);
    // Preparation and reset reach the child as in other containers; both ways of running it,
    // blocks and single events, are tried below and must leave the log empty.
    EXPECT_EQ (recorder ("r").specs.size(), 1u);
    EXPECT_GE (recorder ("r").numResets, 1);

    auto e = noteAt (0);
    runBlock (*node ("off"), 2, 64, &e, 1);
    node ("off")->handleEvent (e);
    EXPECT_TRUE (recorder ("r").log.empty());
}

TEST_F (Containers, ANoMidiChainKeepsDeliveredEventsFromItsChildren)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.midichain", "m", {
                                        makeNodeTree ("container.no_midi", "n", { makeNodeTree ("test.recorder", "r"), makeNodeTree ("test.event_user", "user") }) }) }));
    prepare (48000.0, 64);

    // A node that needs events fails below it, even with a MIDI chain further up.
    EXPECT_EQ (errorOf ("user").code, (uint32_t) Error::NoMatchingParent);

    auto* n = node ("n");
    auto& r = recorder ("r");
    auto e = noteAt (4);
    // An event handed over by itself stops at this container, unlike the event list of a block
    // further down.
    n->handleEvent (e);
    EXPECT_TRUE (r.log.empty());

    // Blocks reach the children with their event list, bypassed or not.
    for (const bool bypassed : { false, true })
    {
        n->setBypassed (bypassed);
        r.log.clear();
        runBlock (*n, 2, 16, &e, 1);
        // "e1" shows that the list isn't stripped from the block, and the bypassed pass gives the
        // same log, so bypassing doesn't skip the children here.
        EXPECT_EQ (describeRecorderLog (r.log), juce::String ("b16x2e1")) << bypassed;
    }
}

TEST_F (Containers, SerialContainersAllocateNothingWhileProcessing)
{
    build (makeNetworkTree ("net", {
        makeNodeTree ("container.midichain", "m", { makeGainTree ("a", 0.5) }),
        makeNodeTree ("container.modchain", "mod", { makeGainTree ("b", 0.5) }),
        makeNodeTree ("container.sidechain", "side", { makeGainTree ("c", 0.5) }),
        makeNodeTree ("container.chain", "box", { makeGainTree ("d", 0.5) }) }));
    prepare (48000.0, 256);

    SilentStereoBlock block (256, 256);
    // Events at 3 and 100 make the MIDI chain cut the block, so its splitting is covered by the
    // count too.
    quor::QuorEvent events[] = { noteAt (3), noteAt (100), noteAt (100, true) };
    auto& d = block.data;
    d.events = events;
    d.numEvents = 3;
    // A first run outside the count, so that one-time setup in the first block isn't held against
    // the later ones.
    network->process (d);

    const auto& children = container ("net")->getChildNodeList();
    // Counts from here on, which is why the block, the events and the child list are fetched
    // before it.
    const quor::test::ScopedAllocationCounter counter;

    for (int i = 0; i < 50; ++i)
    {
        network->process (d);
        for (auto* n : children)
            n->process (d);
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

} // namespace
} // namespace nodeflow::testfamily
