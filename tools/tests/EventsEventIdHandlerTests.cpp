/*
 * Checks how a handler gives out event ids, keeps artificial events and finds the id that belongs
 * to a note-off, then how choke messages travel between listeners and how the unordered event list
 * removes elements. Tests that need a handler build their own Fixture, so the id counter and the
 * stored events start afresh in each. Ids set by hand, such as 77 or 88, differ from those the
 * counter has given out, so a result shows which store it came from.
 */
#include "tools/events/EventIdHandler.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace events_event_id_handler_tests_testfile
{

using quor::EventIdHandler;
using quor::QuorEvent;
using quor::QuorEventBuffer;
using quor::UnorderedEventList;

namespace events_id_tests
{
// Channel comes before number here, while the QuorEvent constructor takes the number first and the
// channel last. Both are narrowed to uint8_t, so they must fit in 0 to 255.
QuorEvent note (QuorEvent::Type type, int channel, int number)
{
    return QuorEvent (type, (uint8_t) number, 100, (uint8_t) channel);
}

struct Fixture
{
    // Must stay above the handler: members are built in declaration order, and the handler's
    // constructor is given this buffer.
    QuorEventBuffer master;
    std::unique_ptr<EventIdHandler> handler = std::make_unique<EventIdHandler> (master);
};

struct RecordingChokeListener : EventIdHandler::ChokeListener
{
    explicit RecordingChokeListener (int group) { setChokeGroup (group); }
    void chokeMessageSent() override { ++calls; }
    int calls = 0;
};
} // namespace events_id_tests

using namespace events_id_tests;
using Type = QuorEvent::Type;

// Id 0 means "none" in the id tables, so the counter wraps from 65535 to 1.
TEST (EventsEventIdHandler, IdsCountFromOneAndWrapAtSixteenBitsSkippingZero)
{
    Fixture f;
    auto e = note (Type::NoteOn, 1, 60);

    f.handler->assignEventId (e);
    EXPECT_EQ (e.getEventId(), 1);
    f.handler->assignEventId (e);
    EXPECT_EQ (e.getEventId(), 2);

    // The counter stands at 2, so the 65533 passes from i = 2 to 65534 bring it to 65535, the last
    // id before the wrap.
    for (int i = 2; i < 65535; ++i)
        f.handler->assignEventId (e);
    EXPECT_EQ (e.getEventId(), 65535);

    f.handler->assignEventId (e);
    EXPECT_EQ (e.getEventId(), 1);
    f.handler->assignEventId (e);
    EXPECT_EQ (e.getEventId(), 2);
    // Reserving draws on the same counter without needing an event, so it continues after 2.
    EXPECT_EQ (f.handler->reserveEventId(), 3);
}

TEST (EventsEventIdHandler, ArtificialStoreSlotsRepeatEvery16384Ids)
{
    Fixture f;
    auto e = note (Type::NoteOn, 2, 64);
    e.setEventId (5);
    f.handler->storeArtificialEvent (e);

    EXPECT_TRUE (f.handler->isArtificialEventActive (5));
    // 16389 is 16384 + 5 and shares the slot of id 5. The answer is per slot, not per full id.
    EXPECT_TRUE (f.handler->isArtificialEventActive (16389));
    EXPECT_FALSE (f.handler->isArtificialEventActive (6));

    // Popping through the other id hands out the event stored under 5 and empties the slot, so the
    // second pop below gets a default event.
    EXPECT_EQ (f.handler->popArtificialEvent (16389), e);
    EXPECT_FALSE (f.handler->isArtificialEventActive (5));
    EXPECT_EQ (f.handler->popArtificialEvent (5), QuorEvent());
}

TEST (EventsEventIdHandler, NoteOffFindsItsNoteOn)
{
    Fixture f;

    auto artificialOn = note (Type::NoteOn, 3, 62);
    f.handler->assignEventId (artificialOn); // id 1, recorded for channel 3, note 62

    auto realOn = note (Type::NoteOn, 4, 70);
    realOn.setEventId (77);
    // The call returns a reference, so this assignment writes into the handler's own table.
    f.handler->getRealNoteOnEvent (4, 70) = realOn;

    auto overlapping = note (Type::NoteOn, 5, 71);
    overlapping.setEventId (88);
    f.handler->getOverlappingNoteOns().insert (overlapping);

    auto artificialWithId = note (Type::NoteOff, 3, 62);
    artificialWithId.setArtificial();
    // An id already in the note-off wins over the recorded one: the result is 9, not 1.
    artificialWithId.setEventId (9);

    auto artificialWithoutId = note (Type::NoteOff, 3, 62);
    artificialWithoutId.setArtificial();

    struct Case { const char* name; QuorEvent noteOff; int expected; };
    // Channel and number must both match. Note 70 is held on channel 4, so the last case, on
    // channel 1, gets 0.
    const std::vector<Case> cases {
        { "artificial with its own id", artificialWithId, 9 },
        { "artificial looks up the last id", artificialWithoutId, 1 },
        { "real finds the held note-on", note (Type::NoteOff, 4, 70), 77 },
        { "real finds an overlapping note-on", note (Type::NoteOff, 5, 71), 88 },
        { "real without a note-on gets 0", note (Type::NoteOff, 6, 10), 0 },
        { "same note, other channel", note (Type::NoteOff, 1, 70), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (f.handler->getEventIdForNoteOff (c.noteOff), c.expected) << c.name;
}

TEST (EventsEventIdHandler, ChokeMessagesReachOnlyOtherMembersOfTheGroup)
{
    Fixture f;
    RecordingChokeListener a (1), b (1), c (2), none1 (0), none2 (0);
    auto gone = std::make_unique<RecordingChokeListener> (1);

    // Adding a second time must not make a receive its own message.
    for (auto* l : std::vector<EventIdHandler::ChokeListener*> { &a, &b, &c, &none1, &none2, gone.get(), &a })
        f.handler->addChokeListener (l);

    gone.reset(); // a dead weak reference is skipped

    f.handler->sendChokeMessage (&a, {});
    EXPECT_EQ (a.calls, 0);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (c.calls, 0);

    // Group 0 means no group, so two listeners that share it do not choke each other.
    f.handler->sendChokeMessage (&none1, {});
    EXPECT_EQ (none2.calls, 0);

    f.handler->removeChokeListener (&b);
    f.handler->sendChokeMessage (&a, {});
    EXPECT_EQ (b.calls, 1);
}

TEST (EventsEventIdHandler, HeldEventListRemovesByMovingTheLast)
{
    UnorderedEventList list;
    const auto a = note (Type::NoteOn, 1, 1), b = note (Type::NoteOn, 1, 2), c = note (Type::NoteOn, 1, 3);
    list.insert (a);
    list.insert (b);
    list.insert (c);

    // Removing index 0 from a, b, c moves c into the gap and leaves c, b. An index kept across a
    // removal may therefore name another event.
    EXPECT_TRUE (list.removeElementAt (0));
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0], c);
    EXPECT_EQ (list[1], b);
    // Reading just past the end gives a default event, and removing there reports false and
    // changes nothing.
    EXPECT_EQ (list[2], QuorEvent());
    EXPECT_FALSE (list.removeElementAt (2));
    EXPECT_EQ (list.size(), 2);
    EXPECT_EQ (UnorderedEventList::capacity(), 256);
}

} // namespace events_event_id_handler_tests_testfile
