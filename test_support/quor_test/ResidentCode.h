#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace quor::test
{

/** How a loaded library's code lies in memory in this process: its code pages in memory and
    the 64 kB windows they fall in. A page fault on a file mapping maps the whole aligned
    window around it where the file is cached (the kernel's fault-around), so a window holding
    one function that ran is resident in full: code that runs at start-up spread over many
    windows costs many times its own size. */
struct ResidentCode
{
    static constexpr unsigned long pageBytes = 4096, windowBytes = 65536;

    unsigned long codeBytes = 0, residentBytes = 0;
    unsigned long windows = 0, touchedWindows = 0, fullWindows = 0;

    double residentShare() const noexcept { return codeBytes > 0 ? (double) residentBytes / (double) codeBytes : 0.0; }
};

/** The executable mappings of the file at the path (as /proc/self/maps names it), read from
    /proc/self/pagemap (bit 63 of a page's entry: present in memory). Linux only; zero
    everywhere when the file is not mapped or the files cannot be read. */
inline ResidentCode residentCodeOf (const std::string& libraryPath)
{
    ResidentCode r;
    auto* maps = std::fopen ("/proc/self/maps", "r");
    auto* pagemap = std::fopen ("/proc/self/pagemap", "rb");

    if (maps != nullptr && pagemap != nullptr)
    {
        char line[4096];

        while (std::fgets (line, sizeof (line), maps) != nullptr)
        {
            unsigned long start = 0, end = 0;
            char permissions[8] = "";
            line[std::strcspn (line, "\n")] = 0;
            const auto length = std::strlen (line);

            // The path ends the line; it may hold spaces.
            if (std::sscanf (line, "%lx-%lx %7s", &start, &end, permissions) != 3 || std::strcmp (permissions, "r-xp") != 0
                || length < libraryPath.size() || libraryPath != line + (length - libraryPath.size()))
                continue;

            for (auto window = start & ~(ResidentCode::windowBytes - 1); window < end; window += ResidentCode::windowBytes)
            {
                unsigned long inWindow = 0, residentInWindow = 0;

                for (auto page = std::max (window, start); page < std::min (window + ResidentCode::windowBytes, end); page += ResidentCode::pageBytes)
                {
                    unsigned long long entry = 0;
                    ++inWindow;

                    if (std::fseek (pagemap, (long) (page / ResidentCode::pageBytes * sizeof (entry)), SEEK_SET) == 0
                        && std::fread (&entry, sizeof (entry), 1, pagemap) == 1 && (entry >> 63) != 0)
                        ++residentInWindow;
                }

                r.codeBytes += inWindow * ResidentCode::pageBytes;
                r.residentBytes += residentInWindow * ResidentCode::pageBytes;
                ++r.windows;
                r.touchedWindows += residentInWindow > 0 ? 1 : 0;
                r.fullWindows += residentInWindow == inWindow ? 1 : 0;
            }
        }
    }

    if (maps != nullptr)
        std::fclose (maps);

    if (pagemap != nullptr)
        std::fclose (pagemap);

    return r;
}

/** Writes the file's pages out and drops them from the page cache, so that a mapping of it
    is read in by its own page faults. How the cache holds a file decides how much of it a
    fault maps: a file just written or read through (a copy, a link) is cached in large
    folios, and a fault maps its whole folio, where pages read in by faults come in small
    ones. A page some process maps stays cached: only a file nobody maps is dropped in full.
    False when the file cannot be opened or the kernel refuses. */
inline bool dropFromPageCache (const std::string& path)
{
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const bool dropped = ::fdatasync (fd) == 0 && ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close (fd);
    return dropped;
}

} // namespace quor::test
