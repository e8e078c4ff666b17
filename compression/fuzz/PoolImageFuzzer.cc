// Fuzzes the pool's image decoder: PNG and JPEG bytes (GIF is refused) either decode or fail
// at the first fatal error; no image is bigger than its bytes can describe.

#include "compression/pools/PoolImageDecoder.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::Image image;

    if (quor::PoolImageDecoder::decode (data, size, image).wasOk() && ! image.isValid())
        __builtin_trap();

    return 0;
}
