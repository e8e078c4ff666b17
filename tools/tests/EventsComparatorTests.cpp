/*
 * Checks the event comparators against a table of event pairs, then checks that two field setters
 * leave the rest of an event alone. Each row of the table holds two events and the answer expected
 * from every comparator, and each pair goes through the named functions first and the functions
 * fetched by index second, so both routes must agree.
 */
#include "tools/events/QuorEventComparators.h"

#include <gtest/gtest.h>

namespace
{
using quor::QuorEvent;
using Type = QuorEvent::Type;
namespace cmp = quor::event_comparators;

// Id and timestamp default to 0, so rows that leave out the id compare as having the same event
// id. Number, value and channel are cut to one byte, so 256 would become 0.
QuorEvent event (Type t, int number, int value, int channel, int id = 0, int timestamp = 0)
{
    QuorEvent e (t, (uint8_t) number, (uint8_t) value, (uint8_t) channel);
    e.setEventId (id);
    e.setTimestamp (timestamp);
    return e;
}

TEST (EventsComparators, EachKindDecidesByItsFields)
{
    struct Case
    {
        const char* what;
        QuorEvent a, b;
        // Expected answers, in the order of comparator indexes 0 to 3. Two identical note-offs
        // give true, true, false, true, because the number and velocity comparison accepts
        // note-ons only.
        bool bitwise, id, numberAndVelocity, numberAndChannel;
    };

    const Case cases[] = {
        { "same note, channel 1", event (Type::NoteOn, 60, 100, 1), event (Type::NoteOn, 60, 100, 1), true, true, true, true },
        { "60 and 64 on one channel", event (Type::NoteOn, 60, 100, 1), event (Type::NoteOn, 64, 100, 1), false, true, false, false },
        { "same note, other channel", event (Type::NoteOn, 60, 100, 1), event (Type::NoteOn, 60, 100, 2), false, true, true, false },
        { "same note, other velocity", event (Type::NoteOn, 60, 100, 1), event (Type::NoteOn, 60, 90, 1), false, true, false, true },
        { "note-offs are not note-ons", event (Type::NoteOff, 60, 0, 1), event (Type::NoteOff, 60, 0, 1), true, true, false, true },
        { "other ids", event (Type::NoteOn, 60, 100, 1, 7), event (Type::NoteOn, 60, 100, 1, 8), false, false, true, true },
        { "only the timestamp differs", event (Type::NoteOn, 60, 100, 1, 7, 5), event (Type::NoteOn, 60, 100, 1, 7, 6), false, true, true, true },
        { "note 0 is a note like any other", event (Type::NoteOn, 0, 1, 3), event (Type::NoteOn, 0, 1, 3), true, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (cmp::bitwiseEqual (c.a, c.b), c.bitwise);
        EXPECT_EQ (cmp::sameEventId (c.a, c.b), c.id);
        EXPECT_EQ (cmp::sameNoteNumberAndVelocity (c.a, c.b), c.numberAndVelocity);
        EXPECT_EQ (cmp::sameNoteNumberAndChannel (c.a, c.b), c.numberAndChannel);

        // The stored functions are the same comparisons.
        EXPECT_EQ (cmp::getComparator (0) (c.a, c.b), c.bitwise);
        EXPECT_EQ (cmp::getComparator (1) (c.a, c.b), c.id);
        EXPECT_EQ (cmp::getComparator (2) (c.a, c.b), c.numberAndVelocity);
        EXPECT_EQ (cmp::getComparator (3) (c.a, c.b), c.numberAndChannel);
    }

    auto ignored = event (Type::NoteOn, 60, 100, 1);
    ignored.ignoreEvent (true);
    EXPECT_FALSE (cmp::bitwiseEqual (ignored, event (Type::NoteOn, 60, 100, 1))) << "the flags are bytes too";

    // An index outside 0 to 3 gives an empty function, so test the result before calling it.
    EXPECT_FALSE ((bool) cmp::getComparator (4));
    EXPECT_FALSE ((bool) cmp::getComparator (-1));
}

TEST (EventsQuorEventFields, NumberByteAndTypeSettersKeepEverythingElse)
{
    auto e = event (Type::Controller, 7, 99, 2, 11, 300);
    // Set before the setters run, so the last check can show that the flag survives them.
    e.ignoreEvent (true);

    e.setNumberByte (129);
    EXPECT_EQ (e.getNoteNumber(), 129) << "not capped like setNoteNumber";
    // Only the low byte is kept: 0x1ff becomes 0xff, or 255.
    e.setNumberByte (0x1ff);
    EXPECT_EQ (e.getNoteNumber(), 0xff);

    e.setType (Type::PitchBend);
    EXPECT_EQ (e.getType(), Type::PitchBend);
    EXPECT_EQ (e.getVelocity(), 99);
    EXPECT_EQ (e.getChannel(), 2);
    EXPECT_EQ (e.getEventId(), 11);
    EXPECT_EQ (e.getTimestamp(), 300);
    EXPECT_TRUE (e.isIgnored());
}

} // namespace
