/*
 * Turns a folder tree into one text that can be compared with a later one, reading each regular
 * file whole to hash it.
 */
#include "quor_test/FolderContents.h"

#include <functional>
#include <string_view>
#include <sys/stat.h>

namespace quor::test
{

juce::String describeFolderContents (const juce::File& folder)
{
    juce::StringArray lines;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        auto line = file.getRelativePathFrom (folder);

        // A directory, FIFO or socket matches neither branch and is listed by its path alone.
        if (file.isSymbolicLink())
            line << " -> " << file.getLinkedTarget().getFullPathName();
        else if (struct stat info {}; ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            const auto hash = std::hash<std::string_view>() ({ static_cast<const char*> (bytes.getData()), bytes.getSize() });
            line << " " << (juce::int64) bytes.getSize() << " bytes " << juce::String::toHexString ((juce::int64) hash);
        }

        lines.add (line);
    }

    // The directory iterator promises no order, so unsorted lines could differ between two equal
    // folders.
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

} // namespace quor::test
