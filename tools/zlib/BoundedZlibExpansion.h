#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** Expands zlib or gzip data (as written by juce::GZIPCompressorOutputStream) that
    comes from outside, without trusting it.

    The output grows with what the decoder really produces and the expansion stops
    with a failure as soon as it passes maxBytes, so a small stream that would
    expand to gigabytes costs at most maxBytes (plus one 16 KB step). Damaged data
    and a stream cut short are failures too; result is then left as it was. Bytes
    after the end of the stream are ignored, as JUCE's reader does.

    Thread contract: none needed; each call is independent.
*/
struct BoundedZlibExpansion
{
    static juce::Result expand (const void* data, size_t numBytes, juce::MemoryBlock& result, size_t maxBytes);
};

} // namespace quor
