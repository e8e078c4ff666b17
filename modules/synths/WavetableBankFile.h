#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace quor
{

/** The wavetable bank files of the engine, read with bounded readers (every count and size
    is checked against the bytes that remain and against the limits below) and written by
    the same code for tools and tests.

    A bank (".qwz") is one zstd frame (no dictionary) of a binary value tree "wavetables"
    with one child per sound:
    - "data": float32 values (little endian), "amount" tables of equal length back to back;
    - "amount": the number of tables (1 .. maxTables);
    - "data1": optional, the right channel (same size as "data");
    - "sampleRate": the rate the tables were made at (kept, not used for the pitch);
    - "noteNumber": the root note (0..127, default 60);
    - "reversed": 0..1 (default 0), how much the table index runs backwards;
    - "lowKey", "highKey": the key range the sound plays (default 0..127);
    - "useCompression": true marks tables compressed with a codec this engine does not
      have: such a sound is refused.
    Values that are not finite become 0 (counted in the report).

    A wavetable map ("wavetables.qwn") holds several banks in one file: an int64 header end
    (little endian, counted from the file start), a flag byte (1 = enciphered), the project
    name (a length byte and that many UTF-8 bytes), then entries up to the header end: a
    length byte, the bank's name, an int64 offset (from the file start, at or after the
    header end) and an int64 size; the banks' bytes follow the header.

    Thread contract: none; every function works on its arguments only.
*/
namespace wavetable_bank
{
constexpr size_t maxBankBytes = 32 * 1024 * 1024;      // a bank file or map entry
constexpr size_t maxExpandedBytes = 64 * 1024 * 1024;  // the expanded tree
constexpr int maxSounds = 128;
constexpr int maxTables = 256;
constexpr int minTableLength = 4;
constexpr int maxTableLength = 16384;
constexpr size_t maxValuesPerBank = 8 * 1024 * 1024;   // all tables of all sounds, per channel
constexpr int maxMapEntries = 4096;
constexpr size_t maxMapHeaderBytes = 1024 * 1024;

/** One sound of a bank as read. */
struct SoundData
{
    int numTables = 0;
    int tableLength = 0;
    std::vector<float> left, right; // numTables x tableLength each; right empty for mono
    int rootNote = 60;
    double sampleRate = 44100.0;
    float reversed = 0.0f;
    int lowKey = 0, highKey = 127;

    const float* getTable (int channel, int index) const noexcept;
};

/** One bank of a map. */
struct MapEntry
{
    juce::String name;
    juce::int64 offset = 0;
    juce::int64 size = 0;
};

/** Expands and checks a bank file's bytes. Fails for damaged frames, trees and limits; a
    sound that is refused (bad sizes, "useCompression") is left out and named in the
    warnings, so a bank with one bad sound still plays the others. */
juce::Result readBank (const void* data, size_t numBytes, std::vector<SoundData>& sounds, juce::StringArray* warnings = nullptr);

/** The tree of the sounds, compressed: what readBank reads back. */
juce::MemoryBlock writeBank (const std::vector<SoundData>& sounds);

/** The entries of a map file's header. Fails (and gives none) for a damaged header, an
    enciphered map (it needs a key; none is known) or another product's map. */
juce::Result readMapEntries (const void* data, size_t numBytes, const juce::String& expectedProjectName, const juce::String& key,
                             juce::Array<MapEntry>& entries);

/** The same from a file: only the header is read into memory. */
juce::Result readMapEntries (const juce::File& mapFile, const juce::String& expectedProjectName, const juce::String& key,
                             juce::Array<MapEntry>& entries);

/** A map of the named banks (the bytes of each bank file), for tools and tests. */
juce::MemoryBlock writeMap (const juce::String& projectName, const juce::StringArray& names, const juce::Array<juce::MemoryBlock>& banks,
                            bool enciphered = false);
} // namespace wavetable_bank

} // namespace quor
