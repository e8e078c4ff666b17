/*
 * Runs work in a forked child under a lowered RLIMIT_AS and turns the child's exit status into a
 * bool. The child calls limitAddressSpace, which adds the headroom to the size currentAddressSpace
 * reads from /proc, while the parent waits. The limit is set after the fork, so the parent keeps
 * its own.
 */
#include "MemoryLimit.h"

#include <cstdio>
#include <unistd.h>

#if defined (__linux__)
 #include <malloc.h>
 #include <sys/resource.h>
 #include <sys/wait.h>
#endif

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define QUOR_TEST_UNDER_SANITIZER 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define QUOR_TEST_UNDER_SANITIZER 1
 #endif
#endif

namespace quor::test
{

std::size_t currentAddressSpace()
{
    unsigned long pages = 0;

    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%lu", &pages) != 1)
            pages = 0;

        std::fclose (f);
    }

    return (std::size_t) pages * (std::size_t) sysconf (_SC_PAGESIZE);
}

bool limitAddressSpace (std::size_t headroomBytes)
{
#if defined (__linux__)
    const auto current = currentAddressSpace();

    if (current == 0)
        return false;

    mallopt (M_ARENA_MAX, 1);

    rlimit limit {};
    getrlimit (RLIMIT_AS, &limit);
    limit.rlim_cur = (rlim_t) (current + headroomBytes);

    // A soft limit above the hard one makes setrlimit fail, so the headroom shrinks to what the
    // hard limit leaves.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
        limit.rlim_cur = limit.rlim_max;

    return setrlimit (RLIMIT_AS, &limit) == 0;
#else
    (void) headroomBytes;
    return false;
#endif
}

bool canLimitMemory() noexcept
{
#if defined (__linux__) && ! defined (QUOR_TEST_UNDER_SANITIZER)
    return true;
#else
    return false;
#endif
}

bool runsWithinMemory ([[maybe_unused]] std::size_t maxBytes, const std::function<void()>& work)
{
#if defined (__linux__) && ! defined (QUOR_TEST_UNDER_SANITIZER)
    std::fflush (nullptr);
    const auto pid = fork();

    if (pid == 0)
    {
        if (! limitAddressSpace (maxBytes))
            _exit (2);

        try { work(); }
        catch (...) { _exit (1); }

        // _exit skips the exit handlers and static destructors that the child inherited from the
        // test process.
        _exit (0);
    }

    if (pid < 0)
        return false;

    int status = 0;
    waitpid (pid, &status, 0);
    // A child killed by a signal has no exit code, and gives false just as codes 1 and 2 do.
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
#else
    work();
    return true;
#endif
}

} // namespace quor::test
