// What a user hears from the root at every host layout, oversampled or not: a sine and a delay
// that the root works out from the rate it was prepared at keep their pitch and time.
#include "MainControllerTestSupport.h"
#include "core/main_controller/AudioRendererBase.h"
#include "core/tests/ChannelLevelFx.h"
#include "tools/threading/ThreadStopping.h"

#include "quor_test/LockCounter.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quor;

namespace
{
constexpr double sineHz = 1000.0;
constexpr double delaySeconds = 0.010;

/** Writes, into every channel the root renders, a sine of sineHz plus a step of 0.5 that starts
    delaySeconds after the first sample it rendered, both from the rate it was prepared at (as an
    oscillator and a delay line would). */
class RateProbeFx : public test::BareMasterEffect
{
public:
    explicit RateProbeFx (MainController* mc) : BareMasterEffect (mc, "RateProbeFx", "RateProbeFx", "test rate probe") {}

    void prepareToPlay (double sampleRate, int blockSize) override
    {
        MasterEffectProcessor::prepareToPlay (sampleRate, blockSize);
        rate = sampleRate;
        rendered = 0;
    }

    void processWholeBuffer (juce::AudioBuffer<float>& buffer) override
    {
        const auto stepAt = (juce::int64) std::llround (delaySeconds * rate);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto n = rendered + i;
            const auto value = 0.25 * std::sin (juce::MathConstants<double>::twoPi * sineHz * (double) n / rate) + (n >= stepAt ? 0.5 : 0.0);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, (float) value);
        }

        rendered += buffer.getNumSamples();
        channelsSeen = buffer.getNumChannels();
    }

    double rate = 0.0;
    juce::int64 rendered = 0;
    int channelsSeen = 0;
};

class ProbeController : public MainController
{
public:
    ProbeController() { getMainSynthChain()->getEffectChain()->getHandler()->add (probe = new RateProbeFx (this), nullptr); }

    RateProbeFx* probe = nullptr;
};

struct Heard
{
    double hz = 0.0;     ///< the sine's frequency, from its rising zero crossings about the step's level
    int stepAt = -1;     ///< the first sample above the step's half (0.25 plus the sine's peak)
    int allocations = 0; ///< on the host's audio thread
    int locks = 0;       ///< blocking ones, there
    int channelsRendered = 0;
};

/** How the host's blocks reach the engine. */
enum class Entry
{
    hostBlocks,     ///< processBlockChunked with blocks of 480, shorter than the engine's
    longHostBlocks, ///< processBlockChunked with blocks of 1200, split into the engine's chunks
    engineBlocks,   ///< processEngineBlock itself, as an offline render calls it
};

const char* describe (Entry e)
{
    return e == Entry::hostBlocks ? "host blocks" : e == Entry::longHostBlocks ? "long host blocks" : "engine blocks";
}

/** The sine's frequency in the samples from..to of the channel, from its rising crossings of
    its centre. */
double frequencyOf (const float* samples, int from, int to, float centre, double rate)
{
    int crossings = 0;
    double firstCrossing = -1.0, lastCrossing = -1.0;

    for (int i = from + 1; i < to; ++i)
    {
        const auto a = samples[i - 1] - centre, b = samples[i] - centre;

        if (a < 0.0f && b >= 0.0f)
        {
            const auto at = (i - 1) + (double) (-a / (b - a));

            if (firstCrossing < 0.0)
                firstCrossing = at;

            lastCrossing = at;
            ++crossings;
        }
    }

    return crossings > 1 ? (crossings - 1) * rate / (lastCrossing - firstCrossing) : 0.0;
}

/** Prepares the controller for host blocks of blockSize at the rate, its root oversampled by
    the factor; false when the oversampler never came. */
bool prepareOversampled (MainController& mc, double rate, int blockSize, int factor)
{
    mc.prepareToPlay (rate, blockSize);

    if (factor == 1)
        return true;

    mc.setMinimumSampleRate (rate * factor);

    if (! test::pumpUntil ([&] { return mc.getOversamplingFactor() == factor; }))
        return false;

    // Waits for the loading thread's own prepare (under the audio lock) to end.
    mc.prepareToPlay (rate, blockSize);
    return true;
}

struct FinishingRenderer : AudioRendererBase
{
    using AudioRendererBase::AudioRendererBase;
    ~FinishingRenderer() override { quor::stopThreadWithoutKilling (*this); }

    void reportProgress (bool finished, double) override
    {
        if (finished)
            done = true;
    }

    std::atomic<bool> done { false };
};

/** What an offline render of the controller gave: whether it started and finished, the
    block size it rendered in and a copy of its output. */
struct OfflineRender
{
    bool started = false, finished = false;
    int blockSize = 0;
    juce::AudioBuffer<float> output;
};

/** Renders `length` samples offline: a note-off at the end keeps the render that long. */
OfflineRender renderOffline (MainController& mc, int length)
{
    OfflineRender render;
    FinishingRenderer r (&mc);
    QuorEventBuffer events;
    QuorEvent off (QuorEvent::Type::NoteOff, 60, 0, 1);
    off.setTimestamp (length);
    events.addEvent (off);
    r.addEventBuffer (events);

    render.started = r.prepareRender();

    if (! render.started)
        return render;

    render.blockSize = r.getBlockSize();
    render.finished = test::pumpUntil ([&] { return r.done.load(); }, 10000);
    r.stopThread (1000);
    render.output.makeCopyOf (r.getOutput());
    return render;
}

/** 9600 host samples at 48 kHz, of the given channel count, at the factor. */
Heard listen (int numChannels, int factor, Entry entry)
{
    constexpr double hostRate = 48000.0;
    constexpr int total = 9600;
    const int block = entry == Entry::longHostBlocks ? 1200 : 480;
    ProbeController mc;
    EXPECT_TRUE (prepareOversampled (mc, hostRate, block, factor)) << "oversampled";

    juce::AudioBuffer<float> out (numChannels, total);
    out.clear();
    Heard heard;

    heard.allocations = test::allocationsOnAnotherThread ([&] {
        const test::ScopedLockCounter locks;
        for (int start = 0; start < total; start += block)
        {
            float* channels[8] = {};

            for (int c = 0; c < numChannels; ++c)
                channels[c] = out.getWritePointer (c, start);

            juce::AudioBuffer<float> chunk (channels, numChannels, block);
            juce::MidiBuffer midi;
            if (entry == Entry::engineBlocks)
                mc.processEngineBlock (chunk, midi, 0);
            else
                mc.processBlockChunked (chunk, midi);
        }

        heard.locks = locks.getNumLocks();
    });

    heard.channelsRendered = mc.probe->channelsSeen;

    // The sine rides on the step: its level 0.5 marks its zero crossings after the step.
    const float* last = out.getReadPointer (numChannels - 1);

    for (int i = 0; i < total && heard.stepAt < 0; ++i)
        if (last[i] > 0.25f + 0.25f)
            heard.stepAt = i;

    heard.hz = frequencyOf (last, 4800, total, 0.5f, hostRate);
    return heard;
}

/** The host samples the engine's oversampler delays its output by, as JUCE's oversampler of
    the same design reports it. */
double oversamplerLatency (int factor)
{
    if (factor == 1)
        return 0.0;

    juce::dsp::Oversampling<float> same (1, (size_t) std::log2 (factor), juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true);
    return same.getLatencyInSamples();
}
} // namespace

TEST (OversampledLayouts, TheRootKeepsItsPitchAndDelayAtEveryLayoutFactorAndEntry)
{
    // The sine's peak lifts the step's first sample above the half by up to a quarter period
    // (12 samples at 1 kHz and 48 kHz), the oversampler's filters delay it by up to their
    // latency: the step of 10 ms lies within that of 480 samples.
    for (const auto entry : { Entry::hostBlocks, Entry::longHostBlocks, Entry::engineBlocks })
    {
        for (const auto factor : { 1, 2, 4 })
        {
            const auto stereo = listen (2, factor, entry);

            for (const auto numChannels : { 1, 2, 4 })
            {
                SCOPED_TRACE (std::to_string (numChannels) + " channels at " + std::to_string (factor) + "x, " + describe (entry));
                const auto heard = numChannels == 2 ? stereo : listen (numChannels, factor, entry);
                const auto expectedStep = 480.0 + oversamplerLatency (factor);

                EXPECT_EQ (heard.allocations, 0) << "malloc on the audio thread";
                EXPECT_EQ (heard.locks, 0) << "blocking locks on the audio thread";
                EXPECT_EQ (heard.channelsRendered, numChannels);
                EXPECT_NEAR (heard.hz, sineHz, 1.0) << "the sine's pitch";
                EXPECT_GE (heard.stepAt, 480 - 2) << "the delay's time";
                EXPECT_LE (heard.stepAt, expectedStep + 13.0) << "the delay's time";
                EXPECT_EQ (heard.stepAt, stereo.stepAt) << "as the stereo layout at the same factor";
            }
        }
    }
}

// An offline render hands the engine blocks of the host's length, which the oversampler was
// prepared for, so the oversampled root renders at its rate there too.
TEST (OversampledLayouts, AnOfflineRenderKeepsThePitchAtEveryFactor)
{
    constexpr double hostRate = 48000.0;
    constexpr int block = 480, length = 9600;

    for (const auto factor : { 1, 2, 4 })
    {
        SCOPED_TRACE (std::to_string (factor) + "x");
        ProbeController mc;
        ASSERT_TRUE (prepareOversampled (mc, hostRate, block, factor)) << "oversampled";

        const auto render = renderOffline (mc, length);
        ASSERT_TRUE (render.started);
        EXPECT_EQ (render.blockSize, block) << "the host's block";
        ASSERT_TRUE (render.finished);

        const auto& out = render.output;
        ASSERT_EQ (out.getNumSamples(), length);
        EXPECT_NEAR (frequencyOf (out.getReadPointer (0), 0, length, 0.5f, hostRate), sineHz, 1.0) << "the sine's pitch";
    }
}

namespace
{
constexpr double layoutHostRate = 48000.0;
constexpr int layoutLength = 9600;

/** The channel counts a host may hand the engine: mono, stereo, the matrix's layouts and
    more channels than the engine renders. */
const std::vector<int> hostChannelCounts { 1, 2, 3, 4, 8, 33, 34 };

int blockLengthOf (Entry entry)
{
    return entry == Entry::longHostBlocks ? 1200 : 480;
}

std::string describeLayout (int numChannels, int factor, Entry entry)
{
    return std::to_string (numChannels) + " channels at " + std::to_string (factor) + "x, " + describe (entry);
}

/** A controller prepared for the entry's blocks at 48 kHz, oversampled by the factor. */
template <typename Controller>
struct PreparedHost
{
    PreparedHost (int factor, Entry e) : entry (e), blockLength (blockLengthOf (e))
    {
        EXPECT_TRUE (prepareOversampled (mc, layoutHostRate, blockLength, factor)) << "oversampled";
    }

    /** Plays the buffer through the engine in the entry's blocks, on a thread of its own as a
        host's audio thread, counting what it allocates and the blocking locks it takes there.
        channelsOfBlock gives each block's channel count (at most the buffer's). The blocks'
        buffers are made beforehand: a JUCE buffer referring to 32 channels or more allocates
        its list of them. */
    void play (juce::AudioBuffer<float>& buffer, const std::function<int (int)>& channelsOfBlock)
    {
        std::vector<juce::AudioBuffer<float>> blocks;
        std::vector<float*> channels ((size_t) buffer.getNumChannels() + 1);

        for (int start = 0, index = 0; start < buffer.getNumSamples(); start += blockLength, ++index)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                channels[(size_t) c] = buffer.getWritePointer (c, start);

            blocks.emplace_back (channels.data(), channelsOfBlock (index), juce::jmin (blockLength, buffer.getNumSamples() - start));
        }

        juce::MidiBuffer midi;

        allocations = test::allocationsOnAnotherThread ([&] {
            const test::ScopedLockCounter counter;

            for (auto& block : blocks)
            {
                midi.clear();

                if (entry == Entry::engineBlocks)
                    mc.processEngineBlock (block, midi, 0);
                else
                    mc.processBlockChunked (block, midi);
            }

            locks = counter.getNumLocks();
        });
    }

    Controller mc;
    const Entry entry;
    const int blockLength;
    int allocations = -1;
    int locks = -1;
};

/** The first sample of the channel above the step's half (0.25 plus the sine's peak). */
int stepOf (const float* samples, int length)
{
    for (int i = 0; i < length; ++i)
        if (samples[i] > 0.25f + 0.25f)
            return i;

    return -1;
}

/** What an unprocessed channel would hold: the host's input, left as it came. */
constexpr float hostInput = 0.125f;

juce::AudioBuffer<float> hostBuffer (int numChannels)
{
    juce::AudioBuffer<float> b (numChannels, layoutLength);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), hostInput, layoutLength);

    return b;
}
} // namespace

// The engine renders a block's first maxBlockChannels channels and outputs the channels past
// them silent, the same way at every factor and through every entry: a long host block passed
// the channels past 32 through unprocessed at 1x, and the oversampled root left them silent
// where a short block at 1x rendered them.
TEST (OversampledLayouts, TheEngineRendersTheSameChannelsOfEveryLayoutAtEveryFactorAndEntry)
{
    for (const auto entry : { Entry::hostBlocks, Entry::longHostBlocks, Entry::engineBlocks })
    {
        for (const auto factor : { 1, 2, 4 })
        {
            int stereoStep = -1;

            for (const auto numChannels : hostChannelCounts)
            {
                SCOPED_TRACE (describeLayout (numChannels, factor, entry));
                PreparedHost<ProbeController> host (factor, entry);
                auto buffer = hostBuffer (numChannels);
                host.play (buffer, [&] (int) { return numChannels; });

                const auto rendered = juce::jmin (numChannels, MainController::maxBlockChannels);
                EXPECT_EQ (host.allocations, 0) << "malloc on the audio thread";
                EXPECT_EQ (host.locks, 0) << "blocking locks on the audio thread";
                EXPECT_EQ (host.mc.probe->channelsSeen, rendered);

                if (numChannels == 2)
                    stereoStep = stepOf (buffer.getReadPointer (0), layoutLength);

                for (int c = 0; c < rendered; ++c)
                {
                    const auto* samples = buffer.getReadPointer (c);
                    EXPECT_NEAR (frequencyOf (samples, 4800, layoutLength, 0.5f, layoutHostRate), sineHz, 1.0) << "the sine's pitch in channel " << c;

                    EXPECT_EQ (stepOf (samples, layoutLength), stepOf (buffer.getReadPointer (0), layoutLength)) << "the delay's time in channel " << c;

                    if (stereoStep >= 0)
                    {
                        EXPECT_EQ (stepOf (samples, layoutLength), stereoStep) << "the delay's time in channel " << c << ", as in stereo";
                    }
                }

                for (int c = rendered; c < numChannels; ++c)
                    EXPECT_EQ (buffer.getMagnitude (c, 0, layoutLength), 0.0f) << "channel " << c << " past the rendered ones is silent, not the input";
            }
        }
    }
}

namespace
{
using test::fourChannelRootRoutes;
using test::routedLevel;
using test::routeRootMatrix;

/** The oversampler's filters pass a constant level on once they have settled. */
float levelTolerance (int factor)
{
    return factor == 1 ? 1.0e-6f : 1.0e-3f;
}
} // namespace

// A root matrix of more than two channels routes each host channel to the matrix's destination
// for it at every factor, as at the host's rate: the oversampled root skipped the matrix and
// passed each channel through to itself.
TEST (OversampledLayouts, ARootMatrixOfMoreThanTwoChannelsRoutesAlikeAtEveryFactorAndEntry)
{
    constexpr float gain = 2.0f;

    for (const auto entry : { Entry::hostBlocks, Entry::longHostBlocks, Entry::engineBlocks })
    {
        for (const auto factor : { 1, 2, 4 })
        {
            for (const auto numChannels : hostChannelCounts)
            {
                SCOPED_TRACE (describeLayout (numChannels, factor, entry));
                PreparedHost<test::TestController> host (factor, entry);
                ASSERT_TRUE (routeRootMatrix (host.mc));
                host.mc.root.gain = gain;

                // Each channel's own level, so that the output shows which sources reach it.
                juce::AudioBuffer<float> buffer (numChannels, layoutLength);

                for (int c = 0; c < numChannels; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.03125f * (float) (c + 1), layoutLength);

                const auto input = buffer;
                host.play (buffer, [&] (int) { return numChannels; });

                EXPECT_EQ (host.allocations, 0) << "malloc on the audio thread";
                EXPECT_EQ (host.locks, 0) << "blocking locks on the audio thread";

                const auto tolerance = levelTolerance (factor);

                for (int d = 0; d < numChannels; ++d)
                {
                    float expected = 0.0f;

                    // The root's channels past the host's hold nothing to route.
                    for (const auto& [source, destination] : fourChannelRootRoutes)
                        if (destination == d && source < numChannels)
                            expected += gain * input.getSample (source, 0);

                    for (const auto at : { 4800, layoutLength - 1 })
                        EXPECT_NEAR (buffer.getSample (d, at), expected, tolerance) << "channel " << d << " at " << at;
                }
            }
        }
    }
}

// A block of no channels moves the oversampled root on by its length at the root's rate, as a
// block with channels would: rendered at the host's rate, it moved the root on by a half or a
// quarter of that, so the root's sine and delay came late in every later block.
TEST (OversampledLayouts, ABlockOfNoChannelsMovesTheRootOnAsAnyBlockAtEveryFactorAndEntry)
{
    for (const auto entry : { Entry::hostBlocks, Entry::longHostBlocks, Entry::engineBlocks })
    {
        for (const auto factor : { 1, 2, 4 })
        {
            for (const auto numChannels : hostChannelCounts)
            {
                SCOPED_TRACE (describeLayout (numChannels, factor, entry));
                PreparedHost<ProbeController> steady (factor, entry), gapped (factor, entry);
                auto heard = hostBuffer (numChannels), heardAfterGap = hostBuffer (numChannels);
                constexpr int gapBlock = 1;

                steady.play (heard, [&] (int) { return numChannels; });
                gapped.play (heardAfterGap, [&] (int block) { return block == gapBlock ? 0 : numChannels; });

                EXPECT_EQ (gapped.allocations, 0) << "malloc on the audio thread";
                EXPECT_EQ (gapped.locks, 0) << "blocking locks on the audio thread";
                EXPECT_EQ (gapped.mc.probe->rendered, steady.mc.probe->rendered) << "the root's samples";
                EXPECT_EQ (gapped.mc.probe->rendered, (juce::int64) layoutLength * factor) << "the host's samples at the root's rate";

                // The oversampler's filters heard nothing in the gap: they settle within a block.
                const auto settled = (gapBlock + 2) * gapped.blockLength;
                const auto rendered = juce::jmin (numChannels, MainController::maxBlockChannels);

                for (int c = 0; c < rendered; ++c)
                {
                    float largest = 0.0f;

                    for (int i = settled; i < layoutLength; ++i)
                        largest = juce::jmax (largest, std::abs (heardAfterGap.getSample (c, i) - heard.getSample (c, i)));

                    EXPECT_LT (largest, 1.0e-3f) << "channel " << c << " after the gap, as without it";
                }
            }
        }
    }
}

namespace
{
/** A controller whose root writes each of its channels' own level (ChannelLevelFx). */
class LevelController : public MainController
{
public:
    LevelController() { getMainSynthChain()->getEffectChain()->getHandler()->add (new test::ChannelLevelFx (this), nullptr); }
};

} // namespace

// A root that writes its channels itself (whatever the host fed in) is routed by its matrix of
// more than two channels at every factor as at the host's rate: its channels that have a host
// channel of the same number reach their destinations, the others stay silent.
TEST (OversampledLayouts, ARootMatrixRoutesWhatTheRootWritesAlikeAtEveryLayoutFactorAndEntry)
{
    for (const auto entry : { Entry::hostBlocks, Entry::longHostBlocks, Entry::engineBlocks })
    {
        for (const auto factor : { 1, 2, 4 })
        {
            for (const auto numChannels : hostChannelCounts)
            {
                SCOPED_TRACE (describeLayout (numChannels, factor, entry));
                PreparedHost<LevelController> host (factor, entry);
                ASSERT_TRUE (routeRootMatrix (host.mc));

                auto buffer = hostBuffer (numChannels);
                host.play (buffer, [&] (int) { return numChannels; });

                EXPECT_EQ (host.allocations, 0) << "malloc on the audio thread";
                EXPECT_EQ (host.locks, 0) << "blocking locks on the audio thread";

                for (int d = 0; d < numChannels; ++d)
                    for (const auto at : { layoutLength / 2, layoutLength - 1 })
                        EXPECT_NEAR (buffer.getSample (d, at), routedLevel (d, numChannels), levelTolerance (factor)) << "channel " << d << " at " << at;
            }
        }
    }
}

// An offline render hands the engine the host's blocks through processEngineBlock: a root
// matrix of more than two channels routes there alike at every factor.
TEST (OversampledLayouts, AnOfflineRenderRoutesARootMatrixOfMoreThanTwoChannelsAlikeAtEveryFactor)
{
    constexpr int block = 480, length = 9600;

    for (const auto factor : { 1, 2, 4 })
    {
        SCOPED_TRACE (std::to_string (factor) + "x");
        LevelController mc;
        ASSERT_TRUE (routeRootMatrix (mc));
        ASSERT_TRUE (prepareOversampled (mc, layoutHostRate, block, factor)) << "oversampled";

        const auto render = renderOffline (mc, length);
        ASSERT_TRUE (render.started);
        ASSERT_TRUE (render.finished);

        const auto& out = render.output;
        ASSERT_EQ (out.getNumSamples(), length);

        ASSERT_EQ (out.getNumChannels(), 2) << "a render without a plug-in is stereo";

        for (int d = 0; d < out.getNumChannels(); ++d)
            for (const auto at : { length / 2, length - 1 })
                EXPECT_NEAR (out.getSample (d, at), routedLevel (d, out.getNumChannels()), levelTolerance (factor)) << "channel " << d << " at " << at;
    }
}
