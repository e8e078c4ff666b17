#pragma once

#include "compression/zstd/ZDictionary.h"
#include "compression/zstd/ZValueKinds.h"

#include <juce_core/juce_core.h>

#include <type_traits>

namespace zstd
{

/** The polymorphic base of every compressor, and the part that drives zstd.

    It owns one compression and one decompression context, the optional
    dictionaries for both directions and a work buffer that keeps its allocation
    between operations. The template ZCompressor only decides which dictionary is
    loaded; everything else lives here.

    Frames: one standard zstd frame per block, with the content size in the
    header, the dictionary id when a dictionary is used, and no checksum.

    Thread contract: no lock. A compressor belongs to one thread at a time;
    separate compressors share nothing and may run in parallel.
*/
class ZCompressorBase
{
public:
    virtual ~ZCompressorBase();

    ZCompressorBase (const ZCompressorBase&) = delete;
    ZCompressorBase& operator= (const ZCompressorBase&) = delete;

    /** Compresses the bytes into one new frame. A zstd failure is thrown as a
        juce::String holding zstd's error name. */
    juce::MemoryBlock compressRaw (const juce::MemoryBlock& source);

    /** Expands one frame into exactly its declared content size, streaming, and never
        past maxExpandedBytes: a frame whose header claims more is refused before any
        output is reserved (Errors::beyondLimit). Throws a juce::String: that refusal,
        "Can't resolve content size" when the header has no usable size (or claims more
        than the frame could hold, or the content does not match the claim), else
        zstd's error name. */
    juce::MemoryBlock expandRaw (const juce::MemoryBlock& source, size_t maxExpandedBytes = defaultExpansionLimit);

    /** On success the block holds its compressed form; on failure it is unchanged. */
    juce::Result compressInplace (juce::MemoryBlock& block);

    /** On success the block holds its expanded form (at most maxExpandedBytes); on
        failure it is unchanged. */
    juce::Result expandInplace (juce::MemoryBlock& block, size_t maxExpandedBytes = defaultExpansionLimit);

    /** Writes the source with its kind's writer, compresses, and makes the target
        with its kind's creator. Kinds: juce::MemoryBlock, juce::String,
        juce::ValueTree, juce::File (a source file of more than maxFileSourceBytes is
        refused with Errors::fileBeyondLimit before it is read). */
    template <typename Source, typename Target>
    juce::Result compress (const Source& source, Target& target)
    {
        return process (source, target, true, 0);
    }

    /** The reverse of compress: the source's bytes (a block, a file read whole, or
        a string's UTF-8 bytes with their zero byte) are expanded into the target.

        The caller names the most bytes the expansion may produce: the size its kind
        of data can have (a module tree, a sample map, a pool-data header...). Real
        compression reaches 32768:1 with run-length blocks, so only such a cap keeps a
        few kilobytes of hostile frame from taking gigabytes; a frame past it fails with
        Errors::beyondLimit before anything is reserved. A source file larger than the
        largest frame of such content (maxFrameBytesFor) fails with Errors::fileBeyondLimit
        before it is read. */
    template <typename Source, typename Target>
    juce::Result expand (const Source& source, Target& target, size_t maxExpandedBytes = defaultExpansionLimit)
    {
        return process (source, target, false, maxExpandedBytes);
    }

    /** Turns the source into the target without compression. A file into a file writes the
        source's bytes into the target file, as every other kind into a file does; a source
        file is read up to maxFileSourceBytes. */
    template <typename Source, typename Target>
    static juce::Result convert (const Source& source, Target& target)
    {
        // A file is a place, not a value: assigning it would name the source instead of
        // writing the target.
        if constexpr (std::is_same_v<Source, Target> && ! std::is_same_v<Source, juce::File>)
        {
            target = source;
            return juce::Result::ok();
        }
        else if constexpr (std::is_same_v<Source, juce::ValueTree> && std::is_same_v<Target, juce::String>)
        {
            juce::ignoreUnused (source, target);
            return juce::Result::fail (Errors::stringTargetForValue);
        }
        else
        {
            juce::MemoryOutputStream out (256);

            if (const auto r = readSource (source, out, maxFileSourceBytes); r.failed())
                return r;

            if (! createFromMemory (out.getMemoryBlock(), target))
                return juce::Result::fail (Errors::creationFailed);

            return juce::Result::ok();
        }
    }

    int getCompressionLevel() const noexcept { return level; }

protected:
    explicit ZCompressorBase (int compressionLevel);

    /** Builds both dictionaries from the bytes (called once, by the constructor of
        a compressor with a dictionary). */
    void setDictionary (const juce::MemoryBlock& dictionaryBytes);

private:
    template <typename Source, typename Target>
    juce::Result process (const Source& source, Target& target, bool compressing, size_t maxExpandedBytes)
    {
        try
        {
            juce::MemoryOutputStream out (256);
            const auto maxFileBytes = compressing ? maxFileSourceBytes : maxFrameBytesFor (maxExpandedBytes);

            if (const auto r = readSource (source, out, maxFileBytes); r.failed())
                return r;

            auto processed = compressing ? compressRaw (out.getMemoryBlock())
                                         : expandRaw (out.getMemoryBlock(), maxExpandedBytes);

            if (! createFromMemory (processed, target))
                return juce::Result::fail (Errors::creationFailed);

            return juce::Result::ok();
        }
        catch (const juce::String& error)
        {
            return failureFor (error);
        }
    }

    /** The source's bytes into out with its kind's writer; a file only up to maxFileBytes. */
    template <typename Source>
    static juce::Result readSource (const Source& source, juce::MemoryOutputStream& out, juce::int64 maxFileBytes)
    {
        if constexpr (std::is_same_v<Source, juce::File>)
        {
            return writeToMemory (source, out, maxFileBytes);
        }
        else
        {
            juce::ignoreUnused (maxFileBytes);
            return writeToMemory (source, out) ? juce::Result::ok() : juce::Result::fail (Errors::writingFailed);
        }
    }

    template <typename Operation>
    juce::Result replaceInplace (juce::MemoryBlock& block, Operation&& operation);

    static juce::Result failureFor (const juce::String& thrownText);

    int level;
    juce::MemoryBlock internalBuffer;
    struct Contexts;
    std::unique_ptr<Contexts> contexts;
    ZDictionary<juce::MemoryBlock>::Ptr compressionDictionary;
    ZDictionary<juce::MemoryBlock>::Ptr decompressionDictionary;
};

/** The engine's compression object. Provider decides the dictionary:
    NoDictionaryProvider<void> for none, or one of the dictionary providers
    (quor::PresetDictionaryProvider and its siblings), whose dictionary is
    prepared once here and referenced by every operation. */
template <typename Provider>
class ZCompressor : public ZCompressorBase
{
public:
    /** Every caller uses level 19; with a dictionary the level the dictionary was
        prepared with (also this one) applies. */
    explicit ZCompressor (int compressionLevel = defaultCompressionLevel)
        : ZCompressorBase (compressionLevel)
    {
        if constexpr (! Provider::isNoDictionary)
        {
            auto bytes = Provider().getDictionary();
            setDictionary (bytes);
        }
    }
};

} // namespace zstd
