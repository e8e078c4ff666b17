#include "compression/zstd/ZstdInputStream.h"

#include <zstd.h>
#include <zstd_errors.h>

namespace zstd
{

struct ZstdInputStream::State
{
    juce::HeapBlock<char> compressedBuffer, plainBuffer;
    size_t compressedSize = ZSTD_DStreamInSize();
    size_t plainSize = ZSTD_DStreamOutSize();
    ZSTD_DCtx* context = ZSTD_createDCtx();
    ZSTD_inBuffer input { nullptr, 0, 0 };
    size_t plainStart = 0, plainEnd = 0;   // the decoded bytes not handed out yet
    bool insideFrame = false;              // zstd still expects bytes of the current frame
    bool outputWasFull = false;            // zstd may hold decoded bytes that did not fit
    std::unique_ptr<juce::InputStream> source;

    size_t numPending() const noexcept { return plainEnd - plainStart; }
};

ZstdInputStream::ZstdInputStream (juce::InputStream* sourceToOwn, juce::int64 maxBytes)
    : state (std::make_unique<State>()), maxPlainBytes (juce::jmax ((juce::int64) 0, maxBytes))
{
    state->source.reset (sourceToOwn);
    state->compressedBuffer.malloc (state->compressedSize);
    state->plainBuffer.malloc (state->plainSize);
    state->input.src = state->compressedBuffer.get();

    // The window is reserved up front: keep it to 16 MB (the project's writers use at most
    // 8 MB), so a header cannot make a reader reserve what the data never needs.
    ZSTD_DCtx_setParameter (state->context, ZSTD_d_windowLogMax, 24);
}

ZstdInputStream::~ZstdInputStream()
{
    ZSTD_freeDCtx (state->context);
}

bool ZstdInputStream::decodeMore()
{
    auto& s = *state;

    if (s.input.pos == s.input.size && ! s.outputWasFull)
    {
        const auto numRead = s.source->read (s.compressedBuffer.get(), (int) s.compressedSize);

        if (numRead <= 0)
        {
            if (s.insideFrame)
                throw juce::String (ZSTD_getErrorString (ZSTD_error_srcSize_wrong));

            return false;
        }

        s.input = { s.compressedBuffer.get(), (size_t) numRead, 0 };
    }

    ZSTD_outBuffer output { s.plainBuffer.get(), s.plainSize, 0 };
    const auto hint = ZSTD_decompressStream (s.context, &output, &s.input);

    if (ZSTD_isError (hint))
        throw juce::String (ZSTD_getErrorName (hint));

    s.insideFrame = hint != 0;
    s.outputWasFull = output.pos == output.size;
    s.plainStart = 0;
    s.plainEnd = output.pos;
    return true;
}

int ZstdInputStream::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int numCopied = 0;

    while (numCopied < maxBytesToRead)
    {
        if (state->numPending() == 0)
        {
            if (! decodeMore())
                break;

            continue;
        }

        // More plain bytes exist than the owner allows: hand out what fits first, then refuse.
        if (position + numCopied >= maxPlainBytes)
        {
            if (numCopied > 0)
                break;

            throw Errors::streamBeyondLimit ((size_t) maxPlainBytes);
        }

        const auto allowed = (size_t) (maxPlainBytes - position - numCopied);
        const auto n = (int) juce::jmin ((size_t) (maxBytesToRead - numCopied), state->numPending(), allowed);
        memcpy (dest + numCopied, state->plainBuffer.get() + state->plainStart, (size_t) n);
        state->plainStart += (size_t) n;
        numCopied += n;
    }

    position += numCopied;
    return numCopied;
}

bool ZstdInputStream::isExhausted()
{
    return state->numPending() == 0 && state->input.pos == state->input.size
           && ! state->insideFrame && ! state->outputWasFull && state->source->isExhausted();
}

} // namespace zstd
