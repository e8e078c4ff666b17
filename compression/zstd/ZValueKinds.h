#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace zstd
{

/** The four value kinds of the compressor. Each kind has a writer that puts a
    value into a memory stream, and a creator that makes a value from bytes.
    Both return whether they succeeded; the compressor turns a false into
    "Writing to memory failed" or "Creation from memory failed". */

/** The block's bytes. */
bool writeToMemory (const juce::MemoryBlock& source, juce::MemoryOutputStream& out);
/** The text's UTF-8 bytes followed by one zero byte. */
bool writeToMemory (const juce::String& source, juce::MemoryOutputStream& out);
/** JUCE's binary value-tree form; always succeeds. */
bool writeToMemory (const juce::ValueTree& source, juce::MemoryOutputStream& out);
/** The whole file; fails when fewer bytes than the file's length arrive (a
    missing file writes nothing and succeeds). */
bool writeToMemory (const juce::File& source, juce::MemoryOutputStream& out);

/** Makes the target hold exactly the data; always succeeds. */
bool createFromMemory (const juce::MemoryBlock& data, juce::MemoryBlock& target);
/** Assigns the text up to the first zero byte. Fails when that text is empty or
    is not valid UTF-8 (the target is then assigned the empty text). */
bool createFromMemory (const juce::MemoryBlock& data, juce::String& target);
/** Reads JUCE's binary value-tree form and assigns it; fails when the result is
    not a valid tree (the target is then invalid). Bytes whose counts could not
    fit the block are refused before JUCE reads them, so damaged data never makes
    the reader reserve room for billions of children. */
bool createFromMemory (const juce::MemoryBlock& data, juce::ValueTree& target);
/** Creates the parent folder and replaces the file's content (zero bytes delete
    the file); fails when the replacement fails. */
bool createFromMemory (const juce::MemoryBlock& data, juce::File& target);

/** True when the bytes hold one complete tree in JUCE's binary value-tree form
    whose every count fits the bytes that follow it. */
bool isPlausibleBinaryValueTree (const void* data, size_t numBytes);

} // namespace zstd
