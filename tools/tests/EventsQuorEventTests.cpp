/*
 * Pins down the behaviour of QuorEvent, a small value type that holds a MIDI-like event with its
 * timestamp, flags, detune, gain and fade data. The first half writes through setters and factory
 * functions and reads back through getters or the raw timestamp word, so clamping, packing and
 * shared storage become visible. The second half converts from and to juce::MidiMessage and
 * compares fields, raw bytes and descriptions. Most tests walk a table of inputs and expected
 * results, with the case's name or input in the failure text. The tests share no state and need no
 * message loop, so they can run in any order.
 */
#include "tools/events/QuorEvent.h"

#include <cmath>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace events_quor_event_tests_testfile
{

using quor::QuorEvent;
using Type = QuorEvent::Type;

TEST (EventsQuorEvent, DefaultEventIsAllZero)
{
    QuorEvent e;
    EXPECT_EQ (e.getType(), Type::Empty);
    EXPECT_EQ (e.getChannel(), 0);
    EXPECT_EQ (e.getTimestamp(), 0);
    EXPECT_FALSE (e.isArtificial());
    EXPECT_FALSE (e.isIgnored());
    EXPECT_EQ (e, QuorEvent (Type::Empty, 0, 0, 0));
}

// The start offset and the ignored flag show in neither type, number, value nor channel, yet a
// change to either must make two events unequal.
TEST (EventsQuorEvent, EqualityComparesEveryByte)
{
    const QuorEvent a (Type::NoteOn, 60, 100, 1);
    auto b = a;
    EXPECT_EQ (a, b);

    b.setStartOffset (1);
    EXPECT_NE (a, b);

    b = a;
    b.ignoreEvent (true);
    EXPECT_NE (a, b);

    // The swap has to carry the whole event: c receives the ignored flag along with NoteOn, and b
    // ends up equal to a freshly built NoteOff with no flag left behind.
    auto c = QuorEvent (Type::NoteOff, 1, 2, 3);
    c.swapWith (b);
    EXPECT_EQ (c.getType(), Type::NoteOn);
    EXPECT_TRUE (c.isIgnored());
    EXPECT_EQ (b, QuorEvent (Type::NoteOff, 1, 2, 3));
}

// The timestamp shares one 32-bit word with two flags in its top bits. Writers clamp to the lower
// 30 bits, while getTimestamp returns just the lower 28, so each case carries two expectations.
TEST (EventsQuorEvent, TimestampWritersClampAndKeepTheFlags)
{
    struct Case { const char* name; int start; int argument; bool add; int expectedRead; uint32_t expectedLowBits; };

    // 0x50000000 is stored as 0x3FFFFFFF and read as 0x0FFFFFFF; 0x10000005 fits in 30 bits and is
    // stored whole, but reads as 5 because bit 28 is dropped. In the last case the sum is larger
    // than an int can hold: if it wrapped to a negative number it would clamp to 0 instead of the
    // top.
    const std::vector<Case> cases {
        { "negative set", 100, -10, false, 0, 0 },
        { "large set", 0, 0x50000000, false, 0x0FFFFFFF, 0x3FFFFFFF },
        { "plain set", 0, 1234, false, 1234, 1234 },
        { "bits 28-29 written but not read", 0, 0x10000005, false, 5, 0x10000005 },
        { "add below zero", 10, -25, true, 0, 0 },
        { "add", 10, 25, true, 35, 35 },
        { "add beyond the top", 0x0FFFFFFF, 0x7FFFFFFF, true, 0x0FFFFFFF, 0x3FFFFFFF },
    };

    for (const auto& c : cases)
    {
        QuorEvent e (Type::NoteOn, 60, 100, 1);
        e.setTimestamp (c.start);
        // Both flags are set before the write under test, so a writer that replaces the whole word
        // instead of its lower 30 bits fails the two flag checks below.
        e.setArtificial();
        e.ignoreEvent (true);

        if (c.add)
            e.addToTimestamp (c.argument);
        else
            e.setTimestamp (c.argument);

        EXPECT_EQ (e.getTimestamp(), c.expectedRead) << c.name;
        // The mask removes bits 30 and 31, the two flags, and leaves the 30 stored time bits.
        EXPECT_EQ (e.getRawTimestampWord() & 0x3FFFFFFFu, c.expectedLowBits) << c.name;
        EXPECT_TRUE (e.isArtificial()) << c.name;
        EXPECT_TRUE (e.isIgnored()) << c.name;
    }
}

// Ignored is bit 30 and artificial is bit 31. Setting or clearing one must leave the other and the
// time, 77, as they were.
TEST (EventsQuorEvent, FlagsAreIndependentBits)
{
    QuorEvent e (Type::NoteOn, 60, 100, 1);
    e.setTimestamp (77);
    e.ignoreEvent (true);
    EXPECT_EQ (e.getRawTimestampWord(), 0x40000000u | 77u);
    e.setArtificial();
    EXPECT_EQ (e.getRawTimestampWord(), 0xC0000000u | 77u);
    e.ignoreEvent (false);
    EXPECT_EQ (e.getRawTimestampWord(), 0x80000000u | 77u);
    EXPECT_TRUE (e.isArtificial());
}

TEST (EventsQuorEvent, FieldSettersClampOrPack)
{
    QuorEvent e (Type::NoteOn, 0, 0, 1);

    const std::vector<std::pair<int, int>> gains { { -200, -100 }, { 50, 36 }, { -6, -6 }, { 36, 36 } };
    for (auto [in, out] : gains)
    {
        e.setGain (in);
        EXPECT_EQ (e.getGain(), out) << in;
    }

    // The number is cut to its low eight bits first and limited to 127 after that: 316 becomes 60,
    // while 200 survives the cut and is then limited to 127. Clamping first would turn 316 into
    // 127.
    const std::vector<std::pair<int, int>> notes { { 64, 64 }, { 200, 127 }, { 256 + 60, 60 }, { 127, 127 } };
    for (auto [in, out] : notes)
    {
        e.setNoteNumber (in);
        EXPECT_EQ (e.getNoteNumber(), out) << in;
    }

    // The 14-bit wheel value lives in the number and value bytes, seven bits in each, so writing
    // it overwrites the note number and velocity. 0x2345 splits into 69 (low) and 70 (high).
    e.setPitchWheelValue (0x2345);
    EXPECT_EQ (e.getPitchWheelValue(), 0x2345);
    EXPECT_EQ (e.getNoteNumber(), 0x2345 & 127);
    EXPECT_EQ (e.getVelocity(), 0x2345 >> 7);

    e.setFadeTime (1000);
    EXPECT_EQ (e.getFadeTime(), 1000);
}

// 128 and 129 lie just above the MIDI controller range of 0 to 127, so they cannot collide with a
// real controller. The stored number, 7 or 60 here, is ignored for these two types.
TEST (EventsQuorEvent, ControllerNumberOfPitchWheelAndAftertouchIsFixed)
{
    EXPECT_EQ (QuorEvent (Type::PitchBend, 7, 64, 1).getControllerNumber(), 128);
    EXPECT_EQ (QuorEvent (Type::Aftertouch, 60, 64, 1).getControllerNumber(), 129);
    EXPECT_EQ (QuorEvent (Type::Controller, 7, 64, 1).getControllerNumber(), 7);
}

TEST (EventsQuorEvent, PitchAndFrequencyFollowEqualTemperament)
{
    QuorEvent a4 (Type::NoteOn, 69, 100, 1);
    EXPECT_EQ (a4.getPitchFactor(), 1.0);
    EXPECT_EQ (a4.getFrequency(), 440.0);

    QuorEvent e (Type::NoteOn, 57, 100, 1);
    e.setTransposeAmount (12); // an octave up from A3 is A4
    EXPECT_DOUBLE_EQ (e.getFrequency(), 440.0);

    // The transposition of 12 is still set, so the frequency is an octave above 440. The pitch
    // factor reflects the detune alone: it is 2.0, not 4.0.
    e.setCoarseDetune (12);
    EXPECT_DOUBLE_EQ (e.getPitchFactor(), 2.0);
    EXPECT_DOUBLE_EQ (e.getFrequency(), 880.0);

    e.setCoarseDetune (0);
    e.setFineDetune (-100); // one semitone down
    EXPECT_NEAR (e.getFrequency(), 440.0 / std::pow (2.0, 1.0 / 12.0), 1e-9);
}

TEST (EventsQuorEvent, TypeNames)
{
    // The numbers are cast straight to the enum, so this table also fixes the numeric value of
    // each type; inserting a type in the middle breaks it. 14 and 200 have no name of their own
    // and give "Undefined".
    const std::vector<std::pair<int, const char*>> names {
        { 0, "Empty" }, { 1, "NoteOn" }, { 2, "NoteOff" }, { 3, "Controller" }, { 4, "PitchBend" },
        { 5, "Aftertouch" }, { 6, "AllNotesOff" }, { 7, "SongPosition" }, { 8, "MidiStart" },
        { 9, "MidiStop" }, { 10, "VolumeFade" }, { 11, "PitchFade" }, { 12, "TimerEvent" },
        { 13, "ProgramChange" }, { 14, "Undefined" }, { 200, "Undefined" }
    };

    for (auto [value, name] : names)
    {
        EXPECT_STREQ (QuorEvent::getTypeAsString ((Type) value), name);
        EXPECT_STREQ (QuorEvent ((Type) value, 0, 0, 1).getTypeAsString(), name);
    }
}

TEST (EventsQuorEvent, ArtificialConstructors)
{
    // The negative timestamp is clamped to 0, as in setTimestamp.
    const auto timer = QuorEvent::createTimerEvent (3, -5);
    EXPECT_EQ (timer.getType(), Type::TimerEvent);
    EXPECT_EQ (timer.getChannel(), 3);
    EXPECT_EQ (timer.getTimestamp(), 0);
    EXPECT_TRUE (timer.isArtificial());

    const auto fade = QuorEvent::createVolumeFade (42, 1000, -120);
    EXPECT_EQ (fade.getType(), Type::VolumeFade);
    EXPECT_EQ (fade.getChannel(), 1);
    EXPECT_EQ (fade.getFadeTime(), 1000);
    EXPECT_EQ (fade.getGain(), -100);
    EXPECT_EQ (fade.getEventId(), 42);
    EXPECT_TRUE (fade.isArtificial());

    const auto pitch = QuorEvent::createPitchFade (9, 300, -2, 50);
    EXPECT_EQ (pitch.getType(), Type::PitchFade);
    EXPECT_EQ (pitch.getFadeTime(), 300);
    EXPECT_EQ (pitch.getCoarseDetune(), -2);
    EXPECT_EQ (pitch.getFineDetune(), 50);
    EXPECT_EQ (pitch.getGain(), 0);
    EXPECT_EQ (pitch.getEventId(), 9);
}

TEST (EventsQuorEvent, FadeTargetsAreClampedBeforeTheyAreStored)
{
    // The clamp must come before the value is narrowed to a signed byte. Narrowed first, -200
    // would become 56 and then clamp to 36, turning a fade to silence into a boost.
    const std::pair<int, int> gains[] = { { -200, -100 }, { -129, -100 }, { -100, -100 }, { 0, 0 },
                                          { 36, 36 }, { 37, 36 }, { 200, 36 } };

    for (auto [given, stored] : gains)
        EXPECT_EQ (QuorEvent::createVolumeFade (1, 100, given).getGain(), stored) << "target " << given;

    // The limits are exactly those of a signed byte. Without the clamp, 128 would wrap to -128 and
    // -129 to 127, the opposite ends of the range.
    const std::pair<int, int> pitches[] = { { -200, -128 }, { -129, -128 }, { -128, -128 }, { -12, -12 },
                                            { 0, 0 }, { 127, 127 }, { 128, 127 }, { 300, 127 } };

    for (auto [given, stored] : pitches)
    {
        const auto fade = QuorEvent::createPitchFade (1, 100, given, given);
        EXPECT_EQ (fade.getCoarseDetune(), stored) << "coarse " << given;
        EXPECT_EQ (fade.getFineDetune(), stored) << "fine " << given;
    }
}

TEST (EventsQuorEvent, FadeTimesAreClampedToTheFourteenBitsTheyAreStoredIn)
{
    // Packed without a clamp, 16384 ms wrapped to an instant fade and -1 to 16383 ms.
    const std::pair<int, int> times[] = { { 0, 0 }, { 1, 1 }, { 1000, 1000 }, { 16383, 16383 }, { 16384, 16383 },
                                          { 20000, 16383 }, { std::numeric_limits<int>::max(), 16383 },
                                          { -1, 0 }, { -5000, 0 }, { std::numeric_limits<int>::min(), 0 } };

    for (auto [given, stored] : times)
    {
        EXPECT_EQ (QuorEvent::createVolumeFade (1, given, -6).getFadeTime(), stored) << "volume fade " << given;
        EXPECT_EQ (QuorEvent::createPitchFade (1, given, 1, 0).getFadeTime(), stored) << "pitch fade " << given;

        // The setter on an existing event must give the same limits as the two factories.
        QuorEvent e (Type::VolumeFade, 0, 0, 1);
        e.setFadeTime (given);
        EXPECT_EQ (e.getFadeTime(), stored) << "setFadeTime " << given;
    }
}

TEST (EventsQuorEvent, FromMidiMessageTable)
{
    using juce::MidiMessage;

    struct Case { const char* name; MidiMessage message; Type type; int channel; int number; int value; };

    // Number and value are the two data bytes, whatever the type. The wheel position 0x2001 splits
    // into 0x01 and 0x40, and channel pressure, which has one data byte, fills both fields with
    // 77. A note on with velocity 0 becomes a note off, controllers 120 and 123 become AllNotesOff
    // but keep their number, and messages with no matching type leave an empty event on channel 0.
    const std::vector<Case> cases {
        { "note on", MidiMessage::noteOn (2, 60, (juce::uint8) 100), Type::NoteOn, 2, 60, 100 },
        { "note on velocity 0", MidiMessage (0x90, 60, 0), Type::NoteOff, 1, 60, 0 },
        { "note off", MidiMessage::noteOff (16, 61, (juce::uint8) 30), Type::NoteOff, 16, 61, 30 },
        { "pitch wheel", MidiMessage::pitchWheel (3, 0x2001), Type::PitchBend, 3, 0x01, 0x40 },
        { "all notes off", MidiMessage::controllerEvent (1, 123, 0), Type::AllNotesOff, 1, 123, 0 },
        { "all sound off", MidiMessage::controllerEvent (1, 120, 0), Type::AllNotesOff, 1, 120, 0 },
        { "controller", MidiMessage::controllerEvent (4, 7, 99), Type::Controller, 4, 7, 99 },
        { "channel pressure", MidiMessage::channelPressureChange (5, 77), Type::Aftertouch, 5, 77, 77 },
        { "poly aftertouch", MidiMessage::aftertouchChange (6, 64, 33), Type::Aftertouch, 6, 64, 33 },
        { "program change", MidiMessage::programChange (7, 12), Type::ProgramChange, 7, 12, 0 },
        { "sysex", MidiMessage::createSysExMessage ("\x01\x02", 2), Type::Empty, 0, 0, 0 },
        { "midi start", MidiMessage::midiStart(), Type::Empty, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const QuorEvent e (c.message);
        EXPECT_EQ (e.getType(), c.type) << c.name;
        EXPECT_EQ (e.getChannel(), c.channel) << c.name;
        EXPECT_EQ (e.getNoteNumber(), c.number) << c.name;
        EXPECT_EQ (e.getVelocity(), c.value) << c.name;
        EXPECT_FALSE (e.isArtificial()) << c.name;
    }
}

TEST (EventsQuorEvent, FromMidiMessageTimestampIsTruncatedAndClamped)
{
    auto m = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);

    // 12.9 gives 12, so the fraction is cut, not rounded. 1.0e12 does not fit in an int, and
    // converting such a double directly is undefined in C++, so the limit has to apply before the
    // conversion.
    const std::vector<std::pair<double, int>> stamps { { 12.9, 12 }, { -4.0, 0 }, { 1.0e12, 0x0FFFFFFF } };
    for (auto [stamp, expected] : stamps)
    {
        m.setTimeStamp (stamp);
        EXPECT_EQ (QuorEvent (m).getTimestamp(), expected) << stamp;
    }
}

TEST (EventsQuorEvent, ToMidiMessageTable)
{
    auto transposed = QuorEvent (Type::NoteOn, 60, 90, 3);
    transposed.setTransposeAmount (-12);
    auto transposedOff = QuorEvent (Type::NoteOff, 60, 90, 3);
    transposedOff.setTransposeAmount (2);
    auto clampedHigh = QuorEvent (Type::NoteOn, 120, 90, 1);
    clampedHigh.setTransposeAmount (24);

    struct Case { const char* name; QuorEvent event; std::vector<int> bytes; };

    // The low half of the status byte is the channel minus one, so channel 3 gives 0x92.
    // Transposition is added to the note and limited: 60 - 12 is 48, and 120 + 24 stays on 127. A
    // note off is written with velocity 0 although the event holds 90, and AllNotesOff ignores its
    // stored 5 and 5. Timer events and volume fades have no MIDI form and become an empty sysex,
    // F0 F7.
    const std::vector<Case> cases {
        { "note on", transposed, { 0x92, 48, 90 } },
        { "note off", transposedOff, { 0x82, 62, 0 } },
        { "transposed beyond 127 stays on 127", clampedHigh, { 0x90, 127, 90 } },
        { "controller", QuorEvent (Type::Controller, 7, 99, 16), { 0xBF, 7, 99 } },
        { "pitch bend", QuorEvent (Type::PitchBend, 0x01, 0x40, 1), { 0xE0, 0x01, 0x40 } },
        { "aftertouch", QuorEvent (Type::Aftertouch, 64, 33, 2), { 0xA1, 64, 33 } },
        { "all notes off", QuorEvent (Type::AllNotesOff, 5, 5, 1), { 0xB0, 123, 0 } },
        { "program change", QuorEvent (Type::ProgramChange, 12, 0, 4), { 0xC3, 12 } },
        { "channel 0 is clamped to 1", QuorEvent (Type::Controller, 1, 2, 0), { 0xB0, 1, 2 } },
        { "channel 20 is clamped to 16", QuorEvent (Type::Controller, 1, 2, 20), { 0xBF, 1, 2 } },
        { "timer event", QuorEvent::createTimerEvent (1, 0), { 0xF0, 0xF7 } },
        { "volume fade", QuorEvent::createVolumeFade (1, 10, 0), { 0xF0, 0xF7 } },
    };

    for (const auto& c : cases)
    {
        const auto m = c.event.toMidiMessage();
        // This must stop the test on a mismatch, since the loop below would otherwise read past
        // the end of a shorter message.
        ASSERT_EQ (m.getRawDataSize(), (int) c.bytes.size()) << c.name;
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ (m.getRawData()[i], c.bytes[i]) << c.name << " byte " << i;
        EXPECT_EQ (m.getTimeStamp(), 0.0) << c.name;
    }
}

TEST (EventsQuorEvent, MidiRoundTripKeepsTheMessage)
{
    // These kinds survive both conversions. A note off with a velocity would not, as it is written
    // back with 0, and channel pressure would return as a three-byte aftertouch message.
    const juce::MidiMessage messages[] = { juce::MidiMessage::noteOn (9, 36, (juce::uint8) 127),
                                           juce::MidiMessage::controllerEvent (2, 74, 12),
                                           juce::MidiMessage::pitchWheel (1, 12345),
                                           juce::MidiMessage::programChange (11, 99) };

    for (const auto& m : messages)
    {
        const auto back = QuorEvent (m).toMidiMessage();
        EXPECT_EQ (back.getDescription(), m.getDescription());
    }
}

} // namespace events_quor_event_tests_testfile
