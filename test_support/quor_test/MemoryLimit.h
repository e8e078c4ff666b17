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

} // namespace quor::test
