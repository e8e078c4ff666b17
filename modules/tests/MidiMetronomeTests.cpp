// The metronome: where its clicks fall for a table of tempos and positions of a playing
// transport, what switches it off, its state and its audio callback's allocations.

#include "EffectFactoryFixture.h"
#include "core/processors/ModuleCreation.h"
#include "modules/effects/MidiMetronome.h"
#include "quor_test/AllocationCounter.h"

#include <cmath>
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
