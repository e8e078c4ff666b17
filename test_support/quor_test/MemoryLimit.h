#pragma once

#include <cstddef>
#include <functional>

namespace quor::test
{

/** Runs work in a forked copy of the test process whose address space may grow by
    at most maxBytes; true when it finished there. An allocation past the limit
    fails inside the copy (a crash or std::bad_alloc), which shows as false, so a
    decoder that reserves what a hostile input claims is caught even when it never
    touches the memory. work must not use gtest assertions (the copy's results are
    not seen) and should throw or abort to report its own faults.

    Under the address or thread sanitizer, whose shadow memory makes the address
    space meaningless, and where fork is not available, work runs in place and the
    limit is not checked.
*/
bool runsWithinMemory (std::size_t maxBytes, const std::function<void()>& work);

/** True where runsWithinMemory really checks its limit. */
bool canLimitMemory() noexcept;

/** The process's current address-space size in bytes (0 where it cannot be read). */
std::size_t currentAddressSpace();

/** Limits this process's address space to what it has now plus headroomBytes; false when
    the limit cannot be set. It also keeps malloc to one arena from here on: glibc gives
    every new thread that allocates an arena of its own, which reserves 64 MB of address
    space up front, so a library that starts a pool of threads would otherwise exhaust the
    headroom on reservations (and fail to start a thread, depending on which threads the
    scheduler lets allocate first) before the work allocates anything. */
bool limitAddressSpace (std::size_t headroomBytes);

} // namespace quor::test
