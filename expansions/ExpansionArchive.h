#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

class ExtractionBudget;

/** The zip archive an expansion is installed from, which comes from outside.

    Every entry is checked before anything is written: no absolute name, no ".." part, no
    symbolic link, at most ContainedPath::maxDepth levels, and the place it goes must lie
    below the target folder once every link that already exists there is resolved. An archive
    with more than maxEntries entries, or none, is refused. Extraction overwrites files of the
    same name and never follows links.

    Thread contract: stateless; any thread (the caller keeps two extractions off one folder).
*/
struct ExpansionArchive
{
    static constexpr int maxEntries = 100000;

    /** The checks of the class comment; the first refusal says which entry and why. */
    static juce::Result checkEntries (juce::ZipFile& zip, const juce::File& targetFolder);

    /** checkEntries, then every entry into the folder (created when missing), at most the
        archive's budget of bytes; reaching it fails the extraction and removes what it made. */
    static juce::Result extract (const juce::File& archive, const juce::File& targetFolder);

private:
    static juce::Result extractEntries (juce::ZipFile& zip, const juce::File& targetFolder, ExtractionBudget& budget);
};

} // namespace quor
