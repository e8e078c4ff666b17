#include "quor_test/ReadOnlyPlace.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::test
{

namespace
{
/** Sets or clears the place's immutable flag; false where the file system or the user has none. */
bool setImmutable (const juce::File& place, bool immutable)
{
    const auto fd = ::open (place.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return false;

    int flags = 0;
    auto ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;

    if (ok)
    {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
    }

    ::close (fd);
    return ok;
}
} // namespace

ReadOnlyPlace::ReadOnlyPlace (const juce::File& p) : place (p)
{
    struct stat info {};

    if (::stat (place.getFullPathName().toRawUTF8(), &info) == 0)
        oldMode = (int) (info.st_mode & 07777);

    ::chmod (place.getFullPathName().toRawUTF8(), place.isDirectory() ? 0555 : 0444);

    immutable = ::geteuid() == 0 && setImmutable (place, true);
}

ReadOnlyPlace::~ReadOnlyPlace()
{
    if (immutable)
        setImmutable (place, false);

    ::chmod (place.getFullPathName().toRawUTF8(), (mode_t) oldMode);
}

juce::StringArray ReadOnlyPlace::refusals()
{
    return { std::strerror (EACCES), std::strerror (EPERM) };
}

bool ReadOnlyPlace::isEnforced() const
{
    if (place.isDirectory())
    {
        const auto probe = place.getChildFile (".read-only-probe");
        const auto made = ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

        if (made < 0)
            return true;

        ::close (made);
        ::unlink (probe.getFullPathName().toRawUTF8());
        return false;
    }

    // Without write permission a file is still replaced by a rename in its folder: only the
    // immutable flag keeps its name.
    return immutable;
}

} // namespace quor::test
