#pragma once

#include <juce_core/juce_core.h>

namespace mcl
{

/** The small JSON file in which a full editor keeps its view options ("MapWidth",
    "EnableHover", "AutoAutocomplete", "ShowStickyLines", "LineBreaks", "EnableMap").

    Reading is bounded: a file over maxFileBytes is not read, the text must be UTF-8 and the
    JSON at most maxJsonDepth deep. Whatever cannot be read (missing, too large, not UTF-8,
    not JSON, not an object) gives a new empty object, with the reason in `problem`, so a
    store over a broken file leaves an object with just the new key.
    Any thread, one file at a time (no locking of the file).
*/
struct EditorSettingsFile
{
    static constexpr juce::int64 maxFileBytes = 1 << 20;
    static constexpr int maxJsonDepth = 16;

    /** The settings object held by the bytes (a new empty one when they hold none). */
    static juce::var parse (const void* data, size_t numBytes, juce::String* problem = nullptr);

    /** The settings object of the file (a new empty one when it holds none). */
    static juce::var read (const juce::File& file, juce::String* problem = nullptr);

    /** The object as stored: JSON over several lines, numbers with up to 15 decimal places,
        "\n" line ends. */
    static juce::String format (const juce::var& settings);

    /** Reads the file, sets the key and writes the object back (no byte order mark). A file
        that could not be written is kept as it was and gives "Can't write <path>: <reason>". */
    static juce::Result store (const juce::File& file, const juce::Identifier& key, const juce::var& value);
};

} // namespace mcl
