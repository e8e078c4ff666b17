#pragma once

// Included by exactly one source of every fuzz program. libFuzzer reads its flags after this
// hook, so each run gets a per-input time limit of 5 seconds unless the command line sets its
// own "-timeout=": an input that makes a reader loop without end is then reported as a
// finding (a "timeout" crash file) instead of stalling the run.
//
// A program may name other default flags by defining QUOR_FUZZ_DEFAULT_FLAGS before the
// include (a comma-separated list of "-name=value" strings); each one applies unless the
// command line sets the same flag.

#include <cstring>
#include <vector>

#ifndef QUOR_FUZZ_DEFAULT_FLAGS
 #define QUOR_FUZZ_DEFAULT_FLAGS "-timeout=5"
#endif

namespace quor::fuzz
{
/** Puts the default flags in front of the command line's (which win). */
inline int applyDefaultFlags (int* argc, char*** argv)
{
    static char defaults[][32] = { QUOR_FUZZ_DEFAULT_FLAGS };
    static std::vector<char*> arguments;
    arguments.assign (*argv, *argv + *argc);
    auto insertAt = arguments.begin() + (arguments.empty() ? 0 : 1);

    for (auto* flag : defaults)
    {
        const auto nameLength = (size_t) (std::strchr (flag, '=') - flag + 1);
        bool given = false;

        for (int i = 1; i < *argc; ++i)
            given = given || std::strncmp ((*argv)[i], flag, nameLength) == 0;

        if (! given)
            insertAt = arguments.insert (insertAt, flag) + 1;
    }

    const auto count = (int) arguments.size();
    arguments.push_back (nullptr);

    *argc = count;
    *argv = arguments.data();
    return 0;
}
} // namespace quor::fuzz

// A program with an initialisation of its own defines QUOR_FUZZ_OWN_INITIALIZE before the
// include and calls quor::fuzz::applyDefaultFlags from its LLVMFuzzerInitialize.
#ifndef QUOR_FUZZ_OWN_INITIALIZE
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    return quor::fuzz::applyDefaultFlags (argc, argv);
}
#endif
