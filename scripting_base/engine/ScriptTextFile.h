#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Reads script text from a file with the checks every script file gets: it must be a
    regular file (never a device, pipe or folder, which may never end), at most maxBytes
    long, and strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF)
    without NUL bytes. The text is never cut or cleaned: a file that fails a check gives
    no text and a failed result naming the file and the reason.

    Threads: stateless.
*/
struct ScriptTextFile
{
    static constexpr size_t maxBytes = 16 * 1024 * 1024;

    /** The file's text, or a failure: "<name>: not found", "not a regular file",
        "cannot be read", "larger than 16 MB", "not valid UTF-8" or "holds a NUL byte". */
    static juce::Result read (const juce::File& file, juce::String& text);

    /** Strict UTF-8 without NUL bytes. */
    static bool isValidUtf8 (const char* data, size_t numBytes);
};

} // namespace quor
