// The engine's MIDI sequence: events written back into a track, note layouts, copies and
// temporary files, and the bounded reading of MIDI files from outside.
#include "tools/midi/BoundedMidiCopy.h"
#include "tools/midi/QuorMidiSequence.h"
#include "tools/tests/MidiSequenceTestSupport.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/FullDisk.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quor
{
namespace
{
using Format = QuorMidiSequence::TimestampFormat;

using midi_sequence_test::emptySequence;

/** A note event of a channel, as the table below writes them. */
QuorEvent note (QuorEvent::Type type, int number, int channel, int id, int timestamp, int transpose = 0)
{
    return midi_sequence_test::noteEvent (type, number, timestamp, id, channel, transpose);
}

/** The current track as (tick, status byte, note) triples. */
std::vector<std::tuple<double, int, int>> messagesOf (const QuorMidiSequence& s)
{
    std::vector<std::tuple<double, int, int>> out;
    auto file = s.createMidiFile (true);
    const auto* track = file.getTrack (1);

    for (auto* e : *track)
        if (! e->message.isMetaEvent())
            out.emplace_back (e->message.getTimeStamp(), e->message.getRawData()[0], e->message.getRawData()[1]);

    return out;
}

TEST (MidiSequence, EventListsBecomeTheCurrentTrack)
{
    using T = QuorEvent::Type;

    struct Case
    {
        const char* name;
        juce::Array<QuorEvent> events;
        double bpm;
        Format format;
        std::vector<std::tuple<double, int, int>> expected; // tick, status, note
    };

    const Case cases[] = {
        // 22050 samples at 44.1 kHz are half a second: one quarter at 120 bpm, as at "bpm 0".
        { "bpm 0 counts as 120", { note (T::NoteOn, 60, 1, 1, 0), note (T::NoteOff, 60, 1, 1, 22050) }, 0.0, Format::samples,
          { { 0.0, 0x90, 60 }, { 960.0, 0x80, 60 } } },
        { "60 bpm halves the ticks", { note (T::NoteOn, 60, 1, 1, 0), note (T::NoteOff, 60, 1, 1, 22050) }, 60.0, Format::samples,
          { { 0.0, 0x90, 60 }, { 480.0, 0x80, 60 } } },
        { "channel 0 becomes 1", { note (T::NoteOn, 61, 0, 1, 0), note (T::NoteOff, 61, 0, 1, 480) }, 120.0, Format::ticks,
          { { 0.0, 0x90, 61 }, { 480.0, 0x80, 61 } } },
        { "a transposed note-on hands its transpose to its note-off",
          { note (T::NoteOn, 60, 1, 7, 0, 5), note (T::NoteOff, 60, 1, 3, 100), note (T::NoteOff, 60, 1, 7, 480) }, 120.0, Format::ticks,
          { { 0.0, 0x90, 65 }, { 100.0, 0x80, 60 }, { 480.0, 0x80, 65 } } },
        { "times are capped at the length (one bar: 3840 ticks)",
          { note (T::NoteOn, 62, 1, 1, 3000), note (T::NoteOff, 62, 1, 1, 90000) }, 120.0, Format::ticks,
          { { 3000.0, 0x90, 62 }, { 3840.0, 0x80, 62 } } },
        { "the track is sorted",
          { note (T::NoteOn, 64, 1, 2, 960), note (T::NoteOff, 64, 1, 2, 1200), note (T::NoteOn, 60, 1, 1, 0), note (T::NoteOff, 60, 1, 1, 240) },
          120.0, Format::ticks,
          { { 0.0, 0x90, 60 }, { 240.0, 0x80, 60 }, { 960.0, 0x90, 64 }, { 1200.0, 0x80, 64 } } },
        { "empty events are skipped", { QuorEvent(), note (T::NoteOn, 60, 1, 1, 10), note (T::NoteOff, 60, 1, 1, 20) }, 120.0, Format::ticks,
          { { 10.0, 0x90, 60 }, { 20.0, 0x80, 60 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = emptySequence (1.0);
        s->writeEventList ({ note (T::NoteOn, 30, 1, 9, 0), note (T::NoteOff, 30, 1, 9, 10) }, 120.0, 44100.0, Format::ticks);

        QuorMidiSequence::loadFromEventList (s, c.events, c.bpm, 44100.0, c.format);

        EXPECT_EQ (s->getNumTracks(), 1) << "the current track is replaced, not added to";
        EXPECT_EQ (messagesOf (*s), c.expected);
    }

    // No sequence: nothing happens (and nothing crashes).
    QuorMidiSequence::loadFromEventList (nullptr, { note (T::NoteOn, 60, 1, 1, 0) }, 120.0, 44100.0);

    // Without a current track one is made.
    QuorMidiSequence::Ptr bare (new QuorMidiSequence());
    QuorMidiSequence::loadFromEventList (bare, { note (T::NoteOn, 60, 1, 1, 0), note (T::NoteOff, 60, 1, 1, 5) }, 120.0, 44100.0);
    EXPECT_EQ (bare->getNumTracks(), 1);
    EXPECT_EQ (bare->getCurrentTrackIndex(), 0);
    EXPECT_EQ (bare->getEventList (44100.0, 120.0, Format::ticks).size(), 2);
}

TEST (MidiSequence, NotesAreLaidOutOverTheAreaByTimeAndPitch)
{
    using T = QuorEvent::Type;
    auto s = emptySequence (1.0); // 3840 ticks

    // Notes 60, 62 and 64 (three rows from 64 at the top to 60 at the bottom... and 62 between).
    QuorMidiSequence::loadFromEventList (s, { note (T::NoteOn, 60, 1, 1, 0), note (T::NoteOff, 60, 1, 1, 960),
                                              note (T::NoteOn, 64, 1, 2, 960), note (T::NoteOff, 64, 1, 2, 1920),
                                              note (T::NoteOn, 62, 1, 3, 2880), note (T::NoteOff, 62, 1, 3, 3840) },
                                         120.0, 44100.0, Format::ticks);

    const auto r = s->getRectangleList ({ 10.0f, 20.0f, 400.0f, 50.0f });
    ASSERT_EQ (r.size(), 3);

    // Each row is 50 / 5 = 10 high (notes 60 ... 64 are five rows).
    EXPECT_EQ (r[0], juce::Rectangle<float> (10.0f, 60.0f, 100.0f, 10.0f));
    EXPECT_EQ (r[1], juce::Rectangle<float> (110.0f, 20.0f, 100.0f, 10.0f));
    EXPECT_EQ (r[2], juce::Rectangle<float> (310.0f, 40.0f, 100.0f, 10.0f));

    EXPECT_TRUE (emptySequence (1.0)->getRectangleList ({ 0, 0, 100, 100 }).isEmpty());

    // Without a length the last note's end spans the width.
    juce::Array<QuorMidiSequence::Note> notes;
    notes.add ({ 0.0, 50.0, 70 });
    notes.add ({ 50.0, 100.0, 70 });
    const auto spread = QuorMidiSequence::getNoteRectangles (notes, 0.0, { 0, 0, 200, 10 });
    EXPECT_EQ (spread[1], juce::Rectangle<float> (100.0f, 0.0f, 100.0f, 10.0f));
}

TEST (MidiSequence, ClonesAreIndependentAndTemporaryFilesHoldTheCurrentTrack)
{
    using T = QuorEvent::Type;
    auto s = emptySequence (2.0);
    s->setReferenceText ("{PROJECT_FOLDER}a.mid");
    s->writeEventList ({ note (T::NoteOn, 60, 1, 1, 0), note (T::NoteOff, 60, 1, 1, 480) }, 120.0, 44100.0, Format::ticks);
    s->createEmptyTrack();
    s->writeEventList ({ note (T::NoteOn, 72, 2, 1, 960), note (T::NoteOff, 72, 2, 1, 1440) }, 120.0, 44100.0, Format::ticks);

    auto copy = s->clone();
    EXPECT_EQ (copy->getReferenceText(), "{PROJECT_FOLDER}a.mid");
    EXPECT_EQ (copy->getNumTracks(), 2);
    EXPECT_EQ (copy->getCurrentTrackIndex(), 1);
    EXPECT_EQ (copy->getTimeSignature().numBars, 2.0);

    QuorMidiSequence::loadFromEventList (copy, {}, 120.0, 44100.0);
    EXPECT_TRUE (copy->getEventList (44100.0, 120.0).isEmpty());
    EXPECT_EQ (s->getEventList (44100.0, 120.0).size(), 2) << "the original keeps its events";

    const auto file = s->writeToTemporaryFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileExtension(), ".mid");

    juce::MidiFile read;
    juce::String problem;
    ASSERT_TRUE (QuorMidiSequence::readMidiFile (file, read, problem)) << problem;
    EXPECT_EQ (read.getNumTracks(), 2) << "the tempo track and the current track";

    QuorMidiSequence back;
    back.loadFrom (read);
    const auto events = back.getEventList (44100.0, 120.0, Format::ticks);
    ASSERT_EQ (events.size(), 2);
    EXPECT_EQ (events[0].getNoteNumber(), 72);
    EXPECT_EQ (events[0].getTimestamp(), 960);
    EXPECT_EQ (events[1].getTimestamp(), 1440);
    file.deleteFile();
}

// A disk that fills up at the file's last bytes (all of them still in the stream's buffer when
// the write ends): both writers see the cut file, where a flush without a status passed it as
// whole. The temporary file is gone; a file written in place says why.
TEST (MidiSequence, AMidiFileCutByAFullDiskIsNoFile)
{
    using T = QuorEvent::Type;
    auto s = emptySequence (2.0);
    s->writeEventList ({ note (T::NoteOn, 60, 1, 1, 0), note (T::NoteOff, 60, 1, 1, 480) }, 120.0, 44100.0, Format::ticks);
    const juce::TemporaryFile place (".mid");

    struct Writer
    {
        const char* name;
        std::function<juce::String()> write; ///< what the write that met the full disk says
        const char* expected;
    };

    const Writer writers[] = {
        { "writeToTemporaryFile",
          [&] {
              const auto file = s->writeToTemporaryFile();
              const auto left = file.existsAsFile();
              file.deleteFile();
              return left ? juce::String ("a cut file is left: ") + file.getFullPathName() : juce::String ("no file");
          },
          "no file" },
        { "writeTo", [&] { return s->writeTo (place.getFile()).getErrorMessage(); }, "took only part" },
    };

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.name);
        juce::String said;

        {
            const test::FullDisk full (16);
            said = w.write();
        }

        EXPECT_TRUE (said.contains (w.expected)) << said;
    }

    EXPECT_TRUE (s->writeTo (place.getFile()).wasOk()) << "with room again it writes";
    juce::MidiFile read;
    juce::String problem;
    EXPECT_TRUE (QuorMidiSequence::readMidiFile (place.getFile(), read, problem)) << problem;
}

//==============================================================================
/** A Standard MIDI File built byte by byte. */
struct SmfBytes
{
    std::vector<uint8_t> bytes;

    SmfBytes& word (uint32_t v, int n)
    {
        for (int i = n; --i >= 0;)
            bytes.push_back ((uint8_t) (v >> (8 * i)));

        return *this;
    }

    SmfBytes& header (int numTracks, int division = 480)
    {
        bytes.insert (bytes.end(), { 'M', 'T', 'h', 'd' });
        return word (6, 4).word (1, 2).word ((uint32_t) numTracks, 2).word ((uint32_t) division, 2);
    }

    SmfBytes& track (const std::vector<uint8_t>& events, uint32_t claimed = 0)
    {
        bytes.insert (bytes.end(), { 'M', 'T', 'r', 'k' });
        word (claimed != 0 ? claimed : (uint32_t) events.size(), 4);
        bytes.insert (bytes.end(), events.begin(), events.end());
        return *this;
    }
};

std::vector<uint8_t> noteEvents (int numNotes)
{
    std::vector<uint8_t> e;

    for (int i = 0; i < numNotes; ++i)
    {
        const auto note = (uint8_t) (i % 128);

        for (const uint8_t byte : { uint8_t (0), uint8_t (0x90), note, uint8_t (100), uint8_t (0x10), uint8_t (0x80), note, uint8_t (0) })
            e.push_back (byte);
    }

    for (const uint8_t byte : { 0, 0xff, 0x2f, 0 })
        e.push_back (byte);

    return e;
}

TEST (MidiSequence, HostileFilesLoadWithAClearResultOrAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
        const char* problem; // part of the refusal text
    };

    auto truncated = SmfBytes().header (1).track (noteEvents (4)).bytes;
    truncated.resize (truncated.size() - 9);

    // Running status after a meta event (status bytes 0xf0 and above cancel it): JUCE reads
    // the stray data bytes as it can; the file stays bounded.
    const std::vector<uint8_t> runningStatusBroken { 0, 0x90, 60, 100, 0, 0xff, 0x01, 1, 'x', 0, 61, 100, 0, 62, 0, 0, 0xff, 0x2f, 0 };

    // A delta time of 0x0fffffff ticks, the largest a file can write, ten times over.
    std::vector<uint8_t> hugeDeltas;

    for (int i = 0; i < 10; ++i)
        hugeDeltas.insert (hugeDeltas.end(), { 0xff, 0xff, 0xff, 0x7f, 0x90, 60, 100, 0, 0x80, 60, 0 });

    hugeDeltas.insert (hugeDeltas.end(), { 0, 0xff, 0x2f, 0 });

    const Case cases[] = {
        { "a plain file", SmfBytes().header (1).track (noteEvents (4)).bytes, true, "" },
        { "truncated", truncated, false, "chunk claims" },
        { "no tracks", SmfBytes().header (0).bytes, true, "" },
        { "100,000 events", SmfBytes().header (1).track (noteEvents (50000)).bytes, false, "events allowed" },
        { "running status after a meta event", SmfBytes().header (1).track (runningStatusBroken).bytes, true, "" },
        { "huge delta times", SmfBytes().header (1).track (hugeDeltas).bytes, true, "" },
        { "a chunk that claims 4 GB", SmfBytes().header (1).track (noteEvents (1), 0xfffffff0).bytes, false, "chunk claims" },
        { "a time division of 0", SmfBytes().header (1, 0).track (noteEvents (1)).bytes, false, "time division" },
        { "an SMPTE division of 75 frames of 0 ticks (a fuzzer's finding)", SmfBytes().header (1, 0xb500).track (noteEvents (8)).bytes, false,
          "SMPTE time division of 75 frames per second and 0 ticks" },
        { "SMPTE at 25 frames of 40 ticks", SmfBytes().header (1, 0xe728).track (noteEvents (8)).bytes, true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MidiFile file;
        juce::String problem;
        const bool read = QuorMidiSequence::readMidiData (c.bytes.data(), c.bytes.size(), file, problem);

        ASSERT_EQ (read, c.accepted) << problem;

        if (! read)
        {
            EXPECT_TRUE (problem.contains (c.problem)) << problem;
            continue;
        }

        QuorMidiSequence s;
        s.loadFrom (file);
        EXPECT_TRUE (std::isfinite (s.getLengthInQuarters())) << s.getLengthInQuarters();

        for (const auto& t : s.getTimedEvents())
            EXPECT_TRUE (std::isfinite (t.tick)) << t.tick;

        for (const auto& r : s.getRectangleList ({ 0, 0, 100, 100 }))
            EXPECT_TRUE (std::isfinite (r.getX()) && std::isfinite (r.getWidth())) << r.toString();

        EXPECT_GE (s.getTimeSignature().numBars, 1.0);

        // Every event of the track lies inside the length, whatever the file's times.
        const auto length = s.getLengthInTicks();

        for (const auto& e : s.getEventList (48000.0, 120.0, Format::ticks))
            EXPECT_LT (e.getTimestamp(), juce::jmax ((juce::int64) 1, length));

        EXPECT_LE (s.getRectangleList ({ 0, 0, 100, 100 }).size(), 100);
    }
}

TEST (MidiSequence, TimeSignaturePowersPastSixAndTicksPastTheWritersRangeAreNotRead)
{
    // A time-signature meta event: numerator 3, denominator 2 to the given power.
    auto withMetre = [] (int power)
    {
        std::vector<uint8_t> e { 0, 0xff, 0x58, 4, 3, (uint8_t) power, 24, 8 };
        const auto notes = noteEvents (2);
        e.insert (e.end(), notes.begin(), notes.end());
        return SmfBytes().header (1).track (e).bytes;
    };

    const struct { int power; double denominator; } metres[] = {
        { 3, 8.0 }, { 6, 64.0 }, { 7, 4.0 }, { 31, 4.0 }, { 32, 4.0 }, { 33, 4.0 }, { 255, 4.0 },
    };

    for (const auto& m : metres)
    {
        SCOPED_TRACE (m.power);
        const auto bytes = withMetre (m.power);
        juce::MidiFile file;
        juce::String problem;
        ASSERT_TRUE (QuorMidiSequence::readMidiData (bytes.data(), bytes.size(), file, problem)) << problem;
        QuorMidiSequence s;
        s.loadFrom (file);
        EXPECT_EQ (s.getTimeSignature().denominator, m.denominator);
        EXPECT_EQ (s.getTimeSignature().nominator, m.denominator == 4.0 ? 4.0 : 3.0);
    }

    // One tick per quarter and deltas of 0x0fffffff: 960 of our ticks each, far past what the
    // writer's int time stamps hold. What is read stays within the bound, and writes back.
    std::vector<uint8_t> far;

    for (int i = 0; i < 10; ++i)
        far.insert (far.end(), { 0xff, 0xff, 0xff, 0x7f, 0x90, 60, 100, 0, 0x80, 60, 0 });

    far.insert (far.end(), { 0, 0xff, 0x2f, 0 });
    const auto bytes = SmfBytes().header (1, 1).track (far).bytes;
    juce::MidiFile file;
    juce::String problem;
    ASSERT_TRUE (QuorMidiSequence::readMidiData (bytes.data(), bytes.size(), file, problem)) << problem;

    QuorMidiSequence s;
    s.loadFrom (file);
    EXPECT_LE (s.getLengthInTicks(), QuorMidiSequence::maxLengthInTicks);

    const auto written = s.createMidiFile (true);
    ASSERT_GE (written.getNumTracks(), 1);

    for (int t = 0; t < written.getNumTracks(); ++t)
        for (auto* e : *written.getTrack (t))
            EXPECT_LE (e->message.getTimeStamp(), (double) QuorMidiSequence::maxLengthInTicks);

    // The length a script or a saved tree asks for is bounded the same way.
    s.setLengthInQuarters (1.0e12);
    EXPECT_LE (s.getLengthInTicks(), QuorMidiSequence::maxLengthInTicks);

    auto big = s.getTimeSignature();
    big.numBars = 100000;
    big.nominator = 64;
    big.denominator = 1;
    s.setTimeSignature (big);
    EXPECT_LE (s.getLengthInTicks(), QuorMidiSequence::maxLengthInTicks);

    QuorMidiSequence::TimeSignature restored;
    restored.restoreFromValueTree (big.exportAsValueTree());
    EXPECT_LE (std::llround (restored.getNumQuarters() * QuorMidiSequence::ticksPerQuarter), QuorMidiSequence::maxLengthInTicks);
}

// A restored tree from XML holds its numbers as text: one whose exponent an int cannot hold
// reads as "0" reads, not as the wrapped exponent.
TEST (MidiSequence, ATimeSignatureNumberTextWithAnExponentBeyondAnIntReadsAsZero)
{
    struct Row
    {
        const char* key;
        double QuorMidiSequence::TimeSignature::*field;
    };

    const Row rows[] = {
        { "NumBars", &QuorMidiSequence::TimeSignature::numBars },
        { "Nominator", &QuorMidiSequence::TimeSignature::nominator },
        { "Denominator", &QuorMidiSequence::TimeSignature::denominator },
        { "LoopStart", &QuorMidiSequence::TimeSignature::loopStart },
        { "LoopEnd", &QuorMidiSequence::TimeSignature::loopEnd },
        { "Tempo", &QuorMidiSequence::TimeSignature::bpm },
    };

    QuorMidiSequence::TimeSignature start;
    start.numBars = 2.0;
    start.nominator = 3.0;
    start.loopStart = 0.25;
    start.loopEnd = 0.75;

    for (const auto& row : rows)
    {
        auto restoredWith = [&] (const char* text) {
            auto tree = start.exportAsValueTree();
            tree.setProperty (row.key, text, nullptr);
            auto restored = start;
            restored.restoreFromValueTree (tree);
            return restored.*(row.field);
        };

        EXPECT_EQ (restoredWith ("1e4294967306"), restoredWith ("0")) << row.key;
    }
}

} // namespace
} // namespace quor

namespace bounded_midi_copy_tests
{
// The copy of a block's MIDI into a buffer sized in advance: the events of the range, moved,
// in their order, while they fit; the rest left out and counted; never an allocation.
TEST (BoundedMidiCopy, CopiesTheRangeMovedAndInOrderWhileItFitsAndNeverAllocates)
{
    juce::MidiBuffer source;

    for (int i = 0; i < 200; ++i)
        source.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100), i);

    struct Case { int start, numSamples, delta, capacityBytes; };

    // A note on is stored in 4 + 2 + 3 = 9 bytes; the buffers take what they were given room for.
    for (const auto& c : { Case { 0, 200, 0, 4096 }, Case { 50, 100, -50, 4096 }, Case { 150, -1, 10, 4096 }, Case { 0, 200, 0, 9 * 30 },
                           Case { 20, 10, 0, 9 * 4 }, Case { 0, 200, 0, 8 }, Case { 300, 50, 0, 4096 } })
    {
        juce::MidiBuffer target;
        target.ensureSize ((size_t) c.capacityBytes);
        const auto inRange = c.numSamples < 0 ? juce::jmax (0, 200 - c.start) : juce::jlimit (0, c.numSamples, 200 - c.start);
        const auto expectedCopied = juce::jmin (inRange, c.capacityBytes / 9);

        int leftOut = 0;
        {
            const quor::test::ScopedAllocationCounter counter;
            leftOut = quor::addEventsWithinCapacity (target, source, c.start, c.numSamples, c.delta, c.capacityBytes);
            EXPECT_EQ (counter.getNumAllocations(), 0) << c.start << " " << c.capacityBytes;
        }

        EXPECT_EQ (target.getNumEvents(), expectedCopied) << c.start << " " << c.capacityBytes;
        EXPECT_EQ (leftOut, inRange - expectedCopied) << c.start << " " << c.capacityBytes;

        if (c.capacityBytes < 9 * 30)
        {
            EXPECT_GT (leftOut, 0) << "a case that fills the buffer";
        }

        int expectedPosition = c.start;

        for (const auto m : target)
        {
            EXPECT_EQ (m.samplePosition, expectedPosition + c.delta);
            EXPECT_EQ (m.getMessage().getNoteNumber(), expectedPosition % 128);
            ++expectedPosition;
        }
    }
}
// A burst beyond the room: the events that end sounds (note-offs, note-ons of velocity 0,
// all notes off, all sound off, sustain released) all arrive, in order with the rest; the
// note-ons, other controllers and a sustain press fill what room is left.
TEST (BoundedMidiCopy, ABurstBeyondTheRoomKeepsEveryEventThatEndsASound)
{
    using M = juce::MidiMessage;
    juce::MidiBuffer source;
    int numEnding = 0, numOthers = 0;

    for (int i = 0; i < 120; ++i)
    {
        const auto ends = i % 3 == 0;
        M m;

        switch (i % 12)
        {
            case 0:  m = M::noteOff (1, i % 128); break;
            case 3:  m = M::noteOn (2, i % 128, (juce::uint8) 0); break;
            case 6:  m = M::controllerEvent (3, i % 24 == 6 ? 123 : 120, 0); break;
            case 9:  m = M::controllerEvent (4, 64, i % 24 == 9 ? 0 : 63); break;
            case 1:  m = M::controllerEvent (5, 64, 64); break;
            default: m = M::noteOn (1, i % 128, (juce::uint8) 90); break;
        }

        ASSERT_EQ (quor::isMidiEventThatEndsSounds (m.getRawData(), m.getRawDataSize()), ends) << i;
        (ends ? numEnding : numOthers) += 1;
        source.addEvent (m, i);
    }

    // Room for every ending event and for 0, some or all of the others.
    for (const auto othersThatFit : { 0, 7, 80 })
    {
        SCOPED_TRACE (othersThatFit);
        const auto capacity = 9 * (numEnding + othersThatFit);
        juce::MidiBuffer target;
        target.ensureSize ((size_t) capacity);

        int leftOut = 0;
        {
            const quor::test::ScopedAllocationCounter counter;
            leftOut = quor::addEventsWithinCapacity (target, source, 0, -1, 0, capacity);
            EXPECT_EQ (counter.getNumAllocations(), 0);
        }

        int ending = 0, others = 0, lastPosition = -1;

        for (const auto m : target)
        {
            EXPECT_GT (m.samplePosition, lastPosition) << "in order";
            lastPosition = m.samplePosition;
            (quor::isMidiEventThatEndsSounds (m.data, m.numBytes) ? ending : others) += 1;
        }

        EXPECT_EQ (ending, numEnding) << "every event that ends a sound";
        EXPECT_EQ (others, juce::jmin (othersThatFit, numOthers));
        EXPECT_EQ (leftOut, numEnding + numOthers - target.getNumEvents()) << "the count of what was left out";
    }
}

// The room a buffer handed over is known to have: what it holds (clearing keeps that memory)
// or what its owner reserved. Filling a cleared buffer up to that room never allocates, and
// a buffer that holds nothing and was given no room has none.
TEST (BoundedMidiCopy, TheKnownRoomOfABufferHandedOverIsMemoryItHas)
{
    juce::MidiBuffer source;

    for (int i = 0; i < 1000; ++i)
        source.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100), i);

    struct Case { int heldEvents, reservedBytes, expectedRoom; };

    for (const auto& c : { Case { 0, 0, 0 }, Case { 0, 2048, 2048 }, Case { 100, 0, 900 }, Case { 400, 2048, 3600 }, Case { 100, 2048, 2048 } })
    {
        SCOPED_TRACE (juce::String (c.heldEvents) + " events held, " + juce::String (c.reservedBytes) + " bytes reserved");
        juce::MidiBuffer handedOver;
        handedOver.ensureSize ((size_t) c.reservedBytes);
        handedOver.addEvents (source, 0, c.heldEvents, 0);

        const auto room = quor::getKnownMidiRoom (handedOver, c.reservedBytes);
        EXPECT_EQ (room, c.expectedRoom);

        handedOver.clear();
        int leftOut = 0;
        {
            const quor::test::ScopedAllocationCounter counter;
            leftOut = quor::addEventsWithinCapacity (handedOver, source, 0, -1, 0, room);
            EXPECT_EQ (counter.getNumAllocations(), 0);
        }

        EXPECT_EQ (handedOver.getNumEvents(), room / 9);
        EXPECT_EQ (leftOut, 1000 - room / 9);
    }
}
} // namespace bounded_midi_copy_tests
