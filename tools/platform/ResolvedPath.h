#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Paths with every symbolic link resolved, for checks that a file named from outside
    (a preset name, a saved path) really stays inside the folder it is meant for: a name can
    be harmless as text and still lead elsewhere through a link inside the folder.

    Thread contract: stateless, any thread; the answers reflect the file system at the
    moment of the call.
*/
struct ResolvedPath
{
    /** Where the path leads: the deepest part of it that exists is resolved through every
        link (and "." or ".." in it), and the parts that do not exist yet are appended as they
        are. An empty file for an empty or relative path, a dangling link or a loop, and a
        "." or ".." below a folder that does not exist. */
    static juce::File resolve (const juce::File& f);

    /** As resolve, for a path given as text: the deepest part of it that exists is read as
        resolveExisting reads it (a ".." after a link steps up from where that link leads), and
        the parts that do not exist yet are appended as they are. An empty file for a relative
        path, a dangling link or a loop, and a "." or ".." below a folder that does not exist. */
    static juce::File resolveText (const juce::String& path);

    /** Where an existing path, given as text, leads as the system looks it up: part by part,
        each link resolved before a ".." after it steps up from where that link leads. Text that
        holds a link's content goes here, not through juce::File, which removes "name/.." as text
        first (another place when name is a link). A path ending in "/" must lead to a folder.
        An empty file for a relative path, a missing part, a dangling link or a loop. */
    static juce::File resolveExisting (const juce::String& path);

    /** Why resolve (f) gives an empty file, in words that follow "it" or "an entry that": "leads
        round in a loop of links (...)", "leads through a link to nothing", "leads through a link
        to a name that is not UTF-8 text", or "has links that could not be followed (<the
        system's reason>)". Empty when f resolves, and for a path whose text alone gives no
        place (relative, or "." or ".." below a folder that does not exist). */
    static juce::String whyUnresolved (const juce::File& f);

    /** True when f, resolved, lies below folder, resolved (folder itself does not count). */
    static bool isBelow (const juce::File& f, const juce::File& folder);
};

} // namespace quor
