/*
 * Each write is compressed in two passes over one zstd context, first taking in the input and then
 * flushing, and the collected bytes go to the owned destination in a single write. An open-frame
 * flag links the calls: write sets it, and flush or the destructor ends the frame only when it is
 * set, so flushing with nothing written adds no empty frame. zstd errors travel as thrown strings,
 * except in the destructor, which logs them.
 */
#include "compression/zstd/ZstdOutputStream.h"

#include <zstd.h>

namespace zstd
{

struct ZstdOutputStream::State
{
    juce::HeapBlock<char> outputBuffer;
    size_t outputSize = ZSTD_CStreamOutSize();
    std::unique_ptr<juce::OutputStream> destination;
    ZSTD_CCtx* context = ZSTD_createCCtx();
    bool frameOpen = false;

    /** Runs zstd until it has consumed the input and, for a flush or an end, has
        produced everything; collects the output in 'produced'. */
    void run (ZSTD_inBuffer& input, ZSTD_EndDirective mode, juce::MemoryOutputStream& produced)
    {
        for (;;)
        {
            ZSTD_outBuffer output { outputBuffer.get(), outputSize, 0 };
            const auto remaining = ZSTD_compressStream2 (context, &output, &input, mode);

            if (ZSTD_isError (remaining))
                throw juce::String (ZSTD_getErrorName (remaining));

            produced.write (outputBuffer.get(), output.pos);

            const bool inputDone = input.pos == input.size;

            // While continuing, consumed input is enough, since zstd may hold bytes back; a flush
            // or end must repeat until remaining is 0, because one pass can fill the output buffer
            // with more still waiting.
            if (inputDone && (mode == ZSTD_e_continue || remaining == 0))
                return;
        }
    }

    bool endFrame()
    {
        juce::MemoryOutputStream produced;
        ZSTD_inBuffer none { nullptr, 0, 0 };
        run (none, ZSTD_e_end, produced);
        // Reached only when run did not throw, so after a failure the frame still counts as open.
        frameOpen = false;
        return produced.getDataSize() == 0 || destination->write (produced.getData(), produced.getDataSize());
    }
};

ZstdOutputStream::ZstdOutputStream (juce::OutputStream* destinationToOwn, int compressionLevel)
    : state (std::make_unique<State>())
{
    state->destination.reset (destinationToOwn);
    state->outputBuffer.malloc (state->outputSize);
    ZSTD_CCtx_setParameter (state->context, ZSTD_c_compressionLevel, compressionLevel);
    ZSTD_CCtx_setParameter (state->context, ZSTD_c_checksumFlag, 0);
}

ZstdOutputStream::~ZstdOutputStream()
{
    // Destructors are noexcept by default, so an error string escaping from here would terminate
    // the program.
    try
    {
        if (state->frameOpen)
            state->endFrame();
    }
    catch (const juce::String& error)
    {
        juce::Logger::writeToLog ("ZstdOutputStream: the frame could not be ended: " + error);
    }

    ZSTD_freeCCtx (state->context);

    if (state->destination != nullptr)
        state->destination->flush();
}

void ZstdOutputStream::flush()
{
    if (state->frameOpen)
        state->endFrame();

    state->destination->flush();
}

juce::int64 ZstdOutputStream::getPosition()
{
    return state->destination->getPosition();
}

bool ZstdOutputStream::write (const void* data, size_t numBytes)
{
    juce::MemoryOutputStream produced;
    ZSTD_inBuffer input { data, numBytes, 0 };

    state->frameOpen = true;
    state->run (input, ZSTD_e_continue, produced);

    ZSTD_inBuffer none { nullptr, 0, 0 };
    state->run (none, ZSTD_e_flush, produced);

    return state->destination->write (produced.getData(), produced.getDataSize());
}

} // namespace zstd
