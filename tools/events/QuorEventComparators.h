#pragma once

#include "tools/events/QuorEvent.h"

#include <functional>

namespace quor
{

/** The four ways a list of events (the script unordered stack in event mode) can decide that
    two events are the same. The values are the list's compare constants.

    Plain functions of two events, safe on any thread (they read only their arguments). */
namespace event_comparators
{
enum class Kind
{
    BitwiseEqual = 0,          // all 16 bytes
    EventId = 1,               // the 16-bit event ids
    NoteNumberAndVelocity = 2, // both note-ons with equal number and value
    NoteNumberAndChannel = 3,  // equal number and equal channel
    numKinds
};

using Function = std::function<bool (const QuorEvent&, const QuorEvent&)>;

bool bitwiseEqual (const QuorEvent& a, const QuorEvent& b) noexcept;
bool sameEventId (const QuorEvent& a, const QuorEvent& b) noexcept;
bool sameNoteNumberAndVelocity (const QuorEvent& a, const QuorEvent& b) noexcept;

/** Number and channel both equal. (Comparing only that both numbers are set would make note
    60 equal to note 64 of the same channel.) */
bool sameNoteNumberAndChannel (const QuorEvent& a, const QuorEvent& b) noexcept;

/** The comparator of a compare constant; an empty function for a value outside 0 ... 3. */
Function getComparator (int kind);
} // namespace event_comparators

} // namespace quor
