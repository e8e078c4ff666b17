#include "quor_test/HostilePaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::test
{

HostilePaths HostilePaths::make (const juce::File& parent, const juce::String& name, juce::int64 capBytes)
{
    HostilePaths p;
    const auto base = juce::File::createFileWithoutCheckingPath (name).getFileNameWithoutExtension();
    const auto extension = juce::File::createFileWithoutCheckingPath (name).getFileExtension();

    p.deviceLink = parent.getChildFile (base + "_device" + extension);
    juce::File ("/dev/zero").createSymbolicLink (p.deviceLink, true);

    p.fifo = parent.getChildFile (base + "_fifo" + extension);
    ::mkfifo (p.fifo.getFullPathName().toRawUTF8(), 0600);

    p.folder = parent.getChildFile (name);
    p.folder.createDirectory();

    p.oversized = parent.getChildFile (base + "_oversized" + extension);
    p.oversized.create();
    [[maybe_unused]] const auto r = ::truncate (p.oversized.getFullPathName().toRawUTF8(), (off_t) (capBytes + 1));

    p.linkLoop = parent.getChildFile (base + "_loop" + extension);
    [[maybe_unused]] const auto l = ::symlink (p.linkLoop.getFullPathName().toRawUTF8(), p.linkLoop.getFullPathName().toRawUTF8());
    return p;
}

juce::Array<std::pair<juce::String, juce::File>> HostilePaths::all() const
{
    juce::Array<std::pair<juce::String, juce::File>> cases;
    cases.add ({ "a link to /dev/zero", deviceLink });
    cases.add ({ "a FIFO", fifo });
    cases.add ({ "a folder", folder });
    cases.add ({ "a file over the cap", oversized });
    return cases;
}

void HostilePaths::releaseFifoReaders (const juce::File& fifo)
{
    const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

    if (fd >= 0)
        ::close (fd);
}

juce::String HostilePaths::describeEntry (const juce::File& path)
{
    struct stat entry {};

    if (::lstat (path.getFullPathName().toRawUTF8(), &entry) != 0)
        return "nothing";

    return juce::String ((int) (entry.st_mode & S_IFMT)) + (S_ISLNK (entry.st_mode) ? " -> " + path.getNativeLinkedTarget() : juce::String());
}

juce::int64 bytesReadByProcess()
{
    const auto lines = juce::StringArray::fromLines (juce::File ("/proc/self/io").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("rchar:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}

} // namespace quor::test
