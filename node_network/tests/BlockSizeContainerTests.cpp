// The containers that hand their children blocks of another size: fix8_block ...
// fix256_block, fix_blockx and dynamic_blocksize.

#include "NetworkTestFixture.h"

#include "node_network/containers/BlockSizeContainers.h"
#include "quor_test/MessagePump.h"

#include <cmath>
#include <limits>

namespace nodeflow::testfamily
{
namespace
{

// Runs containers that change the block size around a recorder child and compares what the child
// was prepared with and what it received. A test builds a network, usually with the container as
// "c" and the recorder as "r", prepares it, sends blocks through and reads the recorder. Its specs
// gather one entry per preparation, so the tests look at the last one, while its log is cleared
// before a run whose blocks are to be counted. Audio that comes back equal to input (channel,
// sample) shows that the container passed it on unchanged.
struct BlockSizes : public NetworkFixture
{
    Recorder& recorder (const juce::String& id) const { return node<RecorderNode> (id)->getObject(); }

    static quor::QuorEvent noteAt (int timestamp)
    {
        quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, 60, 100, 1);
        e.setTimestamp (timestamp);
        return e;
    }

    /** The lengths of the blocks the recorder got, in order. */
    static std::vector<int> blockLengths (const Recorder& r)
    {
        std::vector<int> lengths;

        for (const auto& e : r.log)
            if (e.kind == 'b')
                lengths.push_back (e.value);

        return lengths;
    }

    // The ids are fixed: setBlockSizeText writes to "c" and the tests look up "r". The network is
    // not prepared here, so a test calls prepare itself before it reads specs.
    void buildAround (const juce::String& path, const juce::String& childPath = "test.recorder")
    {
        build (makeNetworkTree ("net", { makeNodeTree (path, "c", { makeNodeTree (childPath, "r") }) }));
    }

    void setBlockSizeText (const juce::String& text)
    {
        node ("c")->setNodePropertyValue ("BlockSize", text);
    }
};

//==============================================================================
TEST_F (BlockSizes, AFixedBlockCutsTheBlockIntoChunksAndMovesItsEventsWithThem)
{
    struct Case
    {
        const char* path;
        int numSamples, eventAt;
        // The lengths add up to numSamples, with the remainder in the last chunk.
        std::vector<int> lengths;
        int chunkWithEvent, timestampInChunk; // -1: no chunk gets it
    };

    // In the first row 100 samples give chunks starting at 0, 32, 64 and 96, the last with 4
    // samples. The event at 40 falls into chunk 1 and is seen there at 40 - 32 = 8.
    const Case cases[] = {
        { "container.fix32_block", 100, 40, { 32, 32, 32, 4 }, 1, 8 },
        { "container.fix64_block", 100, 70, { 64, 36 }, 1, 6 },
        { "container.fix64_block", 40, 30, { 40 }, 0, 30 },   // shorter than the chunk: one block
        { "container.fix64_block", 100, 64, { 64, 36 }, 1, 0 }, // on the chunk border: the later chunk
        { "container.fix64_block", 100, 500, { 64, 36 }, -1, 0 }, // beyond the block: no chunk
    };

    for (const auto& k : cases)
    {
        buildAround (k.path);
        prepare (44100.0, 128);
        auto& r = recorder ("r");
        // The digits of the path are the expected size, 32 for "container.fix32_block". It is the
        // chunk size even when the block that follows is shorter, as in the row with 40 samples.
        EXPECT_EQ (r.specs.back().blockSize, juce::String (k.path).retainCharacters ("0123456789").getIntValue()) << k.path;

        auto e = noteAt (k.eventAt);
        r.log.clear();
        const auto audio = runBlock (*node ("c"), 2, k.numSamples, &e, 1);

        EXPECT_EQ (blockLengths (r), k.lengths) << k.path << " " << k.numSamples;
        // blockLengths skips entries of other kinds, so equal sizes show that the log holds
        // nothing but blocks and that entry i is chunk i.
        ASSERT_EQ (r.log.size(), k.lengths.size());

        for (int i = 0; i < (int) r.log.size(); ++i)
        {
            // With chunkWithEvent at -1 the comparison is false for each i, so every chunk has to
            // arrive without events.
            EXPECT_EQ (r.log[(size_t) i].numEvents, i == k.chunkWithEvent ? 1 : 0) << k.path << " chunk " << i;

            if (i == k.chunkWithEvent)
            {
                EXPECT_EQ (r.log[(size_t) i].firstEvent, k.timestampInChunk) << k.path << " chunk " << i;
            }
        }

        // The child saw the event at 8 in the first row, yet the caller still reads 40: the shift
        // to chunk time must not remain in the caller's event.
        EXPECT_EQ (e.getTimestamp(), k.eventAt) << "the event leaves the call with its own timestamp";

        // The last chunk holds the block's last samples.
        EXPECT_FLOAT_EQ (r.lastBlock[1][(size_t) k.lengths.back() - 1], input (1, k.numSamples - 1));
        EXPECT_EQ (audio[1][(size_t) k.numSamples - 1], input (1, k.numSamples - 1));
    }
}

// Bypassing has to change two things together, the size the children are prepared for and the
// cutting itself. The adjustable container further down changes only the first.
TEST_F (BlockSizes, ABypassedFixedBlockPreparesItsChildrenForWholeBlocks)
{
    buildAround ("container.fix64_block");
    prepare (48000.0, 512);
    auto& r = recorder ("r");
    EXPECT_EQ (r.specs.back().blockSize, 64);

    node ("c")->setBypassed (true);
    // No prepare call stands between the bypass and this check, so setBypassed itself has to
    // prepare the children again.
    EXPECT_EQ (r.specs.back().blockSize, 512);
    r.log.clear();
    runBlock (*node ("c"), 2, 512);
    EXPECT_EQ (blockLengths (r), std::vector<int> { 512 });

    node ("c")->setBypassed (false);
    EXPECT_EQ (r.specs.back().blockSize, 64);
    r.log.clear();
    runBlock (*node ("c"), 2, 512);
    // 512 samples in chunks of 64 make 8 blocks, so the cutting is back after the bypass ends.
    EXPECT_EQ (blockLengths (r).size(), 8u);
}

// A frame container around them overrides the sizes of all three kinds, fixed, adjustable and
// dynamic: their children get a block size of 1, not 32 or 64.
TEST_F (BlockSizes, InsideAFrameContextTheChildrenArePreparedForSingleSamples)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.frame2_block", "f", {
        makeNodeTree ("container.fix32_block", "a", { makeNodeTree ("test.recorder", "ra") }),
        makeNodeTree ("container.fix_blockx", "b", { makeNodeTree ("test.recorder", "rb") }),
        makeNodeTree ("container.dynamic_blocksize", "c", { makeNodeTree ("test.recorder", "rc") }) }) }));
    prepare (44100.0, 256);

    for (const auto* id : { "ra", "rb", "rc" })
        EXPECT_EQ (recorder (id).specs.back().blockSize, 1) << id;

    EXPECT_EQ (network->getErrorRegistry().getNumErrors(), 0);
}

// Sixteen channels are the limit, so 17 is the smallest count that is refused. The error carries
// both numbers, and the children are left out while the audio goes through.
TEST_F (BlockSizes, MoreThanSixteenChannelsAreRefusedAndTheirBlocksPass)
{
    buildAround ("container.fix32_block");
    prepare (44100.0, 64, 17);

    const auto error = network->getErrorRegistry().getError (node ("c"));
    EXPECT_EQ (error.code, (uint32_t) Error::ChannelMismatch);
    EXPECT_EQ (error.expected, 16);
    EXPECT_EQ (error.actual, 17);

    recorder ("r").log.clear();
    const auto audio = runBlock (*node ("c"), 17, 64);
    EXPECT_TRUE (recorder ("r").log.empty());
    EXPECT_EQ (audio[16][63], input (16, 63));
}

//==============================================================================
TEST_F (BlockSizes, TheAdjustableFixedBlockReadsItsSizeFromTheTextAndFallsBackTo64)
{
    buildAround ("container.fix_blockx");
    prepare (44100.0, 512);
    auto* c = node<FixedBlockXNode> ("c");
    auto& r = recorder ("r");
    // Nothing has written the "BlockSize" property yet, so 64 is the size without a setting.
    EXPECT_EQ (c->getBlockSize(), 64);

    struct Case
    {
        const char* text;
        int expected;
    };

    // Text that gives no usable size falls back to 64 and does not keep the previous size: "100"
    // follows "128" and still expects 64. Leading digits are enough, as "16 samples" gives 16. The
    // two long numbers do not fit a 32-bit int and must not wrap into some other size.
    const Case cases[] = { { "128", 128 }, { "100", 64 }, { "4", 64 }, { "", 64 }, { "-8", 64 }, { "0x40", 64 },
                           { "99999999999", 64 }, { "4294967296", 64 }, { "16 samples", 16 }, { "512", 512 } };

    for (const auto& k : cases)
    {
        setBlockSizeText (k.text);
        EXPECT_EQ (c->getBlockSize(), k.expected) << k.text;
        // The children are prepared again within the property change, because the test runs on
        // without pumping messages.
        EXPECT_EQ (r.specs.back().blockSize, k.expected) << "prepared again for " << k.text;
        EXPECT_EQ (node ("c")->getNodePropertyValue ("BlockSize").toString(), juce::String (k.text)) << "the text stays";

        r.log.clear();
        runBlock (*c, 2, 512);
        // The block count confirms the size in use: 512 samples give 32 blocks at 16 and a single
        // one at 512.
        EXPECT_EQ ((int) blockLengths (r).size(), 512 / k.expected) << k.text;
    }

    // Above 512 the size is kept, but the children stay idle and the audio passes.
    setBlockSizeText ("1024");
    EXPECT_EQ (c->getBlockSize(), 1024);
    r.log.clear();
    EXPECT_EQ (runBlock (*c, 2, 512)[0][100], input (0, 100));
    EXPECT_TRUE (r.log.empty());
}

// Bypass changes only the preparation here. The children are prepared for 256 samples but still
// get four blocks of 64, since 256 / 64 = 4.
TEST_F (BlockSizes, ABypassedAdjustableFixedBlockKeepsItsChunks)
{
    buildAround ("container.fix_blockx");
    prepare (44100.0, 256);
    auto& r = recorder ("r");

    node ("c")->setBypassed (true);
    EXPECT_EQ (r.specs.back().blockSize, 256) << "the children are prepared for the whole block";

    r.log.clear();
    runBlock (*node ("c"), 2, 256);
    EXPECT_EQ (blockLengths (r), (std::vector<int> { 64, 64, 64, 64 }));
}

//==============================================================================
TEST_F (BlockSizes, TheDynamicBlockSizeRunsPerSampleAtIndexZeroWithoutEvents)
{
    buildAround ("container.dynamic_blocksize");
    prepare (44100.0, 128);
    auto* c = node<DynamicBlockSizeNode> ("c");
    auto& r = recorder ("r");
    // Index 0 means single samples, and from 1 on each step doubles the size: 1 is 8, 2 is 16, 3
    // is 32, 4 is 64, up to 7 for 512.
    EXPECT_EQ (r.specs.back().blockSize, 64) << "default index 4";

    c->getParameterFromName ("BlockSize")->setValueInTree (0.0);
    EXPECT_EQ (c->getBlockSize(), 1);
    EXPECT_EQ (r.specs.back().blockSize, 1);

    auto e = noteAt (5);
    r.log.clear();
    r.frames.clear();
    const auto audio = runBlock (*c, 2, 16, &e, 1);
    EXPECT_TRUE (r.log.empty()) << "no blocks and no events";
    // At size 1 the child is called through its frame function, once per sample, so its block log
    // stays empty and the event passed with the block does not reach it.
    ASSERT_EQ (r.frames.size(), 16u);
    EXPECT_EQ (r.frames[3], (std::vector<float> { input (0, 3), input (1, 3) }));

    // Nine channels: nothing runs.
    r.frames.clear();
    // The last of the nine channels comes back as it went in, and the child sees no frame.
    EXPECT_EQ (runBlock (*c, 9, 16)[8][2], input (8, 2));
    EXPECT_TRUE (r.frames.empty());
}

TEST_F (BlockSizes, TheDynamicBlockSizeIndexRoundsHalvesToEvenAndKeepsTheSizeForBadValues)
{
    buildAround ("container.dynamic_blocksize");
    prepare (44100.0, 512);
    auto* c = node<DynamicBlockSizeNode> ("c");
    auto* p = c->getParameterFromName ("BlockSize");
    auto& r = recorder ("r");

    struct Case
    {
        double index;
        int expected;
    };

    // The order of the rows matters. 2.5 rounds to 2 and gives 16, 5.5 rounds to 6 and gives 256.
    // After 7.0 has set 512, the unusable values from 8.0 to 1.0e300 must leave it there, where a
    // fallback to the default would show 64. The last row proves that the index still responds.
    const Case cases[] = { { 3.0, 32 }, { 2.5, 16 }, { 5.5, 256 }, { 7.0, 512 }, { 8.0, 512 }, { -1.0, 512 },
                           { std::numeric_limits<double>::quiet_NaN(), 512 }, { std::numeric_limits<double>::infinity(), 512 },
                           { 1.0e300, 512 }, { 1.4, 8 } };

    for (const auto& k : cases)
    {
        // Straight to the node's callback: a parameter turns values that are no usable
        // numbers into its default before they get here.
        p->getDynamicParameter()->call (k.index);
        EXPECT_EQ (c->getBlockSize(), k.expected) << k.index;
        EXPECT_EQ (r.specs.back().blockSize, k.expected) << k.index;

        r.log.clear();
        runBlock (*c, 2, 512);
        EXPECT_EQ ((int) blockLengths (r).size(), 512 / k.expected) << k.index;
    }

    // Bypass does nothing to this container.
    c->setBypassed (true);
    r.log.clear();
    runBlock (*c, 2, 512);
    // The last row left the size at 8, so 512 / 8 = 64 blocks arrive despite the bypass.
    EXPECT_EQ ((int) blockLengths (r).size(), 64);
}

TEST_F (BlockSizes, ASizeChangeFromTheProcessingThreadWaitsForTheMessageThread)
{
    buildAround ("container.fix_blockx");
    prepare (44100.0, 256);
    auto* c = node<FixedBlockXNode> ("c");
    auto& r = recorder ("r");

    // A child that changes its container's size while the network processes it.
    node<RecorderNode> ("r")->getObject().log.clear();
    // The network is processed three times, and this flag lets only the first pass change the
    // size.
    bool changed = false;
    auto* frameProbe = network->createNodeFromPath ("test.frame_probe", "fp").getObject();
    ASSERT_NE (frameProbe, nullptr);
    auto* probe = dynamic_cast<FrameProbeNode*> (frameProbe);
    probe->onBlock = [&] {
        if (! changed)
        {
            changed = true;
            setBlockSizeText ("128");
        }
    };
    // The probe joins the container only now, through its tree. From here on its onBlock runs
    // inside network->process, which is how the size changes in the middle of processing.
    c->getNodeTree().appendChild (probe->getValueTree(), nullptr);

    SilentStereoBlock block (256, 256);
    network->process (block.data);
    EXPECT_TRUE (changed);
    // The size reads as 128 at once while the recorder is still prepared for 64. Until the
    // children are prepared again, the chunks have to follow the old size.
    EXPECT_EQ (c->getBlockSize(), 128);
    EXPECT_EQ (r.specs.back().blockSize, 64) << "not prepared again on the processing thread";

    r.log.clear();
    network->process (block.data);
    EXPECT_EQ (blockLengths (r), (std::vector<int> { 64, 64, 64, 64 })) << "the old size until then";

    // The pending preparation runs once messages are pumped. Only then do 256 samples arrive as
    // two blocks of 128.
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return r.specs.back().blockSize == 128; }));
    r.log.clear();
    network->process (block.data);
    EXPECT_EQ (blockLengths (r), (std::vector<int> { 128, 128 }));
}

} // namespace
} // namespace nodeflow::testfamily
