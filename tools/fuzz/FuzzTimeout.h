#pragma once

// Included by exactly one source of every fuzz program. libFuzzer reads its flags after this
// hook, so each run gets a per-input time limit of 5 seconds unless the command line sets its
// own "-timeout=": an input that makes a reader loop without end is then reported as a
// finding (a "timeout" crash file) instead of stalling the run.

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp ((*argv)[i], "-timeout=", 9) == 0)
            return 0;

    static char timeoutFlag[] = "-timeout=5";
    static std::vector<char*> arguments;
    arguments.assign (*argv, *argv + *argc);
    arguments.insert (arguments.begin() + (arguments.empty() ? 0 : 1), timeoutFlag);
    const auto count = (int) arguments.size();
    arguments.push_back (nullptr);

    *argc = count;
    *argv = arguments.data();
    return 0;
}
