#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** Preset collections: many user presets carried at once between installations, as
    clipboard text or as a ".qpr" file, without widgets or windows.

    A collection is a "PresetCollection" value tree with one child per preset file: the
    preset's root element as a tree, with one more property "FilePath", the path below the
    root with "/" separators. Its bytes are the tree's binary form in a zlib stream (level
    9, 15-bit window); a ".qpr" file holds exactly those bytes, the clipboard text is
    "[START_PRESETS]" + JUCE's memory-block Base64 of them + "[END_PRESETS]".

    Everything read back passes bounded readers: the Base64 count is checked before any
    memory is reserved, the expansion stops at maxExpandedBytes, the tree reader checks every
    count against the bytes that remain, and the decoded tree must be a "PresetCollection"
    of at most maxPresets children. Importing writes a preset only where its "FilePath"
    leads into the root (or, for a chosen category, directly into it): a relative path of
    valid names ending in ".preset", at most maxFolderDepth folders deep, below the root
    once every link is resolved. "FilePath" never reaches a written file.

    Thread contract: stateless; message thread (the browser) or any one thread at a time.
*/
struct PresetCollection
{
    static constexpr const char* startTag = "[START_PRESETS]";
    static constexpr const char* endTag = "[END_PRESETS]";
    static constexpr const char* fileExtension = ".qpr";

    static constexpr size_t maxCompressedBytes = 32 * 1024 * 1024;
    static constexpr size_t maxExpandedBytes = 128 * 1024 * 1024;
    static constexpr int maxPresets = 20000;
    static constexpr int maxFolderDepth = 2;

    static const juce::Identifier collectionType;
    static const juce::Identifier filePathId;

    /** The listed preset files below the folder, any depth, in folder-search order sorted. */
    static juce::Array<juce::File> collectPresetFiles (const juce::File& folder);

    /** The collection of the presets below source (the category, or the whole root), their
        paths relative to root. Fails, naming the file, when one cannot be read. */
    static juce::Result build (const juce::File& root, const juce::File& source, juce::ValueTree& collection);

    /** The compressed bytes of a tree. */
    static juce::MemoryBlock compress (const juce::ValueTree& collection);

    /** The clipboard text of a tree. */
    static juce::String toClipboardText (const juce::ValueTree& collection);

    /** Reads compressed bytes back (".qpr" content); fails with the reason. */
    static juce::Result decodeBytes (const void* data, size_t numBytes, juce::ValueTree& collection);

    /** True when the text begins with the start tag and ends with the end tag (nothing after). */
    static bool hasTags (const juce::String& text);

    /** Reads a clipboard text back; fails for a text without both tags at its ends too. */
    static juce::Result decodeClipboardText (const juce::String& text, juce::ValueTree& collection);

    /** Writes the compressed bytes to file (its extension set to ".qpr") through a temporary
        sibling; target receives the file written. */
    static juce::Result writeToFile (const juce::ValueTree& collection, const juce::File& file, juce::File& target);

    /** What an import did. */
    struct ImportResult
    {
        int imported = 0;    ///< written
        int skipped = 0;     ///< left alone: the file existed and replacing was off
        int failed = 0;      ///< a write failed
        int refused = 0;     ///< "FilePath" missing or leading outside the root
        int merged = 0;      ///< landed on a file an earlier preset of the same import wrote

        /** "N presets were imported from the collection" and one line per other count. */
        juce::String getReport() const;
    };

    /** The file a child would be written to, or an empty File when its path is refused.
        With a category that is an existing folder, every preset lands directly in it. */
    static juce::File getImportTarget (const juce::File& root, const juce::File& category, const juce::ValueTree& child);

    /** Writes the presets of a valid collection (see the class comment). */
    static ImportResult importPresets (const juce::File& root, const juce::File& category, const juce::ValueTree& collection,
                                       bool replaceExisting);

    /** The path below root shown in the questions ("" when it is not below root). */
    static juce::String getRelativeName (const juce::File& root, const juce::File& folder);
};

} // namespace quor
