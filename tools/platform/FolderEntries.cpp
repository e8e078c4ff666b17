#include "tools/platform/FolderEntries.h"

namespace quor
{

bool FolderEntries::hasVisibleEntry (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    // The iterator reads the folder as far as its first match when it is made.
    return juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles)
           != juce::RangedDirectoryIterator();
}

} // namespace quor
