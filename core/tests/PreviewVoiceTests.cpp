// The controller's preview voice: what the engine block outputs while a buffer previews, at
// the host's rate and resampled, the end and its reports, the fade of a stop, replacing a
// preview, and the audio thread's block without allocation or blocking lock.

#include "MainControllerTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace quor;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

struct EndRecorder : public BufferPreviewListener
{
    void previewStateChanged (bool playing, const juce::AudioSampleBuffer& b) override
    {
        states.push_back (playing);
        lengths.push_back (b.getNumSamples());
    }

    std::vector<bool> states;
    std::vector<int> lengths;
};

/** A test controller fed silence by a thread of its own (the host's audio thread), which
    keeps what the engine blocks output. */
struct PreviewFixture
{
    PreviewFixture()
    {
        mc.prepareToPlay (rate, blockSize);
        render (20); // the kill state settles: later blocks pass the audio unchanged
    }

    /** n blocks on a new audio thread; returns the output of both channels one after the
        other, and counts the allocations and blocking locks of the blocks after the first. */
    std::vector<std::vector<float>> render (int numBlocks)
    {
        std::vector<std::vector<float>> out (2);
        out[0].reserve ((size_t) (numBlocks * blockSize));
        out[1].reserve ((size_t) (numBlocks * blockSize));

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> b (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);

            for (int i = 0; i < numBlocks; ++i)
            {
                b.clear();
                midi.clear();

                const test::ScopedAllocationCounter allocations;
                const test::ScopedLockCounter locks;
                mc.processBlockChunked (b, midi);
                numAllocations += allocations.getNumAllocations();
                numLocks += locks.getNumLocks();

                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < blockSize; ++s)
                        out[(size_t) c].push_back (b.getSample (c, s));
            }
        });

        audio.join();
        return out;
    }

    static juce::AudioSampleBuffer ramp (int numChannels, int length)
    {
        juce::AudioSampleBuffer b (numChannels, length);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, (float) (i + 1) / (float) length * (c == 0 ? 1.0f : -0.5f));

        return b;
    }

    test::TestController mc;
    int numAllocations = 0;
    int numLocks = 0;
};
} // namespace

TEST (PreviewVoice, AKnownBufferComesOutSampleAccuratelyEndsAndReports)
{
    PreviewFixture f;
    EndRecorder r;
    f.mc.addPreviewListener (&r);

    std::vector<int> endLengths;
    const auto b = PreviewFixture::ramp (1, 1500);
    f.mc.setBufferToPlay (b, rate, [&] (int length) { endLengths.push_back (length); });
    ASSERT_EQ (r.states, (std::vector<bool> { false, true }));

    f.numAllocations = f.numLocks = 0;
    const auto out = f.render (4);

    // A mono buffer plays on both channels, from the first sample of the next block on.
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 1500; ++i)
            ASSERT_EQ (out[(size_t) c][(size_t) i], b.getSample (0, i)) << "channel " << c << " sample " << i;

        for (int i = 1500; i < 4 * blockSize; ++i)
            ASSERT_EQ (out[(size_t) c][(size_t) i], 0.0f) << "channel " << c << " sample " << i;
    }

    EXPECT_EQ (f.numAllocations, 0);

    if (test::ScopedLockCounter::isAvailable())
    {
        EXPECT_EQ (f.numLocks, 0);
    }

    // The end reaches the listeners and the function on the message thread, once.
    ASSERT_TRUE (test::pumpUntil ([&] { return r.states.size() == 3; }, 5000));
    EXPECT_FALSE (r.states.back());
    EXPECT_EQ (r.lengths.back(), 1500);
    EXPECT_EQ (endLengths, (std::vector<int> { 1500 }));
    EXPECT_EQ (f.mc.getPreviewBufferPosition(), -1);

    f.mc.stopBufferToPlay(); // nothing plays: nobody hears of it
    f.render (2);
    test::pumpMessages (100);
    EXPECT_EQ (r.states.size(), 3u);
    f.mc.removePreviewListener (&r);
}

TEST (PreviewVoice, TwoChannelsAndOtherRatesAreResampledLinearly)
{
    struct Case { double bufferRate; int length; };
    const Case cases[] = { { rate * 0.5, 300 }, { rate * 2.0, 1200 }, { rate * 0.75, 400 } };

    for (const auto& k : cases)
    {
        PreviewFixture f;
        const auto b = PreviewFixture::ramp (2, k.length);
        f.mc.setBufferToPlay (b, k.bufferRate);

        const auto ratio = k.bufferRate / rate;
        const auto expectedLength = (int) std::ceil (k.length / ratio);
        const auto out = f.render (3);

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < 3 * blockSize; ++i)
            {
                const auto pos = i * ratio;
                const auto index = (int) pos;
                float expected = 0.0f;

                if (index < k.length)
                {
                    const auto a = b.getSample (c, index);
                    const auto next = index + 1 < k.length ? b.getSample (c, index + 1) : a;
                    expected = a + (float) (pos - index) * (next - a);
                }

                ASSERT_NEAR (out[(size_t) c][(size_t) i], expected, 1e-6f) << k.bufferRate << " channel " << c << " sample " << i;
            }

            EXPECT_NE (out[(size_t) c][(size_t) expectedLength - 1], 0.0f) << k.bufferRate;
        }

        EXPECT_TRUE (test::pumpUntil ([&] { return f.mc.getPreviewBufferPosition() == -1; }, 5000)) << k.bufferRate;
    }
}

TEST (PreviewVoice, AStopFadesOutAndTellsTheEndWithoutTheFunction)
{
    PreviewFixture f;
    EndRecorder r;
    f.mc.addPreviewListener (&r);

    juce::AudioSampleBuffer b (1, 100000);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), 0.5f, b.getNumSamples());
    int numEnds = 0;
    f.mc.setBufferToPlay (b, rate, [&] (int) { ++numEnds; });

    auto out = f.render (2);
    EXPECT_EQ (out[0][1000], 0.5f);
    EXPECT_EQ (f.mc.getPreviewBufferPosition(), 2 * blockSize);

    f.mc.stopBufferToPlay();
    EXPECT_EQ (r.states.size(), 2u) << "the first stop only fades";
    out = f.render (3);

    // Falling from the first sample after the stop, silent after the fade's length.
    EXPECT_EQ (out[0][0], 0.5f);
    EXPECT_LT (out[0][1], 0.5f);
    EXPECT_GT (out[0][1], 0.49f);

    for (int i = 1; i < PreviewVoice::fadeOutSamples; ++i)
        ASSERT_LE (out[0][(size_t) i], out[0][(size_t) i - 1]) << i;

    for (size_t i = PreviewVoice::fadeOutSamples; i < out[0].size(); ++i)
        ASSERT_EQ (out[0][i], 0.0f) << i;

    ASSERT_TRUE (test::pumpUntil ([&] { return r.states.size() == 3; }, 5000));
    EXPECT_FALSE (r.states.back());
    EXPECT_EQ (numEnds, 0) << "a stopped preview does not call its function";
    EXPECT_EQ (f.mc.getPreviewBufferPosition(), -1);
    f.mc.removePreviewListener (&r);
}

TEST (PreviewVoice, ANewPreviewReplacesTheOldOneWhileTheAudioRuns)
{
    PreviewFixture f;
    EndRecorder r;
    f.mc.addPreviewListener (&r);

    // Previews started as fast as the message thread can while the audio thread plays:
    // each replaces the last, none is played by a freed buffer.
    std::atomic<bool> running { true };
    std::atomic<int> numBlocks { 0 }, blocksAtNewestStart { 0 };
    std::atomic<int> allocations { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (2, 64);
        juce::MidiBuffer midi;

        while (running.load() || numBlocks.load() < 200)
        {
            // While previews are being started, the audio never runs more than 200 blocks
            // (12,800 samples, less than any preview) past the newest start, however a loaded
            // machine schedules the two threads: a preview may only end once it is the last.
            if (running.load() && numBlocks.load() - blocksAtNewestStart.load() >= 200)
            {
                std::this_thread::yield();
                continue;
            }

            b.clear();
            const test::ScopedAllocationCounter counter;
            f.mc.processBlockChunked (b, midi);
            allocations += counter.getNumAllocations();
            numBlocks.fetch_add (1);
        }
    });

    int numEnds = 0;

    for (int i = 0; i < 300; ++i)
    {
        f.mc.setBufferToPlay (PreviewFixture::ramp (1 + i % 2, 20000 + i), rate, [&] (int) { ++numEnds; });
        blocksAtNewestStart.store (numBlocks.load());

        if (i % 10 == 0)
            test::pumpMessages (1);
    }

    running.store (false);
    audio.join();
    EXPECT_EQ (allocations.load(), 0);

    // None ended while it was the latest; the last one plays to its end (20299 samples)
    // and reports once.
    EXPECT_EQ (numEnds, 0);
    f.render (45);
    ASSERT_TRUE (test::pumpUntil ([&] { return ! r.states.back(); }, 5000));
    EXPECT_EQ (numEnds, 1);
    EXPECT_EQ (std::count (r.states.begin(), r.states.end(), false), 2); // the initial state and the end
    f.mc.removePreviewListener (&r);
}
