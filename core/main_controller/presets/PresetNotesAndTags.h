#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The notes and tags a ".preset" file carries as attributes of its root element: "Notes"
    (free text) and "Tags" (the tags joined by ";"), and the "RequiredExpansions" list
    (names joined by ";").

    Reading takes the root element's own attributes in one pass over its start tag
    (BoundedXmlReader::readRootAttributes with the preset reader's limits), so a text that
    merely contains "Tags=\"" elsewhere (another attribute ending in Tags, a child's
    attribute) is never taken for them, and the time stays in proportion to the file. Writing replaces the file
    through a hidden temporary sibling (UserPresetFiles::writePresetText): UTF-8 declaration,
    lines wrapped at 60, line feeds only, no byte-order mark; a failed write leaves the file.

    Thread contract: stateless; any thread (callers keep two writers off one file).
*/
struct PresetNotesAndTags
{
    static constexpr const char* tagSeparator = ";";

    /** The most tags a preset keeps, and the longest tag, in characters: far beyond any use (the
        browser shows each tag as a button), they bound what a file from outside makes the
        browser hold and compare. A "Tags" of a million tags in each of ten presets took 630 MB
        and the tag filter 0.64 s. */
    static constexpr int maxTagsPerPreset = 256;
    static constexpr int maxTagLength = 256;

    /** "" for an empty path, a folder, a file that does not parse or a missing attribute. */
    static juce::String getNotes (const juce::File& presetFile);

    /** The "Tags" attribute split at ";": no tags for an empty attribute, an empty tag between
        two adjacent separators ("A;;B" gives A, "" and B); nothing for unreadable files. Only
        tags within the bounds are kept, the first maxTagsPerPreset of at most maxTagLength
        characters in their order (splitTags); when others were left out, the log names the
        file and how many (a later write of the tags leaves them out). */
    static juce::StringArray getTags (const juce::File& presetFile);

    /** The "RequiredExpansions" attribute split at ";" with empty entries dropped. */
    static juce::StringArray getRequiredExpansions (const juce::File& presetFile);

    /** Sets "Notes" and rewrites the file; fails (writing nothing) for an empty path, a
        folder, a file that does not parse or text XML cannot carry. */
    static juce::Result writeNotes (const juce::File& presetFile, const juce::String& notes);

    /** Sets "Tags" to the tags joined by ";" and rewrites the file; a tag that is not a valid
        tag (isValidTag), or more than maxTagsPerPreset tags, fail the whole write. */
    static juce::Result writeTags (const juce::File& presetFile, const juce::StringArray& tags);

    /** Gives the file the notes and the tags (of a preset it replaces) in one rewrite: empty
        notes or no tags leave the file's own; with neither nothing is written. Fails, writing
        nothing, as writeNotes and writeTags do. */
    static juce::Result keepNotesAndTags (const juce::File& presetFile, const juce::String& notes, const juce::StringArray& tags);

    /** A tag can be written when it holds no ";" (it would split into two on reading), no
        character XML cannot carry and at most maxTagLength characters. The empty tag is
        allowed ("A;;B" round-trips). */
    static bool isValidTag (const juce::String& tag);

    /** Splits a stored tag text as getTags does, keeping the tags within the bounds; numLeftOut
        gets how many were not. Nothing is made of the tags left out, however many the text
        holds. */
    static juce::StringArray splitTags (const juce::String& text, int& numLeftOut);
};

} // namespace quor
