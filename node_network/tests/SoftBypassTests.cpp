// The soft bypass container: the fade between the children's output and the dry signal
// when its bypass switch changes, its smoothing time, and its frame path.

#include "NetworkTestFixture.h"

#include "node_network/containers/SoftBypassNode.h"
#include "quor_test/AllocationCounter.h"

#include <cmath>

namespace nodeflow::testfamily
{
namespace
{

struct SoftBypass : public NetworkFixture
{
    SoftBypassNode* soft() const { return node<SoftBypassNode> ("sb"); }

    /** A soft bypass "sb" holding the children, prepared at the rate. */
    void buildSoftBypass (const juce::Array<juce::ValueTree>& children, double sampleRate, int blockSize,
                          const juce::var& smoothingTime = {}, int numChannels = 2)
    {
        auto tree = makeNodeTree ("container.soft_bypass", "sb", children);

        if (! smoothingTime.isVoid())
        {
            juce::ValueTree properties (ids::Properties), p (ids::Property);
            p.setProperty (ids::ID, "SmoothingTime", nullptr);
            p.setProperty (ids::Value, smoothingTime, nullptr);
            properties.appendChild (p, nullptr);
            tree.appendChild (properties, nullptr);
        }

        build (makeNetworkTree ("net", { tree }));
        prepare (sampleRate, blockSize, numChannels);
        ASSERT_NE (soft(), nullptr);
    }

    /** Runs blocks of constant 1 until the output has been dry (1) for a whole block;
        returns how many samples differed from dry. Gives up after maxSamples. */
    int countSamplesUntilDry (int blockSize, int maxSamples) { return countSamplesUntil (1.0f, blockSize, maxSamples); }

    /** The same for another steady output value. */
    int countSamplesUntil (float steady, int blockSize, int maxSamples)
    {
        std::vector<float> audio ((size_t) blockSize);
        float* channel = audio.data();
        int notDry = 0;

        for (int done = 0; done < maxSamples; done += blockSize)
        {
            std::fill (audio.begin(), audio.end(), 1.0f);
            ProcessBlockData d;
            d.data = &channel;
            d.numChannels = 1;
            d.numSamples = blockSize;
            soft()->process (d);

            const auto wet = std::count_if (audio.begin(), audio.end(), [steady] (float v) { return v != steady; });
            notDry += (int) wet;

            if (wet == 0)
                return notDry;
        }

        return -1;
    }

    /** One mono block of constant 1, returned. */
    std::vector<float> runOnes (int numSamples)
    {
        std::vector<float> audio ((size_t) numSamples, 1.0f);
        float* channel = audio.data();
        ProcessBlockData d;
        d.data = &channel;
        d.numChannels = 1;
        d.numSamples = numSamples;
        soft()->process (d);
        return audio;
    }
};

TEST_F (SoftBypass, TheFadeLastsTheSmoothingTimeAtTheRateLimitedTo1000Ms)
{
    struct Case
    {
        double sampleRate;
        juce::var smoothingTime; // void: the default
        int expectedSteps;
    };

    const Case cases[] = {
        { 48000.0, {}, 960 },
        { 48000.0, 20, 960 },
        { 44100.0, 20, 882 },
        { 48000.0, 0, 0 },
        { 48000.0, 5000, 48000 },
        { 48000.0, "1e12", 48000 },
        { 48000.0, "-5", 0 },
        { 48000.0, "abc", 960 },  // no number: the default stays
        { 1100.0, 5, 6 },         // 5.5 steps: halves go to the even neighbour
        { 1100.0, 15, 16 },       // 16.5
    };

    for (const auto& c : cases)
    {
        buildSoftBypass ({ makeGainTree ("g", 0.5) }, c.sampleRate, 64, c.smoothingTime, 1);
        const auto label = juce::String (c.sampleRate) + " Hz, " + c.smoothingTime.toString();
        EXPECT_EQ (soft()->getSmoother().getNumRampSteps(), c.expectedSteps) << label;

        auto& gain = node<GainNode> ("g")->getObject();
        EXPECT_EQ (runOnes (64)[10], 0.5f) << label << ": fully active";

        soft()->setBypassed (true);
        runOnes (64);
        EXPECT_EQ (soft()->getSmoother().getRemainingRampSteps(), juce::jmax (0, c.expectedSteps - 64)) << label;

        // The output is off dry for the whole fade; over the longest fades the accumulated
        // ramp reaches 0 up to a few dozen steps early (it moves by adding its step).
        const int faded = juce::jmin (64, c.expectedSteps) + countSamplesUntilDry (64, 60000);
        EXPECT_LE (faded, c.expectedSteps) << label;
        EXPECT_GE (faded, c.expectedSteps - c.expectedSteps / 1000) << label;

        // Bypassed and faded out: the children no longer run.
        const int blocks = gain.numBlocks.load();
        runOnes (64);
        EXPECT_EQ (gain.numBlocks.load(), blocks) << label;
    }
}

TEST_F (SoftBypass, AReversalDuringAFadeRestartsTheFullCountFromTheCurrentGain)
{
    buildSoftBypass ({ makeGainTree ("g", 0.5) }, 48000.0, 32, 20, 1);

    soft()->setBypassed (true);
    for (int i = 0; i < 15; ++i) // 480 of 960 steps
        runOnes (32);

    EXPECT_NEAR (soft()->getSmoother().getCurrentGain(), 0.5f, 1.0e-4f);

    soft()->setBypassed (false);
    const auto first = runOnes (32);
    EXPECT_NEAR (first[0], 0.5f * 1.0f + 0.5f * (0.5f * 0.5f), 1.0e-4f) << "(1 - g) x + g child(g x) at g = 0.5";
    EXPECT_EQ (soft()->getSmoother().getRemainingRampSteps(), 960 - 32) << "the full count again";

    // The rest of the fade-in, then the children alone (x 0.5).
    EXPECT_EQ (countSamplesUntil (0.5f, 32, 4000), 960 - 32);
}

TEST_F (SoftBypass, ChildrenAreResetBeforeTheFadeInAndGetEventsWhenBypassed)
{
    buildSoftBypass ({ makeNodeTree ("test.frame_probe", "p") }, 48000.0, 64, 1, 1); // 48 steps
    auto& p = *node<FrameProbeNode> ("p");

    soft()->setBypassed (true);
    runOnes (64);
    p.calls.clear();
    runOnes (64);
    EXPECT_EQ (p.calls, "") << "bypassed and faded out: the children do not run";

    auto e = quor::QuorEvent (quor::QuorEvent::Type::NoteOn, 60, 100, 1);
    e.setTimestamp (5);
    soft()->handleEvent (e);
    EXPECT_EQ (p.calls, "e") << "events still reach them";

    p.calls.clear();
    soft()->setBypassed (false);
    runOnes (64);
    EXPECT_EQ (p.calls, "rb") << "reset, then the first faded block";

    // A reset of the container ends a running fade at once.
    soft()->setBypassed (true);
    runOnes (16);
    EXPECT_GT (soft()->getSmoother().getRemainingRampSteps(), 0);
    soft()->reset();
    EXPECT_EQ (soft()->getSmoother().getRemainingRampSteps(), 0);
    EXPECT_EQ (soft()->getSmoother().getCurrentGain(), 0.0f);
}

TEST_F (SoftBypass, FramesFadeWithTheSameGainOnTheChildrensInputAndOutput)
{
    buildSoftBypass ({}, 48000.0, 64, 20, 1); // no children: they pass the frame

    soft()->setBypassed (true);

    for (int i = 0; i < 480; ++i)
    {
        float x = 1.0f;
        soft()->processMonoFrame (&x);
    }

    float frame[2] = { 1.0f, 2.0f };
    soft()->processStereoFrame (frame);
    EXPECT_NEAR (frame[0], 0.75f, 1.0e-4f) << "0.5 x + 0.5 (0.5 x)";
    EXPECT_NEAR (frame[1], 1.5f, 2.0e-4f);

    // Nine channels: the frame passes unchanged and the ramp does not move.
    const int remaining = soft()->getSmoother().getRemainingRampSteps();
    std::vector<float> wide (9, 1.0f);
    FrameView view { 9, wide.data() };
    soft()->processFrame (view);
    EXPECT_EQ (wide, std::vector<float> (9, 1.0f));
    EXPECT_EQ (soft()->getSmoother().getRemainingRampSteps(), remaining);
}

TEST_F (SoftBypass, TheFramePathWeighsEverySampleAsTheBlockPathDoes)
{
    // Children that halve the signal: during the fade out = (1 - g) x + g (0.5 g x).
    auto framesOf = [this] (int numSamples) {
        std::vector<float> out;

        for (int i = 0; i < numSamples; ++i)
        {
            float frame[3] = { 1.0f, 2.0f, -1.0f };
            FrameView view { 3, frame };
            soft()->processFrame (view);
            out.push_back (frame[1]);
        }

        return out;
    };

    constexpr int n = 1200; // past the 960 steps of 20 ms at 48 kHz
    buildSoftBypass ({ makeGainTree ("g", 0.5) }, 48000.0, n, 20, 3);
    soft()->setBypassed (true);
    const auto frames = framesOf (n);

    buildSoftBypass ({ makeGainTree ("g", 0.5) }, 48000.0, n, 20, 3);
    soft()->setBypassed (true);
    const auto block = runBlock (*soft(), 3, n);

    // The frames carry 2 on channel 1, the block input (1, i): the same gain on both.
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (block[1][(size_t) i] / input (1, i), frames[(size_t) i] / 2.0f, 1.0e-5) << i;

    EXPECT_NEAR (frames[0], 2.0f * 0.5f, 1.0e-6) << "the first sample runs at g = 1";
    EXPECT_NEAR (frames[480], 2.0f * (0.5f + 0.5f * 0.5f * 0.5f), 1.0e-3) << "mid-ramp: (1 - g) x + g (0.5 g x)";
    EXPECT_EQ (frames[n - 1], 2.0f) << "bypassed after the ramp";
}

TEST_F (SoftBypass, LongerAndWiderBlocksThanPreparedFadeInPiecesWithoutAllocating)
{
    buildSoftBypass ({ makeGainTree ("g", 0.5) }, 48000.0, 64, 20, 2);

    constexpr int numChannels = 4, numSamples = 1000;
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    auto fill = [&] {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, 1.0f + (float) c + (float) i / 1000.0f);
    };

    fill();
    ProcessBlockData d;
    d.data = const_cast<float**> (buffer.getArrayOfWritePointers());
    d.numChannels = numChannels;
    d.numSamples = numSamples;

    auto* sb = soft();
    sb->setBypassed (true);

    {
        const quor::test::ScopedAllocationCounter counter;
        sb->process (d);
        EXPECT_EQ (counter.getNumAllocations(), 0);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            const double x = 1.0 + c + k / 1000.0;
            const double g = k < 960 ? 1.0 - k / 960.0 : 0.0;
            const double expected = (1.0 - g) * x + g * 0.5 * (g * x);
            ASSERT_NEAR (buffer.getSample (c, k), expected, 1.0e-4 * x) << "channel " << c << " sample " << k;
        }
    }

    // Fading back in and steady: nothing allocated either.
    sb->setBypassed (false);
    fill();
    const quor::test::ScopedAllocationCounter counter;

    for (int i = 0; i < 20; ++i)
        sb->process (d);

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

} // namespace
} // namespace nodeflow::testfamily
