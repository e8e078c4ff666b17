#include "tools/platform/SiblingFileWriter.h"

#include "tools/platform/RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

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

} // namespace quor
