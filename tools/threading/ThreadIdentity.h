#pragma once

#include <cstdint>

namespace quor
{

/** A number for the calling thread that no other thread of the process ever gets, not even
    one started after it ended. The system's thread ids are reused (a joined thread's handle is
    commonly the next new thread's), so a record kept by id takes a new thread for the ended one;
    a record kept by this number cannot.

    Numbers count up from 1 in the order threads first ask; none (0) names no thread.

    Any thread, the audio thread included: the number is one plain thread-local word, set from
    one process-wide atomic counter the first time its thread asks, with no lock, no allocation
    and nothing registered for the thread's end.
*/
struct ThreadIdentity
{
    using Number = std::uint64_t;
    static constexpr Number none = 0;

    static Number current() noexcept;
};

} // namespace quor
