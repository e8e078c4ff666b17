#include "tools/platform/SiblingFileWriter.h"

#include "tools/platform/ContainedPath.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/text/Utf8.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quor
{

namespace
{
juce::Result failure (const juce::File& target, const juce::String& reason)
{
    return juce::Result::fail (target.getFullPathName() + " could not be written: " + reason);
}

/** The kernel's own bound on the links one path may pass through. */
constexpr int maxLinksFollowed = 40;

/** Why a write failed that the system took only part of without an error (a disk that fills
    up part way): JUCE's stream keeps no status for it. */
const char* const tookOnlyPart = "the file took only part of the content (is the disk full?)";

/** A sibling's name keeps the start of the target's name: a target named at the longest a
    name may be (255 bytes) gets a sibling the folder takes. */
constexpr int maxNameBytesInSibling = 200;

juce::File makeSibling (const juce::File& target, const char* kind)
{
    const auto folder = target.getParentDirectory();
    auto name = target.getFileName().substring (0, maxNameBytesInSibling);

    while ((int) name.getNumBytesAsUTF8() > maxNameBytesInSibling)
        name = name.dropLastCharacters (1);

    juce::File sibling;

    do
    {
        sibling = folder.getChildFile ("." + name + kind + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    } while (sibling.exists() || sibling.isSymbolicLink());

    return sibling;
}

juce::File childOf (const juce::File& folder, const juce::String& name)
{
    const auto path = folder.getFullPathName();
    return juce::File ((path.endsWithChar ('/') ? path : path + "/") + name);
}

bool isLink (const juce::File& f)
{
    struct stat entry {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &entry) == 0 && S_ISLNK (entry.st_mode);
}

/** The file the target's chain of links names (or the target itself), in its folder with every
    link resolved and the part not made yet as it is; linkText gets the path the last link
    named, as its text reads, for the words of a refusal. */
juce::Result followLinks (const juce::File& target, juce::File& place, juce::String& linkText)
{
    auto current = target;

    for (int followed = 0; isLink (current); ++followed)
    {
        if (followed == maxLinksFollowed)
            return failure (target, "it is a link that leads round in a loop");

        char buffer[PATH_MAX];
        const auto length = ::readlink (current.getFullPathName().toRawUTF8(), buffer, sizeof (buffer));

        if (length <= 0 || (size_t) length >= sizeof (buffer))
            return failure (target, "it is a link that could not be read");

        juce::String text;

        if (utf8::toText (buffer, (size_t) length, text).failed())
            return failure (target, "it is a link to a name that is not UTF-8 text");

        // A relative link is read from the folder the link is in, with that folder's links
        // resolved, and its folder part as the system reads it: a ".." after a link in the
        // text steps up from where that link leads (as text, "hop/.." would just be dropped).
        const auto linkFolder = ResolvedPath::resolve (current.getParentDirectory());

        if (! text.startsWithChar ('/') && linkFolder == juce::File())
            return failure (target, "it is a link in a folder that could not be resolved");

        const auto base = linkFolder.getFullPathName();
        const auto path = text.startsWithChar ('/') ? text : (base.endsWithChar ('/') ? base : base + "/") + text;
        const auto namesFolder = path.endsWithChar ('/'); // the system reads "name/" as a folder only
        const auto trimmed = path.trimCharactersAtEnd ("/");
        const auto lastSlash = trimmed.lastIndexOfChar ('/');
        const auto name = trimmed.substring (lastSlash + 1);

        if (name.isEmpty() || name == "." || name == "..")
            return failure (target, "it is a link to a folder");

        // A folder not made yet ends the chain: nothing in it can be a link.
        const auto folder = ResolvedPath::resolveText (trimmed.substring (0, lastSlash + 1));

        if (folder == juce::File())
            return failure (target, "it is a link to " + path + ", whose folder does not exist");

        current = childOf (folder, name);
        linkText = path;

        if (namesFolder && ! current.isDirectory())
            return failure (target, folder.isDirectory() ? juce::String ("it is a link to a folder") : "it is a link to " + path + ", whose folder does not exist");
    }

    place = current;
    return juce::Result::ok();
}

/** The place a write of the target goes: where its links lead, with the folder there (only the
    target's own folder is made when missing, never the one a link names). */
juce::Result findWritePlace (const juce::File& target, juce::File& place)
{
    juce::String linkText;

    if (const auto r = followLinks (target, place, linkText); r.failed())
        return r;

    if (linkText.isNotEmpty() && ! place.getParentDirectory().isDirectory())
        return failure (target, "it is a link to " + linkText + ", whose folder does not exist");

    return juce::Result::ok();
}

/** One file of a set on its way: where it goes, and its written sibling. */
struct PendingFile
{
    juce::File target, place, sibling, keptOld;
    bool replaced = false;
};

juce::Result checkPlace (const juce::File& target, const juce::File& place)
{
    if (place.isDirectory())
        return failure (target, "it is a folder");

    // The rename would put a file in the place of a device, a FIFO or a socket (run as root,
    // over /dev/full): only a regular file (or nothing) is replaced.
    struct stat entry {};

    if (::lstat (place.getFullPathName().toRawUTF8(), &entry) == 0 && ! S_ISREG (entry.st_mode))
        return failure (target, "it is not a regular file");

    return juce::Result::ok();
}

juce::Result prepare (const juce::File& target, PendingFile& pending)
{
    if (target == juce::File())
        return juce::Result::fail ("No file to write to");

    pending.target = target;

    if (const auto r = findWritePlace (target, pending.place); r.failed())
        return r;

    if (const auto r = checkPlace (target, pending.place); r.failed())
        return r;

    const auto folder = pending.place.getParentDirectory();

    if (! folder.isDirectory())
        if (const auto r = folder.createDirectory(); r.failed())
            return failure (target, SiblingFileWriter::describeFolderFailure (folder, r));

    return juce::Result::ok();
}

/** The file's stream as the content is written into it, keeping the furthest byte any write
    reached: a writer that seeks back to fill in a header (an audio writer's chunk sizes) ends
    short of the file's end, and the size check compares with this end instead. It also keeps
    whether the file's stream refused a write: one the system took only part of leaves no
    status, and the content's writer then only answers false. */
class EndKeepingStream : public juce::OutputStream
{
public:
    explicit EndKeepingStream (juce::OutputStream& s) : stream (s) {}

    void flush() override { stream.flush(); }
    bool setPosition (juce::int64 newPosition) override { return stream.setPosition (newPosition); }
    juce::int64 getPosition() override { return stream.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        return kept (stream.write (data, numBytes));
    }

    bool writeRepeatedByte (juce::uint8 byte, size_t numTimesToRepeat) override
    {
        return kept (stream.writeRepeatedByte (byte, numTimesToRepeat));
    }

    juce::int64 getEnd() const noexcept { return end; }
    bool refusedAWrite() const noexcept { return refused; }

private:
    bool kept (bool ok)
    {
        end = juce::jmax (end, stream.getPosition());
        refused = refused || ! ok;
        return ok;
    }

    juce::OutputStream& stream;
    juce::int64 end = 0;
    bool refused = false;
};

juce::Result writeSibling (PendingFile& pending, const SiblingFileWriter::WriteFunction& writeContent)
{
    const auto sibling = makeSibling (pending.place, ".tmp-");
    bool written = false, streamFailed = false;
    juce::int64 expectedSize = 0;
    juce::String reason;

    {
        juce::FileOutputStream out (sibling);

        if (! out.openedOk())
        {
            sibling.deleteFile();
            return failure (pending.target, out.getStatus().getErrorMessage());
        }

        pending.sibling = sibling;
        EndKeepingStream content (out);
        written = writeContent (content);
        out.flush();
        streamFailed = out.getStatus().failed();
        reason = streamFailed || content.refusedAWrite() ? SiblingFileWriter::describeStreamFailure (out) : juce::String();
        expectedSize = content.getEnd();
    }

    // The system's reason where the stream kept one (a full disk); a disk that fills up may
    // take part of a write without an error: the size tells.
    if (! streamFailed && sibling.getSize() != expectedSize)
        reason = tookOnlyPart;

    if (reason.isNotEmpty())
        return failure (pending.target, reason);

    if (! written)
        return failure (pending.target, "the content could not be written");

    return juce::Result::ok();
}

/** Keeps the file at the place under a hidden name until the set is in place: a hard link, so
    the place is never without a file; a rename where the file system has no hard links. */
juce::Result keepOld (PendingFile& pending)
{
    struct stat entry {};

    if (::lstat (pending.place.getFullPathName().toRawUTF8(), &entry) != 0)
        return juce::Result::ok(); // nothing there yet

    if (! S_ISREG (entry.st_mode))
        return failure (pending.target, "something that is not a regular file took its place meanwhile");

    const auto kept = makeSibling (pending.place, ".old-");
    const auto from = pending.place.getFullPathName().toRawUTF8();

    if (::link (from, kept.getFullPathName().toRawUTF8()) != 0 && std::rename (from, kept.getFullPathName().toRawUTF8()) != 0)
        return failure (pending.target, "the old file could not be kept: " + juce::String (std::strerror (errno)));

    pending.keptOld = kept;
    return juce::Result::ok();
}

/** Puts the old file back where a set failed part way, or removes a new one that had no old. */
void putBack (const PendingFile& pending)
{
    if (pending.keptOld != juce::File())
    {
        // Over its own hard link a rename does nothing and keeps both names: the second goes.
        std::rename (pending.keptOld.getFullPathName().toRawUTF8(), pending.place.getFullPathName().toRawUTF8());
        ::unlink (pending.keptOld.getFullPathName().toRawUTF8());
    }
    else if (pending.replaced)
    {
        ::unlink (pending.place.getFullPathName().toRawUTF8());
    }
}

void removeLeftovers (const std::vector<PendingFile>& pending)
{
    for (const auto& p : pending)
        if (p.sibling != juce::File() && ! p.replaced)
            p.sibling.deleteFile();
}

juce::Result putInPlace (std::vector<PendingFile>& pending)
{
    // One file needs no kept old one: its one rename replaces it or leaves it.
    const bool keepOldFiles = pending.size() > 1;

    for (size_t i = 0; i < pending.size(); ++i)
    {
        auto& p = pending[i];
        auto r = keepOldFiles ? keepOld (p) : juce::Result::ok();

        // rename() replaces the place in one step: there is no moment without a file.
        if (r.wasOk() && std::rename (p.sibling.getFullPathName().toRawUTF8(), p.place.getFullPathName().toRawUTF8()) != 0)
            r = failure (p.target, std::strerror (errno));

        if (r.failed())
        {
            for (size_t j = i + 1; j-- > 0;)
                putBack (pending[j]);

            removeLeftovers (pending);
            return r;
        }

        p.replaced = true;
    }

    for (const auto& p : pending)
        if (p.keptOld != juce::File())
            p.keptOld.deleteFile();

    return juce::Result::ok();
}
} // namespace

juce::Result SiblingFileWriter::findLinkedPlace (const juce::File& target, juce::File& place)
{
    juce::String linkText;
    return followLinks (target, place, linkText);
}

juce::String SiblingFileWriter::describeFailure (const juce::File& target, const juce::String& reason)
{
    const auto path = target.getFullPathName();
    const auto ownStart = path + " could not be written: ";
    const auto why = reason.startsWith (ownStart) ? reason.substring (ownStart.length()) : reason;
    return "Can't write " + path + (why.isEmpty() ? juce::String() : ": " + why);
}

juce::String SiblingFileWriter::describeStreamFailure (const juce::FileOutputStream& out)
{
    if (const auto status = out.getStatus(); status.failed())
        return status.getErrorMessage();

    // JUCE's stream fails a write the system took only part of without keeping a status.
    return tookOnlyPart;
}

juce::String SiblingFileWriter::finishStream (juce::FileOutputStream& out)
{
    if (! out.openedOk())
        return describeStreamFailure (out);

    out.flush();

    if (out.getStatus().failed() || out.getFile().getSize() < out.getPosition())
        return describeStreamFailure (out);

    return {};
}

juce::String SiblingFileWriter::describeFolderFailure (const juce::File& folder, const juce::Result& made)
{
    for (auto f = folder; f != f.getParentDirectory(); f = f.getParentDirectory())
    {
        struct stat entry {};

        if (::stat (f.getFullPathName().toRawUTF8(), &entry) == 0)
        {
            if (S_ISDIR (entry.st_mode))
                break;

            // The folder itself by its name only: a caller's words can name its path already.
            return juce::String (std::strerror (ENOTDIR))
                   + (f == folder ? ": a file is where the folder " + f.getFileName().quoted() + " goes"
                                  : ": a file is in the place of its folder " + f.getFullPathName());
        }
    }

    return made.getErrorMessage();
}

juce::String SiblingFileWriter::describeMoveFailure (const juce::File& target, int error)
{
    if (target.isDirectory())
        return "it is a folder";

    if (! target.getParentDirectory().isDirectory())
        return "there is no folder " + target.getParentDirectory().getFullPathName();

    return error != 0 ? juce::String (std::strerror (error)) : juce::String ("the file could not take its place");
}

juce::Result SiblingFileWriter::putTemporaryInPlace (const juce::TemporaryFile& temp)
{
    const auto target = temp.getTargetFile();

    // JUCE tries again with pauses between, which a folder in the way never passes.
    if (target.isDirectory())
        return juce::Result::fail (describeFailure (target, describeMoveFailure (target, 0)));

    errno = 0;

    if (temp.overwriteTargetFileWithTemporary())
        return juce::Result::ok();

    const auto error = errno;
    return juce::Result::fail (describeFailure (target, describeMoveFailure (target, error)));
}

juce::Result SiblingFileWriter::write (const juce::File& target, const WriteFunction& writeContent)
{
    return writeAll ({ { target, writeContent } });
}

juce::Result SiblingFileWriter::writeAll (const std::vector<FileContent>& files)
{
    std::vector<PendingFile> pending (files.size());

    // Every target is checked before anything is written.
    for (size_t i = 0; i < files.size(); ++i)
        if (const auto r = prepare (files[i].target, pending[i]); r.failed())
            return r;

    for (size_t i = 0; i < files.size(); ++i)
    {
        if (const auto r = writeSibling (pending[i], files[i].writeContent); r.failed())
        {
            removeLeftovers (pending);
            return r;
        }
    }

    return putInPlace (pending);
}

juce::Result SiblingFileWriter::append (const juce::File& target, const WriteFunction& writeContent)
{
    const auto existed = target.existsAsFile();
    juce::String why;

    {
        juce::FileOutputStream out (target, 16384); // opens at the end of the file
        const auto held = out.getPosition();

        if (! out.openedOk())
            return failure (target, describeStreamFailure (out));

        const auto written = writeContent (out);

        // The last bytes wait in the stream's buffer, and a disk that takes only part of them
        // keeps no status: the finish compares the file's size with what went in.
        why = finishStream (out);

        if (why.isEmpty() && ! written)
            why = "the content could not be written";

        if (why.isEmpty())
            return juce::Result::ok();

        if (existed && out.setPosition (held))
            out.truncate();
    }

    if (! existed)
        target.deleteFile();

    return failure (target, why);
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

    // The source is opened once, without blocking, and checked on that open descriptor: a
    // check by name and a second open by name would block on a FIFO put in its place between
    // the two, until some writer came.
    auto refusal = RegularFile::Refusal::none;
    const auto in = RegularFile::open (source, refusal);

    if (in == nullptr)
    {
        // A link that leads nowhere is named as such, not as a file of the wrong kind.
        const auto leadsNowhere = refusal == RegularFile::Refusal::linkLoop || refusal == RegularFile::Refusal::danglingLink;
        return failure (target, source.getFullPathName() + (refusal == RegularFile::Refusal::unreadable ? juce::String (" could not be read")
                                                            : leadsNowhere ? ": " + RegularFile::describe (refusal, 0)
                                                                           : juce::String (" is not a regular file")));
    }

    if (target != juce::File() && ! target.getParentDirectory().isDirectory())
        return failure (target, "its folder does not exist");

    return write (target, [&in] (juce::OutputStream& out)
    {
        return out.writeFromInputStream (*in, -1) == in->getTotalLength();
    });
}

juce::Result SiblingFileWriter::moveFile (const juce::File& source, const juce::File& target)
{
    if (source == target)
        return juce::Result::ok();

    if (! source.existsAsFile())
        return failure (target, "there is no file " + source.getFullPathName());

    errno = 0;

    if (std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return juce::Result::ok();

    if (const auto error = errno; error != EXDEV)
        return failure (target, describeMoveFailure (target, error));

    // Another volume: the source goes only once its whole copy has taken the target's place.
    if (const auto copied = copy (source, target); copied.failed())
        return copied;

    if (! source.deleteFile())
        return failure (target, "the file was copied there, but " + source.getFullPathName() + " could not be removed");

    return juce::Result::ok();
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

    if (const auto r = target.createDirectory(); r.failed())
        return juce::Result::fail (describeFailure (target, "the folder could not be made: " + describeFolderFailure (target, r)));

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

            // The writes follow links in the target: one there that leads out of it is refused.
            if (const auto place = ResolvedPath::resolve (t); place == juce::File() || ! ContainedPath::isBelowByText (place, realTarget))
                return juce::Result::fail ("Refusing to write " + t.getFullPathName() + ": a link there leads outside " + target.getFullPathName());

            if (f.isDirectory())
            {
                if (! visited.insert (real.getFullPathName()).second)
                    continue;

                if (const auto r = t.createDirectory(); r.failed())
                    return juce::Result::fail (describeFailure (t, "the folder could not be made: " + describeFolderFailure (t, r)));

                folders.emplace_back (f, t);
                continue;
            }

            if (! RegularFile::isRegularFile (f))
                continue; // no devices, FIFOs or sockets

            if (t != f)
                if (const auto r = copy (f, t); r.failed())
                    return juce::Result::fail (describeFailure (t, r.getErrorMessage()));
        }
    }

    return juce::Result::ok();
}

} // namespace quor
