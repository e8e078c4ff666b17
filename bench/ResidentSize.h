#pragma once

#include <cstdio>
#include <unistd.h>

namespace quor::bench
{

/** The process's resident size in kB (/proc/self/statm), 0 where it cannot be read. Header only,
    so that a probe that links nothing of the project can use it too. */
inline long residentKilobytes()
{
    long pages = 0, resident = 0;

    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (f);
    }

    return resident * (sysconf (_SC_PAGESIZE) / 1024);
}

} // namespace quor::bench
