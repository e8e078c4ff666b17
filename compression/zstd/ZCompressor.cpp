#include "compression/zstd/ZCompressor.h"

#include <zstd.h>

namespace zstd
{

struct ZCompressorBase::Contexts
{
    ZSTD_CCtx* compression = nullptr;
    ZSTD_DCtx* decompression = nullptr;
};

namespace zcompressor_detail
{
[[noreturn]] void throwZstdError (size_t code)
{
    throw juce::String (ZSTD_getErrorName (code));
}

/** The most bytes a frame of this size could expand to: every block needs at
    least 4 bytes (a 3-byte header and one byte of run-length content) and yields
    at most one full block. A header claiming more is damaged or hostile, and
    must not make us reserve that much memory. */
unsigned long long largestPossibleContent (size_t frameSize)
{
    const auto maxBlocks = (unsigned long long) frameSize / 4 + 1;
    return maxBlocks * (unsigned long long) ZSTD_BLOCKSIZE_MAX;
}

/** The decoder's window (which it reserves up front) is kept to 16 MB: the
    project's writers use at most 8 MB (level 19), and a damaged single-segment
    header would otherwise make the window as large as the claimed content. */
constexpr int maxWindowLog = 24;

/** The first output size of an expansion: what typical frames expand to, grown
    on demand from there. */
size_t initialExpansionSize (size_t frameSize)
{
    return juce::jmax ((size_t) 65536, frameSize * 8);
}

size_t getContentSize (const juce::MemoryBlock& block, size_t maxExpandedBytes)
{
    const auto size = ZSTD_getFrameContentSize (block.getData(), block.getSize());

    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN)
        throw juce::String (Errors::unresolvedContentSize);

    if (size > largestPossibleContent (block.getSize()) || size > (unsigned long long) std::numeric_limits<size_t>::max() / 2)
        throw juce::String (Errors::unresolvedContentSize);

    if (size > maxExpandedBytes)
        throw Errors::beyondLimit (size, maxExpandedBytes);

    return (size_t) size;
}
} // namespace zcompressor_detail

ZCompressorBase::ZCompressorBase (int compressionLevel)
    : level (compressionLevel), contexts (std::make_unique<Contexts>())
{
    contexts->compression = ZSTD_createCCtx();
    contexts->decompression = ZSTD_createDCtx();
}

ZCompressorBase::~ZCompressorBase()
{
    ZSTD_freeCCtx (contexts->compression);
    ZSTD_freeDCtx (contexts->decompression);
    compressionDictionary = nullptr;
    decompressionDictionary = nullptr;
}

void ZCompressorBase::setDictionary (const juce::MemoryBlock& dictionaryBytes)
{
    using Direction = ZDictionary<juce::MemoryBlock>::Direction;
    compressionDictionary = new ZDictionary<juce::MemoryBlock> (dictionaryBytes, Direction::compression, level);
    decompressionDictionary = new ZDictionary<juce::MemoryBlock> (dictionaryBytes, Direction::decompression);
}

juce::MemoryBlock ZCompressorBase::compressRaw (const juce::MemoryBlock& source)
{
    // zstd's bound, not the source size: incompressible data plus the frame
    // overhead is larger than the source and must still fit.
    const auto capacity = ZSTD_compressBound (source.getSize());

    if (internalBuffer.getSize() < capacity)
        internalBuffer.setSize (capacity, true);

    size_t result;

    if (compressionDictionary != nullptr)
        result = ZSTD_compress_usingCDict (contexts->compression,
                                           internalBuffer.getData(), internalBuffer.getSize(),
                                           source.getData(), source.getSize(),
                                           static_cast<const ZSTD_CDict*> (compressionDictionary->getCompressionDictionary()));
    else
        result = ZSTD_compressCCtx (contexts->compression,
                                    internalBuffer.getData(), internalBuffer.getSize(),
                                    source.getData(), source.getSize(), level);

    if (ZSTD_isError (result))
        zcompressor_detail::throwZstdError (result);

    internalBuffer.setSize (result);
    return internalBuffer;
}

juce::MemoryBlock ZCompressorBase::expandRaw (const juce::MemoryBlock& source, size_t maxExpandedBytes)
{
    using namespace zcompressor_detail;
    const auto contentSize = getContentSize (source, maxExpandedBytes);

    auto* ddict = decompressionDictionary != nullptr
                      ? static_cast<const ZSTD_DDict*> (decompressionDictionary->getDecompressionDictionary())
                      : nullptr;

    auto* context = contexts->decompression;
    ZSTD_DCtx_reset (context, ZSTD_reset_session_only);
    ZSTD_DCtx_refDDict (context, ddict);
    ZSTD_DCtx_setParameter (context, ZSTD_d_windowLogMax, maxWindowLog);

    // The header's content size is only a claim (already held to the caller's cap): the
    // output grows with what the decoder really produces, so a small frame claiming much
    // takes little memory, and decoding stops at the claim, so never past the cap.
    juce::MemoryBlock output;
    output.setSize (juce::jmin (contentSize, initialExpansionSize (source.getSize())));

    ZSTD_inBuffer in { source.getData(), source.getSize(), 0 };
    ZSTD_outBuffer out { output.getData(), output.getSize(), 0 };

    for (;;)
    {
        const auto hint = ZSTD_decompressStream (context, &out, &in);

        if (ZSTD_isError (hint))
            throwZstdError (hint);

        if (hint == 0)
            break; // the frame is complete

        if (out.pos < out.size)
        {
            if (in.pos == in.size)
                throw juce::String (Errors::unresolvedContentSize); // the frame is cut short

            continue;
        }

        if (out.size >= contentSize)
            throw juce::String (Errors::unresolvedContentSize); // more content than the header claims

        output.setSize (juce::jmin (contentSize, out.size * 2));
        out.dst = output.getData();
        out.size = output.getSize();
    }

    if (out.pos != contentSize)
        throw juce::String (Errors::unresolvedContentSize);

    output.setSize (out.pos);
    return output;
}

juce::Result ZCompressorBase::compressInplace (juce::MemoryBlock& block)
{
    return replaceInplace (block, [this] (const juce::MemoryBlock& b) { return compressRaw (b); });
}

juce::Result ZCompressorBase::expandInplace (juce::MemoryBlock& block, size_t maxExpandedBytes)
{
    return replaceInplace (block, [this, maxExpandedBytes] (const juce::MemoryBlock& b) { return expandRaw (b, maxExpandedBytes); });
}

template <typename Operation>
juce::Result ZCompressorBase::replaceInplace (juce::MemoryBlock& block, Operation&& operation)
{
    try
    {
        auto result = operation (block);
        block.swapWith (result);
        return juce::Result::ok();
    }
    catch (const juce::String& error)
    {
        return failureFor (error);
    }
}

juce::Result ZCompressorBase::failureFor (const juce::String& thrownText)
{
    return juce::Result::fail (thrownText.isEmpty() ? juce::String (Errors::unknown) : thrownText);
}

ZDictionary<juce::MemoryBlock>::ZDictionary (const juce::MemoryBlock& dictionaryBytes, Direction direction, int compressionLevel)
    : bytes (dictionaryBytes.getSize(), true)
{
    bytes.copyFrom (dictionaryBytes.getData(), 0, dictionaryBytes.getSize());

    if (direction == Direction::compression)
        compressionDictionary = ZSTD_createCDict (bytes.getData(), bytes.getSize(), compressionLevel);
    else
        decompressionDictionary = ZSTD_createDDict (bytes.getData(), bytes.getSize());
}

ZDictionary<juce::MemoryBlock>::~ZDictionary()
{
    if (compressionDictionary != nullptr)
        ZSTD_freeCDict (static_cast<ZSTD_CDict*> (compressionDictionary));

    if (decompressionDictionary != nullptr)
        ZSTD_freeDDict (static_cast<ZSTD_DDict*> (decompressionDictionary));
}

} // namespace zstd
