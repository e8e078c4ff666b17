/*
 * Makes file-system entries inside a test's folder that are hard to open or lead elsewhere than
 * their text suggests, and reads back what stands at a path or how much the process has read. The
 * makers create their entries at once through JUCE or POSIX calls and return the paths for the
 * test to use. The raw symlink calls store their text exactly as given, and a relative text is
 * resolved from the folder that holds the link. They make no missing folder and replace no
 * existing entry, so the folder has to exist and the names in it have to be free.
 */
#include "quor_test/HostilePaths.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::test
{

HostilePaths HostilePaths::make (const juce::File& parent, const juce::String& name, juce::int64 capBytes)
{
    HostilePaths p;
    // The name is only taken apart here: "x.sfz" gives "x" and ".sfz", so the device link becomes
    // "x_device.sfz" and keeps the extension that a reader may check.
    const auto base = juce::File::createFileWithoutCheckingPath (name).getFileNameWithoutExtension();
    const auto extension = juce::File::createFileWithoutCheckingPath (name).getFileExtension();

    p.deviceLink = parent.getChildFile (base + "_device" + extension);
    juce::File ("/dev/zero").createSymbolicLink (p.deviceLink, true);

    p.fifo = parent.getChildFile (base + "_fifo" + extension);
    ::mkfifo (p.fifo.getFullPathName().toRawUTF8(), 0600);

    // The folder takes the name unchanged; the other entries carry a suffix, so they cannot
    // collide with it.
    p.folder = parent.getChildFile (name);
    p.folder.createDirectory();

    p.oversized = parent.getChildFile (base + "_oversized" + extension);
    // truncate creates no file, so this must come first; growing the empty file then leaves a hole
    // that reads as zeros.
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
    // Without O_NONBLOCK this open would itself wait for a reader. With it, the open fails at once
    // when nobody has the reading end open, and there is nobody to release.
    const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

    if (fd >= 0)
        ::close (fd);
}

juce::String HostilePaths::describeEntry (const juce::File& path)
{
    struct stat entry {};

    if (::lstat (path.getFullPathName().toRawUTF8(), &entry) != 0)
        return "nothing";

    // The mask drops the permission bits, so a regular file gives "32768" whatever its mode;
    // changed contents do not show either.
    return juce::String ((int) (entry.st_mode & S_IFMT)) + (S_ISLNK (entry.st_mode) ? " -> " + path.getNativeLinkedTarget() : juce::String());
}

namespace
{
/** The path with every link resolved by the system; the path itself when it cannot be. */
juce::String systemPath (const juce::File& f)
{
    char buffer[PATH_MAX];
    // realpath fails when a part of the path does not exist, so callers create the folder before
    // they ask for its path.
    return ::realpath (f.getFullPathName().toRawUTF8(), buffer) != nullptr ? juce::String (juce::CharPointer_UTF8 (buffer)) : f.getFullPathName();
}
} // namespace

LinksThroughParent LinksThroughParent::inward (const juce::File& folder, const juce::File& outside, const juce::String& name)
{
    // folder/hop-<name> names a chain of as many folders below folder as folder is deep: after
    // it, depth + 1 steps up reach folder for the system and the root for the text, and the
    // rest of the text is outside's path from the root.
    outside.createDirectory();
    const auto real = systemPath (folder);
    const auto outsidePath = systemPath (outside);
    // For /tmp/t the parts are "", "tmp" and "t", so depth is 2 and the chain for "x" is
    // hops-x/0/1.
    const auto depth = juce::StringArray::fromTokens (real, "/", "").size() - 1; // the root's empty part is not a level
    juce::String chain = "hops-" + name;

    for (int i = 0; i < depth; ++i)
        chain << "/" << i;

    folder.getChildFile (chain).createDirectory();
    const auto hop = "hop-" + name;
    [[maybe_unused]] const auto h = ::symlink (chain.toRawUTF8(), folder.getChildFile (hop).getFullPathName().toRawUTF8());

    // With outside at /tmp/o the text is "hop-x/../../../tmp/o/x". The system climbs from
    // /tmp/t/hops-x/0/1 to /tmp/t and ends at /tmp/t/tmp/o/x; as text, the three steps remove
    // hop-x, t and tmp, which leaves /tmp/o/x.
    const auto text = hop + juce::String::repeatedString ("/..", depth + 1) + outsidePath + "/" + name;
    LinksThroughParent p;
    p.link = folder.getChildFile (name);
    p.systemPlace = juce::File (real + outsidePath + "/" + name);
    p.textPlace = juce::File (outsidePath + "/" + name);
    p.systemPlace.getParentDirectory().createDirectory();
    p.systemPlace.replaceWithText ("inside");
    [[maybe_unused]] const auto l = ::symlink (text.toRawUTF8(), p.link.getFullPathName().toRawUTF8());
    return p;
}

LinksThroughParent LinksThroughParent::outward (const juce::File& folder, const juce::File& outside, const juce::String& name)
{
    // folder/away-<name> names a folder in outside: one step up from it is outside itself for
    // the system, and folder for the text.
    const auto away = "away-" + name;
    outside.getChildFile (away).createDirectory();
    [[maybe_unused]] const auto a = ::symlink ((systemPath (outside) + "/" + away).toRawUTF8(), folder.getChildFile (away).getFullPathName().toRawUTF8());

    // The suffix keeps the text's place apart from the link, which already has the plain name in
    // folder.
    const auto placeName = name + "-place";
    LinksThroughParent p;
    p.link = folder.getChildFile (name);
    p.systemPlace = juce::File (systemPath (outside)).getChildFile (placeName);
    p.textPlace = juce::File (systemPath (folder)).getChildFile (placeName);
    // For "x" the text is "away-x/../x-place": the system goes through away-x into outside and
    // back up one step, the text just drops "away-x/..".
    [[maybe_unused]] const auto l = ::symlink ((away + "/../" + placeName).toRawUTF8(), p.link.getFullPathName().toRawUTF8());
    return p;
}

// The count is for the whole process, so reads by other threads, and these calls' own reads of
// /proc/self/io, are part of a difference.
juce::int64 bytesReadByProcess()
{
    const auto lines = juce::StringArray::fromLines (juce::File ("/proc/self/io").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("rchar:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}

juce::Array<LinksLeadingNowhere::Shape> LinksLeadingNowhere::make (const juce::File& folder, const juce::String& name)
{
    const auto link = [&] (const juce::String& target, const juce::String& linkName)
    {
        [[maybe_unused]] const auto made = ::symlink (target.toRawUTF8(), folder.getChildFile (linkName).getFullPathName().toRawUTF8());
    };

    link ("self_" + name, "self_" + name);
    // symlink does not look at its target, so the first link of the ring can name the second
    // before that exists.
    link ("ring_b_" + name, "ring_a_" + name);
    link ("ring_a_" + name, "ring_b_" + name);
    // "loop" and "gone" do not contain name: a second call in the same folder fails to make them
    // again and shares the links already there.
    link ("loop", "loop");
    link ("missing_" + name, "nothing_" + name);
    link ("missing_folder/sub", "gone");

    // These words have to match the start of the path check's own messages, since tests compare
    // against them.
    const juce::String loop ("Refused entry that leads round in a loop of links (a link to itself, or links that lead to each other)");
    const juce::String nothing ("Refused entry that leads through a link to nothing");
    return juce::Array<Shape> { Shape { "a link to itself", "self_" + name, loop },
             Shape { "a ring of two links", "ring_a_" + name, loop },
             Shape { "a folder that is a link to itself", "loop/" + name, loop },
             Shape { "a link to nothing", "nothing_" + name, nothing },
             Shape { "a folder that is a link to nothing", "gone/" + name, nothing } };
}

} // namespace quor::test
