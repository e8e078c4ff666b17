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
};

/** The bytes this process has read through read() and pread() so far (/proc/self/io,
    "rchar"): a test takes the difference around a call to count what it read. -1 where
    the count is not available. */
juce::int64 bytesReadByProcess();

} // namespace quor::test
