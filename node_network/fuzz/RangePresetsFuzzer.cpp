// libFuzzer entry: the text of a range presets file from outside bytes. Reading must stay
// bounded (size, nesting, count) and every preset read must have a usable range.
// Build with -DQUOR_BUILD_FUZZERS=ON and clang.

#include "node_network/fuzz/FuzzSetup.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "node_network/properties/RangePresets.h"
#include "tools/text/Utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    nodeflow::fuzz::setUpOnce();

    if (size > ((size_t) 1 << 21) || ! quor::utf8::isValid (data, size))
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    juce::Array<nodeflow::RangePresets::Preset> presets;

    if (! nodeflow::RangePresets::readPresets (text, presets))
        return 0;

    if (presets.size() > nodeflow::RangePresets::maxNumPresets)
        std::abort();

    for (const auto& p : presets)
    {
        const auto& r = p.range.rng;

        if (! std::isfinite (r.start) || ! std::isfinite (r.end) || ! (r.end > r.start) || ! (r.skew > 0.0)
            || ! std::isfinite (p.range.convertFrom0to1 (0.5, true)))
            std::abort(); // a preset read from a file is always usable
    }

    return 0;
}
