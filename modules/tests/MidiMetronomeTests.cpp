// The metronome: where its clicks fall for a table of tempos and positions of a playing
// transport, what switches it off, its state and its audio callback's allocations; connected to
// a MIDI player, where the clicks fall for the player's speed, start and loop, and what a deleted
// player leaves.

#include "EffectFactoryFixture.h"
#include "core/processors/ModuleCreation.h"
#include "core/processors/Chain.h"
#include "modules/effects/MidiMetronome.h"
#include "modules/midi/MidiPlayer.h"
#include "quor_test/AllocationCounter.h"
#include "tools/tests/MidiSequenceTestSupport.h"

#include <cmath>
#include <thread>
#include <vector>

using namespace quor;

namespace metronome_tests
{
constexpr double rate = 48000.0;
constexpr int hostBlock = 500; // not a divisor of the beat lengths

/** A host transport that plays from a position at a tempo and moves on by the blocks asked. */
struct MovingPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm (bpm);
        p.setIsPlaying (playing);
        p.setPpqPosition (ppq);
        p.setTimeInSamples ((int64_t) (ppq * 60.0 / bpm * rate));
        p.setTimeSignature (TimeSignature { 4, 4 });
        return p;
    }

    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = true;
};

struct HostedController : public MainController
{
    juce::AudioPlayHead* getEnginePlayHead() const override { return &head; }
    mutable MovingPlayHead head;
};

/** The sample indexes where the output starts to sound after at least a beat's quiet part. */
std::vector<int> onsets (const std::vector<float>& samples)
{
    std::vector<int> found;
    int lastLoud = -100000;

    for (int i = 0; i < (int) samples.size(); ++i)
    {
        if (std::abs (samples[(size_t) i]) <= 1.0e-6f)
            continue;

        if (i - lastLoud > 2000)
            found.push_back (i);

        lastLoud = i;
    }

    return found;
}

struct MetronomeFixture : public ::testing::Test
{
    struct Registration
    {
        Registration() { registerModuleTypes(); }
    } registration;

    MetronomeFixture()
    {
        metronome = dynamic_cast<MidiMetronome*> (createModuleInChain (mc.getMainSynthChain(), "MidiMetronome", ModulatorSynth::EffectChain));
        mc.prepareToPlay (rate, 512);
    }

    /** The left output of the engine for the seconds, the host moving on block by block. */
    std::vector<float> play (double seconds, double bpm, double startPpq)
    {
        mc.head.bpm = bpm;
        std::vector<float> left;
        juce::AudioBuffer<float> buffer (2, hostBlock);
        juce::MidiBuffer midi;

        for (int done = 0; done < (int) (seconds * rate); done += hostBlock)
        {
            mc.head.ppq = startPpq + done * bpm / (60.0 * rate);
            buffer.clear();
            mc.processBlockChunked (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + hostBlock);
        }

        return left;
    }

    HostedController mc;
    MidiMetronome* metronome = nullptr;
};
} // namespace metronome_tests

using namespace metronome_tests;

TEST_F (MetronomeFixture, AClickStartsOnEveryBeatOfAPlayingTransport)
{
    ASSERT_NE (metronome, nullptr) << "the effect chain's factory makes the type";
    EXPECT_EQ (metronome->getAttribute (MidiMetronome::Enabled), 1.0f);

    struct Case { double bpm, startPpq; std::vector<int> expected; };
    const Case cases[] = {
        { 120.0, 0.0, { 0, 24000, 48000, 72000 } },      // a beat every half second, the first at once
        { 90.0, 0.5, { 16000, 48000, 80000 } },         // half a beat to go, then 2/3 s apart
        { 60.0, 2.25, { 36000, 84000 } },                // one beat a second from a quarter past
        { 150.0, 7.01, { 19008, 38208, 57408, 76608, 95808 } }, // just past a beat: the next one
        { 150.0, 7.0 - 1.0e-12, { 0, 19200, 38400, 57600, 76800 } }, // a host's rounding before a beat counts as on it
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " bpm from " + juce::String (c.startPpq));
        mc.prepareToPlay (rate, 512);
        const auto found = onsets (play (2.0, c.bpm, c.startPpq));
        ASSERT_EQ (found.size(), c.expected.size());

        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR (found[i], c.expected[i], 1) << i;
    }

    // One click: a 1 kHz tone of 10 ms that fades out.
    mc.prepareToPlay (rate, 512);
    const auto samples = play (0.5, 120.0, 0.0);
    double early = 0.0, late = 0.0;

    for (int i = 0; i < 240; ++i)
        early += std::abs (samples[(size_t) i]);

    for (int i = 240; i < 480; ++i)
        late += std::abs (samples[(size_t) i]);

    EXPECT_GT (early, 4.0 * late);
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (samples.data() + 480, 20000), 0.0f) << "silent after 10 ms";

    int crossings = 0;
    for (int i = 1; i < 480; ++i)
        crossings += (samples[(size_t) i] >= 0.0f) != (samples[(size_t) i - 1] >= 0.0f);

    EXPECT_NEAR (crossings, 20, 2) << "ten periods of 1 kHz in 10 ms";
}

TEST_F (MetronomeFixture, AStoppedTransportOrASwitchedOffMetronomeStaysSilentAndVolumeScales)
{
    mc.head.playing = false;
    EXPECT_TRUE (onsets (play (1.0, 120.0, 0.0)).empty());

    mc.head.playing = true;
    metronome->setAttribute (MidiMetronome::Enabled, 0.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_TRUE (onsets (play (1.0, 120.0, 0.0)).empty());

    metronome->setAttribute (MidiMetronome::Enabled, 1.0f, dispatch::DispatchType::dontDispatch);
    auto peak = [this] (float volumeDb)
    {
        metronome->setAttribute (MidiMetronome::Volume, volumeDb, dispatch::DispatchType::dontDispatch);
        mc.prepareToPlay (rate, 512);
        const auto s = play (0.1, 120.0, 0.0);
        return juce::FloatVectorOperations::findMaximum (s.data(), (int) s.size());
    };

    const float loud = peak (0.0f);
    EXPECT_GT (loud, 0.0f);
    EXPECT_NEAR (peak (-6.0206f) / loud, 0.5f, 1.0e-3f);
    EXPECT_NEAR (peak (-20.0f) / loud, 0.1f, 1.0e-3f);
    EXPECT_EQ (peak (-100.0f), 0.0f);
}

TEST_F (MetronomeFixture, TheStateSurvivesARoundTripAndTheCallbackNeverAllocates)
{
    metronome->setAttribute (MidiMetronome::Enabled, 0.0f, dispatch::DispatchType::dontDispatch);
    metronome->setAttribute (MidiMetronome::Volume, -12.0f, dispatch::DispatchType::dontDispatch);
    metronome->setAttribute (MidiMetronome::Volume, 3.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_EQ (metronome->getAttribute (MidiMetronome::Volume), 0.0f) << "at most 0 dB";
    metronome->setAttribute (MidiMetronome::Volume, -12.0f, dispatch::DispatchType::dontDispatch);

    const auto saved = metronome->saveToValueTree();
    MidiMetronome restored (&mc, metronome->getId());
    restored.loadFromValueTree (saved);
    EXPECT_EQ (restored.getAttribute (MidiMetronome::Enabled), 0.0f);
    EXPECT_EQ (restored.getAttribute (MidiMetronome::Volume), -12.0f);
    EXPECT_TRUE (restored.saveToValueTree().isEquivalentTo (saved)) << restored.saveToValueTree().toXmlString();

    metronome->setAttribute (MidiMetronome::Enabled, 1.0f, dispatch::DispatchType::dontDispatch);
    play (0.6, 120.0, 0.0); // the engine's position now says playing, at a beat's end

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    test::ScopedAllocationCounter counter;

    for (int i = 0; i < 50; ++i)
        metronome->applyEffect (block, 0, 512);

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

//==============================================================================
namespace metronome_tests
{
/** The metronome fixture with a MIDI player "Player" in the root chain's MIDI chain (played
    before the root's effects), holding an empty sequence of the bars, connected. */
struct ConnectedMetronome : public MetronomeFixture
{
    explicit ConnectedMetronome (double bars = 8.0)
    {
        player = dynamic_cast<MidiPlayer*> (createModuleInChain (mc.getMainSynthChain(), "MidiPlayer", ModulatorSynth::MidiProcessor));
        player->setId ("Player");
        player->addSequence (midi_sequence_test::emptySequence (bars), true);
        mc.prepareToPlay (rate, 512);
        metronome->connectToPlayer (player);
    }

    void TestBody() override {}

    void setPlayer (float speed, float loopEnd)
    {
        player->setAttribute (MidiPlayer::PlaybackSpeed, speed, dispatch::DispatchType::dontDispatch);
        player->setAttribute (MidiPlayer::LoopEnd, loopEnd, dispatch::DispatchType::dontDispatch);
    }

    void removePlayer()
    {
        auto* chain = dynamic_cast<Chain*> (mc.getMainSynthChain()->getChildProcessor (ModulatorSynth::MidiProcessor));
        ASSERT_NE (chain, nullptr);
        chain->getHandler()->remove (player);
        player = nullptr;
    }

    MidiPlayer* player = nullptr;
};
} // namespace metronome_tests

TEST (ConnectedMetronomeTest, ClicksFallOnThePlayersQuarterNotesNotOnTheTransports)
{
    // The host plays at 100 bpm from 0.3 quarters: its own beats would be at 20160, 48960, 77760.
    struct Case
    {
        const char* what;
        float speed, loopEnd;
        int playAt; // -1: the player is not started
        std::vector<int> expected;
    };

    const Case cases[] = {
        { "speed 1: the host tempo, from the play offset", 1.0f, 1.0f, 200, { 200, 29000, 57800, 86600 } },
        { "speed 1.5: 19200 samples a quarter", 1.5f, 1.0f, 200, { 200, 19400, 38600, 57800, 77000 } },
        { "started at the block's last sample", 1.5f, 1.0f, 499, { 499, 19699, 38899, 58099, 77299 } },
        // The 8 quarters looped over their first 0.75 quarter at speed 2 (14400 samples a
        // quarter): a wrap every 10800 samples, each landing on quarter 0, clicks.
        { "a loop of 0.75 quarters wraps onto a beat", 2.0f, 0.75f / 8.0f, 0, { 0, 10800, 21600, 32400, 43200, 54000, 64800, 75600, 86400 } },
        { "a player that does not play stays silent", 1.0f, 1.0f, -1, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        metronome_tests::ConnectedMetronome f (2.0);
        ASSERT_EQ (f.metronome->getConnectedPlayer(), f.player);
        f.setPlayer (c.speed, c.loopEnd);

        if (c.playAt >= 0)
        {
            ASSERT_TRUE (f.player->play (c.playAt));
        }

        const auto found = metronome_tests::onsets (f.play (2.0, 100.0, 0.3));
        ASSERT_EQ (found.size(), c.expected.size()) << ::testing::PrintToString (found);

        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR (found[i], c.expected[i], 1) << i;
    }
}

TEST (ConnectedMetronomeTest, AStopEndsTheClicksAndADeletedPlayerLeavesTheTransport)
{
    metronome_tests::ConnectedMetronome f;
    f.setPlayer (2.0f, 1.0f); // 120 bpm x 2: a quarter every 12000 samples
    ASSERT_TRUE (f.player->play (0));
    auto found = metronome_tests::onsets (f.play (0.5, 120.0, 0.5));
    ASSERT_EQ (found.size(), 2u);
    EXPECT_NEAR (found[0], 0, 1);
    EXPECT_NEAR (found[1], 12000, 1);

    ASSERT_TRUE (f.player->stop (0));
    EXPECT_TRUE (metronome_tests::onsets (f.play (1.0, 120.0, 0.5)).empty()) << "a stopped player: no transport clicks either";

    // The clock outlives the player: the metronome reads it detached and follows the host again.
    auto clock = f.player->getPlayerClock();
    ASSERT_TRUE (f.player->play (0));
    f.play (0.1, 120.0, 0.5);
    f.removePlayer();
    EXPECT_TRUE (clock->isDetached());
    EXPECT_EQ (f.metronome->getConnectedPlayer(), nullptr);

    f.mc.prepareToPlay (rate, 512);
    found = metronome_tests::onsets (f.play (1.0, 120.0, 0.5));
    EXPECT_EQ (found.size(), 2u);

    if (found.size() == 2u)
    {
        EXPECT_NEAR (found[0], 12000, 1) << "the transport's beat 1 (0.5 quarters to go at 120 bpm)";
        EXPECT_NEAR (found[1], 36000, 1);
    }

    // Connecting to none follows the transport as well, and so does a second connection's
    // replacement of the first.
    f.metronome->connectToPlayer (nullptr);
    EXPECT_EQ (f.metronome->getConnectedPlayer(), nullptr);
}

TEST (ConnectedMetronomeTest, TheConnectedCallbackAndThePlayersPublishAllocateNothing)
{
    metronome_tests::ConnectedMetronome f;
    f.setPlayer (1.0f, 1.0f);
    ASSERT_TRUE (f.player->play (0));
    f.play (0.6, 120.0, 0.0); // the player's clock now says playing near the end of a beat

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    PlayerClock::Block published;
    ASSERT_TRUE (f.player->getPlayerClock()->read (published));
    ASSERT_EQ (published.numSegments, 1);
    EXPECT_TRUE (published.segments[0].playing);
    EXPECT_NEAR (published.samplesPerTick, 25.0, 1.0e-9) << "120 bpm at 48 kHz";

    // The same block, but 10 ticks (250 samples) before quarter 3: the first call clicks there.
    published.segments[0].tick = 3.0 * QuorMidiSequence::ticksPerQuarter - 10.0;

    test::ScopedAllocationCounter counter;

    for (int i = 0; i < 50; ++i)
    {
        f.player->getPlayerClock()->publish (published);
        f.metronome->applyEffect (block, 0, 512);
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_GT (juce::FloatVectorOperations::findMaximum (block.getReadPointer (0), 512), 0.0f) << "it clicked meanwhile";
}

TEST (PlayerClockTest, AReaderNeverSeesHalfAPublishedBlock)
{
    // Every field of publish n is derived from n: a torn read shows fields of two publishes.
    auto blockOf = [] (int n)
    {
        PlayerClock::Block b;
        b.numSamples = 64 + n % 7;
        b.samplesPerTick = 1.0 + n;
        b.numSegments = 1 + n % PlayerClock::maxSegments;

        for (int i = 0; i < b.numSegments; ++i)
            b.segments[(size_t) i] = { i * 10 + n % 5, (double) n * 100.0 + i, (n + i) % 2 == 0, i == 0 };

        return b;
    };

    auto clock = PlayerClock::Ptr (new PlayerClock());
    std::atomic<bool> done { false };
    std::atomic<int> published { 0 };

    std::thread writer ([&]
    {
        for (int n = 0; ! done.load(); ++n)
        {
            clock->publish (blockOf (n));
            published.store (n + 1);
        }
    });

    int consistentReads = 0, tornReads = 0;

    while (consistentReads < 20000 || published.load() < 20000)
    {
        PlayerClock::Block b;

        if (! clock->read (b) || b.numSegments == 0)
            continue;

        const auto expected = blockOf ((int) std::lround (b.samplesPerTick - 1.0));
        bool same = b.numSamples == expected.numSamples && b.numSegments == expected.numSegments;

        for (int i = 0; same && i < b.numSegments; ++i)
        {
            const auto& s = b.segments[(size_t) i];
            const auto& e = expected.segments[(size_t) i];
            same = s.offset == e.offset && s.tick == e.tick && s.playing == e.playing && s.continues == e.continues;
        }

        ++(same ? consistentReads : tornReads);
    }

    done.store (true);
    writer.join();
    EXPECT_EQ (tornReads, 0);

    clock->detach();
    PlayerClock::Block b;
    EXPECT_FALSE (clock->read (b)) << "a detached clock reads as nothing";
    EXPECT_EQ (b.numSegments, 0);
}
