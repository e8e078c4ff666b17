#include "MainControllerTestSupport.h"
#include "tools/clock/TempoTable.h"

#include "quor_test/CarefulTransport.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace quor;

namespace
{
/** A play head that answers a fixed position, or nothing. */
struct FakePlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! answers)
            return {};

        PositionInfo p;
        if (bpm) p.setBpm (*bpm);
        p.setIsPlaying (playing);
        p.setPpqPosition (ppq);
        p.setTimeInSamples (timeInSamples);
        p.setTimeSignature (TimeSignature { numerator, 4 });

        if (frameRate)
            p.setFrameRate (*frameRate);

        return p;
    }

    bool answers = true;
    std::optional<FrameRate> frameRate;
    std::optional<double> bpm;
    bool playing = false;
    double ppq = 0.0;
    int64_t timeInSamples = 0;
    int numerator = 4;
};

void fill (juce::AudioBuffer<float>& b, float v)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), v, b.getNumSamples());
}
} // namespace

TEST (EngineBlock, LongHostBlocksAreSplitIntoChunksWithShiftedMidi)
{
    test::TestController mc;
    mc.root.recordLengths = true;
    mc.prepareToPlay (44100.0, 1300);
    EXPECT_EQ (mc.getBlockSize(), 512);

    juce::AudioBuffer<float> buffer (2, 1300);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 700);
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, 1.0f), 1299);

    mc.processBlockChunked (buffer, midi);

    EXPECT_EQ (mc.root.renderedLengths, (std::vector<int> { 512, 512, 276 }));
    EXPECT_EQ (mc.getChunkOffset(), 0) << "reset after the host block";

    struct Seen { int chunkOffset, position, length; };
    const std::vector<Seen> expected { { 0, 0, 512 }, { 512, 188, 512 }, { 1024, 275, 276 } };

    ASSERT_EQ (mc.hostMidiPositions.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (mc.hostMidiPositions[i].chunkOffset, expected[i].chunkOffset) << i;
        EXPECT_EQ (mc.hostMidiPositions[i].position, expected[i].position) << i;
        EXPECT_EQ (mc.hostMidiPositions[i].blockLength, expected[i].length) << i;
    }

    // A block of exactly the engine's size is not split.
    mc.root.renderedLengths.clear();
    juce::AudioBuffer<float> exact (2, 512);
    mc.processBlockChunked (exact, midi);
    EXPECT_EQ (mc.root.renderedLengths, (std::vector<int> { 512 }));
}

TEST (EngineBlock, ProcessingBeforePrepareOutputsSilenceInsteadOfLooping)
{
    test::TestController mc;
    juce::AudioBuffer<float> buffer (2, 1300);
    juce::MidiBuffer midi;
    fill (buffer, 1.0f);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 10);

    mc.processBlockChunked (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, 1300), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (mc.root.numRenders.load(), 0);
}

TEST (EngineBlock, OddHostBlocksRatesAndAMissingPlayHead)
{
    const std::vector<double> rates { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
    const std::vector<int> blocks { 0, 1, 8192 };

    for (auto rate : rates)
    {
        for (auto announced : blocks)
        {
            test::TestController mc;
            mc.prepareToPlay (rate, announced == 0 ? 512 : announced);

            juce::AudioBuffer<float> buffer (2, announced);
            juce::MidiBuffer midi;
            fill (buffer, 0.25f);

            mc.processBlockChunked (buffer, midi);

            if (announced > 0)
            {
                EXPECT_FLOAT_EQ (buffer.getSample (1, announced - 1), 0.25f) << rate << " " << announced;
            }

            EXPECT_NEAR (mc.getUptime(), announced / rate, 1e-12) << rate << " " << announced;
            EXPECT_EQ (mc.getBpm(), 120.0);
            EXPECT_FALSE (mc.isHostPlaying());
            EXPECT_EQ (mc.getSampleRate(), rate);
        }
    }
}

TEST (EngineBlock, InvalidPrepareChangesNothingAndReprepareUsesHostValues)
{
    test::TestController mc;
    mc.prepareToPlay (0.0, 512);
    mc.prepareToPlay (44100.0, 0);
    mc.prepareToPlay (-1.0, 64);
    EXPECT_EQ (mc.getSampleRate(), -1.0);
    EXPECT_EQ (mc.getBlockSize(), -1);

    mc.prepareToPlay (44100.0, 1024);
    EXPECT_EQ (mc.getBlockSize(), 512);
    EXPECT_EQ (mc.getSampleRate(), 44100.0);
    EXPECT_EQ (mc.getHostBlockSize(), 1024);

    juce::StringArray console;
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
    mc.prepareToPlay (44100.0, 1024);
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console.add (m.text); });
    EXPECT_EQ (console, juce::StringArray ("New Buffer Specifications: Samplerate: 44100, Buffersize: 512")) << "written once";

    mc.setMaximumBlockSize (4);
    EXPECT_EQ (mc.getMaximumBlockSize(), 16);
    EXPECT_EQ (mc.getBlockSize(), 16);

    mc.reprepareFromHost();
    EXPECT_EQ (mc.getHostBlockSize(), 1024) << "the host's values, not the internal ones";
    EXPECT_EQ (mc.getBlockSize(), 16);
    EXPECT_EQ (mc.root.preparedBlockSize, 16);
}

TEST (EngineBlock, OversamplingFactorFollowsTheMinimumRate)
{
    struct Case { double minimum, host; int factor; };
    const std::vector<Case> cases {
        { 96000.0, 44100.0, 2 }, { 150000.0, 44100.0, 4 }, { 384000.0, 44100.0, 8 },
        { 30000.0, 44100.0, 1 }, { 44100.0, 44100.0, 1 }, { 384000.0, 22050.0, 8 }, { 96000.0, 0.0, 1 },
    };

    for (auto& c : cases)
        EXPECT_EQ (MainController::computeOversamplingFactor (c.minimum, c.host), c.factor) << c.minimum << " / " << c.host;
}

// Fault mended: an override beat the host's tempo whatever the clock said; with both set the
// host's tempo wins unless the clock keeps its own tempo (linked to an internal sync mode).
TEST (EngineBlock, TempoAndPlayHeadTable)
{
    struct Case
    {
        const char* label;
        bool hasPlayHead, answers;
        std::optional<double> hostBpm;
        double tempoOverride;
        bool clockKeepsItsTempo;
        int syncMode;
        double expectedTempo;
    };

    constexpr int inactive = EngineClock::Inactive, externalOnly = EngineClock::ExternalOnly, internalOnly = EngineClock::InternalOnly,
                  preferInternal = EngineClock::PreferInternal, preferExternal = EngineClock::PreferExternal, syncInternal = EngineClock::SyncInternal;

    const std::vector<Case> cases {
        { "no play head", false, false, std::nullopt, -1.0, false, inactive, 120.0 },
        { "no play head, override", false, false, std::nullopt, 90.0, false, inactive, 90.0 },
        { "play head answers nothing", true, false, std::nullopt, -1.0, false, inactive, 120.0 },
        { "host without tempo", true, true, std::nullopt, -1.0, false, inactive, 120.0 },
        { "host 140", true, true, 140.0, -1.0, false, inactive, 140.0 },
        { "host 140, override 0", true, true, 140.0, 0.0, false, inactive, 140.0 },
        { "host 140, override 90", true, true, 140.0, 90.0, false, inactive, 140.0 },
        { "host 140, override 90, clock keeps its tempo but follows the host", true, true, 140.0, 90.0, true, externalOnly, 140.0 },
        { "host 140, override 90, clock keeps its tempo, prefers the host", true, true, 140.0, 90.0, true, preferExternal, 140.0 },
        { "host 140, override 90, internal clock not linked", true, true, 140.0, 90.0, false, internalOnly, 140.0 },
        { "host 140, override 90, internal only", true, true, 140.0, 90.0, true, internalOnly, 90.0 },
        { "host 140, override 90, prefer internal", true, true, 140.0, 90.0, true, preferInternal, 90.0 },
        { "host 140, override 90, sync internal", true, true, 140.0, 90.0, true, syncInternal, 90.0 },
        { "host 0, override 75", true, true, 0.0, 75.0, false, inactive, 75.0 },
        { "host -5", true, true, -5.0, -1.0, false, inactive, 120.0 },
        { "no play head, override not a number", false, false, std::nullopt, std::nan (""), false, inactive, 120.0 },
    };

    for (auto& c : cases)
    {
        test::TestController mc;
        FakePlayHead head;
        head.answers = c.answers;
        head.bpm = c.hostBpm;
        mc.playHead = c.hasPlayHead ? &head : nullptr;
        std::atomic<double> tempoOverride { c.tempoOverride };
        mc.setTempoOverrideSource (&tempoOverride);
        mc.getEngineClock().setLinkBpmToSyncMode (c.clockKeepsItsTempo);
        mc.getEngineClock().setSyncMode (c.syncMode);
        mc.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        mc.processBlockChunked (buffer, midi);

        EXPECT_EQ (mc.getBpm(), c.expectedTempo) << c.label;
        EXPECT_EQ (mc.getEngineClock().getBpm(), c.expectedTempo) << c.label;
    }
}

TEST (EngineBlock, PlayHeadPositionIsShiftedByTheChunkOffset)
{
    test::TestController mc;
    FakePlayHead head;
    head.bpm = 120.0;
    head.playing = true;
    head.ppq = 8.0;
    head.timeInSamples = 48000;
    head.numerator = 3;
    mc.playHead = &head;
    mc.prepareToPlay (48000.0, 1000);

    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;
    mc.processBlockChunked (buffer, midi); // chunks at 0 and 512

    const auto last = mc.getLastPosition();
    EXPECT_TRUE (last.isPlaying);
    EXPECT_TRUE (mc.isHostPlaying());
    EXPECT_EQ (last.timeSigNumerator, 3);
    EXPECT_EQ (last.timeInSamples, 48000 + 512);
    EXPECT_NEAR (last.ppqPosition, 8.0 + 512.0 / (0.5 * 48000.0), 1e-12);

    EXPECT_EQ ((bool) mc.getHostTransportValue ("isPlaying"), true);
    EXPECT_NEAR ((double) mc.getHostTransportValue ("ppqPosition"), last.ppqPosition, 1e-12);
    EXPECT_TRUE (mc.getHostTransportValue ("tempo").isVoid());

    head.playing = false;
    mc.processBlockChunked (buffer, midi);
    EXPECT_FALSE (mc.isHostPlaying());
    EXPECT_EQ ((bool) mc.getHostTransportValue ("isPlaying"), false);
}

namespace
{
/** A host that keeps its transport in whole samples and sends each block its position. */
using CarefulPlayHead = quor::test::CarefulTransport;

/** The engine's musical calls in turn: what the tempo and musical update listeners hear. */
struct MusicalCalls : public TempoListener
{
    struct Call
    {
        char kind;
        double a, b;
        int chunk; ///< the chunks whose render had ended before the call, where chunksRendered is set
    };

    MusicalCalls() { calls.reserve (4096); }

    void add (char kind, double a, double b)
    {
        if (calls.size() < calls.capacity())
            calls.push_back ({ kind, a, b, chunksRendered != nullptr ? chunksRendered->load() : -1 });
    }

    void onTransportChange (bool isPlaying, double ppq) override { add ('t', isPlaying ? 1.0 : 0.0, ppq); }
    void onResync (double ppq) override { add ('r', ppq, 0.0); }
    void onBeatChange (int beat, bool isNewBar) override { add ('b', beat, isNewBar ? 1.0 : 0.0); }
    void onGridChange (int index, uint16_t timestamp, bool first) override { add ('g', index * 2 + (first ? 1 : 0), timestamp); }
    void onSignatureChange (int n, int d) override { add ('s', n, d); }

    std::vector<Call> calls;
    const std::atomic<int>* chunksRendered = nullptr; ///< the renders that have ended
};

struct ChunkRun
{
    std::vector<juce::AudioPlayHead::CurrentPositionInfo> positions;
    std::vector<int> lengths; // of each chunk rendered
    std::vector<MusicalCalls::Call> calls;
    int allocations = 0; // on the audio thread, in all the blocks
};
} // namespace

// The engine runs a host's block in chunks of 512 samples, and each chunk now has the position
// the host's block of 512 starting there carries (its time in samples and seconds, quarter note
// and last bar's start, with the block's tempo, signature and loop): on by the chunk's offset
// while the transport plays, back into the host's cycle where the block passed its end, and the
// block's own position while it is stopped. The chunks ran on past the cycle's end (the bar's
// start not moving at all) and moved on while stopped. The engine's clock follows the host and
// raises its beats and grid steps from these positions, so the listeners hear the same as from
// blocks of 512. Announced 2048, blocks of 2048 (and of varied length) against blocks of 512;
// oversampled, the position moves at the host's rate, where it moved at the engine's (half the
// quarter notes and seconds at twice the rate). No block allocates on the audio thread.
TEST (EngineBlock, EachChunkOfALongHostBlockHasThePositionTheHostsBlockOf512StartingThereCarries)
{
    struct Case
    {
        const char* name;
        std::vector<int> blocks; // the host's block lengths in turn, for 16384 samples
        juce::int64 start, cycleStart, cycleEnd;
        int loops; // the blocks of 512 that start back in the cycle
        bool playing = true, looping = true;
        int numerator = 4, denominator = 4;
        double bpm = 120.0, rate = 48000.0;
        double minimumRate = 0.0; // above the rate: the engine runs oversampled
    };

    // At 120 bpm and 48 kHz a quarter note is 24000 samples.
    const std::vector<Case> cases {
        { "inside the cycle", { 2048 }, 30000, 0, 192000, 0 },
        { "passing the cycle's end once", { 2048 }, 192000 - 2500, 96000, 192000, 1 },
        { "passing the end twice in a block, a cycle shorter than it", { 2048 }, 96000, 96000, 96800, 19 },
        { "back into an earlier bar, in 3/4", { 2048 }, 84000 - 2500, 60000, 84000, 1, true, true, 3, 4 },
        { "blocks of varied length, some past the announced, at 93 bpm and 44.1 kHz", { 1000, 2048, 7, 3000 }, 123000, 122000,
          125000, 5, true, true, 4, 4, 93.0, 44100.0 },
        { "a block starting after the cycle's end plays on", { 2048 }, 200000, 96000, 192000, 0 },
        { "the cycle flag off", { 2048 }, 192000 - 2500, 96000, 192000, 0, true, false },
        { "the transport stopped", { 2048 }, 30000, 0, 0, 0, false, false },
        { "the transport stopped before the cycle's end", { 2048 }, 192000 - 2500, 96000, 192000, 0, false },
        { "oversampled twice, passing the cycle's end: the host's samples at the host's rate", { 2048 }, 192000 - 2500, 96000,
          192000, 1, true, true, 4, 4, 120.0, 48000.0, 96000.0 },
    };

    const auto run = [] (const Case& c, bool inChunks)
    {
        MusicalCalls heard;
        ChunkRun result;

        {
            test::TestController mc;
            CarefulPlayHead head;
            head.sampleRate = c.rate;
            head.bpm = c.bpm;
            head.numerator = c.numerator;
            head.denominator = c.denominator;
            head.sample = c.start;
            head.cycleStart = c.cycleStart;
            head.cycleEnd = c.cycleEnd;
            head.playing = c.playing;
            head.looping = c.looping;
            mc.playHead = &head;
            mc.getEngineClock().setSyncMode (EngineClock::ExternalOnly);
            mc.getEngineClock().setEnableGrid (true, TempoTable::getTempoIndex ("1/16"));
            mc.prepareToPlay (c.rate, 2048);

            if (c.minimumRate > c.rate)
            {
                mc.setMinimumSampleRate (c.minimumRate);
                EXPECT_TRUE (test::pumpUntil ([&] { return mc.getOversamplingFactor() == 2; })) << "oversampled";

                // Waits for the loading thread's own prepare (under the audio lock) to end.
                mc.prepareToPlay (c.rate, 2048);
            }

            mc.addTempoListener (&heard);
            mc.addMusicalUpdateListener (&heard);
            mc.root.recordPositions = true;

            const auto send = [&] (int n)
            {
                juce::AudioBuffer<float> buffer (2, n);
                buffer.clear();
                juce::MidiBuffer midi;
                result.allocations += test::allocationsOnAnotherThread ([&] { mc.processBlockChunked (buffer, midi); });
                head.advance (n);
            };

            for (int pos = 0, i = 0; pos < 16384; ++i)
            {
                const auto n = juce::jmin (c.blocks[(size_t) i % c.blocks.size()], 16384 - pos);

                if (inChunks)
                    send (n);
                else
                    for (int chunkStart = 0; chunkStart < n; chunkStart += 512)
                        send (juce::jmin (512, n - chunkStart));

                pos += n;
            }

            mc.removeMusicalUpdateListener (&heard);
            mc.removeTempoListener (&heard);
            result.positions = mc.root.renderedPositions;
        }

        result.calls = heard.calls;
        return result;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto got = run (c, true), want = run (c, false);
        EXPECT_EQ (got.allocations, 0) << "malloc on the audio thread";
        ASSERT_GE (want.positions.size(), (size_t) (16384 / 512));
        ASSERT_EQ (got.positions.size(), want.positions.size());
        int loops = 0;

        for (size_t i = 0; i < want.positions.size(); ++i)
        {
            const auto& g = got.positions[i];
            const auto& w = want.positions[i];
            SCOPED_TRACE ("chunk " + std::to_string (i));
            EXPECT_EQ (g.timeInSamples, w.timeInSamples);
            EXPECT_NEAR (g.timeInSeconds, w.timeInSeconds, 1.0e-9);
            EXPECT_NEAR (g.ppqPosition, w.ppqPosition, 1.0e-9);
            EXPECT_NEAR (g.ppqPositionOfLastBarStart, w.ppqPositionOfLastBarStart, 1.0e-9);
            EXPECT_EQ (g.isPlaying, w.isPlaying);
            EXPECT_EQ (g.isLooping, w.isLooping);
            EXPECT_EQ (g.ppqLoopStart, w.ppqLoopStart);
            EXPECT_EQ (g.ppqLoopEnd, w.ppqLoopEnd);
            EXPECT_EQ (g.bpm, w.bpm);
            EXPECT_EQ (g.timeSigNumerator, w.timeSigNumerator);
            EXPECT_EQ (g.timeSigDenominator, w.timeSigDenominator);

            if (i > 0 && w.ppqPosition < want.positions[i - 1].ppqPosition)
                ++loops;
        }

        EXPECT_EQ (loops, c.loops) << "the blocks of 512 that started back in the cycle";

        EXPECT_EQ (got.calls.size(), want.calls.size());

        for (size_t i = 0; i < std::min (got.calls.size(), want.calls.size()); ++i)
        {
            EXPECT_EQ (got.calls[i].kind, want.calls[i].kind) << "call " << i;
            EXPECT_NEAR (got.calls[i].a, want.calls[i].a, 1.0e-9) << "call " << i << " " << want.calls[i].kind;
            EXPECT_NEAR (got.calls[i].b, want.calls[i].b, 1.0e-9) << "call " << i << " " << want.calls[i].kind;
        }
    }
}

namespace
{
/** Where the engine's chunks take their position from. */
enum class Source
{
    host,                   ///< a CarefulPlayHead, playing
    stoppedHost,            ///< a CarefulPlayHead, stopped
    playHeadAnswersNothing, ///< a play head whose getPosition gives nothing
    exportThread,           ///< an offline render on the audio thread: no host is asked
};

/** One engine with its clock in a sync mode and a grid of sixteenths, run over 16384 host
    samples (or as many as asked) in the given host blocks, optionally oversampled; the internal
    clock started before the first block, or at sample 100 from inside the first chunk's render
    as a script would, and where asked stopped at sample 100 from inside a later chunk's render. */
struct ClockSetup
{
    const char* name;
    int syncMode;
    Source source;
    bool startInternal = true;
    bool startFromRender = false;
    double rate = 48000.0;
    int totalSamples = 16384;
    int stopInChunk = -1; ///< the render (counted from 0) that stops the internal clock; -1: none
};

ChunkRun runClock (const ClockSetup& s, const std::vector<int>& blocks, int factor)
{
    MusicalCalls heard;
    ChunkRun result;

    {
        test::TestController mc;
        CarefulPlayHead head;
        head.sampleRate = s.rate;
        head.sample = 30000;
        head.looping = false;
        head.playing = s.source != Source::stoppedHost;
        FakePlayHead silent;
        silent.answers = false;
        const auto asksHost = s.source == Source::host || s.source == Source::stoppedHost;
        mc.playHead = asksHost ? static_cast<juce::AudioPlayHead*> (&head) : &silent;

        auto& clock = mc.getEngineClock();
        clock.setSyncMode (s.syncMode);
        clock.setEnableGrid (true, TempoTable::getTempoIndex ("1/16"));
        mc.prepareToPlay (s.rate, 2048);

        if (factor > 1)
        {
            mc.setMinimumSampleRate (s.rate * factor);
            EXPECT_TRUE (test::pumpUntil ([&] { return mc.getOversamplingFactor() == factor; })) << "oversampled";

            // Waits for the loading thread's own prepare (under the audio lock) to end.
            mc.prepareToPlay (s.rate, 2048);
        }

        mc.addTempoListener (&heard);
        mc.addMusicalUpdateListener (&heard);
        mc.root.recordPositions = true;
        mc.root.recordLengths = true;
        heard.chunksRendered = &mc.root.numRenders;

        bool started = false;

        if (s.startInternal && ! s.startFromRender)
            clock.requestStateChange (0, true, true);

        if ((s.startInternal && s.startFromRender) || s.stopInChunk >= 0)
            mc.root.duringRender = [&] (MainController& m)
            {
                auto& c = m.getEngineClock();

                if (s.startInternal && s.startFromRender && ! std::exchange (started, true) && c.requestStateChange (100, true, true))
                    m.processClockInsideBlock();

                if (mc.root.numRenders.load() == s.stopInChunk && c.requestStateChange (100, true, false))
                    m.processClockInsideBlock();
            };

        const auto send = [&] (int n)
        {
            juce::AudioBuffer<float> buffer (2, n);
            buffer.clear();
            juce::MidiBuffer midi;

            result.allocations += test::allocationsOnAnotherThread ([&] {
                if (s.source == Source::exportThread)
                    mc.getKillStateHandler().setAudioExportThread (quor::ThreadIdentity::current());

                mc.processBlockChunked (buffer, midi);
                mc.getKillStateHandler().setAudioExportThread (quor::ThreadIdentity::none);
            });

            head.advance (n);
        };

        for (int pos = 0, i = 0; pos < s.totalSamples; ++i)
        {
            const auto n = juce::jmin (blocks[(size_t) i % blocks.size()], s.totalSamples - pos);
            send (n);
            pos += n;
        }

        mc.root.duringRender = nullptr;
        mc.removeMusicalUpdateListener (&heard);
        mc.removeTempoListener (&heard);
        heard.chunksRendered = nullptr;
        result.positions = mc.root.renderedPositions;
        result.lengths = mc.root.renderedLengths;
    }

    result.calls = heard.calls;
    return result;
}

/** Each chunk's position and every musical call of got as in want; returns the chunks whose
    position differs. */
int expectSameRun (const ChunkRun& got, const ChunkRun& want)
{
    EXPECT_EQ (got.allocations, 0) << "malloc on the audio thread";
    EXPECT_EQ (want.allocations, 0) << "malloc on the audio thread";
    EXPECT_EQ (got.positions.size(), want.positions.size());
    int differing = 0;

    for (size_t i = 0; i < std::min (got.positions.size(), want.positions.size()); ++i)
    {
        const auto& g = got.positions[i];
        const auto& w = want.positions[i];
        SCOPED_TRACE ("chunk " + std::to_string (i));
        const auto same = g.timeInSamples == w.timeInSamples && std::abs (g.timeInSeconds - w.timeInSeconds) < 1.0e-9
                          && std::abs (g.ppqPosition - w.ppqPosition) < 1.0e-9 && g.isPlaying == w.isPlaying && g.bpm == w.bpm;
        differing += same ? 0 : 1;
        EXPECT_EQ (g.timeInSamples, w.timeInSamples);
        EXPECT_NEAR (g.timeInSeconds, w.timeInSeconds, 1.0e-9);
        EXPECT_NEAR (g.ppqPosition, w.ppqPosition, 1.0e-9);
        EXPECT_EQ (g.isPlaying, w.isPlaying);
        EXPECT_EQ (g.bpm, w.bpm);
    }

    EXPECT_EQ (got.calls.size(), want.calls.size()) << "musical calls";

    for (size_t i = 0; i < std::min (got.calls.size(), want.calls.size()); ++i)
    {
        EXPECT_EQ (got.calls[i].kind, want.calls[i].kind) << "call " << i;
        EXPECT_NEAR (got.calls[i].a, want.calls[i].a, 1.0e-9) << "call " << i << " " << want.calls[i].kind;
        EXPECT_NEAR (got.calls[i].b, want.calls[i].b, 1.0e-9) << "call " << i << " " << want.calls[i].kind;
    }

    return differing;
}

int countCalls (const ChunkRun& run, char kind)
{
    return (int) std::count_if (run.calls.begin(), run.calls.end(), [kind] (const MusicalCalls::Call& c) { return c.kind == kind; });
}
} // namespace

// Without a host's position (a play head that answers nothing, an offline render) the chunks of
// a long block take the clock's own position, which the clock moves on by each chunk itself: the
// engine moved it on by the chunk's offset as well, so in blocks of 2048 the synced internal
// clock (which sets itself from the quarter note it reads) ran ahead by 512, 1024 and 1536
// samples more in each block, and the clock that follows its own position in the preferred host
// mode jumped by the offsets. The engine's position, the beats and grid steps the listeners
// hear and the internal clock's quarter note are the same in blocks of 2048 as in blocks of 512,
// at the host's rate and oversampled twice; the modes that do not read the quarter note, and
// the host's position, stay as they were.
TEST (EngineBlock, TheClocksOwnPositionMovesOnOnceByEachChunkOfALongBlock)
{
    const std::vector<ClockSetup> setups {
        { "synced internal clock, a play head that answers nothing", EngineClock::SyncInternal, Source::playHeadAnswersNothing },
        { "synced internal clock, an offline render", EngineClock::SyncInternal, Source::exportThread },
        { "synced internal clock started inside the block, an offline render", EngineClock::SyncInternal, Source::exportThread, true, true },
        { "synced internal clock at 44.1 kHz, a play head that answers nothing", EngineClock::SyncInternal,
          Source::playHeadAnswersNothing, true, false, 44100.0 },
        { "the host preferred, a play head that answers nothing", EngineClock::PreferExternal, Source::playHeadAnswersNothing },
        { "the host preferred, an offline render", EngineClock::PreferExternal, Source::exportThread },
        { "internal clock preferred, a play head that answers nothing", EngineClock::PreferInternal, Source::playHeadAnswersNothing },
        { "internal clock only, an offline render", EngineClock::InternalOnly, Source::exportThread },
        { "the host only, a play head that answers nothing", EngineClock::ExternalOnly, Source::playHeadAnswersNothing, false },
        { "synced internal clock, a playing host", EngineClock::SyncInternal, Source::host },
        { "the host only, a playing host", EngineClock::ExternalOnly, Source::host, false },
    };

    for (const auto factor : { 1, 2 })
    {
        for (const auto& s : setups)
        {
            SCOPED_TRACE (std::string (s.name) + (factor > 1 ? ", oversampled twice" : ", at the host's rate"));
            const auto got = runClock (s, { 2048 }, factor), want = runClock (s, { 512 }, factor);
            ASSERT_EQ (want.positions.size(), (size_t) (16384 / 512));
            EXPECT_EQ (expectSameRun (got, want), 0) << "chunks with another position in blocks of 2048 than in blocks of 512";

            if (s.startInternal || s.source == Source::host)
            {
                EXPECT_GT (countCalls (want, 'g'), 0) << "grid steps heard";
            }
        }
    }
}

// Oversampled, the engine renders at twice the host's rate, but each chunk it hands the clock is
// the host's: the clock counted those host samples at the engine's rate. Following the host it
// saw each chunk cover half its quarter notes, so a grid step in a chunk's second half was never
// raised (the next chunk already starts past it) and the steps it did raise came at twice their
// offset in the chunk; its own transport ran at half the tempo (half the seconds and quarter
// notes, the grid steps twice as far apart). Every caller of the clock (following the host, the
// internal transport, started before a block or from inside one, the synced and preferred modes,
// an offline render) gives the listeners and the engine's position the same beats, grid steps
// and offsets in host samples oversampled twice as at the host's rate.
TEST (EngineBlock, OversampledTheClockCountsTheHostsSamplesAtTheHostsRate)
{
    const std::vector<ClockSetup> setups {
        { "the host only, a playing host", EngineClock::ExternalOnly, Source::host, false },
        { "the host preferred, a playing host", EngineClock::PreferExternal, Source::host, false },
        { "synced internal clock, a playing host", EngineClock::SyncInternal, Source::host },
        { "internal clock only", EngineClock::InternalOnly, Source::playHeadAnswersNothing },
        { "internal clock only, started inside the block", EngineClock::InternalOnly, Source::playHeadAnswersNothing, true, true },
        { "internal clock preferred, a playing host", EngineClock::PreferInternal, Source::host },
        { "the host preferred, a play head that answers nothing", EngineClock::PreferExternal, Source::playHeadAnswersNothing },
        { "synced internal clock, a play head that answers nothing", EngineClock::SyncInternal, Source::playHeadAnswersNothing },
        { "synced internal clock, an offline render", EngineClock::SyncInternal, Source::exportThread },
        { "the host only, an offline render, started inside the block", EngineClock::ExternalOnly, Source::exportThread, true, true },
        { "internal clock only at 44.1 kHz", EngineClock::InternalOnly, Source::playHeadAnswersNothing, true, false, 44100.0 },
    };

    for (const auto& blocks : { std::vector<int> { 512 }, std::vector<int> { 2048 } })
    {
        for (const auto& s : setups)
        {
            SCOPED_TRACE (std::string (s.name) + ", blocks of " + std::to_string (blocks[0]));
            const auto got = runClock (s, blocks, 2), want = runClock (s, blocks, 1);
            ASSERT_EQ (want.positions.size(), (size_t) (16384 / 512));
            EXPECT_GE (countCalls (want, 'g'), 1) << "grid steps heard at the host's rate";
            EXPECT_EQ (expectSameRun (got, want), 0) << "chunks with another position oversampled than at the host's rate";
        }
    }
}

TEST (EngineBlock, MidiOutputIsDrainedBlockByBlock)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 512);

    auto note = [] (int n, int timestamp)
    {
        QuorEvent e (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100));
        e.setTimestamp (timestamp);
        return e;
    };

    mc.addMidiOutputEvent (note (60, 10));
    mc.addMidiOutputEvent (note (61, 600));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 1, 1.0f), 5); // host input does not pass through

    mc.processBlockChunked (buffer, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).samplePosition, 10);
    EXPECT_EQ ((*midi.begin()).getMessage().getNoteNumber(), 60);

    mc.processBlockChunked (buffer, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).samplePosition, 88);
    EXPECT_EQ ((*midi.begin()).getMessage().getNoteNumber(), 61);
}

TEST (EngineBlock, HeldAudioLockSilencesTheBlock)
{
    test::TestController mc;
    mc.prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    mc.processBlockChunked (buffer, midi);

    std::atomic<bool> holding { false }, release { false };
    std::thread holder ([&]
    {
        LockHelpers::ScopedTypeLock sl (mc, LockHelpers::AudioLock);
        holding = true;
        while (! release.load())
            std::this_thread::yield();
    });

    while (! holding.load())
        std::this_thread::yield();

    fill (buffer, 1.0f);
    mc.processBlockChunked (buffer, midi);
    release = true;
    holder.join();

    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (mc.getCpuUsage(), 0.0f);
    EXPECT_NEAR (mc.getUptime(), 128 / 44100.0, 1e-12);
}

TEST (EngineBlock, ARootMatrixOfMoreThanTwoChannelsRoutesThroughTheInternalBuffer)
{
    test::TestController mc;
    auto& matrix = mc.getMainSynthChain()->getMatrix();
    EXPECT_EQ (mc.getNumInternalChannels(), 2);

    matrix.setNumSourceChannels (4);
    EXPECT_EQ (mc.getNumInternalChannels(), 4) << "the root tells the controller";

    mc.prepareToPlay (44100.0, 256);

    // Host left goes out right and host right goes out left.
    matrix.clearAllConnections();
    matrix.addConnection (0, 1);
    matrix.addConnection (1, 0);
    mc.root.gain = 2.0f;

    juce::AudioBuffer<float> buffer (2, 256);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 256);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.125f, 256);
    juce::MidiBuffer midi;
    mc.processBlockChunked (buffer, midi);

    EXPECT_FLOAT_EQ (buffer.getSample (0, 100), 0.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 100), 0.5f);

    // Back to two channels: the root renders the host buffer itself.
    matrix.setNumSourceChannels (2);
    EXPECT_EQ (mc.getNumInternalChannels(), 2);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 256);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.125f, 256);
    mc.processBlockChunked (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 100), 0.5f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 100), 0.25f);
}

// With the host preferred and no host's position (a play head that answers nothing), the
// internal clock a script starts keeps running on its own: the engine took the clock's own
// position for a host's, so the clock switched itself to following that host, stood still from
// then on and the engine reported the default position, the same in every block size. Whether
// started before the blocks or from inside one, at either rate, oversampled or not and in blocks
// of 512 or 2048, the engine's position, the listeners' beats and grid steps are those of the
// internal clock preferred, and its quarter note moves on.
TEST (EngineBlock, TheHostPreferredWithoutAHostsPositionRunsOnTheInternalClock)
{
    struct Case
    {
        ClockSetup setup;
        int factor;
    };

    const std::vector<Case> cases {
        { { "started before the blocks", EngineClock::PreferExternal, Source::playHeadAnswersNothing }, 1 },
        { { "started inside the first block", EngineClock::PreferExternal, Source::playHeadAnswersNothing, true, true }, 1 },
        { { "at 44.1 kHz", EngineClock::PreferExternal, Source::playHeadAnswersNothing, true, false, 44100.0 }, 1 },
        { { "oversampled twice", EngineClock::PreferExternal, Source::playHeadAnswersNothing }, 2 },
        { { "oversampled twice, started inside the first block", EngineClock::PreferExternal, Source::playHeadAnswersNothing, true,
            true },
          2 },
    };

    for (const auto& blocks : { std::vector<int> { 512 }, std::vector<int> { 2048 } })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.setup.name) + ", blocks of " + std::to_string (blocks[0]));
            auto internal = c.setup;
            internal.syncMode = EngineClock::PreferInternal;

            const auto got = runClock (c.setup, blocks, c.factor), want = runClock (internal, blocks, c.factor);
            ASSERT_EQ (want.positions.size(), (size_t) (16384 / 512));
            ASSERT_EQ (got.positions.size(), want.positions.size());
            EXPECT_EQ (expectSameRun (got, want), 0) << "chunks with another position than the internal clock preferred";

            // The 31 chunks after the first are 15872 samples: at 120 bpm 0.661 quarter notes at 48 kHz,
            // 0.720 at 44.1 kHz, and two sixteenths or more.
            EXPECT_TRUE (got.positions.back().isPlaying);
            EXPECT_GT (got.positions.back().ppqPosition, got.positions.front().ppqPosition + 0.6) << "the quarter note moved on";
            EXPECT_GE (countCalls (got, 'g'), 2) << "grid steps heard";
        }
    }
}

// The internal clock keeps its position as a count of samples: the quarter note it reports and
// the grid steps it raises are those of the samples it played (samples / rate * bpm / 60), over
// any number of blocks. It kept the time in whole milliseconds and counted whole-sample grid
// lengths, and the synced internal clock, which without a host's position reads its own quarter
// note back each block, reset itself from the rounded one: at 44.1 kHz its steps and quarter
// note fell behind by up to a millisecond per block, the other modes' steps by half a sample per
// sixteenth. Ten seconds in blocks of 441, 512 and 2048, at the host's rate and oversampled
// twice, started before the blocks or at sample 100 inside the first: every chunk's position
// is the exact one, and the listeners hear each sixteenth within a sample of where it falls.
TEST (EngineBlock, TheInternalClockCountsSamplesSoItsPositionAndGridStepsNeverDrift)
{
    const std::vector<ClockSetup> setups {
        { "internal clock only", EngineClock::InternalOnly, Source::playHeadAnswersNothing, true, false, 44100.0 },
        { "internal clock preferred", EngineClock::PreferInternal, Source::playHeadAnswersNothing, true, false, 44100.0 },
        { "the host preferred, a play head that answers nothing", EngineClock::PreferExternal, Source::playHeadAnswersNothing, true,
          false, 44100.0 },
        { "synced internal clock, a play head that answers nothing", EngineClock::SyncInternal, Source::playHeadAnswersNothing, true,
          false, 44100.0 },
        { "synced internal clock, an offline render", EngineClock::SyncInternal, Source::exportThread, true, false, 44100.0 },
        { "synced internal clock started inside the block", EngineClock::SyncInternal, Source::playHeadAnswersNothing, true, true,
          44100.0 },
        { "synced internal clock, the host stopped", EngineClock::SyncInternal, Source::stoppedHost, true, false, 44100.0 },
        { "the host preferred and stopped", EngineClock::PreferExternal, Source::stoppedHost, true, false, 44100.0 },
        { "internal clock only, started inside the block", EngineClock::InternalOnly, Source::playHeadAnswersNothing, true, true,
          48000.0 },
    };

    for (const auto factor : { 1, 2 })
    {
        for (const auto& blocks : { std::vector<int> { 441 }, std::vector<int> { 512 }, std::vector<int> { 2048 } })
        {
            for (auto s : setups)
            {
                s.totalSamples = (int) (10 * s.rate);
                SCOPED_TRACE (std::string (s.name) + ", " + std::to_string ((int) s.rate) + " Hz, blocks of " + std::to_string (blocks[0])
                              + (factor > 1 ? ", oversampled twice" : ", at the host's rate"));

                const auto run = runClock (s, blocks, factor);
                EXPECT_EQ (run.allocations, 0) << "malloc on the audio thread";
                ASSERT_EQ (run.positions.size(), run.lengths.size());

                const int start = s.startFromRender ? 100 : 0;
                const auto samplesPerQuarter = 60.0 / 120.0 * s.rate;
                int64_t chunkEnd = 0;
                int drifting = 0, secondsOff = 0, barsOff = 0;
                double worst = 0.0, worstSeconds = 0.0;

                // Each chunk's position is taken at its end: the samples played since the start
                // (a start inside the first chunk comes after its position was taken). The
                // chunks are rendered oversampled: factor samples for each of the host's.
                for (size_t i = 0; i < run.positions.size(); ++i)
                {
                    chunkEnd += run.lengths[i] / factor;

                    if (i == 0 && s.startFromRender)
                        continue;

                    const auto& p = run.positions[i];
                    const auto played = chunkEnd - start;
                    const auto exact = (double) played / samplesPerQuarter;
                    worst = std::max (worst, std::abs (p.ppqPosition - exact));
                    drifting += (p.timeInSamples == played && std::abs (p.ppqPosition - exact) < 1.0e-9) ? 0 : 1;

                    // The seconds and the bar a host fills in, from the same samples: the bar
                    // of 4/4 starts at a whole number of 4 * samplesPerQuarter samples.
                    const auto seconds = (double) played / s.rate;
                    const auto barStart = 4.0 * (double) (played / (int64_t) (4.0 * samplesPerQuarter));
                    worstSeconds = std::max (worstSeconds, std::abs (p.timeInSeconds - seconds));
                    secondsOff += std::abs (p.timeInSeconds - seconds) < 1.0e-12 ? 0 : 1;
                    barsOff += p.ppqPositionOfLastBarStart == barStart ? 0 : 1;
                }

                EXPECT_EQ (chunkEnd, s.totalSamples);
                EXPECT_EQ (drifting, 0) << "chunks whose position is not the samples played; the worst is " << worst << " quarter notes off";
                EXPECT_EQ (secondsOff, 0) << "chunks whose seconds are not the samples played / rate; the worst is " << worstSeconds
                                          << " seconds off";
                EXPECT_EQ (barsOff, 0) << "chunks whose last bar start is not that of the samples played";

                std::vector<int64_t> chunkStarts (1, 0);

                for (auto n : run.lengths)
                    chunkStarts.push_back (chunkStarts.back() + n / factor);

                const auto sixteenth = samplesPerQuarter / 4.0;
                int k = 0, late = 0;
                double worstStep = 0.0;

                for (const auto& c : run.calls)
                {
                    if (c.kind != 'g')
                        continue;

                    ASSERT_TRUE (juce::isPositiveAndBelow (c.chunk, (int) chunkStarts.size())) << "step " << k;
                    const auto heard = (double) (chunkStarts[(size_t) c.chunk] + (int64_t) c.b);
                    const auto exact = start + k * sixteenth;
                    worstStep = std::max (worstStep, std::abs (heard - exact));
                    late += std::abs (heard - exact) < 1.0 ? 0 : 1;
                    EXPECT_EQ ((int) c.a / 2, k) << "the index of step " << k;
                    ++k;
                }

                // The sixteenths that start inside the samples played.
                EXPECT_EQ (k, (int) std::ceil ((s.totalSamples - start) / sixteenth)) << "grid steps heard";
                EXPECT_EQ (late, 0) << "grid steps a sample or more from their exact position; the worst is " << worstStep << " samples off";
            }
        }
    }
}

// With the host preferred and the host stopped (or giving no position), a script that stops the
// internal transport from inside a block stops it in that block, at its offset, as with the
// internal clock preferred or synced: the engine asked whether the block runs the internal clock
// with the clock's own position, playing while its transport runs, took it for a host's, and
// left the stop to the next block (a chunk later the listeners heard it and the position went
// on playing for it). At 48 and 44.1 kHz, at the host's rate and oversampled twice, in blocks of
// 512 and 2048, the host stopped or giving nothing: each chunk's position and every call the
// listeners hear are the internal clock preferred's, the stop is heard in its chunk and no grid
// step comes after it.
TEST (EngineBlock, TheHostPreferredStopsTheInternalClockInsideTheBlockOfTheStop)
{
    constexpr int stopChunk = 20; // 10240 samples in: two sixteenths at either rate

    for (const auto source : { Source::stoppedHost, Source::playHeadAnswersNothing })
    {
        for (const auto rate : { 48000.0, 44100.0 })
        {
            for (const auto factor : { 1, 2 })
            {
                for (const auto& blocks : { std::vector<int> { 512 }, std::vector<int> { 2048 } })
                {
                    SCOPED_TRACE (std::string (source == Source::stoppedHost ? "the host stopped" : "a play head that answers nothing") + ", "
                                  + std::to_string ((int) rate) + " Hz, blocks of " + std::to_string (blocks[0])
                                  + (factor > 1 ? ", oversampled twice" : ", at the host's rate"));

                    const auto setup = [&] (int mode)
                    {
                        ClockSetup s { "", mode, source, true, false, rate };
                        s.stopInChunk = stopChunk;
                        return s;
                    };

                    const auto want = runClock (setup (EngineClock::PreferInternal), blocks, factor);
                    ASSERT_EQ (want.positions.size(), (size_t) (16384 / 512));

                    // The internal clock preferred stops in the chunk of the stop: heard there, no
                    // step after it, and the chunks after it are stopped.
                    // The chunk whose render heard the stop, after the listeners' first report
                    // (stopped) and the start; -1 for none.
                    const auto chunkOfTheStop = [] (const ChunkRun& run)
                    {
                        const auto isTransport = [] (double playing)
                        {
                            return [playing] (const MusicalCalls::Call& c) { return c.kind == 't' && c.a == playing; };
                        };

                        const auto start = std::find_if (run.calls.begin(), run.calls.end(), isTransport (1.0));
                        const auto stop = std::find_if (start, run.calls.end(), isTransport (0.0));
                        return stop != run.calls.end() ? stop->chunk : -1;
                    };

                    // The internal clock preferred stops in the chunk of the stop: heard there, no
                    // step after it, and the chunks after it are stopped.
                    EXPECT_EQ (chunkOfTheStop (want), stopChunk) << "the stop heard inside its chunk";
                    const auto lastStep = std::find_if (want.calls.rbegin(), want.calls.rend(), [] (const MusicalCalls::Call& c) { return c.kind == 'g'; });
                    ASSERT_NE (lastStep, want.calls.rend());
                    EXPECT_LT (lastStep->chunk, stopChunk) << "no grid step after the stop";
                    EXPECT_TRUE (want.positions[stopChunk - 1].isPlaying);
                    EXPECT_FALSE (want.positions[stopChunk + 1].isPlaying);
                    EXPECT_GE (countCalls (want, 'g'), 2) << "grid steps heard before the stop";

                    for (const auto mode : { EngineClock::PreferExternal, EngineClock::SyncInternal })
                    {
                        SCOPED_TRACE (mode == EngineClock::PreferExternal ? "the host preferred" : "synced internal clock");
                        const auto got = runClock (setup (mode), blocks, factor);
                        EXPECT_EQ (expectSameRun (got, want), 0) << "chunks with another position than the internal clock preferred";
                        EXPECT_EQ (chunkOfTheStop (got), stopChunk) << "the stop heard inside its chunk";
                    }
                }
            }
        }
    }
}

// The engine's position on the internal clock says the engine's own 24 fps where no host gave a
// frame rate, and a host's frame rate where it gave one: the internal clock's position kept
// JUCE's default of 23.976 fps, and a host's own frame rate never reached the engine's position
// (following the host it read 24 fps whatever the host said). In the internal modes and the host
// preferred while stopped, without a play head, with one that answers nothing, with a host that
// gives no frame rate and with hosts at 30, 25 and 23.976 fps; the clock started before the
// blocks or from inside a render, as a script starts it; and following a playing host.
TEST (EngineBlock, ThePositionsFrameRateIsTheHostsOrTheEnginesOwn24)
{
    using FrameRate = juce::AudioPlayHead::FrameRate;
    const FrameRate engines (juce::AudioPlayHead::fps24);

    struct Host
    {
        const char* name;
        bool hasPlayHead, answers;
        std::optional<FrameRate> frameRate;
    };

    const Host hosts[] = {
        { "no play head", false, false, std::nullopt },
        { "a play head that answers nothing", true, false, std::nullopt },
        { "a host without a frame rate", true, true, std::nullopt },
        { "a host at 30 fps", true, true, FrameRate (juce::AudioPlayHead::fps30) },
        { "a host at 25 fps", true, true, FrameRate (juce::AudioPlayHead::fps25) },
        { "a host at 23.976 fps", true, true, FrameRate (juce::AudioPlayHead::fps23976) },
    };

    struct Mode
    {
        const char* name;
        int syncMode;
        bool hostPlays;
    };

    const Mode modes[] = {
        { "the internal clock only", EngineClock::InternalOnly, false },
        { "the internal clock preferred", EngineClock::PreferInternal, false },
        { "the synced internal clock", EngineClock::SyncInternal, false },
        { "the host preferred, stopped", EngineClock::PreferExternal, false },
        { "the host preferred, playing", EngineClock::PreferExternal, true },
        { "following the host", EngineClock::ExternalOnly, true },
    };

    int wrong = 0;

    for (const auto& mode : modes)
    {
        for (const auto& host : hosts)
        {
            for (const auto startFromRender : { false, true })
            {
                SCOPED_TRACE (std::string (mode.name) + ", " + host.name + (startFromRender ? ", started inside a render" : ""));
                test::TestController mc;
                FakePlayHead head;
                head.answers = host.answers;
                head.frameRate = host.frameRate;
                head.bpm = 120.0;
                head.playing = mode.hostPlays;
                mc.playHead = host.hasPlayHead ? &head : nullptr;

                auto& clock = mc.getEngineClock();
                clock.setSyncMode (mode.syncMode);
                mc.prepareToPlay (48000.0, 512);

                bool started = false;

                if (startFromRender)
                    mc.root.duringRender = [&] (MainController& m)
                    {
                        if (! std::exchange (started, true) && m.getEngineClock().requestStateChange (100, true, true))
                            m.processClockInsideBlock();
                    };
                else
                    clock.requestStateChange (0, true, true);

                const bool hostGivesOne = host.hasPlayHead && host.answers && host.frameRate.has_value();
                const auto want = hostGivesOne ? *host.frameRate : engines;

                for (int block = 0; block < 4; ++block)
                {
                    juce::AudioBuffer<float> buffer (2, 512);
                    buffer.clear();
                    juce::MidiBuffer midi;
                    mc.processBlockChunked (buffer, midi);

                    const auto got = mc.getLastPosition().frameRate;
                    wrong += got == want ? 0 : 1;
                    EXPECT_TRUE (got == want) << "block " << block << ": " << got.getEffectiveRate() << " fps, not "
                                              << want.getEffectiveRate();
                }

                if (! mode.hostPlays)
                {
                    EXPECT_EQ (clock.getCurrentState(), EngineClock::InternalRunning);
                    EXPECT_TRUE (clock.makePositionInfo().frameRate == engines) << "the internal clock's own position";
                }
            }
        }
    }

    EXPECT_EQ (wrong, 0) << "blocks whose position has another frame rate";
}
