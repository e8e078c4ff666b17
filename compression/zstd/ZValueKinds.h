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
/** The whole file, when it is a regular file (links followed) of at most
    quor::RegularFile::maxBytesInMemory bytes: a missing file, a folder, a device, a FIFO or a
    larger file fails before a byte is read, and so does a read that ends before the file's
    length; the reason goes to the log. An empty file writes nothing and succeeds. */
bool writeToMemory (const juce::File& source, juce::MemoryOutputStream& out);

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
