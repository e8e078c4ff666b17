#include "ClipboardLock.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quor::test
{

namespace
{
std::string lockFilePath()
{
    std::string display = std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "";

    for (auto& c : display)
        if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            c = '_';

    return "/tmp/quor-test-clipboard" + display + ".lock";
}
} // namespace

ClipboardLock::ClipboardLock()
{
    fd = ::open (lockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);

    if (fd < 0)
        return; // no lock file to share: the test runs unguarded, as it would alone

    while (::flock (fd, LOCK_EX) != 0 && errno == EINTR)
    {
    }
}

ClipboardLock::~ClipboardLock()
{
    if (fd >= 0)
    {
        ::flock (fd, LOCK_UN);
        ::close (fd);
    }
}

} // namespace quor::test
