// The branch container (one child chosen by "Index", built-in parameters) and the
// containers that run their children sample by sample (framex_block, frame1_block,
// frame2_block).

#include "NetworkTestFixture.h"

#include "node_network/containers/FrameContainers.h"
#include "node_network/containers/ParallelNode.h"
#include "quor_test/AllocationCounter.h"

#include <cmath>
#include <limits>

namespace nodeflow::testfamily
{
namespace
{

// Checks which children a branch container runs and how the frame containers feed theirs one
// sample at a time. Each test builds a small network, prepares it, runs blocks, frames or events
// through a container and compares the result. Gain children with different factors show by the
// output level which child ran; frame probes record their specs, blocks, events and frames. Those
// records grow until a test clears them or builds a new network, so counts depend on the order of
// the runs.
struct BranchAndFrames : public NetworkFixture
{
    static quor::QuorEvent noteAt (int timestamp)
    {
        quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, 60, 100, 1);
        e.setTimestamp (timestamp);
        return e;
    }

    // The lookup is dereferenced without a check, so the id has to name a frame probe of the
    // current network.
    FrameProbeNode& probe (const juce::String& id) const { return *node<FrameProbeNode> (id); }

    // Gives the tree in which the range and the value of "Index" are stored, so a test can read
    // what the branch wrote there when its children changed.
    juce::ValueTree indexTree (const juce::String& branchId) const
    {
        return node (branchId)->getParameterFromName ("Index")->getTreeWithValue();
    }
};

//==============================================================================
TEST_F (BranchAndFrames, ABranchRangesItsIndexToItsChildrenAndRunsOnlyTheChosenOne)
{
    // The factors differ, so the output level alone tells which child processed the block.
    build (makeNetworkTree ("net", { makeNodeTree ("container.branch", "b", {
        makeGainTree ("g0", 0.5), makeGainTree ("g1", 0.25), makeGainTree ("g2", 0.125) }) }));
    prepare (48000.0, 32);

    auto* b = node<BranchNode> ("b");
    ASSERT_NE (b, nullptr);
    ASSERT_EQ (b->getNumParameters(), 1);
    // Three children make 2 the highest index, with whole steps between them.
    EXPECT_EQ ((double) indexTree ("b")[ids::MaxValue], 2.0);
    EXPECT_EQ ((double) indexTree ("b")[ids::StepSize], 1.0);
    EXPECT_EQ (b->getCurrentIndex(), 0);
    EXPECT_FLOAT_EQ (runBlock (*b, 2, 32)[1][4], 0.5f * input (1, 4));

    b->getParameterFromName ("Index")->setValueInTree (2.0);
    EXPECT_EQ (b->getCurrentIndex(), 2);
    EXPECT_FLOAT_EQ (runBlock (*b, 2, 32)[0][9], 0.125f * input (0, 9));

    // One child fewer: "Index" follows the new last child, which is the one that runs.
    b->getNodeTree().removeChild (0, nullptr);
    // Removing g0 moves g2 from position 2 to position 1. The maximum and the value both drop from
    // 2 to 1, so the same child goes on running and the factor stays 0.125.
    EXPECT_EQ ((double) indexTree ("b")[ids::MaxValue], 1.0);
    EXPECT_EQ ((double) indexTree ("b")[ids::Value], 1.0);
    EXPECT_EQ (b->getCurrentIndex(), 1);
    EXPECT_FLOAT_EQ (runBlock (*b, 2, 32)[0][9], 0.125f * input (0, 9));

    // Down to one child: the range stays as it was.
    b->getNodeTree().removeChild (0, nullptr);
    EXPECT_EQ ((double) indexTree ("b")[ids::MaxValue], 1.0);
}

// The current index may lie outside the children: it is then stored as it is, no child runs and
// the audio passes with factor 1.
TEST_F (BranchAndFrames, ABranchIndexRoundsHalvesToEvenAndNeverConvertsAnUndefinedValue)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.branch", "b", {
        makeGainTree ("g0", 0.5), makeGainTree ("g1", 0.25), makeGainTree ("g2", 0.125) }) }));
    prepare (48000.0, 16);
    auto* b = node<BranchNode> ("b");
    auto* index = b->getParameterFromName ("Index");

    struct Case
    {
        double value;
        int expectedIndex;
        float factor; // output = factor x input; 1 when no child runs
    };

    // Halves go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. NaN keeps the
    // index of the row before it, so that row has to stay in front. Values below zero become -1,
    // too large ones the highest int, and 3.0 is one past the last child without being pulled back
    // to it.
    const Case cases[] = {
        { 1.0, 1, 0.25f },
        { 1.5, 2, 0.125f },
        { 0.5, 0, 0.5f },
        { 2.5, 2, 0.125f },
        { std::numeric_limits<double>::quiet_NaN(), 2, 0.125f }, // kept
        { -3.0, -1, 1.0f },
        { 1.0e12, std::numeric_limits<int>::max(), 1.0f },
        { std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max(), 1.0f },
        { -std::numeric_limits<double>::infinity(), -1, 1.0f },
        { 3.0, 3, 1.0f },
    };

    for (const auto& c : cases)
    {
        // Straight to the node's callback: a parameter turns values that are no usable
        // numbers into its default before they get here.
        index->getDynamicParameter()->call (c.value);
        EXPECT_EQ (b->getCurrentIndex(), c.expectedIndex) << c.value;
        EXPECT_FLOAT_EQ (runBlock (*b, 2, 16)[1][3], c.factor * input (1, 3)) << c.value;
    }
}

// Bypass acts on blocks only. Direct calls of handleEvent and processStereoFrame still reach the
// chosen child, so a caller that wants those silent as well cannot rely on the bypass.
TEST_F (BranchAndFrames, ABypassedBranchPassesTheAudioButStillDeliversEventsAndFrames)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.branch", "b", {
        makeNodeTree ("test.frame_probe", "p0"), makeNodeTree ("test.frame_probe", "p1") }) }));
    prepare (44100.0, 32);
    auto* b = node<BranchNode> ("b");
    b->getParameterFromName ("Index")->setValueInTree (1.0);

    auto e = noteAt (3);
    b->setBypassed (true);
    EXPECT_EQ (runBlock (*b, 2, 32, &e, 1)[1][7], input (1, 7));
    EXPECT_TRUE (probe ("p1").blocks.empty());

    b->handleEvent (e);
    float frame[2] = { 1.0f, 2.0f };
    b->processStereoFrame (frame);

    // The one entry comes from the direct handleEvent call; the bypassed block before it never got
    // to the probe.
    EXPECT_EQ (probe ("p1").events, std::vector<int> { 3 });
    ASSERT_EQ (probe ("p1").frames.size(), 1u);
    // The frame is changed in place. Its second value belongs to channel 1, which is why change is
    // asked for that channel.
    EXPECT_EQ (frame[1], FrameProbeNode::change (2.0f, 1));
    EXPECT_TRUE (probe ("p0").events.empty() && probe ("p0").frames.empty()) << "only the chosen child";

    // An index outside the children: nothing runs and no event is delivered.
    b->setBypassed (false);
    // setValueNow lets 5 through to the node although only two children exist, which puts the
    // index out of reach.
    b->getParameterFromName ("Index")->setValueNow (5.0);
    b->handleEvent (e);
    EXPECT_EQ (runBlock (*b, 2, 32)[0][2], input (0, 2));
    // Still the single event from the bypassed part: neither the new event nor the block was
    // handed to a child.
    EXPECT_EQ (probe ("p1").events.size(), 1u);
}

// A saved network brings its own "Index" tree. The branch has to attach to that tree, because a
// second one with the same id would leave the stored value without effect.
TEST_F (BranchAndFrames, BuiltInParametersReuseTheStoredTreeWithTheSameId)
{
    auto branch = makeNodeTree ("container.branch", "b", { makeGainTree ("g0", 0.5), makeGainTree ("g1", 0.25) });
    juce::ValueTree parameters (ids::Parameters);
    juce::ValueTree stored (ids::Parameter);
    stored.setProperty (ids::ID, "Index", nullptr);
    stored.setProperty (ids::MinValue, 0.0, nullptr);
    stored.setProperty (ids::MaxValue, 1.0, nullptr);
    stored.setProperty (ids::StepSize, 1.0, nullptr);
    // The built-in default is 0, so a stored 1 can be told apart from a parameter that was made
    // anew.
    stored.setProperty (ids::Value, 1.0, nullptr);
    parameters.appendChild (stored, nullptr);
    branch.appendChild (parameters, nullptr);

    build (makeNetworkTree ("net", { branch }));
    auto* b = node<BranchNode> ("b");

    EXPECT_EQ (b->getParameterTree().getNumChildren(), 1) << "no second tree";
    // Comparing two ValueTrees asks whether they refer to the same underlying node, so a copy with
    // equal properties would fail here.
    EXPECT_EQ (b->getParameterFromName ("Index")->getTreeWithValue(), stored);
    EXPECT_EQ (b->getCurrentIndex(), 1) << "the stored value survives";

    // Without a stored tree one is made from the built-in description.
    build (makeNetworkTree ("net", { makeNodeTree ("container.branch", "fresh") }));
    const auto made = indexTree ("fresh");
    EXPECT_EQ ((double) made[ids::MinValue], 0.0);
    // This branch has no children to take a range from, so the built-in 0 to 10 stays.
    EXPECT_EQ ((double) made[ids::MaxValue], 10.0);
    EXPECT_EQ ((double) made[ids::Value], 0.0);
}

//==============================================================================
TEST_F (BranchAndFrames, FramexRunsItsChildrenSampleBySampleForOneToEightChannels)
{
    for (const int numChannels : { 1, 2, 3, 8 })
    {
        // A new network for each channel count gives a probe with empty records, which the count
        // of 16 frames relies on.
        build (makeNetworkTree ("net", { makeNodeTree ("container.framex_block", "fx", { makeNodeTree ("test.frame_probe", "p") }) }));
        prepare (48000.0, 16, numChannels);

        ASSERT_FALSE (probe ("p").specs.empty());
        // The network is prepared for 16 samples, but the children are told 1, with the channel
        // count and the sample rate passed on unchanged.
        EXPECT_EQ (probe ("p").specs.back().blockSize, 1) << numChannels;
        EXPECT_EQ (probe ("p").specs.back().numChannels, numChannels);
        EXPECT_EQ (probe ("p").specs.back().sampleRate, 48000.0);

        auto e = noteAt (4);
        const auto out = runBlock (*node ("fx"), numChannels, 16, &e, 1);

        ASSERT_EQ (probe ("p").frames.size(), 16u) << numChannels;
        for (int i = 0; i < 16; ++i)
        {
            ASSERT_EQ ((int) probe ("p").frames[(size_t) i].size(), numChannels);

            for (int c = 0; c < numChannels; ++c)
            {
                // The probe records a frame before it changes it, so the record must equal the
                // input and the output must equal the changed value.
                EXPECT_EQ (probe ("p").frames[(size_t) i][(size_t) c], input (c, i)) << "frames in sample order";
                EXPECT_EQ (out[(size_t) c][(size_t) i], FrameProbeNode::change (input (c, i), c));
            }
        }

        EXPECT_TRUE (probe ("p").blocks.empty());
        EXPECT_TRUE (probe ("p").events.empty()) << "no block events on the per-sample path";
    }

    // Nine channels: the block passes unprocessed.
    build (makeNetworkTree ("net", { makeNodeTree ("container.framex_block", "fx", { makeNodeTree ("test.frame_probe", "p") }) }));
    // Eight channels are the most that framex handles. With nine the probe gets no frame and each
    // channel comes back untouched.
    prepare (48000.0, 16, 9);
    const auto out = runBlock (*node ("fx"), 9, 16);

    for (int c = 0; c < 9; ++c)
        EXPECT_EQ (out[(size_t) c][5], input (c, 5));

    EXPECT_TRUE (probe ("p").frames.empty());
}

TEST_F (BranchAndFrames, TogglingTheBypassOfAFrameContainerRepreparesItsChildren)
{
    for (const auto* path : { "container.framex_block", "container.frame2_block", "container.frame1_block" })
    {
        auto container = makeNodeTree (path, "fc", { makeNodeTree ("test.frame_probe", "p") });
        // The flag is in the tree before the network is built, so the very first preparation
        // already has to treat the container as bypassed.
        container.setProperty (ids::Bypassed, true, nullptr);
        build (makeNetworkTree ("net", { container }));
        prepare (44100.0, 256);

        EXPECT_EQ (probe ("p").specs.back().blockSize, 256) << path;

        // Bypassed: the children run once on the whole block, with its events.
        auto e = noteAt (7);
        runBlock (*node ("fc"), 2, 256, &e, 1);
        ASSERT_EQ (probe ("p").blocks.size(), 1u) << path;
        // The pair is the block length and the number of events: one block of 256 samples with one
        // event.
        EXPECT_EQ (probe ("p").blocks[0], std::make_pair (256, 1));
        EXPECT_TRUE (probe ("p").frames.empty());

        const auto numPrepares = probe ("p").specs.size();
        // This time the property is changed in the tree and not through setBypassed, so the
        // container has to react to both ways.
        node ("fc")->getValueTree().setProperty (ids::Bypassed, false, nullptr);
        // Exactly one more preparation is expected: none would leave the children set up for 256
        // samples, and two would be wasted work.
        ASSERT_EQ (probe ("p").specs.size(), numPrepares + 1) << path << ": prepared again at once";
        EXPECT_EQ (probe ("p").specs.back().blockSize, 1);
        EXPECT_EQ (probe ("p").specs.back().sampleRate, 44100.0);

        runBlock (*node ("fc"), 2, 256);
        EXPECT_EQ (probe ("p").frames.size(), 256u) << path;
        // The count was not cleared, so 1 is the block of the bypassed run and the second run
        // added none.
        EXPECT_EQ (probe ("p").blocks.size(), 1u);

        node ("fc")->setBypassed (true);
        EXPECT_EQ (probe ("p").specs.back().blockSize, 256) << path;
        EXPECT_EQ (network->getErrorRegistry().getNumErrors(), 0) << path;
    }
}

// A bypass change made during processing sets the flag but leaves the mode alone. The children
// must be run the way they were prepared, so the mode follows the last preparation and not the
// flag.
TEST_F (BranchAndFrames, ABypassChangeFromTheAudioPathWaitsForTheNextPreparation)
{
    // The switch stands before the frame container, so its callback sets the bypass before "fx"
    // has its turn in the same process call.
    build (makeNetworkTree ("net", { makeNodeTree ("test.frame_probe", "switch"),
                                     makeNodeTree ("container.framex_block", "fx", { makeNodeTree ("test.frame_probe", "p") }) }));
    prepare (48000.0, 64);
    auto* fx = node<SingleSampleBlockX> ("fx");
    probe ("switch").onBlock = [fx] { fx->setBypassed (true); }; // inside the network's processing

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    ProcessBlockData d;
    d.data = const_cast<float**> (buffer.getArrayOfWritePointers());
    d.numChannels = 2;
    d.numSamples = 64;

    // Taken before the call, so that a preparation from inside it would show up in the comparison.
    const auto numPrepares = probe ("p").specs.size();
    network->process (d); // would wait for itself if the switch re-prepared here

    EXPECT_TRUE (fx->isBypassed());
    EXPECT_EQ (probe ("p").specs.size(), numPrepares) << "not re-prepared from the audio path";
    // The container is bypassed by now, yet it still runs per sample, as its children are prepared
    // for blocks of 1.
    EXPECT_TRUE (fx->isRunningPerSample());
    EXPECT_EQ (probe ("p").frames.size(), 64u) << "still the mode it was prepared for";
    EXPECT_TRUE (probe ("p").blocks.empty());

    // Without its callback the switch leaves the flag alone, and the run after the next
    // preparation only shows what that preparation did.
    probe ("switch").onBlock = nullptr;
    prepare (48000.0, 64);
    EXPECT_EQ (probe ("p").specs.back().blockSize, 64);
    network->process (d);
    // The pending bypass has taken effect: the probe gets the 64 samples as one block.
    EXPECT_EQ (probe ("p").blocks.size(), 1u);
}

TEST_F (BranchAndFrames, FixedFrameContainersCompleteMissingChannelsWithSilenceAndPassExtraOnes)
{
    struct Case
    {
        const char* path;
        int blockChannels;
        int frameWidth;
    };

    // One row has fewer channels than the frame is wide and two have more. For frame2 with one
    // channel the child gets {input, 0}; with three channels the third goes around the child.
    const Case cases[] = {
        { "container.frame2_block", 1, 2 },
        { "container.frame1_block", 2, 1 },
        { "container.frame2_block", 3, 2 },
    };

    for (const auto& c : cases)
    {
        build (makeNetworkTree ("net", { makeNodeTree (c.path, "fc", { makeNodeTree ("test.frame_probe", "p") }) }));
        prepare (48000.0, 32, c.blockChannels);

        // A block longer than prepared is no different on this path.
        for (const int length : { 32, 1000 })
        {
            // Both lengths use the same probe, so the frames of the first run have to go before
            // the second is counted.
            probe ("p").frames.clear();
            const auto out = runBlock (*node ("fc"), c.blockChannels, length);
            ASSERT_EQ ((int) probe ("p").frames.size(), length) << c.path;

            for (int i = 0; i < length; ++i)
            {
                const auto& frame = probe ("p").frames[(size_t) i];
                ASSERT_EQ ((int) frame.size(), c.frameWidth);

                for (int ch = 0; ch < c.frameWidth; ++ch)
                    ASSERT_EQ (frame[(size_t) ch], ch < c.blockChannels ? input (ch, i) : 0.0f) << c.path << " sample " << i;
            }

            // Channels within the frame width come back changed, those beyond it as they went in.
            // For frame1 with two channels, channel 1 is the one that passes.
            for (int ch = 0; ch < c.blockChannels; ++ch)
                EXPECT_EQ (out[(size_t) ch][9], ch < c.frameWidth ? FrameProbeNode::change (input (ch, 9), ch) : input (ch, 9)) << c.path << " channel " << ch;
        }
    }

    // A frame narrower than the container's width: zeros for the children, only its own value written back.
    build (makeNetworkTree ("net", { makeNodeTree ("container.frame2_block", "fc", { makeNodeTree ("test.frame_probe", "p") }) }));
    prepare (48000.0, 1, 1);
    // The view covers only the first value. The 99 behind it is a marker that would be overwritten
    // if the container wrote back its full width of two.
    float sample[2] = { 3.0f, 99.0f };
    FrameView narrow { 1, sample };
    node ("fc")->processFrame (narrow);
    ASSERT_EQ (probe ("p").frames.size(), 1u);
    EXPECT_EQ (probe ("p").frames[0], (std::vector<float> { 3.0f, 0.0f }));
    EXPECT_EQ (sample[0], 6.0f);
    EXPECT_EQ (sample[1], 99.0f) << "nothing past the frame is written";
}

// A midi chain cannot work on single samples, so it reports an error of its own. That error must
// not stop the preparation of the nodes next to it.
TEST_F (BranchAndFrames, AMidiChainInsideAFrameContainerIsRefusedAndItsSiblingsStillRun)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.frame2_block", "fc", {
        makeNodeTree ("container.midichain", "mc"), makeGainTree ("g", 0.5) }) }));
    prepare (48000.0, 64);

    EXPECT_EQ (network->getErrorRegistry().getError (node ("mc")).code, (uint32_t) Error::IllegalFrameCall);
    // The gain comes after the refused chain and was still prepared for single samples.
    EXPECT_EQ (node ("g")->getLastSpecs().blockSize, 1);
}

TEST_F (BranchAndFrames, BranchAndFrameContainersAllocateNothingWhileProcessing)
{
    build (makeNetworkTree ("net", {
        makeNodeTree ("container.branch", "b", { makeGainTree ("a", 0.5), makeGainTree ("c", 0.25) }),
        makeNodeTree ("container.framex_block", "fx", { makeGainTree ("d", 0.5) }),
        makeNodeTree ("container.frame2_block", "f2", { makeGainTree ("e", 0.5) }),
        makeNodeTree ("container.frame1_block", "f1", { makeGainTree ("f", 0.5) }) }));
    prepare (48000.0, 256);
    ASSERT_EQ (network->getErrorRegistry().getNumErrors(), 0);

    // The buffer has to hold 512 samples, because the loop below raises numSamples to that
    // although the network is prepared for 256.
    SilentStereoBlock block (512, 256);
    auto& d = block.data;
    // This first run and the lookup of "f2", which builds a string, come before the counter, so
    // whatever they allocate is not counted.
    network->process (d);
    auto* f2 = node ("f2");

    // Counts from here to the end of the scope. Only processing may follow before the number is
    // read.
    const quor::test::ScopedAllocationCounter counter;

    for (int i = 0; i < 50; ++i)
    {
        d.numSamples = 256;
        network->process (d);
        d.numSamples = 512; // longer than prepared
        // Just the frame container gets the block that is longer than prepared: it runs sample by
        // sample and needs no buffer of the block's length.
        f2->process (d);
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

TEST_F (BranchAndFrames, ContainersWithThousandsOfChildrenBuildPrepareAndRun)
{
    // The factor is the gain expected from 3000 children of gain 1. The split adds up 3000 equal
    // signals, a chain multiplies by 1 each time, and the branch runs a single child.
    const std::pair<const char*, float> cases[] = {
        { "container.chain", 1.0f }, { "container.split", 3000.0f }, { "container.branch", 1.0f },
        { "container.framex_block", 1.0f }, { "container.soft_bypass", 1.0f }, { "container.multi", 1.0f },
    };

    for (const auto& [path, factor] : cases)
    {
        juce::Array<juce::ValueTree> children;

        for (int i = 0; i < 3000; ++i)
            children.add (makeGainTree ("g" + juce::String (i), 1.0));

        build (makeNetworkTree ("net", { makeNodeTree (path, "c", children) }));
        ASSERT_EQ (dynamic_cast<NodeContainer*> (node ("c"))->getChildNodeList().size(), 3000) << path;

        prepare (48000.0, 64, 2);

        // The multi container gives each child channels of its own, and two channels cannot be
        // shared among 3000 children.
        if (juce::String (path) == "container.multi")
        {
            // More children than channels: refused with its error, the audio passes.
            EXPECT_EQ (network->getErrorRegistry().getError (node ("c")).code, (uint32_t) Error::TooManyChildNodes);
            EXPECT_EQ (runBlock (*node ("c"), 2, 64)[1][5], input (1, 5));
            continue;
        }

        ASSERT_EQ (network->getErrorRegistry().getNumErrors(), 0) << path;
        // The tolerance grows with the expected value, as adding up 3000 floats in the split
        // collects rounding errors that an exact comparison would not allow.
        EXPECT_NEAR (runBlock (*node ("c"), 2, 64)[1][5], factor * input (1, 5), 1.0e-4 * factor * input (1, 5)) << path;
    }
}

// A child that cannot be created is left out and reported, and the container goes on with the
// rest.
TEST_F (BranchAndFrames, AnUnknownChildPathIsReportedWhileItsSiblingsBuildAndRun)
{
    for (const auto* path : { "container.branch", "container.framex_block", "container.soft_bypass", "container.frame2_block" })
    {
        build (makeNetworkTree ("net", { makeNodeTree (path, "c", { makeNodeTree ("nofamily.thing", "x"), makeGainTree ("g", 0.5) }) }));
        prepare (48000.0, 32, 2);

        EXPECT_TRUE (errors.get().joinIntoString ("\n").contains ("Can't create node with factory path `nofamily.thing`")) << path;
        // Only the gain is left, so it is the first child. That is why the branch, with its index
        // at 0, runs it and halves the signal like the others.
        ASSERT_EQ (dynamic_cast<NodeContainer*> (node ("c"))->getChildNodeList().size(), 1) << path;
        EXPECT_FLOAT_EQ (runBlock (*node ("c"), 2, 32)[0][3], 0.5f * input (0, 3)) << path;
        // Each path causes the same message, so an old one left here would satisfy the check for
        // the next path.
        errors.messages.clear();
    }
}

TEST_F (BranchAndFrames, TheContainerFamilyListsItsTypesInTheTablesOrder)
{
    // An empty network is enough here, because the factories are asked directly and no container
    // has to exist.
    build (makeNetworkTree ("net"));
    juce::StringArray containers;

    for (auto* f : network->getFactories())
        if (f->getId() == juce::Identifier ("container"))
            containers = f->getModuleList();

    // Each path builds its container, described by the family's text; the list is the
    // family's order.
    const std::pair<const char*, const char*> descriptions[] = {
        { "chain", "A container for serial processing of nodes" },
        { "split", "Processes each node independently and sums up the output." },
        { "multi", "Process every channel with a different child node" },
        { "modchain", "a serial chain optimized for modulation sources" },
        { "midichain", "Sends MIDI events to child nodes" },
        { "frame1_block", "Per sample processing for 1 audio channels" },
        { "frame2_block", "Per sample processing for 2 audio channels" },
        { "framex_block", "Enables per sample processing for the child nodes." },
        { "oversample2x", "Processes the child nodes with a higher samplerate" },
        { "oversample4x", "Processes the child nodes with a higher samplerate" },
        { "oversample8x", "Processes the child nodes with a higher samplerate" },
        { "oversample16x", "Processes the child nodes with a higher samplerate" },
        { "oversample", "Processes the child nodes with a higher samplerate" },
        { "fix8_block", "Split the audio signal into fixed length chunks of 8 samples." },
        { "fix16_block", "Split the audio signal into fixed length chunks of 16 samples." },
        { "fix32_block", "Split the audio signal into fixed length chunks of 32 samples." },
        { "fix64_block", "Split the audio signal into fixed length chunks of 64 samples." },
        { "fix128_block", "Split the audio signal into fixed length chunks of 128 samples." },
        { "fix256_block", "Split the audio signal into fixed length chunks of 256 samples." },
        { "fix_blockx", "Split the audio signal into adjustable fixed length chunks" },
        { "dynamic_blocksize", "A container that processes its childnode with a dynamic buffer size" },
        { "offline", "" },
        { "repitch", "Resamples the audio signal and processes its child nodes with a different sample rate" },
        { "clone", "An array of equal nodes with dynamic resizing" },
        { "no_midi", "Prevents child nodes from processing MIDI events" },
        { "soft_bypass", "Allows soft bypassing without clicks" },
        { "sidechain", "Creates a empty audio by duplicating the channel amount for sidechain routing." },
        { "branch", "Processes a single child based on the branch index" },
    };

    juce::StringArray expected;
    // The expected list follows the table above, and comparing string arrays depends on the order.
    // A new container type therefore needs its row at the matching place.
    for (const auto& entry : descriptions)
        expected.add ("container." + juce::String (entry.first));

    // Checked apart from the contents, so that a type added or lost is seen as a plain number.
    EXPECT_EQ (containers.size(), 28);
    EXPECT_EQ (containers, expected);

    juce::Array<juce::ValueTree> trees;
    for (const auto& [id, text] : descriptions)
        trees.add (makeNodeTree ("container." + juce::String (id), "n_" + juce::String (id)));

    // The containers are all built in one network, each under an id of its own and without
    // children, so each type also has to be buildable while empty.
    build (makeNetworkTree ("net", trees));

    for (const auto& [id, text] : descriptions)
    {
        auto* n = node ("n_" + juce::String (id));
        // The cast gives null for a node that was not created as well as for one that is no
        // container, so the call on the next line is reached only with a valid node.
        ASSERT_NE (dynamic_cast<NodeContainer*> (n), nullptr) << id;
        EXPECT_EQ (n->getKindDescription(), juce::String (text)) << id;
    }
}

} // namespace
} // namespace nodeflow::testfamily
