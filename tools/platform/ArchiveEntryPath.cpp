/*
 * Turns an archive entry's name into a file below a target folder, or returns an empty File and
 * sets problem. Checks on the name come first, then one on the resolved path.
 */
#include "tools/platform/ArchiveEntryPath.h"

namespace quor
{

bool ArchiveEntryPath::isBelowByText (const juce::File& child, const juce::File& parent)
{
    const auto root = parent.getFullPathName();
    const auto path = child.getFullPathName();
    const auto separator = juce::File::getSeparatorString();
    // The added separator stops a sibling from matching: "/a/bc" does not start with "/a/b/".
    return root.isNotEmpty() && path.startsWith (root.endsWith (separator) ? root : root + separator) && path.length() > root.length() + 1;
}

juce::File ArchiveEntryPath::getSafeTarget (const juce::File& root, const juce::String& entryName, juce::String& problem)
{
    // Backslashes become slashes first so that the later checks see "..\x" as two parts.
    const auto name = entryName.replaceCharacter ('\\', '/');

    if (name.isEmpty() || name.startsWithChar ('/') || (name.length() > 1 && name[1] == ':'))
        return (problem = "Refused entry with an absolute path: " + entryName, juce::File());

    const auto parts = juce::StringArray::fromTokens (name, "/", "");

    if (parts.size() > maxDepth)
        return (problem = "Refused entry of more than " + juce::String (maxDepth) + " folder levels: " + entryName.substring (0, 200), juce::File());

    for (const auto& part : parts)
        if (part == "..")
            return (problem = "Refused entry outside the target folder: " + entryName, juce::File());

    const auto target = root.getChildFile (name);

    // Catches names that pass the checks above yet resolve to the root itself, such as ".".
    if (! isBelowByText (target, root))
        return (problem = "Refused entry outside the target folder: " + entryName, juce::File());

    return target;
}

} // namespace quor
