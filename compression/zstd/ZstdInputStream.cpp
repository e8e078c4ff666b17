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

ZstdInputStream::ZstdInputStream (juce::InputStream* sourceToOwn)
    : state (std::make_unique<State>())
{
    state->source.reset (sourceToOwn);
    state->compressedBuffer.malloc (state->compressedSize);
    state->plainBuffer.malloc (state->plainSize);
    state->input.src = state->compressedBuffer.get();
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
        if (state->numPending() == 0 && ! decodeMore())
            break;

        const auto n = (int) juce::jmin ((size_t) (maxBytesToRead - numCopied), state->numPending());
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
