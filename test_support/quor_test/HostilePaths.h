#pragma once

#include <juce_core/juce_core.h>

namespace quor::test
{

/** Paths that a reader of files named by outside data must refuse before it reads a byte,
    made inside a test folder under the given name (with the reader's extension, say
    "x.sfz"): a symbolic link to /dev/zero (a device that never ends), a FIFO (whose open
    blocks until a writer comes), a folder, and a sparse file one byte larger than the
    reader's cap (it takes no disk space). linkLoop is a symbolic link that names itself
    (opening it fails with ELOOP); it is not in all(), whose tables expect the four kinds. */
struct HostilePaths
{
    juce::File deviceLink, fifo, folder, oversized, linkLoop;

    static HostilePaths make (const juce::File& parent, const juce::String& name, juce::int64 capBytes);

    /** The four, with a name for each, for tables of cases. */
    juce::Array<std::pair<juce::String, juce::File>> all() const;

    /** Lets a reader that blocks in its open of the FIFO (or in its read) go on: opens the
        FIFO's writing end without blocking and closes it, so the reader sees the end. A rescue
        for HangGuard, never needed by a reader that refuses FIFOs. */
    static void releaseFifoReaders (const juce::File& fifo);

    /** What is at the path, links not followed: its file type (S_IFREG, S_IFIFO ...) as a
        number and, for a link, where it leads; "nothing" when nothing is there. A test compares
        it before and after a call that must leave the path as it was. */
    static juce::String describeEntry (const juce::File& path);
};

/** Links that lead nowhere, each in the way of a file a reader or writer names below its folder,
    and the words the shared path check (ContainedPath) refuses it with: a link to itself, a ring
    of two links, a folder on the way that is a link to itself, a link to nothing and a folder
    on the way that is a link to nothing. Each shape is made in folder under a name of its own
    ending in name ("self_<name>", "loop/<name>", ...), so all can stand side by side. */
struct LinksLeadingNowhere
{
    struct Shape
    {
        juce::String what;
        /** The name below folder that the shape is in the way of (its links are made). */
        juce::String name;
        /** The path check's refusal, as it begins: "Refused entry that leads ...". */
        juce::String refusal;
    };

    static juce::Array<Shape> make (const juce::File& folder, const juce::String& name);
};

/** Symbolic links whose text passes ".." after a link in it: the system resolves each link
    before the ".." that follows it, where reading the text as a path drops the ".." together
    with the name before it. Each link is made in folder under the given name, and the system
    and the text lead to different places, one inside folder and one in outside (any folder
    elsewhere, made when missing). Nothing is made at either place, except that inward makes
    its system's place a file holding "inside", so that a check that resolves the link finds
    a file there and lets it through. */
struct LinksThroughParent
{
    juce::File link;
    juce::File systemPlace;   ///< where the system's own path lookup (realpath, open) leads
    juce::File textPlace;     ///< where the link's text leads when ".." is removed as text

    /** The system leads inside folder (to folder/<outside's path>/name), the text to outside/name:
        a check that resolves the link passes, a write that follows the text leaves folder. */
    static LinksThroughParent inward (const juce::File& folder, const juce::File& outside, const juce::String& name);

    /** The system leads to outside/<name>-place, the text to folder/<name>-place: a check that
        resolves the link refuses it, a write that follows the text stays in folder. */
    static LinksThroughParent outward (const juce::File& folder, const juce::File& outside, const juce::String& name);
};

/** The bytes this process has read through read() and pread() so far (/proc/self/io,
    "rchar"): a test takes the difference around a call to count what it read. -1 where
    the count is not available. */
juce::int64 bytesReadByProcess();

} // namespace quor::test
