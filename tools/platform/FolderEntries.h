#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Whether a folder holds something, asked before a folder is used as a target (a save into
    a chosen folder, a file written in a folder's place). Counting the entries to compare the
    count with zero reads the whole folder, a stat for each entry: a folder of a million
    entries kept the message thread busy for seconds. The folder is read here up to the first
    entry that counts, so the answer costs the same for one entry and for a million.

    Thread contract: stateless, any thread; the answer reflects the file system while it ran.
*/
struct FolderEntries
{
    /** True when the folder holds a file, a folder or a link (to anything, or to nothing)
        whose name does not start with a dot, as juce::File::ignoreHiddenFiles has it. False
        for an empty folder, one that holds only hidden entries, one that cannot be read, a
        file and a path that leads nowhere. */
    static bool hasVisibleEntry (const juce::File& folder);
};

} // namespace quor
