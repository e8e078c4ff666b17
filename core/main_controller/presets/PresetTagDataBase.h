#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>

namespace quor
{

/** The preset browser's tag database: for every listed preset below one root folder, the
    tags its file carries (PresetNotesAndTags) and a shown flag that the tag filter sets.
    The tag names themselves (the list the browser offers) are the user-preset handler's
    tag list; the database only knows what the files say.

    A root that differs from the stored one marks the database for rebuilding; the browser
    and its tag list rebuild it when they need it. Entries are found by the full path.

    Thread contract: message thread only (the browser, its columns and tag list).
*/
class PresetTagDataBase
{
public:
    struct Entry
    {
        juce::StringArray tags;
        bool shown = false;
    };

    /** Takes the folder as root; a different folder marks the database for rebuilding. */
    void setRootFolder (const juce::File& root);
    const juce::File& getRootFolder() const noexcept { return rootFolder; }

    void setNeedsRebuild() noexcept { rebuildNeeded = true; }
    bool needsRebuild() const noexcept { return rebuildNeeded; }

    /** Reads the tags of every listed preset below the root (unreadable ones have none) and
        clears the rebuild mark. The shown flags start cleared. */
    void buildDataBase();

    /** Rebuilds when marked. */
    void buildIfNeeded();

    /** The entry of the file, null when it has none. */
    const Entry* findEntry (const juce::File& presetFile) const;

    /** Sets every entry's shown flag: on when it carries all the tags (an empty list clears all). */
    void setActiveTags (const juce::StringArray& activeTags);

    /** An entry exists for the file and its shown flag is on. */
    bool isShown (const juce::File& presetFile) const;

    int getNumEntries() const noexcept { return (int) entries.size(); }

private:
    juce::File rootFolder;
    bool rebuildNeeded = true;
    std::unordered_map<std::string, Entry> entries;
};

} // namespace quor
