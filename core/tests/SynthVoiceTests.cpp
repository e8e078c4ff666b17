/*
 * Plays short event lists through a synth whose voices are plain sines and compares the output
 * with the same sine computed here, or looks at which voices play, fade or idle afterwards. The
 * gate envelope stays at 1.0 and ends a voice right at its note-off, so expected samples need no
 * envelope curve. Voices are taken in index order from a fresh fixture, which lets the tests name
 * them by number. Tests that build their own controller declare it first, then the deletion
 * waiter, then the synth, because destruction runs in reverse. The remaining tests cover attribute
 * clamping, restoring from a tree, the pointer stack and bypass.
 */
#include "SynthTestProcessors.h"

#include "core/settings/GlobalSettingManager.h"
#include "quor_test/TemporaryAppData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace quor;
using namespace quor::test;

namespace
{
constexpr float tolerance = 1.0e-5f;

/** The voices (by index) that are active and not being killed, being killed, or idle. */
struct VoiceStates
{
    // A voice lands in exactly one set. Inactivity is asked first, so a voice that has ended
    // counts as idle whatever its kill flag says.
    std::set<int> playing, fading, idle;

    explicit VoiceStates (const TestSineSynth& s, int numVoices)
    {
        for (int i = 0; i < numVoices; ++i)
        {
            auto* v = s.voice (i);

            if (v->isInactive())
                idle.insert (i);
            else if (v->isBeingKilled())
                fading.insert (i);
            else
                playing.insert (i);
        }
    }
};
} // namespace

TEST (SynthVoices, NoteOnStartsAtItsSampleOffsetAndFollowsTheSine)
{
    // The offsets include both ends of the 512-sample block. At 511 the first block holds only
    // sin(0) = 0, so it is the second block that proves the note started.
    for (const int offset : { 0, 1, 100, 511 })
    {
        SineSynthFixture f;
        const auto step = SineSynthFixture::phaseStep (69);

        const auto first = f.render ({ SineSynthFixture::noteOn (69, 1, offset) });
        const auto second = f.render (QuorEventBuffer());

        for (int i = 0; i < SineSynthFixture::blockSize; ++i)
        {
            const float expected = i < offset ? 0.0f : (float) std::sin ((i - offset) * step);

            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR (first.getSample (c, i), expected, tolerance) << "offset " << offset << " sample " << i;

            // The phase runs on across the block border: with offset 100, sample 0 of the second
            // block is sin(412 x step).
            const float next = (float) std::sin ((SineSynthFixture::blockSize - offset + i) * step);
            ASSERT_NEAR (second.getSample (0, i), next, tolerance) << "offset " << offset << ", second block " << i;
        }
    }
}

TEST (SynthVoices, GainAndBalanceScaleTheOutput)
{
    SineSynthFixture f;
    f.synth->setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::DispatchType::dontDispatch);
    // Full right silences the left channel and scales the right one by the square root of 2, so
    // with gain 0.5 the right peak is about 0.707.
    f.synth->setAttribute (ModulatorSynth::Balance, 1.0f, dispatch::DispatchType::dontDispatch);

    const auto out = f.render ({ SineSynthFixture::noteOn (69, 1, 0) });
    const auto step = SineSynthFixture::phaseStep (69);

    for (int i = 0; i < 64; ++i)
    {
        const auto s = (float) std::sin (i * step);
        EXPECT_NEAR (out.getSample (0, i), s * 0.5f * f.synth->getBalanceGain (0), tolerance);
        EXPECT_NEAR (out.getSample (1, i), s * 0.5f * std::sqrt (2.0f), 1.0e-4f);
    }

    EXPECT_LT (f.synth->getBalanceGain (0), 1.0e-6f);
}

// Voice 0 plays note 60 with id 1 and voice 1 plays note 64 with id 2. The event id decides which
// voice a note-off stops, so the first two note-offs must change nothing although their note
// numbers match.
TEST (SynthVoices, NoteOffStopsOnlyTheVoiceWithItsEventId)
{
    SineSynthFixture f;
    const auto s60 = SineSynthFixture::phaseStep (60), s64 = SineSynthFixture::phaseStep (64);

    // A note-off for the same note number but another id, and one for an id no voice carries.
    const auto out = f.render ({ SineSynthFixture::noteOn (60, 1, 0), SineSynthFixture::noteOn (64, 2, 0),
                                 SineSynthFixture::noteOff (60, 7, 100), SineSynthFixture::noteOff (64, 99, 150),
                                 SineSynthFixture::noteOff (60, 1, 200) });

    // The stop is sample-accurate: sample 199 still holds both sines, sample 200 only that of note
    // 64.
    for (int i = 0; i < SineSynthFixture::blockSize; ++i)
    {
        const float expected = (float) ((i < 200 ? std::sin (i * s60) : 0.0) + std::sin (i * s64));
        ASSERT_NEAR (out.getSample (0, i), expected, 2.0f * tolerance) << i;
    }

    EXPECT_EQ (f.numActive(), 1);
    EXPECT_EQ (f.synth->voice (1)->getCurrentEvent().getEventId(), 2);
}

TEST (SynthVoices, RetriggeredNoteIsKilledOnlyWhenTheRuleIsOn)
{
    struct Case { bool killRetriggered; bool firstVoiceFading; };

    for (const auto c : { Case { true, true }, Case { false, false } })
    {
        SineSynthFixture f;
        f.synth->setShouldKillRetriggeredNote (c.killRetriggered);
        // The block ends 54 samples after the second note, before a kill fade is over, so a killed
        // first voice can still be seen fading and counts as active.
        f.render ({ SineSynthFixture::noteOn (60, 1, 0), SineSynthFixture::noteOn (60, 2, 10) }, 64);

        EXPECT_EQ (f.synth->voice (0)->isBeingKilled(), c.firstVoiceFading) << c.killRetriggered;
        EXPECT_FALSE (f.synth->voice (1)->isBeingKilled());
        EXPECT_EQ (f.numActive(), 2) << "the killed voice still fades out";
    }
}

TEST (SynthVoices, VoiceLimitClearsOrFadesTheOldestVoicesFirst)
{
    struct Case
    {
        const char* name;
        int numPlaying;       // started in order 0, 1, 2, ... (voice i gets note 60 + i)
        int releasedVoice;    // -1: none released
        bool twoSounds;
        std::set<int> expectedFading, expectedNew;
        int expectedCleared;  // -1: none
    };

    // With four playing at a limit of 4, the new note clears voice 0, takes its place and lets
    // voice 1 fade. If voice 2 is already released, it is cleared instead and voice 0, the oldest
    // held one, fades. With three playing and two voices to start, nothing is cleared: 0 and 1
    // fade, and the new voices go to 3 and 4. In all three rows three voices are left playing
    // unfaded.
    const Case cases[] = {
        { "full, none released", 4, -1, false, { 1 }, { 0 }, 0 },
        { "full, one released", 4, 2, false, { 0 }, { 2 }, 2 },
        { "three playing, two sounds", 3, -1, true, { 0, 1 }, { 3, 4 }, -1 },
    };

    for (const auto& c : cases)
    {
        SineSynthFixture f;
        // The released voice has to keep sounding. Otherwise voice 2 would end at its note-off and
        // the second row would reach the limit with three voices instead of four.
        f.synth->envelope->holdAfterStop = true;
        f.synth->setVoiceLimit (5); // room for the set-up notes without a kill

        QuorEventBuffer events;

        // Starting one sample apart gives the voices a clear order of age, with voice 0 the
        // oldest.
        for (int i = 0; i < c.numPlaying; ++i)
            events.addEvent (SineSynthFixture::noteOn (60 + i, i + 1, i));

        if (c.releasedVoice >= 0)
            events.addEvent (SineSynthFixture::noteOff (60 + c.releasedVoice, c.releasedVoice + 1, 10));

        f.render (events, 32);
        ASSERT_EQ (f.numActive(), c.numPlaying) << c.name;
        ASSERT_TRUE (VoiceStates (*f.synth, 8).fading.empty()) << c.name;

        if (c.twoSounds)
            f.synth->addSecondSound(); // only the tested note-on starts two voices

        f.synth->setVoiceLimit (4);
        // A single sample is rendered so that the fades have only just begun and the fading voices
        // are still there to be counted.
        f.render ({ SineSynthFixture::noteOn (90, 50, 0) }, 1);
        const VoiceStates states (*f.synth, 8);

        EXPECT_EQ (states.fading, c.expectedFading) << c.name;

        // Id 50 marks the voices of the tested note, since the set-up notes use ids 1 to 4.
        std::set<int> started;

        for (int i = 0; i < 8; ++i)
            if (f.synth->voice (i)->getCurrentEvent().getEventId() == 50)
                started.insert (i);

        EXPECT_EQ (started, c.expectedNew) << c.name << ": the new note takes the freed or first idle voices";

        // Voice i was started with id i + 1, so a voice that only faded would still carry that id.
        // In the second row voice 2 must no longer hold id 3.
        if (c.expectedCleared >= 0)
        {
            EXPECT_NE (f.synth->voice (c.expectedCleared)->getCurrentEvent().getEventId(), c.expectedCleared + 1)
                << c.name << ": cleared at once, no fade";
        }
    }
}

TEST (SynthVoices, KillFadeReachesMinus60DecibelsAfterTheFadeTime)
{
    SineSynthFixture f;
    f.synth->setKillFadeTime (20.0f);

    // The fade multiplies the level by the same factor at each sample, and 882 such steps give
    // 0.001, which is -60 dB.
    const float factor = std::pow (0.001f, 1.0f / 882.0f);
    EXPECT_FLOAT_EQ (f.synth->getKillFadeFactor(), factor) << "20 ms at 44.1 kHz is 882 samples";

    const auto step = SineSynthFixture::phaseStep (69);
    f.render ({ SineSynthFixture::noteOn (69, 1, 0) }, 100);
    f.synth->killNote (69);

    // The sine has already run for 100 samples, so the phase goes on from there while the level
    // starts at 1. The first sample after the kill is already reduced by one step.
    float level = 1.0f;
    int sample = 100;
    int endedAtBlock = -1;

    // The first block covers 512 fade steps and the second needs about 370 more, so the voice must
    // end in block 1. The loop allows four blocks so that a late end is reported as a wrong
    // number.
    for (int block = 0; block < 4 && endedAtBlock < 0; ++block)
    {
        const auto out = f.render (QuorEventBuffer());

        for (int i = 0; i < SineSynthFixture::blockSize && level >= 0.001f; ++i, ++sample)
        {
            level *= factor;
            ASSERT_NEAR (out.getSample (0, i), (float) std::sin (sample * step) * level, tolerance) << "block " << block << ", " << i;
        }

        if (f.synth->voice (0)->isInactive())
            endedAtBlock = block;
    }

    EXPECT_EQ (endedAtBlock, 1) << "the voice is cleared in the block where the fade passes 882 samples";
    EXPECT_EQ (f.numActive(), 0);
}

TEST (SynthVoices, KillFadeTimeIsClampedBeforePrepareAndForBadValues)
{
    MainController mc;
    DeferredDeletionWaiter waiter;
    TestSineSynth synth (&mc, "Unprepared");

    // A factor of 1 would keep a killed voice sounding for good, and a NaN factor fails both
    // comparisons. The short time, 0.01 ms, is less than half a sample at 44.1 kHz; for 1.0e6 ms
    // the plain formula gives a factor only about 1.6e-7 below 1.
    for (const float ms : { 20.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 0.01f, 1.0e6f })
    {
        synth.setKillFadeTime (ms);
        const float f = synth.getKillFadeFactor();
        EXPECT_GE (f, 0.0f) << ms;
        EXPECT_LT (f, 1.0f) << ms;
        EXPECT_GE (synth.getKillFadeTime(), 0.0f) << ms;
    }

    synth.setKillFadeTime (20.0f);
    EXPECT_FLOAT_EQ (synth.getKillFadeFactor(), std::pow (0.001f, 1.0f / 882.0f)) << "44.1 kHz until prepared";
}

TEST (SynthVoices, StealingTakesAVoiceBeingKilledFirst)
{
    SineSynthFixture f;
    f.render ({ SineSynthFixture::noteOn (60, 1, 0), SineSynthFixture::noteOn (62, 2, 0), SineSynthFixture::noteOn (64, 3, 0) }, 16);

    // Without a killed voice JUCE's heuristic picks a usable voice (the same note first).
    EXPECT_EQ (f.synth->voiceToSteal (62), f.synth->voice (1));

    // Voice 2 plays note 64, yet once killed it is chosen ahead of voice 1, which holds the
    // requested note 62.
    f.synth->voice (2)->killVoice();
    EXPECT_EQ (f.synth->voiceToSteal (62), f.synth->voice (2));
}

TEST (SynthVoices, AllVoicesOfThe256RangeAreTrackedAndTheNextNoteFreesOne)
{
    SineSynthFixture f (256);
    f.synth->setVoiceLimit (256);
    ASSERT_EQ (f.synth->getEffectiveVoiceLimit(), 256);

    QuorEventBuffer events;

    // There are only 128 note numbers, so filling 256 voices takes each note twice. Ids run from 1
    // to 256 in start order, which makes voice 0 the oldest.
    for (int block = 0; block < 2; ++block)
    {
        events.clear();

        for (int i = 0; i < 128; ++i)
            events.addEvent (SineSynthFixture::noteOn (i, block * 128 + i + 1, i));

        f.render (events);
    }

    EXPECT_EQ (f.numActive(), 256);
    EXPECT_EQ (f.synth->getActiveVoices().size(), 256);

    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (f.synth->getActiveVoices().contains (f.synth->voice (i))) << "voice " << i << " is tracked";

    f.render ({ SineSynthFixture::noteOn (64, 1000, 0) });

    int active = 0, tracked = 0;

    // The two counts come from different sources, the voices' own state and the stack, so a voice
    // that sounds without being tracked makes them differ.
    for (int i = 0; i < 256; ++i)
    {
        active += f.synth->voice (i)->isInactive() ? 0 : 1;
        tracked += f.synth->getActiveVoices().contains (f.synth->voice (i)) ? 1 : 0;
    }

    EXPECT_EQ (active, tracked) << "every sounding voice is in the active stack";
    EXPECT_EQ (f.synth->voice (0)->getCurrentEvent().getEventId(), 1000) << "the oldest voice was cleared and took the new note";
}

TEST (SynthVoices, EventChannelsAndNotesOutsideTheirRangesAreClamped)
{
    struct Case { int channel; int note; int expectedChannel; int expectedNote; };

    // noteOn casts to uint8_t, and 200 still fits, so the out-of-range values reach the event
    // unchanged and it is the synth's side that brings them to 16 and 127. A value above 255 would
    // wrap before it got there.
    for (const auto c : { Case { 0, 60, 1, 60 }, Case { 200, 60, 16, 60 }, Case { 3, 200, 3, 127 } })
    {
        SineSynthFixture f;
        f.render ({ SineSynthFixture::noteOn (c.note, 1, 0, c.channel) }, 16);

        ASSERT_EQ (f.numActive(), 1) << c.channel << " " << c.note;
        EXPECT_TRUE (f.synth->voice (0)->isPlayingChannel (c.expectedChannel));
        EXPECT_EQ (f.synth->voice (0)->getCurrentlyPlayingNote(), c.expectedNote);
    }
}

TEST (SynthVoices, SoundsFilterByChannel)
{
    SineSynthFixture f;
    // At 0 the test sound accepts every channel; at 2 it refuses the first note, so no voice is
    // started for it.
    f.synth->sound->channel = 2;

    f.render ({ SineSynthFixture::noteOn (60, 1, 0, 1) }, 16);
    EXPECT_EQ (f.numActive(), 0) << "channel 1 does not apply";

    f.render ({ SineSynthFixture::noteOn (60, 2, 0, 2) }, 16);
    EXPECT_EQ (f.numActive(), 1);
}

TEST (SynthVoices, EventGainAndDetuneShapeTheVoice)
{
    struct Case { int gainDb; int coarse; int fine; float expectedGain; double expectedPitch; };

    // Gain is in decibels: -6 gives 10^(-6/20), about 0.501. Coarse detune counts semitones, so 12
    // doubles the pitch, and fine detune counts cents, so -50 is half a semitone down, a factor of
    // about 0.972.
    const Case cases[] = {
        { 0, 0, 0, 1.0f, 1.0 },
        { -6, 0, 0, std::pow (10.0f, -0.3f), 1.0 },
        { 0, 12, 0, 1.0f, 2.0 },
        { 0, 0, -50, 1.0f, std::pow (2.0, -0.5 / 12.0) },
    };

    for (const auto& c : cases)
    {
        SineSynthFixture f;
        auto e = SineSynthFixture::noteOn (69, 1, 0);
        e.setGain (c.gainDb);
        e.setCoarseDetune (c.coarse);
        e.setFineDetune (c.fine);

        const auto out = f.render ({ e }, 64);
        auto* v = f.synth->voice (0);
        EXPECT_FLOAT_EQ (v->getEventGain(), c.expectedGain);
        EXPECT_DOUBLE_EQ (v->getEventPitchFactor(), c.expectedPitch);

        // The pitch factor stretches the phase step: an octave up turns the 440 Hz of note 69 into
        // 880 Hz.
        const auto step = SineSynthFixture::phaseStep (69) * c.expectedPitch;

        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (out.getSample (0, i), (float) std::sin (i * step) * c.expectedGain, tolerance) << c.gainDb << " " << c.coarse << " " << i;
    }
}

TEST (SynthVoices, SilentEventGainKillsTheVoice)
{
    SineSynthFixture f;
    auto e = SineSynthFixture::noteOn (69, 1, 0);
    // -100 dB is a factor of 0.00001, far below the -60 dB at which a kill fade ends. The check
    // accepts a fading or an already cleared voice, so it does not depend on the length of the
    // fade.
    e.setGain (-100);

    f.render ({ e }, 64);
    EXPECT_TRUE (f.synth->voice (0)->isBeingKilled() || f.synth->voice (0)->isInactive());
}

TEST (SynthVoices, VolumeFadeJumpsOrRampsTheEventGain)
{
    SineSynthFixture f;
    f.render ({ SineSynthFixture::noteOn (69, 7, 0) }, 16);

    // 0 ms: the gain is set at once.
    f.render ({ QuorEvent::createVolumeFade (7, 0, -6) }, 16);
    // The fade finds its voice by event id, here 7, the id given to the note above.
    EXPECT_FLOAT_EQ (f.synth->voice (0)->getEventGain(), std::pow (10.0f, -0.3f));

    // 10 ms to 0 dB: 441 samples of ramp.
    f.render ({ QuorEvent::createVolumeFade (7, 10, 0) }, 440);
    EXPECT_LT (f.synth->voice (0)->getEventGain(), 1.0f);
    // The previous block covered 440 of the 441 ramp samples, so the gain was still short of its
    // target. This one sample completes the ramp, and the gain must land on 1.
    f.render (QuorEventBuffer(), 1);
    EXPECT_FLOAT_EQ (f.synth->voice (0)->getEventGain(), 1.0f);
}

TEST (SynthVoices, SustainPedalHoldsTheNoteUntilReleased)
{
    SineSynthFixture f;
    // Controller 64 is the sustain pedal, with 127 for pressed and 0 for lifted. The pedal goes
    // down before the note-off at sample 5, so the voice is only stopped by the lift in the next
    // block.
    QuorEvent pedalDown (QuorEvent::Type::Controller, 64, 127, 1), pedalUp (QuorEvent::Type::Controller, 64, 0, 1);

    f.render ({ pedalDown, SineSynthFixture::noteOn (60, 1, 1), SineSynthFixture::noteOff (60, 1, 5) }, 16);
    EXPECT_EQ (f.numActive(), 1) << "the pedal holds the released key";

    f.render ({ pedalUp }, 16);
    EXPECT_EQ (f.numActive(), 0);
}

TEST (SynthVoices, PedalsHoldOnlyTheirChannelAndReleaseOnLift)
{
    const auto cc = [] (int number, int value, int channel) { return QuorEvent (QuorEvent::Type::Controller, number, value, channel); };

    struct Case { const char* name; int pedal; int pedalChannel; int noteChannel; bool pedalBeforeNote; int heldAfterRelease; };
    // Sustain holds any key released on its channel while it is down, whether pressed before or
    // after the note. Sostenuto holds just the keys that are down at the moment it is pressed, so
    // a note started one sample later is not caught.
    const Case cases[] = {
        { "sustain, same channel",            64, 1, 1, true,  1 },
        { "sustain pressed while key held",   64, 1, 1, false, 1 },
        { "sustain on another channel",       64, 2, 1, true,  0 },
        { "sostenuto catches the held key",   66, 1, 1, false, 1 },
        { "sostenuto after the key is up",    66, 1, 1, true,  0 },
        { "soft pedal holds nothing",         67, 1, 1, true,  0 },
    };

    for (const auto& c : cases)
    {
        SineSynthFixture f;

        // In the second branch both events sit at sample 0, so the note has to come first in the
        // list for the key to be down when the pedal is pressed.
        if (c.pedalBeforeNote)
            f.render ({ cc (c.pedal, 127, c.pedalChannel), SineSynthFixture::noteOn (60, 1, 1, c.noteChannel) }, 16);
        else
            f.render ({ SineSynthFixture::noteOn (60, 1, 0, c.noteChannel), cc (c.pedal, 127, c.pedalChannel) }, 16);

        f.render ({ SineSynthFixture::noteOff (60, 1, 0, c.noteChannel) }, 16);
        EXPECT_EQ (f.numActive(), c.heldAfterRelease) << c.name;

        f.render ({ cc (c.pedal, 0, c.pedalChannel) }, 16);
        EXPECT_EQ (f.numActive(), 0) << c.name << ": lifting the pedal frees the voice";

        // A pedal flag left set after the lift would keep note 62 sounding past its note-off at
        // sample 4.
        f.render ({ SineSynthFixture::noteOn (62, 2, 0, c.noteChannel), SineSynthFixture::noteOff (62, 2, 4, c.noteChannel) }, 16);
        EXPECT_EQ (f.numActive(), 0) << c.name << ": a lifted pedal holds no later note";
    }
}

TEST (SynthVoices, PedalsAndAllNotesOffNeverWaitForTheVoiceLock)
{
    SineSynthFixture f;
    f.render ({ SineSynthFixture::noteOn (60, 1, 0) }, 16);

    // The three flags order the threads: the render starts only once the lock is held, and the
    // holder lets go once the render has returned.
    std::atomic<bool> lockHeld { false }, rendered { false }, gaveUp { false };

    std::thread holder ([&] {
        const juce::ScopedLock sl (f.synth->getSynthLock());
        lockHeld = true;

        // Holds the voice lock until the render has passed, or gives up after a generous bound
        // so a regression fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (! rendered && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();

        // This is true only if the loop ran into its deadline, which happens when the render
        // itself waits for the lock. Leaving the scope then frees the lock, so the render can
        // finish and the test can report the failure.
        gaveUp = ! rendered;
    });

    while (! lockHeld)
        std::this_thread::yield();

    // The fixture's render takes the controller's audio lock, not the voice lock held by the other
    // thread. Voice 0 is still playing, so the final all-notes-off has a voice to act on.
    f.render ({ QuorEvent (QuorEvent::Type::Controller, 64, 127, 1), QuorEvent (QuorEvent::Type::Controller, 66, 127, 1),
                QuorEvent (QuorEvent::Type::Controller, 64, 0, 1), QuorEvent (QuorEvent::Type::Controller, 66, 0, 1),
                QuorEvent (QuorEvent::Type::AllNotesOff, 0, 0, 1) }, 16);
    rendered = true;
    holder.join();

    EXPECT_FALSE (gaveUp.load()) << "the render waited for the voice lock held by another thread";
}

TEST (SynthVoices, EventsAreDroppedUnlessTheEngineRuns)
{
    // The synth is built by hand because the fixture's constructor already moves the kill state to
    // running.
    MainController mc;
    DeferredDeletionWaiter waiter;
    TestSineSynth synth (&mc, "Sine");
    synth.prepareToPlay (44100.0, 64);

    QuorEventBuffer events;
    events.addEvent (SineSynthFixture::noteOn (60, 1, 0));
    juce::AudioBuffer<float> out (2, 64);

    {
        const juce::ScopedLock sl (mc.getAudioLockSection());
        synth.renderNextBlock (out, events);
    }

    EXPECT_EQ (synth.getNumActiveVoices(), 0) << "the kill state is not running yet";
}

TEST (SynthAttributes, VoiceLimitAndBalanceFollowTheirRules)
{
    // The voice amount multiplier comes from the controller's global settings.
    struct ControllerWithSettings : MainController, GlobalSettingManager {};

    // Declared before the controller, so the temporary folder exists while the settings are
    // created and outlives them.
    test::TemporaryAppData appData;
    ControllerWithSettings mc;
    DeferredDeletionWaiter waiter;
    TestSineSynth synth (&mc, "Sine");

    struct LimitCase { int multiplier; int requested; int limit; int effective; };

    // The stored limit is clamped to 2..256, and a multiplier of 2 halves only the effective one.
    // The halved value has a floor of 8: 12 / 2 = 6 becomes 8, while an undivided limit of 2 stays
    // 2. A multiplier of 3 has no effect, so 64 remains 64.
    for (const auto c : { LimitCase { 1, 1, 2, 2 }, LimitCase { 1, 1000, 256, 256 }, LimitCase { 2, 64, 64, 32 },
                          LimitCase { 2, 12, 12, 8 }, LimitCase { 1, 8, 8, 8 }, LimitCase { 3, 64, 64, 64 } })
    {
        mc.voiceAmountMultiplier = c.multiplier;
        synth.setVoiceLimit (c.requested);
        EXPECT_EQ (synth.getVoiceLimit(), c.limit) << c.requested;
        EXPECT_EQ (synth.getEffectiveVoiceLimit(), c.effective) << c.multiplier << " x " << c.requested;
    }

    struct BalanceCase { float balance; float left; float right; };

    // The squares of the two gains add up to 2 in each row, which keeps the power constant: 1 + 1
    // at the centre, 0 + 2 at full right. A balance of 5 is treated as 1.
    for (const auto c : { BalanceCase { 0.0f, 1.0f, 1.0f }, BalanceCase { 1.0f, 0.0f, std::sqrt (2.0f) },
                          BalanceCase { -1.0f, std::sqrt (2.0f), 0.0f }, BalanceCase { 5.0f, 0.0f, std::sqrt (2.0f) } })
    {
        synth.setBalance (c.balance);
        EXPECT_NEAR (synth.getBalanceGain (0), c.left, 1.0e-6f) << c.balance;
        EXPECT_NEAR (synth.getBalanceGain (1), c.right, 1.0e-6f) << c.balance;
    }

    // The centre is checked for equality, since a gain of exactly 1 leaves the samples untouched.
    synth.setBalance (0.0f);
    EXPECT_EQ (synth.getBalanceGain (0), 1.0f) << "exactly 1 at the centre";
}

TEST (SynthAttributes, RestoreKeepsValuesThatTheTreeLacks)
{
    MainController mc;
    DeferredDeletionWaiter waiter;
    TestSineSynth synth (&mc, "Sine");
    synth.setAttribute (ModulatorSynth::Gain, 0.7f, dispatch::DispatchType::dontDispatch);
    synth.setAttribute (ModulatorSynth::VoiceLimit, 12.0f, dispatch::DispatchType::dontDispatch);
    synth.setAttribute (ModulatorSynth::KillFadeTime, 30.0f, dispatch::DispatchType::dontDispatch);

    auto saved = synth.saveToValueTree();
    // The float is widened when saved, so the tree holds the double nearest to what 0.7f stores
    // and not 0.7 itself; comparing with 0.7 would fail.
    EXPECT_DOUBLE_EQ ((double) saved["Gain"], (double) 0.7f);
    EXPECT_EQ (saved["IconColour"].toString(), "ff414141");

    // A tree without "Gain" (and with a non-number "Balance") must not silence the synth.
    saved.removeProperty ("Gain", nullptr);
    saved.setProperty ("Balance", "not a number", nullptr);
    saved.setProperty ("KillFadeTime", std::numeric_limits<double>::infinity(), nullptr);

    TestSineSynth restored (&mc, "Sine");
    // 0.9 differs from the 0.7 of the saved synth, so the check below can tell a kept value from a
    // restored one.
    restored.setAttribute (ModulatorSynth::Gain, 0.9f, dispatch::DispatchType::dontDispatch);
    restored.loadFromValueTree (saved);

    EXPECT_FLOAT_EQ (restored.getAttribute (ModulatorSynth::Gain), 0.9f) << "absent: the current value stays";
    EXPECT_FLOAT_EQ (restored.getAttribute (ModulatorSynth::VoiceLimit), 12.0f);
    // The result is neither infinity nor the 30 ms set on the saved synth, because a bad stored
    // number falls back to the default.
    EXPECT_FLOAT_EQ (restored.getAttribute (ModulatorSynth::KillFadeTime), 20.0f) << "not finite: the default";
    EXPECT_FLOAT_EQ (restored.getAttribute (ModulatorSynth::Balance), 0.0f);
}

TEST (FixedPointerStack, HoldsEverySlotAndRefusesWhenFull)
{
    FixedPointerStack<int> stack;
    // One value more than the stack has slots, so the last pointer can test the overflow.
    std::array<int, 257> values {};

    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (stack.push (&values[(size_t) i])) << i;

    EXPECT_EQ (stack.size(), 256);
    EXPECT_TRUE (stack.push (&values[3])) << "a present pointer is not added again";
    EXPECT_EQ (stack.size(), 256);
    EXPECT_FALSE (stack.push (&values[256])) << "full: refused, nothing overwritten";

    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (stack.contains (&values[(size_t) i])) << i;

    // Removal fills the gap with the last element, so the order of the stack is not kept. The size
    // drops to 255, which is why index 255 reads as null below.
    EXPECT_TRUE (stack.remove (&values[0]));
    EXPECT_EQ (stack[0], &values[255]) << "the last element moves into the freed slot";
    EXPECT_FALSE (stack.remove (&values[0]));
    EXPECT_EQ (stack[-1], nullptr);
    EXPECT_EQ (stack[255], nullptr);
}

TEST (SynthVoices, BypassReachesTheAudioSideThroughTheKillState)
{
    SineSynthFixture f;
    f.render ({ SineSynthFixture::noteOn (60, 1, 0) }, 16);
    ASSERT_TRUE (f.synth->areVoicesActive());

    // The call changes isBypassed at once, but the soft bypass flag follows later through the kill
    // state, so the test has to run the message loop before it can look at it.
    f.synth->setBypassed (true, dispatch::DispatchType::dontDispatch);
    EXPECT_TRUE (f.synth->isBypassed());
    ASSERT_TRUE (pumpUntil ([&] { return f.synth->isSoftBypassed(); }, 5000)) << "set once the engine is silent";
    EXPECT_FALSE (f.synth->areVoicesActive());

    f.synth->setBypassed (false, dispatch::DispatchType::dontDispatch);
    ASSERT_TRUE (pumpUntil ([&] { return ! f.synth->isSoftBypassed(); }, 5000));
    // No note event was sent since the first check, so the answer changed with the soft bypass
    // flag alone.
    EXPECT_TRUE (f.synth->areVoicesActive());
}
