// Fuzzes the compressed sample-map text that scripts hand to Sampler.loadSampleMapFromBase64
// (a memory-block Base64 text of one zstd frame of a binary value tree): every outcome is a
// "samplemap" tree that compresses and expands to itself, or a refusal with its reason. The
// script's string is a juce::String, so the bytes become text as outside text does, through
// the door (strict UTF-8, no zero byte); bytes that are not UTF-8 never reach the reader.

#include "scripting/api_objects/ScriptingApiSampler.h"
#include "tools/platform/OutsideData.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using quor::ScriptingApi::Sampler;

    juce::String text;

    if (quor::outside_data::toText (data, size, text).failed())
        return 0;

    juce::ValueTree map;
    const auto r = Sampler::expandSampleMap (text, map);

    if (r.failed())
    {
        if (r.getErrorMessage().isEmpty() || map.isValid())
            __builtin_trap();

        return 0;
    }

    juce::ValueTree again;

    if (! map.hasType ("samplemap") || Sampler::expandSampleMap (Sampler::compressSampleMap (map), again).failed() || ! again.isEquivalentTo (map))
        __builtin_trap();

    return 0;
}
