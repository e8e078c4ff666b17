#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The one check for names from outside data that must stay inside a folder: archive entries,
    pool references, dialog assets and copies, redirect targets. A name is normalised first
    (both separators, empty and "." parts dropped) and then refused when it is empty, holds a
    zero byte, is absolute (a leading separator, a drive such as "C:"), has a ".." part, starts
    with "~" (juce::File reads "~/x" and "~user/x" as home folders), or has more than maxDepth
    levels. The file it names is built by text below its folder, so nothing in it is read as a
    path of its own. The work is linear in the name's length (one pass over its bytes).

    Absolute paths (a delete's target) are normalised by text as well: "/x/." is "/x", and
    "/x/sub/.." is "/x", so that comparisons with roots and home see the folder really meant.

    Thread contract: stateless, any thread.
*/
struct ContainedPath
{
    /** Names of more folder levels than this are refused. */
    static constexpr int maxDepth = 256;

    /** The normalised relative name ("a/./b//c" is "a/b/c"), or empty with the reason in problem. */
    static juce::String normaliseRelative (const juce::String& name, juce::String& problem);

    /** normaliseRelative for raw bytes (an archive's entry name, a file's content): a zero byte
        or bytes that are not UTF-8 are refused before any text is made of them. */
    static juce::String normaliseRelative (const void* utf8, size_t numBytes, juce::String& problem);

    /** The file the name gives below root, or an empty File with the reason in problem. Only the
        text is checked; for a file about to be written use getWriteTarget. */
    static juce::File getSafeTarget (const juce::File& root, const juce::String& name, juce::String& problem);

    /** getSafeTarget, and the place must also lie below root once every link on the way is
        followed (a link inside root that leads out is refused). */
    static juce::File getWriteTarget (const juce::File& root, const juce::String& name, juce::String& problem);

    /** The same check as getWriteTarget, for a file about to be read (a pool reference, an
        asset of a dialog): a link inside root must not lead a reference to any file of the
        machine. */
    static juce::File getReadTarget (const juce::File& root, const juce::String& name, juce::String& problem);

    /** An absolute path with both separators, its "." and ".." parts collapsed by text; empty
        for a relative path (a leading "~" included), a zero byte, or ".." above the root. */
    static juce::File normaliseAbsolute (const juce::String& path);

    /** Whether child lies below parent, by the text of both paths (JUCE's isAChildOf recurses
        once per folder level, which a name of thousands of levels turns into a stack overflow). */
    static bool isBelowByText (const juce::File& child, const juce::File& parent);
};

} // namespace quor
