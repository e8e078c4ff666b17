#pragma once

#include "compression/zstd/ZCommon.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace zstd
{

/** The four value kinds of the compressor. Each kind has a writer that puts a
    value into a memory stream, and a creator that makes a value from bytes.
    Both return whether they succeeded; the compressor turns a false into
    "Writing to memory failed" or "Creation from memory failed". The file's
    writer, which reads up to a cap, gives its own result. */

/** The block's bytes. */
bool writeToMemory (const juce::MemoryBlock& source, juce::MemoryOutputStream& out);
/** The text's UTF-8 bytes followed by one zero byte. */
bool writeToMemory (const juce::String& source, juce::MemoryOutputStream& out);
/** JUCE's binary value-tree form; always succeeds. */
bool writeToMemory (const juce::ValueTree& source, juce::MemoryOutputStream& out);
/** The whole file, when it is a regular file of at most maxBytes (links followed): a missing
    file, a folder, a device or a FIFO fails with Errors::writingFailed before a byte is read,
    a larger file with Errors::fileBeyondLimit, and a read that ends before the file's length
    with Errors::writingFailed. An empty file writes nothing and succeeds. */
juce::Result writeToMemory (const juce::File& source, juce::MemoryOutputStream& out, juce::int64 maxBytes);

/** The most bytes of one frame whose content has at most maxExpandedBytes (zstd's bound), and
    at most what a reader takes into memory (RegularFile::maxBytesInMemory): what a file given
    to expand is read up to. */
juce::int64 maxFrameBytesFor (size_t maxExpandedBytes);

/** Makes the target hold exactly the data; always succeeds. */
bool createFromMemory (const juce::MemoryBlock& data, juce::MemoryBlock& target);
/** Assigns the text up to the first zero byte. Fails when that text is empty or
    is not valid UTF-8 (the target is then assigned the empty text). */
bool createFromMemory (const juce::MemoryBlock& data, juce::String& target);
/** Reads JUCE's binary value-tree form with quor::BoundedValueTreeReader and
    assigns it; fails (and logs why) when the bytes are damaged; the target is
    then invalid. */
bool createFromMemory (const juce::MemoryBlock& data, juce::ValueTree& target);
/** Creates the parent folder and replaces the file's content (zero bytes delete
    the file); fails when the replacement fails. */
bool createFromMemory (const juce::MemoryBlock& data, juce::File& target);

/** True when quor::BoundedValueTreeReader reads one complete tree from the start
    of the bytes. */
bool isPlausibleBinaryValueTree (const void* data, size_t numBytes);

} // namespace zstd
