#pragma once

#include "tools/platform/ProcessGroupChild.h"

namespace quor::test
{

/** What the pipe of a child program carries for each choice of streams, when the program
    writes "out" and a line feed to its output and then "err" and a line feed to its errors.
    One table for every starter that hands the choice on to ProcessGroupChild. */
struct StreamsCase
{
    ProcessGroupChild::Streams streams;
    const char* expected;
};

inline constexpr StreamsCase streamsCases[] = {
    { ProcessGroupChild::Streams::outputAndErrors, "out\nerr\n" },
    { ProcessGroupChild::Streams::outputOnly, "out\n" },
    { ProcessGroupChild::Streams::errorsOnly, "err\n" },
};

} // namespace quor::test
