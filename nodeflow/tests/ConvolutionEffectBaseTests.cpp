// The convolution engine: its output against scipy (impulses of 1k, 20k and 200k
// samples, blocks 63 to 4096, mono and stereo, inline and background tails), the head
// and tail sizes, the gate, the predelay, bad impulses and bad samples, and the release
// of convolvers off the audio thread while impulses and settings change during audio.

#include "dsp_library/tests/ConvolutionTestSupport.h"
#include "nodeflow/nodes/filters/ConvolutionEffectBase.h"
#include "nodeflow/nodes/filters/ConvolutionNode.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

namespace quor
{
namespace
{
using namespace convolution_test;

/** The engine over an audio file of its own. */
struct TestConvolution : public ConvolutionEffectBase
{
    TestConvolution() : file (new MultiChannelAudioBuffer()) {}
    // Cancelled while file is still alive: an update that ran later would ask for an audio file
    // that is already released.
    ~TestConvolution() override { cancelPendingUpdate(); }

    MultiChannelAudioBuffer* getImpulseAudioFile() override { return file.get(); }
    const MultiChannelAudioBuffer* getImpulseAudioFile() const override { return file.get(); }

    // Fills the engine's audio file and reloads before returning, so a test can read lengths or
    // render straight after. Needs at least one channel. The first sets the length: a shorter one
    // is padded and a longer one cut, so 5000 and 3000 samples make a second channel that ends in
    // 2000 zeros.
    void load (const std::vector<std::vector<float>>& channels, double rate)
    {
        juce::AudioBuffer<float> b ((int) channels.size(), (int) channels[0].size());
        b.clear();

        // Channels may differ in length: the shorter ones end in silence.
        for (int c = 0; c < b.getNumChannels(); ++c)
            b.copyFrom (c, 0, channels[(size_t) c].data(), juce::jmin (b.getNumSamples(), (int) channels[(size_t) c].size()));

        file->loadFromBuffer (b, rate);
        triggerReload (juce::sendNotificationSync);
    }

    juce::ReferenceCountedObjectPtr<MultiChannelAudioBuffer> file;
};

/** Runs channels through the engine in blocks of blockSize. */
void render (ConvolutionEffectBase& e, std::vector<std::vector<float>>& channels, int blockSize)
{
    // The output replaces the input. The first channel gives the length for both, so a second one
    // must be at least as long.
    const int total = (int) channels[0].size();

    for (int start = 0; start < total; start += blockSize)
    {
        // There is room for two pointers, so channels may hold one or two vectors. The last block
        // is what is left: 20000 samples in blocks of 256 end with one of 32.
        float* p[2] = { channels[0].data() + start, channels.size() > 1 ? channels[1].data() + start : nullptr };
        e.process (p, (int) channels.size(), juce::jmin (blockSize, total - start));
    }
}

/** Noise after 20 ms of silence, so that the fade from the empty convolvers is over. */
std::vector<float> delayedNoise (int length, int seed, int silence)
{
    auto x = testNoise (length, seed);
    std::fill (x.begin(), x.begin() + silence, 0.0f);
    return x;
}

TEST (ConvolutionEffectBaseTest, OutputIsHalfTheScipyConvolutionOfTheCleanImpulse)
{
    constexpr double rate = 44100.0;
    // 20 ms at 44.1 kHz are 882 samples; one more puts the first noise sample behind the fade.
    const int silence = (int) (0.02 * rate) + 1;

    for (int irLength : { 1000, 20000, 200000 })
    {
        auto irLeft = decayingNoise (irLength, irLength);
        auto irRight = decayingNoise (irLength, irLength + 1);
        irLeft[10] = std::numeric_limits<float>::quiet_NaN(); // cleaned to 0 by the engine
        irRight[3] = 1.0e-41f;

        // The input is 20000 samples longer than the impulse, so that the impulse's last samples
        // also reach the output and an error late in the tail would show.
        const auto inLeft = delayedNoise (irLength + 20000, 5, silence);
        const auto inRight = delayedNoise (irLength + 20000, 6, silence);
        const auto refLeft = scipyConvolve (inLeft, irLeft, "fftconvolve_sanitised");
        const auto refRight = scipyConvolve (inRight, irRight, "fftconvolve_sanitised");

        // Block rendered, block prepared, stereo, background tail. 63 against 64 keeps the calls
        // out of step with the prepared size, and 4096 against 512 hands over eight times what
        // prepare() announced. Neither may change the output.
        const std::tuple<int, int, bool, bool> runs[] = {
            { 63, 64, false, false }, { 64, 64, true, true }, { 512, 512, false, true }, { 4096, 512, true, false },
        };

        for (auto [block, prepared, stereo, threaded] : runs)
        {
            SCOPED_TRACE (juce::String (irLength) + " samples, blocks " + juce::String (block) + (stereo ? ", stereo" : ", mono")
                          + (threaded ? ", background tail" : ", inline tail"));
            TestConvolution e;
            e.setMultithreading (threaded);
            e.prepare (rate, prepared);
            e.load ({ irLeft, irRight }, rate);

            std::vector<std::vector<float>> io { inLeft };

            if (stereo)
                io.push_back (inRight);

            render (e, io, block);

            // The engine gives its wet signal at a gain of 0.5, as the predelay test shows with a
            // 1 that comes out as 0.5, so the reference is halved before the comparison.
            std::vector<double> half (refLeft.size());

            for (size_t i = 0; i < half.size(); ++i)
                half[i] = 0.5 * refLeft[i];

            EXPECT_LT (relativeError (io[0], half, (size_t) silence), 1.0e-5);

            if (stereo)
            {
                for (size_t i = 0; i < half.size(); ++i)
                    half[i] = 0.5 * refRight[i];

                EXPECT_LT (relativeError (io[1], half, (size_t) silence), 1.0e-5);
            }
        }
    }
}

TEST (ConvolutionEffectBaseTest, OutputMatchesSoxFir)
{
    const int silence = 883;
    auto ir = decayingNoise (1000, 12);
    auto input = delayedNoise (20000, 13, silence);

    // sox clips its float input and output at full scale.
    for (auto& v : input)
        v *= 0.5f;

    for (auto& v : ir)
        v *= 0.02f;

    const auto reference = scipyConvolve (input, ir, "sox");

    TestConvolution e;
    e.prepare (44100.0, 256);
    e.load ({ ir }, 44100.0);
    std::vector<std::vector<float>> io { input };
    render (e, io, 256);

    std::vector<double> half (reference.size());

    for (size_t i = 0; i < half.size(); ++i)
        half[i] = 0.5 * reference[i];

    EXPECT_LT (relativeError (io[0], half, 1000), 1.0e-5);
}

TEST (ConvolutionEffectBaseTest, HeadAndTailFollowTheBlockSize)
{
    // Block, impulse length, expected head, expected tail. A block of 100 needs a head of 128, the
    // next power of two. With blocks of 512 a long impulse of 200000 samples raises the tail from
    // 4096 to 8192. In the last row head and tail are equal and the impulse is shorter than
    // either.
    const std::tuple<int, size_t, size_t, size_t> rows[] = { { 512, 3000, 512, 4096 }, { 100, 3000, 128, 4096 },
                                                              { 512, 200000, 512, 8192 }, { 4096, 1000, 4096, 4096 } };

    for (auto [block, length, head, tail] : rows)
    {
        EXPECT_EQ (ConvolutionEffectBase::getBlockSizes (block, length), std::make_pair (head, tail)) << block << " " << length;
    }

    TestConvolution e;
    e.prepare (44100.0, 100);
    e.load ({ std::vector<float> (3000, 0.1f) }, 44100.0);
    EXPECT_EQ (e.getHeadSize(), 128u);
    EXPECT_EQ (e.getTailSize(), 4096u);
}

TEST (ConvolutionEffectBaseTest, GateOffIsSilentAfterItsRampAndOnTwiceDoesNothing)
{
    TestConvolution e;
    e.prepare (44100.0, 256);
    e.load ({ decayingNoise (2000, 1) }, 44100.0);

    std::vector<std::vector<float>> io { testNoise (44100, 2) };
    e.setGateEnabled (false);
    render (e, io, 256);

    // 60 ms are 44100 * 60 / 1000 = 2646 samples. The ramp ends inside a block, so silence is
    // asked for from the next block border: (2646 + 255) / 256 = 11 blocks, which is sample 2816.
    const int rampEnd = 44100 * 60 / 1000;
    const int firstSilent = ((rampEnd + 255) / 256) * 256;
    EXPECT_GT (std::abs (io[0][100]), 0.0f);

    for (int i = firstSilent; i < 44100; ++i)
        ASSERT_EQ (io[0][(size_t) i], 0.0f) << i;

    // On twice: the second request changes nothing (no second fade-in).
    e.setGateEnabled (true);
    // io now holds the first output and is silent from sample 2816 on. The run is here for its
    // length, a full second in which the gate can open before the second request.
    render (e, io, 256);
    e.setGateEnabled (true);
    std::vector<std::vector<float>> again { testNoise (4096, 3) };
    render (e, again, 256);
    EXPECT_TRUE (e.isGateOn());
    EXPECT_GT (std::abs (again[0][4000]), 0.0f);
}

TEST (ConvolutionEffectBaseTest, PredelayOfASecondDelaysTheWetSignalByTheRate)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        TestConvolution e;
        e.prepare (rate, 512);
        e.setPredelay (1000.0);
        EXPECT_EQ (e.getPredelaySamples(), (int) rate); // not capped at 4095
        e.load ({ std::vector<float> { 1.0f } }, rate);

        // Let the predelay's cross-fade settle on silence, then send one impulse.
        std::vector<std::vector<float>> io { std::vector<float> ((size_t) (2.5 * rate), 0.0f) };
        // At 44.1 kHz the impulse goes in at sample 4410 and must come out at 48510, well inside
        // the 110250 samples of the buffer.
        const int at = (int) (0.1 * rate);
        io[0][(size_t) at] = 1.0f;
        render (e, io, 512);

        const auto peak = std::max_element (io[0].begin(), io[0].end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ ((int) (peak - io[0].begin()), at + (int) rate);
        EXPECT_NEAR (*peak, 0.5f, 1.0e-3f);
    }
}

TEST (ConvolutionEffectBaseTest, BadImpulsesAndSamplesGiveFiniteBoundedOutput)
{
    struct Case { const char* name; std::vector<float> ir; double fileRate; double processRate; size_t expectedLength; };
    std::vector<float> nanIr (500, std::numeric_limits<float>::quiet_NaN());
    std::vector<float> longIr (61000, 0.001f); // 61 s at 1 kHz: cut to 60 s

    // The expected length counts samples at the process rate, after the cut to 60 s. 1000 samples
    // at 22050 Hz become 2000 at 44100 Hz, and 61000 at 1 kHz keep 60000. A file rate of 0 gives
    // no ratio to convert by, and the 1000 samples stay 1000.
    const Case cases[] = {
        { "all NaN", nanIr, 44100.0, 44100.0, 500 },
        { "rate 0", std::vector<float> (1000, 0.01f), 0.0, 48000.0, 1000 },
        { "one sample", std::vector<float> { 0.5f }, 44100.0, 44100.0, 1 },
        { "over 60 s", longIr, 1000.0, 1000.0, 60000 },
        { "half rate", std::vector<float> (1000, 0.01f), 22050.0, 44100.0, 2000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestConvolution e;
        e.prepare (c.processRate, 128);
        e.load ({ c.ir }, c.fileRate);
        EXPECT_EQ (e.getImpulseLength(), c.expectedLength);

        for (int channels : { 1, 2, 3, 17 })
        {
            // The channels share one noise, seeded by the channel count, so the expected content
            // can be made again below. The bad samples go into the first channel only: a NaN is
            // unequal to itself and would break the exact comparison of the third.
            std::vector<std::vector<float>> io ((size_t) channels, testNoise (4000, channels));
            io[0][7] = std::numeric_limits<float>::infinity();
            io[0][9] = std::numeric_limits<float>::quiet_NaN();
            std::vector<float*> p;

            for (auto& ch : io)
                p.push_back (ch.data());

            for (int start = 0; start < 4000; start += 128)
            {
                std::vector<float*> q;

                for (auto* ch : p)
                    q.push_back (ch + start);

                e.process (q.data(), channels, juce::jmin (128, 4000 - start));
            }

            for (int ch = 0; ch < juce::jmin (channels, 2); ++ch)
                for (auto v : io[(size_t) ch])
                    ASSERT_TRUE (std::isfinite (v));

            if (channels > 2)
            {
                EXPECT_EQ (io[2], testNoise (4000, channels)); // further channels pass unchanged
            }
        }
    }

    TestConvolution empty;
    empty.prepare (44100.0, 0);
    float x[4] = { 1, 2, 3, 4 };
    float* p[1] = { x };
    empty.process (p, 1, 4); // never prepared with a block: passes unchanged
    EXPECT_EQ (x[3], 4.0f);
}

TEST (ConvolutionEffectBaseTest, EmptyFileSilencesTheWetSignal)
{
    TestConvolution e;
    e.prepare (44100.0, 256);
    e.load ({ decayingNoise (3000, 4) }, 44100.0);
    e.file->loadFromBuffer (juce::AudioBuffer<float> (1, 0), 44100.0);
    e.triggerReload (juce::sendNotificationSync);
    EXPECT_EQ (e.getImpulseLength(), 0u);

    // Sample 2000 is about 45 ms in, past the 20 ms cross-fade from the first impulse to the empty
    // one. From there exact zeros are asked for, not just a low level.
    std::vector<std::vector<float>> io { testNoise (20000, 5) };
    render (e, io, 256);

    for (size_t i = 2000; i < io[0].size(); ++i)
        ASSERT_EQ (io[0][i], 0.0f) << i;
}

TEST (ConvolutionEffectBaseTest, ProcessingAllocatesNothing)
{
    TestConvolution e;
    e.setMultithreading (true);
    e.prepare (44100.0, 512);
    e.load ({ decayingNoise (30000, 4), decayingNoise (30000, 5) }, 44100.0);

    std::vector<std::vector<float>> io { testNoise (60000, 1), testNoise (60000, 2) };
    // Started after the buffers exist. render() itself uses only a pointer array on the stack, so
    // a count above zero comes from the engine.
    const test::ScopedAllocationCounter allocations;
    render (e, io, 512);
    e.setGateEnabled (false);
    render (e, io, 512);
    e.reset();
    EXPECT_EQ (allocations.getNumAllocations(), 0);
}

/** Records the thread its convolvers are deleted on. */
struct TrackingConvolution : public TestConvolution
{
    // Counts itself in and out of its owner. A reference counted convolver is destroyed by
    // whichever thread drops the last reference, so the check in the destructor shows where the
    // engine lets go of it.
    struct Tracked : public MultithreadedConvolver
    {
        explicit Tracked (TrackingConvolution& o) : owner (o) { ++owner.alive; }
        ~Tracked() override
        {
            --owner.alive;

            if (juce::Thread::getCurrentThreadId() == owner.audioThread.load())
                ++owner.deletedOnAudioThread;
        }

        TrackingConvolution& owner;
    };

    MultithreadedConvolver::Ptr createConvolver() override
    {
        MultithreadedConvolver::Ptr c (new Tracked (*this));
        // The flag is read when the convolver is made, and a null thread leaves it without a
        // background thread.
        c->attachThread (isMultithreading() ? &getBackgroundThread() : nullptr);
        return c;
    }

    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    std::atomic<int> deletedOnAudioThread { 0 };
    std::atomic<int> alive { 0 };
};

TEST (ConvolutionEffectBaseTest, ReleasedPairsDoNotPileUpWithoutMultithreading)
{
    TrackingConvolution e;
    e.prepare (44100.0, 256);

    std::vector<std::vector<float>> io { testNoise (256 * 8, 1), testNoise (256 * 8, 2) };

    for (int i = 0; i < 40; ++i)
    {
        e.load ({ decayingNoise (4000, i), decayingNoise (4000, i + 1) }, 44100.0);
        render (e, io, 256); // past the 20 ms cross-fade: the old pair is handed over
    }

    // The background thread is not running, so the bound on living convolvers below has to hold
    // without its help.
    EXPECT_FALSE (e.getBackgroundThread().isThreadRunning());
    EXPECT_LE (e.alive.load(), 4); // the current pair and at most the last released one
}

TEST (ConvolutionEffectBaseStressTest, ReloadsAndTogglesDuringAudioFreeNothingOnTheAudioThread)
{
    TrackingConvolution e;
    e.prepare (44100.0, 256);
    e.load ({ decayingNoise (20000, 1), decayingNoise (20000, 2) }, 44100.0);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        e.audioThread.store (juce::Thread::getCurrentThreadId());
        auto left = testNoise (256, 1), right = testNoise (256, 2);
        float* p[2] = { left.data(), right.data() };

        while (! stop.load())
        {
            e.process (p, 2, 256);
            ++blocks;

            // The output becomes the next input. Halving it and adding 0.1 keeps the signal
            // bounded but away from zero, and replacing non-finite values stops one bad block from
            // spoiling the rest of the run.
            for (auto* ch : p)
                for (int i = 0; i < 256; ++i)
                    ch[i] = std::isfinite (ch[i]) ? ch[i] * 0.5f + 0.1f : 0.0f;
        }
    });

    for (int i = 0; i < 40; ++i)
    {
        // The settings repeat after 3, 5, 4 and 7 rounds, together only after 420, so no two of
        // the 40 rounds share the same mix of threading, gate, predelay (0 to 30 ms) and impulse
        // length (5000 to 11000 samples).
        e.setMultithreading (i % 3 != 0);
        e.setGateEnabled (i % 5 != 0);
        e.setPredelay ((double) (i % 4) * 10.0);
        e.load ({ decayingNoise (5000 + 1000 * (i % 7), i), decayingNoise (3000, i + 1) }, 44100.0);

        // Give the audio thread time to run into each cross-fade.
        const int target = blocks.load() + 8;

        while (blocks.load() < target)
            std::this_thread::yield();
    }

    // The audio thread uses e by reference, so it has to end before e is destroyed and before its
    // count is read as final.
    stop.store (true);
    audio.join();
    EXPECT_EQ (e.deletedOnAudioThread.load(), 0);
}

TEST (ConvolutionNodeTest, FrameProcessingIsRefusedWithError5)
{
    nodeflow::filters::convolution node;
    nodeflow::PlaybackSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 1;

    // Caught by hand because the error code is checked as well; ADD_FAILURE covers a prepare()
    // that returns normally.
    try
    {
        node.prepare (specs);
        ADD_FAILURE() << "no error";
    }
    catch (const nodeflow::Error& e)
    {
        EXPECT_EQ (e.code, (uint32_t) nodeflow::Error::IllegalFrameCall);
    }

    specs.blockSize = 64;
    EXPECT_NO_THROW (node.prepare (specs));
}

TEST (ConvolutionNodeTest, ParametersAndTheirCallbacks)
{
    nodeflow::filters::convolution node;
    nodeflow::ParameterDataList list;
    node.createParameters (list);
    ASSERT_EQ (list.size(), 5);

    // Name, minimum, maximum, default, skew. By JUCE's rule, log (0.5) / log (proportion of the
    // centre), 5.42227 puts -12 dB in the middle of the Damping range (proportion 0.88), and
    // 0.229905 puts 1000 Hz in the middle of HiCut.
    const std::tuple<const char*, float, float, float, float> rows[] = {
        { "Gate", 0.0f, 1.0f, 1.0f, 1.0f },          { "Predelay", 0.0f, 1000.0f, 0.0f, 1.0f },
        { "Damping", -100.0f, 0.0f, 0.0f, 5.42227f }, { "HiCut", 20.0f, 20000.0f, 20000.0f, 0.229905f },
        { "Multithread", 0.0f, 1.0f, 0.0f, 1.0f },
    };

    for (int i = 0; i < 5; ++i)
    {
        const auto& [name, min, max, def, skew] = rows[i];
        EXPECT_EQ (list[i].getName(), name);
        EXPECT_EQ (list[i].index, i);
        EXPECT_FLOAT_EQ (list[i].min, min);
        EXPECT_FLOAT_EQ (list[i].max, max);
        EXPECT_FLOAT_EQ (list[i].defaultValue, def);
        EXPECT_NEAR (list[i].skew, skew, 1.0e-4f) << name;
    }

    list[1].callback.call (250.0);
    EXPECT_EQ (node.getPredelayMs(), 250.0f);
    // The bottom of the range means a gain of exactly 0, not the 0.00001 that -100 dB would give.
    // Other values convert as usual: -6 dB is 10^(-6 / 20) = 0.501187.
    list[2].callback.call (-100.0);
    EXPECT_EQ (node.getDampingGain(), 0.0f);
    list[2].callback.call (-6.0);
    EXPECT_NEAR (node.getDampingGain(), 0.501187f, 1.0e-5f);
    list[3].callback.call (1000.0);
    EXPECT_EQ (node.getHighCut(), 1000.0);
    list[4].callback.call (1.0);
    EXPECT_TRUE (node.isMultithreading());
}

TEST (ConvolutionNodeTest, AudioFileViewReloadsAndAnEmptyViewKeepsTheImpulse)
{
    nodeflow::filters::convolution node;
    nodeflow::PlaybackSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = 256;
    node.prepare (specs);

    juce::ReferenceCountedObjectPtr<MultiChannelAudioBuffer> file (new MultiChannelAudioBuffer());
    juce::AudioBuffer<float> ir (2, 3000);
    ir.clear();
    ir.setSample (0, 0, 1.0f);
    ir.setSample (1, 0, 1.0f);
    file->loadFromBuffer (ir, 44100.0);

    node.setExternalData (sigex::ExternalData (file.get()), 0);
    EXPECT_EQ (node.getImpulseLength(), 3000u);
    EXPECT_TRUE (file->getAvailableXYZProviders().isEmpty() || ! file->getAvailableXYZProviders().contains ("SampleMap"));

    // A view without a file leaves the loaded impulse in place. That differs from a file that
    // exists but holds no samples, which makes the wet signal silent.
    node.setExternalData (sigex::ExternalData(), 0);
    EXPECT_EQ (node.getImpulseLength(), 3000u);
}

} // namespace
} // namespace quor
