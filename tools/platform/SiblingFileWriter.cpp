#include "tools/platform/SiblingFileWriter.h"

#include "tools/platform/ContainedPath.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/ResolvedPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace quor
{

namespace
{
juce::Result failure (const juce::File& target, const juce::String& reason)
{
    return juce::Result::fail (target.getFullPathName() + " could not be written: " + reason);
}

juce::File makeSibling (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    juce::File sibling;

    do
    {
        sibling = folder.getChildFile ("." + target.getFileName() + ".tmp-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    } while (sibling.exists());

    return sibling;
}
} // namespace

juce::Result SiblingFileWriter::write (const juce::File& target, const WriteFunction& writeContent)
{
    if (target == juce::File())
        return juce::Result::fail ("No file to write to");

    if (target.isDirectory())
        return failure (target, "it is a folder");

    // The rename would put a file in the place of a device, a FIFO, a socket or a link that
    // leads nowhere (run as root, over /dev/full): only a regular file (or nothing) is replaced.
    struct stat entry {};

    if (::lstat (target.getFullPathName().toRawUTF8(), &entry) == 0 && ! RegularFile::isRegularFile (target))
        return failure (target, "it is not a regular file");

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        if (const auto r = folder.createDirectory(); r.failed())
            return failure (target, r.getErrorMessage());

    const auto sibling = makeSibling (target);
    bool written = false;
    juce::int64 expectedSize = 0;

    {
        juce::FileOutputStream out (sibling);

        if (! out.openedOk())
            return failure (target, out.getStatus().getErrorMessage());

        written = writeContent (out);
        out.flush();
        written = written && out.getStatus().wasOk();
        expectedSize = out.getPosition();
    }

    // A disk that fills up may take part of a write without an error: the size tells.
    written = written && sibling.getSize() == expectedSize;

    if (! written)
    {
        sibling.deleteFile();
        return failure (target, "the content could not be written");
    }

    // rename() replaces the target in one step: there is no moment without a file.
    if (std::rename (sibling.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const juce::String reason (std::strerror (errno));
        sibling.deleteFile();
        return failure (target, reason);
    }

    return juce::Result::ok();
}

juce::Result SiblingFileWriter::writeText (const juce::File& target, const juce::String& text)
{
    return write (target, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); });
}

juce::Result SiblingFileWriter::replaceText (const juce::File& target, const juce::String& text, const char* lineEnd)
{
    if (target != juce::File() && ! target.getParentDirectory().isDirectory())
        return failure (target, "its folder does not exist");

    return write (target, [&text, lineEnd] (juce::OutputStream& out) { return out.writeText (text, false, false, lineEnd); });
}

juce::Result SiblingFileWriter::copy (const juce::File& source, const juce::File& target)
{
    if (source == target)
        return juce::Result::ok();

    if (! RegularFile::isRegularFile (source))
        return failure (target, source.getFullPathName() + " is not a regular file");

    if (target != juce::File() && ! target.getParentDirectory().isDirectory())
        return failure (target, "its folder does not exist");

    return write (target, [&source] (juce::OutputStream& out)
    {
        juce::FileInputStream in (source);
        return in.openedOk() && out.writeFromInputStream (in, -1) == in.getTotalLength();
    });
}

juce::Result SiblingFileWriter::copyFolder (const juce::File& source, const juce::File& target, const std::function<bool()>& shouldStop,
                                            const std::function<void (const juce::String&)>& log)
{
    // Links are followed only while they stay inside the source; a folder reached twice (a
    // link loop, or a link back up) is walked once.
    const auto realSource = ResolvedPath::resolve (source);

    if (realSource == juce::File())
        return juce::Result::fail ("Can't find source file " + source.getFullPathName());

    const auto realTarget = ResolvedPath::resolve (target);

    if (realTarget == juce::File() || realTarget == realSource || ContainedPath::isBelowByText (realTarget, realSource))
        return juce::Result::fail ("Can't copy " + source.getFullPathName() + " into itself");

    std::set<juce::String> visited { realSource.getFullPathName() };
    std::vector<std::pair<juce::File, juce::File>> folders { { source, target } };
    int numEntries = 0;

    if (! target.createDirectory())
        return juce::Result::fail ("Error at writing file " + target.getFullPathName());

    while (! folders.empty())
    {
        const auto [from, to] = folders.back();
        folders.pop_back();

        for (const auto& entry : juce::RangedDirectoryIterator (from, false, "*", juce::File::findFilesAndDirectories))
        {
            if (shouldStop != nullptr && shouldStop())
                return juce::Result::fail ("aborted");

            if (++numEntries > maxFolderEntries)
                return juce::Result::fail ("The source holds more than " + juce::String (maxFolderEntries) + " files");

            const auto f = entry.getFile();
            const auto t = to.getChildFile (f.getFileName());
            const auto real = ResolvedPath::resolve (f);

            if (f.isSymbolicLink() && (real == juce::File() || ! ContainedPath::isBelowByText (real, realSource)))
            {
                if (log != nullptr)
                    log ("Skipped link that leads outside the source: " + f.getFullPathName());

                continue;
            }

            if (f.isDirectory())
            {
                if (! visited.insert (real.getFullPathName()).second)
                    continue;

                if (! t.createDirectory())
                    return juce::Result::fail ("Error at writing file " + t.getFullPathName());

                folders.emplace_back (f, t);
                continue;
            }

            if (! RegularFile::isRegularFile (f))
                continue; // no devices, FIFOs or sockets

            if (t != f && copy (f, t).failed())
                return juce::Result::fail ("Error at writing file " + t.getFullPathName());
        }
    }

    return juce::Result::ok();
}

} // namespace quor
