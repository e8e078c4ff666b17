#pragma once

#include "compression/zstd/ZCommon.h"

#include <juce_core/juce_core.h>

namespace zstd
{

/** One prepared zstd dictionary, for one direction.

    It keeps its own copy of the dictionary bytes and builds from that copy either
    a compression dictionary (at the given level) or a decompression dictionary.
    Building is the expensive part, which is why a compressor does it once in its
    constructor and then only references the result.

    Thread contract: immutable after construction; zstd allows one prepared
    dictionary to be referenced by several contexts at once.
*/
template <typename DataType>
class ZDictionary;

template <>
class ZDictionary<juce::MemoryBlock> : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ZDictionary>;

    enum class Direction { compression, decompression };

    ZDictionary (const juce::MemoryBlock& dictionaryBytes, Direction direction, int compressionLevel = defaultCompressionLevel);
    ~ZDictionary() override;

    /** The zstd object for ZSTD_compress_usingCDict, or null for a decompression dictionary. */
    void* getCompressionDictionary() const noexcept { return compressionDictionary; }

    /** The zstd object for ZSTD_decompress_usingDDict, or null for a compression dictionary. */
    void* getDecompressionDictionary() const noexcept { return decompressionDictionary; }

private:
    juce::MemoryBlock bytes;
    void* compressionDictionary = nullptr;
    void* decompressionDictionary = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ZDictionary)
};

/** The base of the dictionary providers: each hands out a copy of one fixed
    dictionary that the build embeds. */
template <typename Unused = void>
class DictionaryProviderBase
{
public:
    static constexpr bool isNoDictionary = false;

    virtual ~DictionaryProviderBase() = default;

    /** A new block holding a copy of the dictionary bytes. */
    virtual juce::MemoryBlock getDictionary() const = 0;
};

/** Stands for the absence of a dictionary: compressors over it use none. */
template <typename Unused = void>
class NoDictionaryProvider
{
public:
    static constexpr bool isNoDictionary = true;
};

} // namespace zstd
