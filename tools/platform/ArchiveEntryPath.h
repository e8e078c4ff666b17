#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Where an entry of an archive from outside (a zip a script or an installer extracts) may be
    written: its name must stay below the target folder as text, before any file exists.

    Thread contract: stateless, any thread.
*/
struct ArchiveEntryPath
{
    /** Entry names of more folder levels than this are refused. */
    static constexpr int maxDepth = 256;

    /** The file the entry name gives below root, or an empty File with the reason in problem:
        no absolute names (a leading separator or a drive), no ".." parts, at most maxDepth
        levels; both separators count. */
    static juce::File getSafeTarget (const juce::File& root, const juce::String& entryName, juce::String& problem);

    /** Whether child lies below parent, by the text of both paths (JUCE's isAChildOf recurses
        once per folder level, which an archive name of thousands of levels turns into a stack
        overflow). */
    static bool isBelowByText (const juce::File& child, const juce::File& parent);
};

} // namespace quor
