#include "MainControllerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <optional>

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
        return p;
    }

    bool answers = true;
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
