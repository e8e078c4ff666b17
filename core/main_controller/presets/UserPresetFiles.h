#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** The user-preset files and folders: a ".preset" file is the XML text of one "Preset"
    tree; the user-preset folder holds bank folders, which hold category folders, and
    ".preset" files at every level. A "UserPresets" tree carries a whole folder as one
    value ("Bank" and "Category" nodes with "FileName" and "isDirectory", "PresetFile"
    nodes holding their "Preset" tree): the product's embedded presets and expansion packs.

    Writing never deletes first: the text goes into a hidden temporary sibling that then
    takes the file's place, so a failed write leaves the old file as it was.

    Names from outside (a "FileName" of a "UserPresets" tree, a preset name to save under)
    become files only when they are plain file names (see isValidPresetFileName) and the file
    they name stays below its preset folder once every symbolic link is resolved.

    Thread contract: stateless; any thread (callers keep two writers off one folder).
*/
struct UserPresetFiles
{
    static constexpr const char* presetExtension = ".preset";

    /** Bank and category folders below the root, with room for expansion layouts. */
    static constexpr int maxFolderDepth = 8;

    /** Files and folders one extraction may create. */
    static constexpr int maxExtractedEntries = 20000;

    /** Embedded frames above this, or declaring more content than maxExpandedBytes, are refused. */
    static constexpr size_t maxFrameBytes = 8 * 1024 * 1024;
    static constexpr juce::uint64 maxExpandedBytes = 32 * 1024 * 1024;

    //==============================================================================
    // One preset

    /** Writes the tree's text form (PresetFileText). Fails, writing nothing, when the tree is
        invalid or XML cannot carry it (PresetFileText::checkWritable), or when the file
        cannot be replaced. */
    static juce::Result writePresetText (const juce::ValueTree& preset, const juce::File& file);

    /** A name that can become a file in a preset folder: not empty, not "." or "..", no
        path separator, drive colon, control character or other character that Windows
        refuses in names, no leading "~" (a home folder to JUCE), no leading or trailing
        space and no trailing dot, at most 255 bytes. */
    static bool isValidPresetFileName (const juce::String& name);

    /** A name a preset may take: a valid file name that, with ".preset" added, still fits
        the 255 bytes of a folder entry (a name of 249 to 255 bytes is a folder's, never a
        preset's). */
    static bool isValidPresetName (const juce::String& name);

    /** The file folder/name.preset, when name is a valid preset name (isValidPresetName) and
        the file stays below root with every link resolved; else a failure that says why and
        result is unchanged. */
    static juce::Result resolvePresetFile (const juce::File& root, const juce::File& folder, const juce::String& name, juce::File& result);

    //==============================================================================
    // Folders as trees

    /** A "PresetFile" node for a readable ".preset" file whose name does not begin with
        "."; an invalid tree otherwise. */
    static juce::ValueTree createPresetFileEntry (const juce::File& file);

    /** The "UserPresets" tree of a folder: bank nodes (with their category nodes, then the
        bank's presets), then the presets of the root. */
    static juce::ValueTree collectPresetTree (const juce::File& rootFolder);

    /** Writes a "UserPresets" tree (or a bank or category node) into the folder, creating
        sub-folders. The whole tree is checked first (names, depth, number of entries, and
        what exists at each target: a folder or link that leads outside the folder, a file
        where a folder goes or the reverse); when anything is wrong nothing is written and
        the result names the offending entry. */
    static juce::Result extractPresetTree (const juce::ValueTree& tree, const juce::File& folder);

    /** Writes one "PresetFile" node's first child as folder/FileName.preset (an empty file
        when the node has no child). */
    static juce::Result writePresetEntryFile (const juce::ValueTree& presetNode, const juce::File& folder);

    /** Start-up: when the folder does not exist yet, creates it and writes the presets of
        the embedded zstd frame (user-preset dictionary) into it. An existing folder is
        left alone (a user's own presets are never overwritten). */
    static juce::Result unpackEmbeddedUserPresets (const void* data, size_t numBytes, const juce::File& folder);

    /** Every ".preset" file below the folder (recursive), hidden ones left out, sorted. */
    static juce::Array<juce::File> findPresetFiles (const juce::File& folder, bool recursive);

    /** A file the preset lists show: not hidden, its name not beginning with ".", its
        extension exactly ".preset" (letter case counts: "Lead.PRESET" is no preset). */
    static bool isListedPresetFile (const juce::File& file);
};

} // namespace quor
