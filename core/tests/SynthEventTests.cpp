#include "BareMasterEffect.h"
#include "SynthTestProcessors.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
std::vector<QuorEvent> eventsOfType (const QuorEventBuffer& b, QuorEvent::Type t)
{
    std::vector<QuorEvent> found;

    for (int i = 0; i < b.getNumUsed(); ++i)
        if (b.getEvent (i).getType() == t)
            found.push_back (b.getEvent (i));

    return found;
}

struct PlayingHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm (120.0);
        p.setIsPlaying (playing);
        p.setPpqPosition (0.0);
        return p;
    }

    bool playing = false;
};

/** Records the types of the events a master effect is handed (audio thread, fixed room). */
struct EventTypeRecorder : public BareMasterEffect
{
    explicit EventTypeRecorder (MainController* mc) : BareMasterEffect (mc, "Types", "Types", "records") { types.reserve (64); }

    void handleQuorEvent (const QuorEvent& e) override
    {
        if (types.size() < types.capacity())
            types.push_back (e.getType());
    }

    std::vector<QuorEvent::Type> types;
};
} // namespace

TEST (SynthTimers, TimerEventsAppearAtTheirSampleOffsets)
{
    SineSynthFixture f;

    // 5 ms and 4 ms at 44.1 kHz: 220.5 and 176.4 samples (truncated offsets).
    f.synth->startSynthTimer (0, 0.005, 0);
    f.synth->startSynthTimer (1, 0.004, 0);
    f.synth->startSynthTimer (2, 0.001, 0); // below 4 ms: never ticks
    EXPECT_EQ (f.synth->getFreeTimerSlot(), 3);

    f.render (QuorEventBuffer());
    const auto timers = eventsOfType (f.synth->getEventBuffer(), QuorEvent::Type::TimerEvent);

    std::vector<std::pair<int, int>> seen;

    for (const auto& e : timers)
    {
        EXPECT_TRUE (e.isArtificial());
        seen.push_back ({ e.getChannel(), e.getTimestamp() });
    }

    std::sort (seen.begin(), seen.end());
    const std::vector<std::pair<int, int>> expected { { 0, 220 }, { 0, 441 }, { 1, 176 }, { 1, 352 } };
    EXPECT_EQ (seen, expected);

    f.synth->stopSynthTimer (0);
    EXPECT_EQ (f.synth->getTimerInterval (0), 0.0);
    EXPECT_EQ (f.synth->getTimerInterval (-1), 0.0);
    EXPECT_EQ (f.synth->getFreeTimerSlot(), 0);

    f.synth->startSynthTimer (7, 1.0, 0); // out of range: ignored
    EXPECT_EQ (f.synth->getTimerInterval (7), 0.0);
}

TEST (SynthTimers, AllNotesOffStopsTheTimers)
{
    SineSynthFixture f;
    f.synth->startSynthTimer (0, 0.005, 0);
    f.render ({ QuorEvent (QuorEvent::Type::AllNotesOff, 0, 0, 1) });
    EXPECT_EQ (f.synth->getTimerInterval (0), 0.0);
}

TEST (SynthTransport, MidiStartAndStopReachTheRootsEffectsOnceEach)
{
    TestController mc;
    PlayingHead head;
    mc.playHead = &head;

    auto* recorder = new EventTypeRecorder (&mc);
    mc.getMainSynthChain()->getEffectChain()->getHandler()->add (recorder, nullptr);
    mc.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (const bool playing : { false, true, true, true, false, false })
    {
        head.playing = playing;
        buffer.clear();
        mc.processBlockChunked (buffer, midi);
    }

    EXPECT_EQ (recorder->types, (std::vector<QuorEvent::Type> { QuorEvent::Type::MidiStart, QuorEvent::Type::MidiStop }))
        << "no SongPosition while the clock is off";
}

TEST (SynthBypass, ASynthBypassedWhenPreparedHoldsNoVoiceBuffersUntilItIsSwitchedOn)
{
    constexpr double rate = SineSynthFixture::rate;
    constexpr int blockSize = SineSynthFixture::blockSize;
    MainController mc;
    DeferredDeletionWaiter waiter;
    auto synth = std::make_unique<TestSineSynth> (&mc, "Sine", 16);
    auto reference = std::make_unique<TestSineSynth> (&mc, "Reference", 16);

    // Bypassed as a module tree restores it, before the engine runs: the audio side's flag
    // follows at once.
    synth->setBypassed (true, dispatch::DispatchType::dontDispatch);
    ASSERT_TRUE (synth->isSoftBypassed());
    synth->prepareToPlay (rate, blockSize);
    reference->prepareToPlay (rate, blockSize);

    for (int v = 0; v < synth->getNumVoices(); ++v)
    {
        EXPECT_EQ (synth->voice (v)->getVoiceBuffer().getNumSamples(), 0) << "voice " << v;
        EXPECT_EQ (reference->voice (v)->getVoiceBuffer().getNumSamples(), blockSize) << "prepared while on: sized at once";
    }

    startEngineRunning (mc);

    auto render = [&mc] (ModulatorSynth& s, const QuorEventBuffer& events, int n)
    {
        juce::AudioBuffer<float> out (2, n);
        out.clear();
        const juce::ScopedLock sl (mc.getAudioLockSection());
        s.renderNextBlock (out, events);
        return out;
    };

    // With the engine running a bypass change reaches the audio side through a silent job on
    // the loading thread.
    auto switchTo = [&synth] (bool bypassed)
    {
        synth->setBypassed (bypassed, dispatch::DispatchType::dontDispatch);
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;

        while (synth->isSoftBypassed() != bypassed && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (5);

        return synth->isSoftBypassed() == bypassed;
    };

    QuorEventBuffer note;
    note.addEvent (SineSynthFixture::noteOn (69, 1, 0));

    // Rendered while still bypassed (as no parent does): silent, nothing written past an
    // empty buffer.
    EXPECT_EQ (render (*synth, note, blockSize).getMagnitude (0, blockSize), 0.0f);
    synth->resetAllVoices();

    // Switched on: every voice has a buffer of the prepared block size, and it plays what a
    // synth that was never bypassed plays.
    ASSERT_TRUE (switchTo (false));

    for (int v = 0; v < synth->getNumVoices(); ++v)
    {
        EXPECT_EQ (synth->voice (v)->getVoiceBuffer().getNumSamples(), blockSize) << "voice " << v;
        EXPECT_EQ (synth->voice (v)->getVoiceBuffer().getNumChannels(), 2);
    }

    const auto out = render (*synth, note, blockSize);
    const auto expected = render (*reference, note, blockSize);
    EXPECT_GT (expected.getMagnitude (0, blockSize), 0.5f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;

    // A larger block prepared while bypassed reaches the buffers when it is switched on.
    synth->resetAllVoices();
    ASSERT_TRUE (switchTo (true));
    synth->prepareToPlay (rate, 2 * blockSize);
    EXPECT_EQ (synth->voice (0)->getVoiceBuffer().getNumSamples(), blockSize) << "kept, not grown, while bypassed";
    ASSERT_TRUE (switchTo (false));
    EXPECT_EQ (synth->voice (0)->getVoiceBuffer().getNumSamples(), 2 * blockSize);
    EXPECT_EQ (synth->voice (15)->getVoiceBuffer().getNumSamples(), 2 * blockSize);
}
