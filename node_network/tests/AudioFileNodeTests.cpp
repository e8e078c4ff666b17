// The core audio-file nodes: file_player (Static with loop wrap and Signal in against
// numpy, MIDI speeds), recorder (flush from its own timer, length 0), granulator (spacing,
// notes, grains inside short files, Pitch gain), stretch_player (sox sine through the
// stretcher against numpy's FFT peak, input read at the ratio) and its tempo syncer.

#include "DataNodeTestSupport.h"

#include "node_network/nodes/core/StretchPlayer.h"
#include "nodeflow/nodes/core/FilePlayer.h"
#include "nodeflow/nodes/core/Granulator.h"
#include "nodeflow/nodes/core/Recorder.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/HarmonicFit.h"
#include "quor_test/MessagePump.h"

#include <atomic>
#include <thread>

namespace nodeflow::testfamily
{
namespace
{

using WrappedFilePlayer = wrap::data<core::file_player<1>, data::dynamic::audiofile>;
using WrappedRecorder = wrap::data<core::recorder, data::dynamic::audiofile>;
using WrappedGranulator = wrap::data<core::granulator, data::dynamic::audiofile>;
using WrappedStretchPlayer = wrap::data<core::stretch_player, data::dynamic::audiofile>;

// The reference script does the analysis and returns a single double, hence the index 0.
double peakFrequency (const Signal& x, double rate)
{
    return runDataReferenceDoubles ({ "peak_hz", juce::String (rate) }, x, 1)[0];
}

// The first channel's length is used for every channel, so the list must not be empty and no later
// channel may be shorter than the first.
juce::AudioBuffer<float> toBuffer (const Channels& c)
{
    juce::AudioBuffer<float> b ((int) c.size(), (int) c[0].size());

    for (int ch = 0; ch < (int) c.size(); ++ch)
        b.copyFrom (ch, 0, c[(size_t) ch].data(), (int) c[0].size());

    return b;
}

// Velocity 100 on channel 1. Tests that hold several notes at once pass distinct ids, so that a
// note-off can name the note it ends.
quor::QuorEvent noteOn (int note, int id = 1)
{
    quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, (uint8_t) note, 100, 1);
    e.setEventId (id);
    return e;
}

// The id has no default here: it has to repeat the one given to the matching note-on.
quor::QuorEvent noteOff (int note, int id)
{
    quor::QuorEvent e (quor::QuorEvent::Type::NoteOff, (uint8_t) note, 0, 1);
    e.setEventId (id);
    return e;
}

struct AudioFileNodes : public AudioNodeFixture
{
    // W is the wrapped type of the node that the test has made. The slot belongs to that node, so
    // fetch it again after another make.
    template <typename W>
    quor::MultiChannelAudioBuffer& file() { return *object<W>().holder.getEmbedded(); }
};

TEST_F (AudioFileNodes, FilePlayerStaticWrapsItsLoopAndSignalInReadsThePositionLikeNumpy)
{
    make ("core.file_player", false, 44100.0, 512, 1);
    EXPECT_EQ (opaque().description, "A simple file player with multiple playback modes");

    const auto sample = noiseSignal (1000, 4, 0.8f);
    // 22050 / 44100 gives 0.5 file samples per output sample, so the 1000 samples last 2000
    // outputs and the 5000 compared below pass the end twice.
    file<WrappedFilePlayer>().loadFromBuffer (toBuffer ({ sample }), 22050.0); // half the rate: read at 0.5 per sample
    const juce::TemporaryFile data (".f32");
    writeFloats (data.getFile(), sample);

    // The pair 0, 0 stands for no loop range: the slot is then left as loaded. The second case
    // loops over 500 samples, which is 1000 outputs at half speed.
    const struct { int loopStart, loopEnd; } loops[] = { { 0, 0 }, { 200, 700 } };

    for (const auto& loop : loops)
    {
        SCOPED_TRACE (juce::String (loop.loopStart) + ".." + juce::String (loop.loopEnd));

        if (loop.loopEnd > 0)
            file<WrappedFilePlayer>().setLoopRange ({ loop.loopStart, loop.loopEnd });

        // The reference computes each case from the start, so the node must not carry on from
        // where the previous case stopped.
        opaque().reset();
        const Signal silence (5000, 0.0f);
        const auto expected = runDataReference ({ "static", data.getFile().getFullPathName(), "0.5", juce::String (loop.loopStart),
                                               juce::String (loop.loopEnd), "5000" },
                                             silence, silence.size());
        EXPECT_LT (maxDifference (runNode ({ silence }, 256)[0], expected), 1.0e-6);
    }

    // Signal in: the input is the position 0..1.
    setParameter ("PlaybackMode", 1.0);
    Signal u (3000);

    // Dividing by 2999 rather than 3000 makes the last value exactly 1, so both ends of the
    // position range are read.
    for (size_t i = 0; i < u.size(); ++i)
        u[i] = (float) i / 2999.0f;

    const auto expected = runDataReference ({ "signal_in", data.getFile().getFullPathName() }, u, u.size());
    EXPECT_LT (maxDifference (runNode ({ u }, 200)[0], expected), 1.0e-6);
    // The frame path has to give the same samples as the block path, whose calls were 200 samples
    // long.
    EXPECT_LT (maxDifference (runFrames ({ u, u })[0], expected), 1.0e-6);

    // The count spans 3000 / 200 = 15 blocks together with the helper's own work, which is why the
    // limit is not zero.
    quor::test::ScopedAllocationCounter counter;
    runNode ({ u }, 200);
    EXPECT_LE (counter.getNumAllocations(), 30) << "only the helper's pointer lists allocate";
}

TEST_F (AudioFileNodes, FilePlayerMidiModeSpeedsComeFromTheRootOrTheRootFrequency)
{
    make ("core.file_player", false, 44100.0, 512, 2);
    auto& player = object<WrappedFilePlayer>().getWrappedObject();
    setParameter ("PlaybackMode", 2.0);

    // No file: the speed is the note's frequency / RootFrequency.
    auto a4 = noteOn (69);
    opaque().handleEvent (a4);
    EXPECT_DOUBLE_EQ (player.getState().speed, 1.0);
    setParameter ("RootFrequency", 220.0);
    // The note is sent again after each change because the speed is worked out at the note-on: 440
    // / 220 = 2.
    opaque().handleEvent (a4);
    EXPECT_DOUBLE_EQ (player.getState().speed, 2.0);
    setParameter ("RootFrequency", 1.0e6);
    opaque().handleEvent (a4);
    EXPECT_DOUBLE_EQ (player.getState().speed, 440.0 / 8000.0) << "RootFrequency is limited to 8000";

    // One file: the root is the note itself, so every note plays at speed 1.
    file<WrappedFilePlayer>().loadFromBuffer (toBuffer ({ noiseSignal (500, 1), noiseSignal (500, 2) }), 44100.0);

    for (int note : { 20, 60, 69, 127 })
    {
        auto e = noteOn (note);
        opaque().handleEvent (e);
        EXPECT_DOUBLE_EQ (player.getState().speed, 1.0) << note;
        // Each note-on also starts the file from the beginning.
        EXPECT_DOUBLE_EQ (player.getState().position, 0.0);
    }

    // A new file stops the voice until the next note-on.
    file<WrappedFilePlayer>().loadFromBuffer (toBuffer ({ noiseSignal (300, 1) }), 44100.0);
    EXPECT_EQ (player.getState().speed, 0.0);

    // A block that meets a writer passes as it is.
    opaque().handleEvent (a4);
    {
        // The note-on just before this sets the voice running again, so an untouched sample comes
        // from the lock being held and not from a stopped voice. The writer keeps the lock until
        // the end of this scope.
        const ForeignWriter writer (file<WrappedFilePlayer>().getDataLock());
        EXPECT_EQ (runNode ({ { 0.25f }, { 0.5f } }, 1)[0][0], 0.25f);
    }
}

TEST_F (AudioFileNodes, TheRecorderFillsItsSlotWithExactlyTheInputFromItsOwnTimer)
{
    make ("core.recorder", false, 44100.0, 256, 2);
    auto& rec = object<WrappedRecorder>().getWrappedObject();
    EXPECT_EQ (node ("n")->getParameterFromName ("State")->getValueNames(), juce::StringArray ({ "Off", "On" }));

    setParameter ("RecordingLength", 10.0); // 441 samples
    // The new length does not arrive at once: the message loop has to run before the recorder has
    // its buffer. Starting earlier would record with the old length.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return rec.getBufferLength() == 441; }));

    // Of the 1024 samples sent, the first 441 fill the recording: 256 from the first block and 185
    // from the second. The rest only passes through.
    setParameter ("State", 1.0);
    const auto left = noiseSignal (1024, 5), right = noiseSignal (1024, 6);
    const auto out = runNode ({ left, right }, 256);
    EXPECT_EQ (out[0], left) << "the input passes";
    // The message loop has not run since the recording filled up, so the state still waits at
    // Finished for the flush.
    EXPECT_EQ (rec.getState(), core::recorder::Finished);

    // No interface updater anywhere: the recorder's own timer flushes.
    auto& slot = file<WrappedRecorder>();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return rec.getState() == core::recorder::Idle; }));
    EXPECT_EQ (slot.toBase64String(), "{INTERNAL}");
    ASSERT_EQ (slot.getBuffer().getNumSamples(), 441);
    EXPECT_EQ (slot.getSampleRate(), 44100.0);

    // Exact equality is meant: the recording starts with the first input sample after State was
    // switched on, and samples are stored without any scaling.
    for (int i = 0; i < 441; ++i)
    {
        ASSERT_EQ (slot.getBuffer().getSample (0, i), left[(size_t) i]) << i;
        ASSERT_EQ (slot.getBuffer().getSample (1, i), right[(size_t) i]) << i;
    }

    // Length 0: the first frame completes an empty recording.
    setParameter ("RecordingLength", 0.0);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return rec.getBufferLength() == 0; }));
    // State is still 1 from the first recording, so it goes through 0 to start a new one.
    setParameter ("State", 0.0);
    setParameter ("State", 1.0);
    StereoFrame f { 0.5f, 0.5f };
    opaque().processStereoFrame (f);
    EXPECT_EQ (rec.getState(), core::recorder::Finished);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return rec.getState() == core::recorder::Idle; }));
    // The empty recording replaces the 441 samples that the slot held before.
    EXPECT_EQ (slot.getBuffer().getNumSamples(), 0);

    // Off stops a recording without a flush.
    setParameter ("RecordingLength", 50.0);
    // 50 ms at 44.1 kHz is 2205 samples, more than the 1024 sent below, so the recording is still
    // running when State goes to 0.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return rec.getBufferLength() == 2205; }));
    setParameter ("State", 1.0);
    runNode ({ left, right }, 256);
    setParameter ("State", 0.0);
    EXPECT_EQ (rec.getState(), core::recorder::Idle);
    setParameter ("RecordingLength", 1.0e12);
    // 2000 ms at 44.1 kHz is 88200 samples.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return rec.getBufferLength() == 88200; })) << "limited to 2000 ms";
}

TEST_F (AudioFileNodes, GranulatorSpacingNotesAndGrainsThatStayInsideTheFile)
{
    make ("core.granulator", false, 44100.0, 512, 2);
    auto& g = object<WrappedGranulator>().getWrappedObject();

    setParameter ("GrainSize", 20.0);
    // A grain of 20 ms is 882 samples at 44.1 kHz, and a new one starts after half of that.
    EXPECT_EQ (g.getSpacing(), 441);
    setParameter ("Density", 0.5);
    EXPECT_EQ (g.getSpacing(), 400) << "220 is raised to 400";
    setParameter ("GrainSize", 80.7);
    // The fraction is cut off; rounding would have given 81.
    EXPECT_EQ (g.getGrainSizeMs(), 80);
    setParameter ("GrainSize", 1.0e9);
    EXPECT_EQ (g.getGrainSizeMs(), 800);
    setParameter ("Density", 1.5);
    setParameter ("GrainSize", 20.0);
    EXPECT_EQ (g.getSpacing(), 400);
    // The gain is the spacing divided by the grain length, raised to 0.3. With 400 / 882 that is
    // about 0.79, so grains that overlap more are played more quietly.
    EXPECT_FLOAT_EQ (g.getOverlapGain(), std::pow (400.0f / 882.0f, 0.3f));

    // No notes: no grains, the input passes.
    file<WrappedGranulator>().loadFromBuffer (toBuffer ({ noiseSignal (44100, 3), noiseSignal (44100, 4) }), 44100.0);
    const auto in = noiseSignal (4096, 9);
    EXPECT_EQ (runNode ({ in, in }, 512)[0], in);
    EXPECT_EQ (g.getNumActiveGrains(), 0);

    // Seven notes are counted; an eighth is stored but never counted, a ninth replaces it.
    for (int i = 0; i < 9; ++i)
    {
        auto e = noteOn (60 + i, 100 + i);
        opaque().handleEvent (e);
    }

    EXPECT_EQ (g.getNumHeldNotes(), 7);
    // Slot 7 was written by note 67 first and then by note 68, the last one sent.
    EXPECT_EQ (g.getHeldNote (7).getNoteNumber(), 68);

    // Releasing a counted note makes room for the next note-on.
    auto off = noteOff (62, 102);
    opaque().handleEvent (off);
    EXPECT_EQ (g.getNumHeldNotes(), 6);

    // The pedal defers note-offs until it is released.
    quor::QuorEvent pedal (quor::QuorEvent::Type::Controller, 64, 127, 1);
    opaque().handleEvent (pedal);
    auto off2 = noteOff (60, 100);
    opaque().handleEvent (off2);
    // The note-off has been taken in, but the count drops to 5 only when the pedal comes up.
    EXPECT_EQ (g.getNumHeldNotes(), 6);
    quor::QuorEvent pedalUp (quor::QuorEvent::Type::Controller, 64, 0, 1);
    opaque().handleEvent (pedalUp);
    EXPECT_EQ (g.getNumHeldNotes(), 5);

    const auto out = runNode ({ Signal (44100, 0.0f), Signal (44100, 0.0f) }, 512);
    EXPECT_GT (g.getNumActiveGrains(), 0);
    EXPECT_TRUE (allFinite (out));

    // Pitch sets the running grains' gain factor from the value; it does not compound.
    setParameter ("Pitch", 2.0);
    setParameter ("Pitch", 2.0);

    // If the factor compounded, setting Pitch to 2 twice would give 2 to the power 0.6, about
    // 1.52, instead of about 1.23.
    for (int i = 0; i < core::granulator::numGrains; ++i)
        ASSERT_FLOAT_EQ (g.getGrain (i).gain, std::pow (2.0f, 0.3f));

    // A file shorter than a grain: grains are shortened to it and never read outside.
    setParameter ("Pitch", 1.0);
    // 800 ms is 35280 samples against a file of 100. Position 1 and the huge Spread push the grain
    // starts towards and past the file's end.
    setParameter ("GrainSize", 800.0);
    setParameter ("Spread", 1.0e9);
    setParameter ("Position", 1.0);
    const auto shortFile = noiseSignal (100, 8);
    file<WrappedGranulator>().loadFromBuffer (toBuffer ({ shortFile, shortFile }), 44100.0);
    auto n = noteOn (64, 300);
    opaque().handleEvent (n);
    // Taken after the load, since the new file may have its own storage.
    const auto* start = file<WrappedGranulator>().getBuffer().getReadPointer (0);
    const auto shortOut = runNode ({ Signal (20000, 0.0f), Signal (20000, 0.0f) }, 512);
    EXPECT_TRUE (allFinite (shortOut));

    for (int i = 0; i < core::granulator::numGrains; ++i)
    {
        const auto& grain = g.getGrain (i);

        if (grain.phase != core::granulator::Grain::Idle)
        {
            EXPECT_GE (grain.data[0].data, start);
            // Equality is allowed: the end pointer may lie one past the last of the 100 samples.
            EXPECT_LE (grain.data[0].data + grain.data[0].size, start + 100);
        }
    }

    // All notes off: no new grains; running ones finish.
    quor::QuorEvent allOff (quor::QuorEvent::Type::AllNotesOff, 0, 0, 1);
    opaque().handleEvent (allOff);
    // 40000 samples are longer than the longest grain of 35280, so each grain still running has
    // time to finish.
    runNode ({ Signal (40000, 0.0f), Signal (40000, 0.0f) }, 512);
    EXPECT_EQ (g.getNumActiveGrains(), 0);
}

//==============================================================================
TEST (StretchTempoSyncer, LearnsTheSampleTempoAndTurnsQuartersIntoPositions)
{
    core::stretch_tempo_syncer s;
    // The tempo has to be known before prepare, which counts the beats in the sample at that
    // tempo: 2 s at 120 is 4 beats. The last argument, 0, asks for this count to be derived.
    s.tempoChanged (120.0);
    s.prepare (44100.0, 88200, 0.0); // 2 s
    EXPECT_EQ (s.getNumBeats(), 4.0);
    EXPECT_DOUBLE_EQ (s.getSampleTempo(), 120.0);
    EXPECT_DOUBLE_EQ (s.getRatio (1.0), 1.0);
    s.tempoChanged (90.0);
    // The ratio is the current tempo over the sample's own: 90 / 120. The 300 below would give 2.5
    // and is held at 2.
    EXPECT_DOUBLE_EQ (s.getRatio (1.0), 0.75);
    s.tempoChanged (300.0);
    EXPECT_DOUBLE_EQ (s.getRatio (1.0), 2.0) << "more than twice the sample tempo plays at 2";

    // Back to 120 first, because prepare uses the current tempo; at 300 the 3 s would count as 15
    // beats. Eight beats in 3 s make the sample tempo 160.
    s.tempoChanged (120.0);
    s.prepare (44100.0, 132300, 0.0); // 3 s = 6 beats -> 8
    EXPECT_EQ (s.getNumBeats(), 8.0);
    EXPECT_DOUBLE_EQ (s.getSampleTempo(), 160.0);

    // Positions: quarter 2 of 8 is a quarter of the way in; negative quarters land inside.
    double p = -1.0;
    s.onTransportChange (true, 2.0);
    // Taking the position clears the flag, so one transport event moves the player once.
    ASSERT_TRUE (s.takeResyncPosition (p));
    EXPECT_DOUBLE_EQ (p, 132300.0 / 4.0);
    EXPECT_FALSE (s.takeResyncPosition (p)) << "taken once";
    s.onResync (2.0);
    EXPECT_FALSE (s.takeResyncPosition (p)) << "an unchanged position is not flagged";

    // For -9, the remainder by 8 is -1, which lands at 7/8 of the sample, 115762.5. The value
    // -1000.25 is many loops back and lands at 7.75/8.
    for (double q : { -0.5, -9.0, -1000.25 })
    {
        s.onResync (q);
        EXPECT_TRUE (s.takeResyncPosition (p));
        EXPECT_GE (p, 0.0);
        EXPECT_LT (p, 132300.0);
        // fmod keeps the sign of its first argument, so one sample length is added; the outer fmod
        // brings a result of exactly that length back to 0.
        EXPECT_NEAR (p, std::fmod (std::fmod (q, 8.0) / 8.0 * 132300.0 + 132300.0, 132300.0), 0.01);
    }

    // A given beat count is kept; disabled gives the default.
    s.prepare (44100.0, 44100, 3.0);
    EXPECT_EQ (s.getNumBeats(), 3.0);
    s.setEnabled (false);
    // When disabled, the syncer returns the caller's ratio as it is.
    EXPECT_EQ (s.getRatio (0.7), 0.7);

    // No samples, no rate, no tempo: unprepared, the default ratio, never NaN.
    for (auto [rate, samples, tempo] : { std::tuple { 44100.0, 0, 120.0 }, std::tuple { 0.0, 44100, 120.0 }, std::tuple { 44100.0, 44100, 0.0 } })
    {
        core::stretch_tempo_syncer fresh;
        fresh.tempoChanged (tempo);
        fresh.prepare (rate, samples, 0.0);
        EXPECT_EQ (fresh.getSampleTempo(), 0.0);
        EXPECT_EQ (fresh.getRatio (1.0), 1.0);
        fresh.onResync (3.0);
        EXPECT_FALSE (fresh.takeResyncPosition (p));
    }
}

TEST_F (AudioFileNodes, TheStretchPlayerKeepsThePitchAtItsTimeRatiosAndTransposes)
{
    if (! quor::test::isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "sox is not installed";

    const juce::TemporaryFile raw (".f32");
    // Four seconds of raw mono floats, which is the 4 * 44100 samples read back below.
    ASSERT_EQ (quor::test::runProgram ({ "sox", "-n", "-r", "44100", "-c", "1", "-t", "f32", raw.getFile().getFullPathName(), "synth", "4", "sine", "440" }), 0);
    const auto sine = readFloats (raw.getFile(), 4 * 44100);

    // The time ratio alone must leave 440 Hz where it is; 12 semitones are one octave, so the last
    // case expects 880.
    const struct { double ratio, pitch, hz; } cases[] = { { 0.5, 0.0, 440.0 }, { 2.0, 0.0, 440.0 }, { 1.0, 12.0, 880.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ratio) + " " + juce::String (c.pitch));
        // A new node for each case, so neither the position nor the stretcher's contents carry
        // over.
        make ("core.stretch_player", false, 44100.0, 512, 2);
        EXPECT_EQ (opaque().description, "A buffer player with timestretching");
        auto& player = object<WrappedStretchPlayer>().getWrappedObject();
        file<WrappedStretchPlayer>().loadFromBuffer (toBuffer ({ sine, sine }), 44100.0);
        setParameter ("TimeRatio", c.ratio);
        setParameter ("Pitch", c.pitch);

        // The first block feeds the pre-roll; then each block reads 512 * ratio samples.
        runNode ({ Signal (512, 0.0f), Signal (512, 0.0f) }, 512);
        // Taken after the first block, because the pre-roll would otherwise count as input used.
        const auto before = player.getPosition();
        const auto out = runNode ({ Signal (512 * 64, 0.0f), Signal (512 * 64, 0.0f) }, 512);
        // The position wraps at the file's end and the plain difference may be negative, so one
        // file length is added before fmod. At ratio 2 the player reads 65536 of 176400 samples,
        // so it cannot wrap more than once.
        const auto read = std::fmod (player.getPosition() - before + 4.0 * 44100.0, 4.0 * 44100.0);
        EXPECT_NEAR (read, 64 * 512 * c.ratio, 1.0) << "input used at the ratio";

        // The last half of the 32768 output samples, which keeps the stretcher's start out of the
        // measurement.
        const Signal tail (out[0].end() - 16384, out[0].end());
        EXPECT_NEAR (peakFrequency (tail, 44100.0), c.hz, c.hz * 0.01);
    }

    // Without a tempo relay in the specs the player prepares, stays unregistered and plays.
    {
        core::stretch_player bare;
        // The last field is the voice handler. It is null here, then a handler that has no tempo
        // relay; prepare has to cope with both.
        PlaybackSpecs noRelay { 44100.0, 512, 2, nullptr };
        bare.prepare (noRelay);
        EXPECT_FALSE (bare.getTempoSyncer().isRegistered());
        VoiceIndexHandler handlerWithoutRelay;
        noRelay.voiceIndex = &handlerWithoutRelay;
        bare.prepare (noRelay);
        EXPECT_FALSE (bare.getTempoSyncer().isRegistered());
    }

    make ("core.stretch_player", false, 44100.0, 512, 2);

    // A block that meets a writer passes as it is.
    file<WrappedStretchPlayer>().loadFromBuffer (toBuffer ({ sine, sine }), 44100.0);
    // The lock is held until the end of the test, so the block below cannot read the file. The
    // right channel is checked this time.
    const ForeignWriter writer (file<WrappedStretchPlayer>().getDataLock());
    EXPECT_EQ (runNode ({ { 0.25f }, { 0.5f } }, 1)[1][0], 0.5f);
}

TEST_F (AudioFileNodes, TheStretchPlayerConvertsTheFilesRateCleanlyAndInTune)
{
    // A 440 Hz sine file at 44.1 kHz played at the time ratio 1 at other processing rates:
    // the stretcher's only work is the rate conversion.
    const auto tone = quor::test::harmonicTone (440.0, 1, 44100.0, 88200);
    const Signal sine (tone.begin(), tone.end());

    for (const double rate : { 44100.0, 48000.0, 96000.0, 32000.0 })
    {
        SCOPED_TRACE (rate);
        make ("core.stretch_player", false, rate, 512, 2);
        file<WrappedStretchPlayer>().loadFromBuffer (toBuffer ({ sine, sine }), 44100.0);
        setParameter ("TimeRatio", 1.0);
        // The 32 extra blocks are the 16384 samples of the fit; the rest skips at least the first
        // 0.4 s. At 44.1 kHz that is 35 + 32 = 67 blocks.
        const auto blocks = (int) std::ceil (0.4 * rate / 512) + 32;
        const auto out = runNode ({ Signal ((size_t) (512 * blocks), 0.0f), Signal ((size_t) (512 * blocks), 0.0f) }, 512);
        const auto fit = quor::test::fitHarmonics (out[0].data() + out[0].size() - 16384, 16384, rate, 440.0);
        // A tenth of a cent at 440 Hz is about 0.025 Hz, so even a slight error in the rate ratio
        // shows.
        EXPECT_NEAR (fit.centsFrom (440.0), 0.0, 0.1);
        EXPECT_LT (fit.noiseAndDistortionDb, -90.0);
    }
}

TEST_F (AudioFileNodes, TheStretchPlayerAtAnyProcessingRatePlaysFiniteWithBoundedBuffersAndNoAllocation)
{
    // Far below the file's rate the player plays plainly: its work buffers stay bounded.
    const auto tone = quor::test::harmonicTone (440.0, 1, 44100.0, 88200);
    const Signal sine (tone.begin(), tone.end());
    constexpr int block = 512;
    // The bound depends on the block length and the stretcher's limit, not on the processing rate.
    // At a rate of 1 Hz a block of 512 spans more than 22 million file samples, which the buffers
    // must not follow.
    const auto bound = (size_t) (10 * std::ceil (block * quor::SampleStretcher::maxSourcePerOutput)); // work 8 n, resampling 2 n

    for (const double rate : { 1.0, 100.0, 5512.5, 22050.0, 192000.0, 1.0e6, 1.0e7 })
    {
        SCOPED_TRACE (rate);
        make ("core.stretch_player", false, rate, block, 2);
        file<WrappedStretchPlayer>().loadFromBuffer (toBuffer ({ sine, sine }), 44100.0);
        auto& player = object<WrappedStretchPlayer>().getWrappedObject();
        EXPECT_LE (player.getWorkBufferSize(), bound);

        for (const double ratio : { 0.5, 2.0 })
        {
            setParameter ("TimeRatio", ratio);
            // The block after a ratio change runs outside the count, as it may feed the
            // stretcher's pre-roll.
            runNode ({ Signal (block, 0.0f), Signal (block, 0.0f) }, block);
            auto& node = opaque();
            int allocations = 0;
            // The counter lives inside the callback, around process alone, because the helper
            // allocates its own signals; the counts are summed over the 8 blocks.
            const auto out = runInBlocks ({ Signal ((size_t) block * 8, 0.0f), Signal ((size_t) block * 8, 0.0f) }, block, [&] (ProcessBlockData& d) {
                const quor::test::ScopedAllocationCounter counter;
                node.process (d);
                allocations += counter.getNumAllocations();
            });
            EXPECT_EQ (allocations, 0) << ratio;

            for (const auto& channel : out)
                for (auto v : channel)
                    ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f) << ratio;
        }
    }
}

TEST_F (AudioFileNodes, TheStretchPlayerFollowsTheTransportAndRatioOfItsTempoRelay)
{
    make ("core.stretch_player", false, 44100.0, 512, 2);
    auto& player = object<WrappedStretchPlayer>().getWrappedObject();
    EXPECT_TRUE (player.getTempoSyncer().isRegistered()) << "the network's relay came with the specs";

    file<WrappedStretchPlayer>().loadFromBuffer (toBuffer ({ noiseSignal (88200, 1), noiseSignal (88200, 2) }), 44100.0);
    setParameter ("ClockSync", 1.0);
    auto& relay = network->getTempoSyncer();
    relay.tempoChanged (240.0);
    // The sample was learned at 120, where its 2 s are 4 beats, so the relay's 240 doubles the
    // speed.
    EXPECT_DOUBLE_EQ (player.getTempoSyncer().getRatio (1.0), 2.0);

    // Stopped transport: the block is left as it is.
    const Signal x (512, 0.125f);
    // The constant input has to come back exactly, with nothing of the noise file in it.
    EXPECT_EQ (runNode ({ x, x }, 512)[0], x);

    // Transport start at quarter 1 of 4: playing from a quarter of the file.
    relay.onTransportChange (true, 1.0);
    runNode ({ x, x }, 512);
    EXPECT_TRUE (player.isPlaying());
    // Quarter 1 of 4 is sample 22050, and one block at ratio 2 reads 1024 more, giving 23074. This
    // also shows that the transport position was applied before the block was played.
    EXPECT_NEAR (player.getPosition(), 88200.0 / 4.0 + 2.0 * 512, 2.0);
}

} // namespace
} // namespace nodeflow::testfamily
