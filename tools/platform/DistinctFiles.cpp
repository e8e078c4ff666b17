#include "tools/platform/DistinctFiles.h"

#include "tools/platform/ResolvedPath.h"
#include "tools/platform/SiblingFileWriter.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quor::distinct_files
{

namespace
{
/** Where a write of a path that names nothing yet would make the file: the place its chain of
    links names, as the writer follows it (a link that leads nowhere yet is written through, so
    it is the file it names; into a folder not made yet too, which another write may make
    first), in its folder with every link resolved (the part not made yet as it is), and its
    name. The path's own place where the writer would not follow its links (a loop); the text
    itself where the folder leads nowhere. */
juce::String placeOf (const juce::File& f)
{
    auto place = f;

    if (SiblingFileWriter::findLinkedPlace (f, place).failed())
        place = f;

    const auto folder = ResolvedPath::resolve (place.getParentDirectory());

    if (folder == juce::File())
        return place.getFullPathName();

    const auto path = folder.getFullPathName();
    return (path.endsWithChar ('/') ? path : path + "/") + place.getFileName();
}
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat infoA {}, infoB {};
    const bool existsA = ::stat (a.getFullPathName().toRawUTF8(), &infoA) == 0;
    const bool existsB = ::stat (b.getFullPathName().toRawUTF8(), &infoB) == 0;

    if (existsA && existsB)
        return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;

    return ! existsA && ! existsB && placeOf (a) == placeOf (b);
}

juce::Result checkOutput (const NamedFile& output, const std::vector<NamedFile>& others)
{
    if (output.file == juce::File())
        return juce::Result::ok();

    for (const auto& other : others)
        if (other.file != juce::File() && isSameFile (output.file, other.file))
            return juce::Result::fail (output.argument + " is the same file as " + other.argument + " (" + output.file.getFullPathName() + ")");

    return juce::Result::ok();
}

juce::Result checkFolder (const NamedFile& folder)
{
    struct stat info {};
    const auto path = folder.file.getFullPathName();
    juce::String what;

    if (::stat (path.toRawUTF8(), &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
            return juce::Result::ok();

        what = S_ISREG (info.st_mode) ? "it is a file" : "it is a FIFO, a device or a socket";
    }
    else if (const auto error = errno; error == ENOENT)
    {
        struct stat entry {};
        what = ::lstat (path.toRawUTF8(), &entry) == 0 && S_ISLNK (entry.st_mode) ? "it is a link that leads nowhere" : "nothing is there";
    }
    else
    {
        // The path could not be looked at (a loop of links, a name too long, a part that is a
        // file, no permission): the system's own reason says why.
        what = std::strerror (error);
    }

    return juce::Result::fail (folder.argument + " " + path + " is not a folder: " + what);
}

} // namespace quor::distinct_files
