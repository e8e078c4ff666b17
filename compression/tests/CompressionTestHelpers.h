#pragma once

#include "compression/zstd/ZCompressor.h"
#include "quor_test/ExternalProgram.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace compression_test
{

/** A tree several levels deep with random property names and text, integer and
    floating-point values; repeatable for a seed. */
juce::ValueTree makeRandomTree (juce::int64 seed, int depth = 3);

/** A text of random letters. */
juce::String makeRandomLetters (juce::int64 seed, int numLetters);

/** Bytes that zstd cannot make smaller. */
juce::MemoryBlock makeRandomBytes (juce::int64 seed, size_t numBytes);

/** numBytes zero bytes in JUCE's zlib form: about a thousandth of that in size, for inputs
    whose unpacked size is past a bound. */
juce::MemoryBlock zlibOfZeros (size_t numBytes);

/** Byte equality that also holds for two empty blocks (JUCE's operator== hands
    memcmp a null pointer then, which the undefined-behaviour sanitizer stops). */
inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

/** A temporary folder removed with the object. */
struct TemporaryFolder
{
    TemporaryFolder();
    ~TemporaryFolder();
    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder;
};

/** Runs a command line program; returns its exit code (or -1 when it could not start or
    did not end in time) and keeps its output. */
using quor::test::runProgram;

/** A zstd frame made by hand from the published format: a header with the 8-byte content
    size (single segment, or with a window of 128 KB), then run-length blocks of at most
    128 KB, each four bytes (a three-byte block header and the repeated byte). This is the
    densest content zstd has: 32768 bytes out per byte in. */
juce::MemoryBlock runLengthFrame (juce::uint64 contentSize, juce::uint8 byte = 'x', bool singleSegment = true);

/** The frame header descriptor byte of a zstd frame, from the published format. */
struct FrameHeader
{
    bool validMagic = false;
    bool hasChecksum = false;
    bool hasContentSize = false;
    juce::uint32 dictionaryId = 0;
    unsigned long long contentSize = 0;
};

FrameHeader readFrameHeader (const juce::MemoryBlock& frame);

} // namespace compression_test
