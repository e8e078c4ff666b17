#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The file side of the preset browser, without widgets: which files and folders the
    columns list and in which order, the names a user may give, and the file operations
    behind add, rename, delete and replace.

    Preset folders hold bank folders, category folders and ".preset" files. The lists
    leave out hidden files, names that begin with "." and files whose extension is not
    exactly ".preset"; folders are listed whatever their name. Entries sort by full path,
    ignoring letter case.

    Replacing a preset never deletes first: the old file is moved to a hidden backup
    beside it, the new file moved into place and given the old one's notes and tags, then
    the backup dropped (or, when a step failed, both files moved back), so a failed replace
    loses nothing.

    Thread contract: stateless; message thread (the browser), or any one thread at a time.
*/
struct PresetBrowserFiles
{
    /** The temporary file a save over an existing preset writes first. A dot name: the lists
        never show it, and one left by a crash is removed when a browser starts. */
    static constexpr const char* temporarySaveFileName = ".tempFileBeforeMove.preset";

    static constexpr const char* presetExtension = ".preset";

    //==============================================================================
    // Listing

    /** True for folders, and for files the lists show (UserPresetFiles::isListedPresetFile). */
    static bool isListedEntry (const juce::File& f);

    /** Ascending by full path, ignoring letter case. */
    static void sortEntries (juce::Array<juce::File>& entries);

    /** Every listed preset below the root, at any depth, sorted. */
    static juce::Array<juce::File> findAllPresets (const juce::File& root);

    /** The folder's listed sub-folders (folders) or presets (not), at any depth when
        recursive, sorted; nothing when the folder does not exist. */
    static juce::Array<juce::File> listFolder (const juce::File& folder, bool folders, bool recursive);

    /** The index-th listed sub-folder of root in list order; an empty File when root is no
        folder or the index is out of range. */
    static juce::File getChildDirectory (const juce::File& root, int index);

    /** True when the path of the file below root contains the text, ignoring letter case
        (the root's own path does not count: "user" must not find every preset below a root
        called "User Presets"). An empty text matches everything. */
    static bool matchesSearch (const juce::File& file, const juce::File& root, const juce::String& text);

    /** "*" + text + "*" while a filter is on, else "*". */
    static juce::String makeWildcard (const juce::String& searchText, bool filterActive);

    /** The file name up to its last "." (the whole name when there is none). */
    static juce::String getNameWithoutExtension (const juce::File& f) { return f.getFileNameWithoutExtension(); }

    //==============================================================================
    // Names and file operations

    /** A name a bank, category or preset may take: a plain file name (no separator, "." or
        "..", control character, leading or trailing space, ...; see
        UserPresetFiles::isValidPresetFileName) that is not made of spaces only. */
    static bool isValidEntryName (const juce::String& name);

    /** A name a preset may take: a valid entry name that fits a file name with ".preset"
        added (UserPresetFiles::isValidPresetName). */
    static bool isValidPresetName (const juce::String& name);

    /** Why the name was refused, for the user: the name (its first characters when long)
        and the rule it breaks. */
    static juce::String describeBadName (const juce::String& name);

    /** Creates folder/name (a folder). Fails for a bad name or when it cannot be made. */
    static juce::Result createFolder (const juce::File& parent, const juce::String& name);

    /** Renames a bank or category folder to newName beside it; fails for a bad name, an
        existing target, or a failed move. */
    static juce::Result renameFolder (const juce::File& folder, const juce::String& newName, juce::File& renamed);

    /** The file newName + ".preset" beside the preset, when the name is a valid preset
        name; else an empty File. */
    static juce::File getRenameTarget (const juce::File& preset, const juce::String& newName);

    /** Moves the preset to target (which must not exist); fails for a failed move. */
    static juce::Result movePreset (const juce::File& preset, const juce::File& target);

    /** Deletes a folder with everything in it, or one file. Fails when the entry is missing
        or the deletion failed. */
    static juce::Result deleteEntry (const juce::File& entry);

    /** Moves source over target, keeping the target's notes and tags (when it had any).
        The target is first moved to a hidden backup beside it; when source cannot take its
        place, or cannot take the notes and tags, both files are moved back and the result
        fails. */
    static juce::Result replacePreset (const juce::File& source, const juce::File& target);

    /** The temporary save file in the folder. */
    static juce::File getTemporarySaveFile (const juce::File& folder) { return folder.getChildFile (temporarySaveFileName); }

    /** Deletes every temporary save file below the root (left by a crash). Returns how many. */
    static int removeStaleTemporaryFiles (const juce::File& root);
};

} // namespace quor
