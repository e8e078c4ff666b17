#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** Bounded readers for the script state that comes from outside (module trees from hosts,
    presets and embedded data, external ".cjs" files): each checks kind, size, depth and
    UTF-8 before anything is used, and answers a failed result with the reason.

    Threads: any; pure functions.
*/
struct ScriptStateReader
{
    static constexpr size_t maxScriptBytes = 16 * 1024 * 1024;
    static constexpr int maxInterfaceDepth = 64;
    static constexpr int maxInterfaceNodes = 100000;

    /** The "Script" property: must be text (or missing: empty), at most 16 MB of valid UTF-8. */
    static juce::Result readScriptText (const juce::var& property, juce::String& text);

    /** A "UIData" (or older "ContentProperties") tree: at most 64 levels and 100,000 nodes;
        "UIData" holds only "ContentProperties" children. */
    static juce::Result checkInterfaceData (const juce::ValueTree& tree);

    /** A ".cjs" file's content: JUCE's memory-block text form ("size.base64") of a zlib
        stream of the script text; the expanded text is capped at 16 MB and checked as UTF-8. */
    static juce::Result decodeCompressedScript (const juce::String& content, juce::String& text);

    /** The counterpart of decodeCompressedScript (for tests and the export tools). */
    static juce::String encodeCompressedScript (const juce::String& text);

    /** Reads a script file: at most 16 MB of valid UTF-8 (a device that never ends, such as
        /dev/zero, is cut off at the limit and refused). A missing file reads as empty text. */
    static juce::Result readScriptFile (const juce::File& file, juce::String& text);

    /** True when the bytes are valid UTF-8 without NUL characters. */
    static bool isValidUtf8 (const char* data, size_t numBytes);
};

} // namespace quor
