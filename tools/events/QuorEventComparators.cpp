/*
 * Offers four stateless equality tests for events and a lookup that wraps the chosen one in a
 * std::function.
 */
#include "tools/events/QuorEventComparators.h"

#include <cstring>

namespace quor::event_comparators
{

bool bitwiseEqual (const QuorEvent& a, const QuorEvent& b) noexcept
{
    uint64_t wa[2], wb[2];
    std::memcpy (wa, &a, sizeof (wa));
    std::memcpy (wb, &b, sizeof (wb));
    return wa[0] == wb[0] && wa[1] == wb[1];
}

bool sameEventId (const QuorEvent& a, const QuorEvent& b) noexcept
{
    return a.getEventId() == b.getEventId();
}

bool sameNoteNumberAndVelocity (const QuorEvent& a, const QuorEvent& b) noexcept
{
    // An event that is not a note-on doesn't even match itself here.
    return a.isNoteOn() && b.isNoteOn() && a.getNoteNumber() == b.getNoteNumber() && a.getVelocity() == b.getVelocity();
}

bool sameNoteNumberAndChannel (const QuorEvent& a, const QuorEvent& b) noexcept
{
    // The type is not compared, so a note-on and a note-off for note 60 on channel 1 are equal.
    return a.getNoteNumber() == b.getNoteNumber() && a.getChannel() == b.getChannel();
}

Function getComparator (int kind)
{
    switch (kind)
    {
        case (int) Kind::BitwiseEqual:          return Function (&bitwiseEqual);
        case (int) Kind::EventId:               return Function (&sameEventId);
        case (int) Kind::NoteNumberAndVelocity: return Function (&sameNoteNumberAndVelocity);
        case (int) Kind::NoteNumberAndChannel:  return Function (&sameNoteNumberAndChannel);
        // Calling an empty std::function throws, so callers must test the result before using it.
        default:                                return {};
    }
}

} // namespace quor::event_comparators
