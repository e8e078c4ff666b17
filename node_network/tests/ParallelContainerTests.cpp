// The parallel containers: split (summing) and multi (channel groups).

#include "NetworkTestFixture.h"

#include "quor_test/AllocationCounter.h"

namespace nodeflow::testfamily
{
namespace
{

// Builds small networks whose gain nodes sit inside a split or a multi, runs blocks and single
// frames through them, and compares the output with the fixture's input times a known factor. Each
// test goes through the same order: build a tree, prepare it, look the nodes up by id, then
// process. Since the gains merely scale, the factor left on a channel shows which children touched
// it. The refusal and unprepared cases rely on the input coming back unchanged.
struct ParallelContainers : public NetworkFixture
{
    juce::ValueTree bypassedGain (const juce::String& id, double gain)
    {
        auto t = makeGainTree (id, gain);
        // Set on the tree before the build, so the bypass comes from the stored property and not
        // from a later call to setBypassed.
        t.setProperty (ids::Bypassed, true, nullptr);
        return t;
    }

    /** A network of one multi "m" holding the gains "g0" ... (x0.5 each), prepared for the
        channels given. */
    void prepareMultiOfGains (int numChildren, int numChannels)
    {
        juce::Array<juce::ValueTree> children;

        for (int i = 0; i < numChildren; ++i)
            children.add (makeGainTree ("g" + juce::String (i), 0.5));

        build (makeNetworkTree ("net", { makeNodeTree ("container.multi", "m", children) }));
        prepare (44100.0, 32, numChannels);
    }
};

TEST_F (ParallelContainers, ASplitSumsTheActiveChildrenEachOnTheUnprocessedInput)
{
    struct Case
    {
        const char* name;
        juce::Array<juce::ValueTree> children;
        float factor; // output = factor x input
    };

    // The first case gives 0.5 + 0.25 = 0.75: the bypassed child adds neither its 2.0 nor a dry
    // copy of the input. With no active child the split passes its input, hence 1.0 and not
    // silence.
    const Case cases[] = {
        { "A bypassed, B x0.5, C x0.25", { bypassedGain ("a", 2.0), makeGainTree ("b", 0.5), makeGainTree ("c", 0.25) }, 0.75f },
        { "no children", {}, 1.0f },
        { "all bypassed", { bypassedGain ("a", 2.0), bypassedGain ("b", 0.5) }, 1.0f },
        { "one child", { makeGainTree ("b", 0.5) }, 0.5f },
    };

    for (const auto& c : cases)
    {
        build (makeNetworkTree ("net", { makeNodeTree ("container.split", "s", c.children) }));
        prepare (48000.0, 64);
        auto* s = node ("s");

        // A block of the prepared size and one longer (run in pieces) give the same sums.
        for (const int length : { 64, 150 })
        {
            const auto out = runBlock (*s, 2, length);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_FLOAT_EQ (out[(size_t) ch][(size_t) i], c.factor * input (ch, i)) << c.name << " " << length;
        }

        // Frames give the same sum as blocks.
        float frame[2] = { 1.0f, 2.0f };
        // The frame is processed in place. Its two channels start at different values, so swapped
        // or mixed channels would fail.
        s->processStereoFrame (frame);
        EXPECT_FLOAT_EQ (frame[0], c.factor) << c.name;
        EXPECT_FLOAT_EQ (frame[1], 2.0f * c.factor) << c.name;

        // Bypassed or not prepared: the audio passes.
        s->setBypassed (true);
        EXPECT_EQ (runBlock (*s, 2, 64)[1][5], input (1, 5)) << c.name;
    }

    // This network is built but not prepared. A running child would halve the sample, so an exact
    // match shows that it was left alone.
    build (makeNetworkTree ("net", { makeNodeTree ("container.split", "s", { makeGainTree ("b", 0.5) }) }));
    EXPECT_EQ (runBlock (*node ("s"), 2, 16)[0][3], input (0, 3));
}

TEST_F (ParallelContainers, AMultiDividesTheChannelsAmongItsChildren)
{
    struct Case
    {
        const char* name;
        int numChannels, numChildren;
        int channelsPerChild;
    };

    // The share is the whole-number quotient: 4 / 3 gives 1 and leaves one channel over, 5 / 2
    // gives 2 and also leaves one.
    const Case cases[] = {
        { "4 channels, 3 children", 4, 3, 1 },
        { "5 channels, 2 children", 5, 2, 2 },
        { "2 channels, 2 children", 2, 2, 1 },
        { "6 channels, 1 child", 6, 1, 6 },
    };

    for (const auto& c : cases)
    {
        prepareMultiOfGains (c.numChildren, c.numChannels);
        ASSERT_EQ (network->getErrorRegistry().getNumErrors(), 0) << c.name;

        for (int i = 0; i < c.numChildren; ++i)
            EXPECT_EQ (node ("g" + juce::String (i))->getCurrentChannelCount(), c.channelsPerChild) << c.name;

        // Channels from this index on belong to no child and must pass unscaled. With 4 channels
        // and 3 children it is 3, so channels 0 to 2 are halved and channel 3 keeps its input.
        const int taken = c.numChildren * c.channelsPerChild;
        const auto out = runBlock (*node ("m"), c.numChannels, 32);

        for (int ch = 0; ch < c.numChannels; ++ch)
            EXPECT_FLOAT_EQ (out[(size_t) ch][7], (ch < taken ? 0.5f : 1.0f) * input (ch, 7)) << c.name << " channel " << ch;

        // Frames follow the same channel groups (two channels: one per child of two).
        if (c.numChannels == 2 && c.numChildren == 2)
        {
            float frame[2] = { 1.0f, 1.0f };
            node ("m")->processStereoFrame (frame);
            EXPECT_EQ (frame[0], 0.5f);
            EXPECT_EQ (frame[1], 0.5f);
        }
    }
}

TEST_F (ParallelContainers, AMultiRefusesMoreChildrenThanChannelsOrItsTablesHold)
{
    struct Case
    {
        const char* name;
        int numChannels, numChildren;
        Error expected;
        const char* text;
    };

    // The error holds the limit first, then the number of children. In the second case 17 children
    // would fit 32 channels, so it is the limit of 16 that refuses them.
    const Case cases[] = {
        { "2 channels, 3 children", 2, 3, { Error::TooManyChildNodes, 2, 3 }, "Number of child nodes (3) exceed channels (2)." },
        { "32 channels, 17 children", 32, 17, { Error::TooManyChildNodes, 16, 17 }, "Number of child nodes (17) exceed channels (16)." },
    };

    for (const auto& c : cases)
    {
        prepareMultiOfGains (c.numChildren, c.numChannels);

        EXPECT_EQ (network->getErrorRegistry().getError (node ("m")), c.expected) << c.name;
        EXPECT_TRUE (network->getErrorRegistry().getErrorMessage (node ("m")).contains (c.text)) << c.name;

        // Unprepared children are never given channels.
        const auto out = runBlock (*node ("m"), c.numChannels, 8);
        for (int ch = 0; ch < c.numChannels; ++ch)
            ASSERT_EQ (out[(size_t) ch][3], input (ch, 3)) << c.name;
    }
}

TEST_F (ParallelContainers, SplitAndMultiAllocateNothingWhileProcessing)
{
    build (makeNetworkTree ("net", {
        makeNodeTree ("container.split", "s", { makeGainTree ("a", 0.5), makeGainTree ("b", 0.25) }),
        makeNodeTree ("container.multi", "m", { makeGainTree ("c", 0.5), makeGainTree ("d", 0.25) }) }));
    prepare (48000.0, 256);

    SilentStereoBlock block (512, 256);
    auto& d = block.data;
    // One pass before counting starts, so that anything allocated on the first call alone is not
    // held against the loop.
    network->process (d);

    // Looked up before the counter exists, because turning the id into a juce::String allocates.
    auto* s = node ("s");
    const quor::test::ScopedAllocationCounter counter;

    for (int i = 0; i < 50; ++i)
    {
        // Set again on each pass, as the previous one left the length at 512.
        d.numSamples = 256;
        network->process (d);
        d.numSamples = 512; // longer than prepared: pieces
        s->process (d);
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

} // namespace
} // namespace nodeflow::testfamily
