#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Lists the files (or folders) below a folder that came from outside (a project folder, a
    documentation folder, a pool or preset folder), without trusting what it holds. JUCE's
    directory iterators follow links into folders, so a link to / walks the whole system (and
    /proc for ever), two links to "." multiply the walk, a name that is not UTF-8 becomes a
    path JUCE cannot take apart again, and a FIFO named like a page blocks its reader.

    Here:
    - a link is never walked into nor listed as a folder; a link to a file is listed only when
      it leads to a regular file inside the folder, and one whose name matches but that leads
      to nothing or round in a loop is passed over with a line in `brokenLinks`;
    - a name that is not UTF-8 is skipped, and so is everything below it, with a line naming it
      (its bad bytes escaped, as utf8::escapeInvalid writes them);
    - only regular files count as files (a FIFO, a device or a socket is passed over, with a
      line when its name matches);
    - a folder reached twice (a bind mount, a loop of any kind) is walked once;
    - the walk stops at a depth and at a number of entries, with a line saying so.
    The lines in `skipped` are for the caller's console; the listing is sorted by path.

    Thread contract: stateless, any thread; the answer reflects the file system while it ran.
*/
struct FolderWalk
{
    enum class Find { files, folders, filesAndFolders };

    struct Options
    {
        /** Names to list, as in juce::File's wildcards: "*", "*.js", or several split by ';'. */
        juce::String pattern = "*";
        Find find = Find::files;
        bool recursive = true;
        /** Names starting with a dot are passed over (and not walked into). */
        bool skipHidden = false;
        int maxDepth = 32;
        /** Entries read in all, listed or not: a folder of a million files ends the walk. */
        int maxEntries = 100000;
        /** Entries listed at the most: the first by path, with a line saying the rest was left out. */
        int maxResults = 100000;
        /** Where a link to a file may lead: below the walked folder when left empty. */
        juce::File linksStayBelow;
        /** Links that lead to a folder are listed among the folders (wherever they lead; never
            walked into), and one that leads to nothing or round in a loop is in `brokenLinks`:
            for a caller that takes each listed folder as a whole of its own (an expansion on
            another disk). */
        bool listLinkedFolders = false;
    };

    struct Result
    {
        juce::Array<juce::File> files;
        juce::StringArray skipped;
        /** Links named like a listed file that lead to nothing (their file moved or deleted) or
            round in a loop: nothing was there to list, so they are not in `skipped` (a caller
            that needs the folder whole is not stopped by them); a console says them all the same. */
        juce::StringArray brokenLinks;
        /** False when a cap ended the walk early. */
        bool complete = true;

        /** Every line of what was passed over, `skipped` first, then `brokenLinks`: what a
            caller writes to its console or log, so that a user whose folder holds such an
            entry learns why it is not listed. */
        juce::StringArray passedOver() const;
    };

    static Result list (const juce::File& folder, const Options& options);

    /** list() with only a pattern and the recursion chosen, the rest at their defaults. */
    static Result list (const juce::File& folder, const juce::String& pattern, bool recursive);
};

} // namespace quor
