#pragma once

#include <csignal>
#include <sys/resource.h>

namespace quor::test
{

/** While it lives, no file of the process may grow past the given size, as on a full disk: a
    write past it fails (the signal that would end the process is ignored). Process-wide, so
    only around a step the test waits for. */
struct FullDisk
{
    explicit FullDisk (rlim_t roomInBytes = 64)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        auto small = previous;
        small.rlim_cur = roomInBytes;
        setrlimit (RLIMIT_FSIZE, &small);
    }

    ~FullDisk()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FullDisk (const FullDisk&) = delete;
    FullDisk& operator= (const FullDisk&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

} // namespace quor::test
