/*
 * Tests a fixed-size event buffer that keeps its events sorted by timestamp. Most tests fill a
 * buffer from a list of timestamps, run one operation and compare the result as pairs of timestamp
 * and tag. The tag is stored in the velocity and shows which event ended up where when timestamps
 * are equal. Events changed through an iterator's pointer change in the buffer itself, which is
 * how the sorting and ignore tests set up their state.
 */
#include "tools/events/QuorEventBuffer.h"

#include <gtest/gtest.h>
#include <vector>

namespace events_event_buffer_tests_testfile
{

using quor::QuorEvent;
using quor::QuorEventBuffer;

namespace events_buffer_tests
{
// A note-on whose velocity tags it, so tests can follow the order of equal timestamps.
QuorEvent tagged (int timestamp, int tag)
{
    QuorEvent e (QuorEvent::Type::NoteOn, 60, (uint8_t) tag, 1);
    e.setTimestamp (timestamp);
    return e;
}

// Reads the used slots only, so leftovers beyond the count never show up in a comparison.
std::vector<std::pair<int, int>> contents (const QuorEventBuffer& b)
{
    std::vector<std::pair<int, int>> result;
    for (int i = 0; i < b.getNumUsed(); ++i)
        result.emplace_back (b.getEvent (i).getTimestamp(), b.getEvent (i).getVelocity());
    return result;
}

// Tags count from 1 in list order, whatever position an event is sorted to: { 5, 3 } stores 3 with
// tag 2 ahead of 5 with tag 1.
void fill (QuorEventBuffer& b, const std::vector<int>& timestamps)
{
    int tag = 1;
    for (int t : timestamps)
        b.addEvent (tagged (t, tag++));
}
} // namespace events_buffer_tests

using namespace events_buffer_tests;
using Contents = std::vector<std::pair<int, int>>;

TEST (EventsEventBuffer, InsertionKeepsTimestampOrderAndArrivalOrderOfEqualTimes)
{
    QuorEventBuffer b;
    fill (b, { 5, 3, 5, 0, 3 });
    EXPECT_EQ (contents (b), (Contents { { 0, 4 }, { 3, 2 }, { 3, 5 }, { 5, 1 }, { 5, 3 } }));
}

TEST (EventsEventBuffer, FullBufferDropsTheNextEvent)
{
    QuorEventBuffer b;
    for (int i = 0; i < QuorEventBuffer::bufferSize; ++i)
        ASSERT_TRUE (b.addEvent (tagged (i, 1)));

    const auto before = contents (b);
    // Timestamp 0 would sort near the front, so comparing the whole contents shows that a refused
    // event neither shifts nor replaces a stored one.
    EXPECT_FALSE (b.addEvent (tagged (0, 99)));
    EXPECT_EQ (contents (b), before);
    EXPECT_EQ (b.getNumUsed(), 256);
}

TEST (EventsEventBuffer, ClearZeroesUsedSlotsAndGetEventReadsAnySlot)
{
    QuorEventBuffer b;
    fill (b, { 1, 2, 3 });
    EXPECT_EQ (b.getEvent (1).getTimestamp(), 2);
    b.clear();
    EXPECT_EQ (b.getNumUsed(), 0);
    EXPECT_EQ (b.getEvent (1), QuorEvent());
    // Slot 200 was never filled, while 300 and -1 lie outside the 256 slots. All three read as a
    // default event.
    EXPECT_EQ (b.getEvent (200), QuorEvent());
    EXPECT_EQ (b.getEvent (300), QuorEvent());
    EXPECT_EQ (b.getEvent (-1), QuorEvent());
}

TEST (EventsEventBuffer, SubtractAndMultiplyClampTimestamps)
{
    QuorEventBuffer b;
    fill (b, { 2, 10, 20 });
    auto flagged = tagged (30, 4);
    flagged.ignoreEvent (true);
    b.addEvent (flagged);

    // 2 and 10 would turn negative and stop at 0, while 20 becomes 5 and 30 becomes 15. The order
    // is unchanged, so the flagged event stays at index 3.
    b.subtractFromTimeStamps (15);
    EXPECT_EQ (contents (b), (Contents { { 0, 1 }, { 0, 2 }, { 5, 3 }, { 15, 4 } }));
    EXPECT_TRUE (b.getEvent (3).isIgnored());

    b.multiplyTimeStamps (3);
    EXPECT_EQ (contents (b), (Contents { { 0, 1 }, { 0, 2 }, { 15, 3 }, { 45, 4 } }));

    // 45 times this factor doesn't fit in 32 bits, so the result must saturate instead of
    // wrapping. The low 30 bits of the raw word end up all set, of which getTimestamp reports
    // 0x0FFFFFFF, and the ignore flag is kept.
    b.multiplyTimeStamps (0x7FFFFFFF);
    EXPECT_EQ (b.getEvent (3).getTimestamp(), 0x0FFFFFFF);
    EXPECT_EQ (b.getEvent (3).getRawTimestampWord() & 0x3FFFFFFFu, 0x3FFFFFFFu);
    EXPECT_TRUE (b.getEvent (3).isIgnored());

    b.subtractFromTimeStamps (-5); // a negative amount moves events later
    EXPECT_EQ (b.getEvent (0).getTimestamp(), 5);
}

TEST (EventsEventBuffer, AlignToRasterPullsLateEventsIntoTheBlock)
{
    QuorEventBuffer b;
    fill (b, { 0, 63, 64, 70 });
    auto flagged = tagged (64, 5);
    flagged.setArtificial();
    // Added last, but sorted behind the other event at 64 and ahead of the one at 70, which puts
    // it at index 3.
    b.addEvent (flagged);

    // 0 and 63 lie below the limit and stay. 64 and 70 are at or past it and come out one lower,
    // as 63 and 69.
    b.alignEventsToRaster (64);
    EXPECT_EQ (contents (b), (Contents { { 0, 1 }, { 63, 2 }, { 63, 3 }, { 63, 5 }, { 69, 4 } }));
    EXPECT_TRUE (b.getEvent (3).isArtificial());

    QuorEventBuffer atZero;
    fill (atZero, { 0 });
    // Here the event already sits at the limit, but its timestamp must not drop below 0.
    atZero.alignEventsToRaster (0);
    EXPECT_EQ (atZero.getEvent (0).getTimestamp(), 0);
}

TEST (EventsEventBuffer, SortRestoresOrderAfterInPlaceChanges)
{
    QuorEventBuffer b;
    fill (b, { 1, 2, 3, 4 });

    QuorEventBuffer::Iterator it (b);
    // Writing through the pointer doesn't move the event, so the buffer reads 9, 2, 3, 4 until it
    // is sorted.
    it.getNextEventPointer()->setTimestamp (9); // the reader may change events in place
    b.sortTimeStamps();

    std::vector<int> times;
    for (auto [t, tag] : contents (b))
        times.push_back (t);
    EXPECT_EQ (times, (std::vector<int> { 2, 3, 4, 9 }));

    // Two events are the smallest buffer that can be out of order.
    QuorEventBuffer two;
    fill (two, { 1, 2 });
    QuorEventBuffer::Iterator it2 (two);
    it2.getNextEventPointer()->setTimestamp (5);
    two.sortTimeStamps();
    EXPECT_EQ (contents (two), (Contents { { 2, 2 }, { 5, 1 } }));
}

TEST (EventsEventBuffer, MoveEventsBelowAndAboveTable)
{
    // The limit is exclusive for below and inclusive for above: below 5 takes 0, 4 and 4, and
    // above 4 takes 4, 4 and 8. In the target, moved events go behind one that already has the
    // same timestamp, so tag 9 comes before tags 2 and 3.
    struct Case { const char* name; bool below; int limit; Contents remaining; Contents moved; };

    // Source timestamps 0, 4, 4, 8 (tags 1-4); the target already holds one event at 4 (tag 9).
    const std::vector<Case> cases {
        { "below 0 moves nothing", true, 0, { { 0, 1 }, { 4, 2 }, { 4, 3 }, { 8, 4 } }, { { 4, 9 } } },
        { "below 5", true, 5, { { 8, 4 } }, { { 0, 1 }, { 4, 9 }, { 4, 2 }, { 4, 3 } } },
        { "below everything", true, 100, {}, { { 0, 1 }, { 4, 9 }, { 4, 2 }, { 4, 3 }, { 8, 4 } } },
        { "above 4", false, 4, { { 0, 1 } }, { { 4, 9 }, { 4, 2 }, { 4, 3 }, { 8, 4 } } },
        { "above the last moves nothing", false, 9, { { 0, 1 }, { 4, 2 }, { 4, 3 }, { 8, 4 } }, { { 4, 9 } } },
        { "above 0 moves all", false, 0, {}, { { 0, 1 }, { 4, 9 }, { 4, 2 }, { 4, 3 }, { 8, 4 } } },
    };

    for (const auto& c : cases)
    {
        QuorEventBuffer source, target;
        fill (source, { 0, 4, 4, 8 });
        target.addEvent (tagged (4, 9));

        if (c.below)
            source.moveEventsBelow (target, c.limit);
        else
            source.moveEventsAbove (target, c.limit);

        EXPECT_EQ (contents (source), c.remaining) << c.name;
        EXPECT_EQ (contents (target), c.moved) << c.name;

        // Slots freed by the move must read as default events again. The source began with four
        // events, so slots up to 3 are checked.
        for (int i = source.getNumUsed(); i < 4; ++i)
            EXPECT_EQ (source.getEvent (i), QuorEvent()) << c.name << " slot " << i;
    }
}

TEST (EventsEventBuffer, MovingIntoAFullTargetDropsTheOverflow)
{
    QuorEventBuffer source, target;
    for (int i = 0; i < 255; ++i)
        target.addEvent (tagged (100, 1));

    fill (source, { 1, 2, 3 });
    // Only one slot is free. The event at 1 takes it and sorts ahead of those at 100, while 2 and
    // 3 are lost: the source is emptied even of events the target could not accept.
    source.moveEventsBelow (target, 10);

    EXPECT_EQ (source.getNumUsed(), 0);
    EXPECT_EQ (target.getNumUsed(), 256);
    EXPECT_EQ (target.getEvent (0).getTimestamp(), 1);
}

TEST (EventsEventBuffer, CopyAndAddEvents)
{
    QuorEventBuffer a, b;
    fill (a, { 3, 7 });
    fill (b, { 1, 2, 5, 9 });

    QuorEventBuffer copy;
    copy.copyFrom (b);
    EXPECT_EQ (contents (copy), contents (b));

    copy.copyFrom (a); // takes over the count; slots beyond are left as they were
    EXPECT_EQ (copy.getNumUsed(), 2);
    // Slot 2 still holds the 5 copied from b, so only getNumUsed tells which slots are current.
    EXPECT_EQ (copy.getEvent (2).getTimestamp(), 5);

    // Merges by timestamp instead of appending, so b's 5 lands between a's 3 and 7.
    a.addEvents (b);
    EXPECT_EQ (contents (a), (Contents { { 1, 1 }, { 2, 2 }, { 3, 1 }, { 5, 3 }, { 7, 2 }, { 9, 4 } }));
}

TEST (EventsEventBuffer, IteratorSkipsIgnoredEventsWhenAsked)
{
    QuorEventBuffer b;
    fill (b, { 1, 2, 3 });
    QuorEventBuffer::Iterator marker (b);
    // Flags the event at timestamp 1 inside the buffer, so iterators created later see it as
    // ignored.
    marker.getNextEventPointer()->ignoreEvent (true);

    QuorEventBuffer::Iterator all (b);
    int count = 0;
    while (all.getNextEventPointer (false) != nullptr)
        ++count;
    EXPECT_EQ (count, 3);

    QuorEventBuffer::Iterator skipping (b);
    QuorEvent e;
    int position = -1;
    std::vector<int> positions;
    // Ignored events are skipped by default here. The position written back is the event's
    // timestamp, not its index: the remaining events sit at indexes 1 and 2 but report 2 and 3.
    while (skipping.getNextEvent (e, position))
        positions.push_back (position);
    EXPECT_EQ (positions, (std::vector<int> { 2, 3 }));

    QuorEventBuffer empty;
    // A const iterator can still be asked for the next event, and an empty buffer gives null at
    // once.
    const QuorEventBuffer::Iterator constIt (empty);
    EXPECT_EQ (constIt.getNextEventPointer (true), nullptr);
}

} // namespace events_event_buffer_tests_testfile
