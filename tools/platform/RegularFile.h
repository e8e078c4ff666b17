#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Reading a file whose path came from outside: only a regular file (never a device, a pipe
    or a folder, which may never end), and never more than the reader's cap, even when the
    file grows while it is read.

    Thread contract: stateless, any thread.
*/
struct RegularFile
{
    /** Whether the path (links followed) names a regular file. */
    static bool isRegularFile (const juce::File& file);

    /** The whole file into bytes; fails with "the file does not exist", "not a regular file",
        "it is larger than N bytes" or "the file could not be read". */
    static juce::Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);
};

} // namespace quor
