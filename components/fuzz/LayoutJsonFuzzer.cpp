// Feeds arbitrary bytes to the layout check as layout JSON text: it must return a result
// (never crash, hang or recurse without bound), and an accepted layout must pass the tree
// check again when written out and read back.
#include "components/floating_tiles/LayoutJsonCheck.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    juce::var parsed;

    if (quor::LayoutJsonCheck::checkText (text, parsed).wasOk())
    {
        juce::var again;
        const auto r = quor::LayoutJsonCheck::checkText (juce::JSON::toString (parsed, false, 8), again);

        if (r.failed())
            __builtin_trap();
    }

    return 0;
}
