// Fuzzes the value-tree texts of scripts (zlib-compressed binary trees in JUCE's
// memory-block Base64 form). The first byte chooses what the rest is: 0 the text
// itself (a script's string: strict UTF-8 without zero bytes, through the door), 1 the compressed bytes (wrapped in the Base64 form here), anything else
// the tree's bytes (compressed and wrapped here), so that mutations reach the
// zlib expansion and the tree reader directly.

#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/OutsideData.h"
#include "tools/valuetree/ValueConversions.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    juce::String text;

    if (data[0] == 0)
    {
        if (quor::outside_data::toText (data + 1, size - 1, text).failed())
            return 0;
    }
    else if (data[0] == 1)
    {
        text = juce::MemoryBlock (data + 1, size - 1).toBase64Encoding();
    }
    else
    {
        juce::MemoryOutputStream compressed;
        {
            juce::GZIPCompressorOutputStream zipper (compressed, 1);
            zipper.write (data + 1, size - 1);
        }
        text = compressed.getMemoryBlock().toBase64Encoding();
    }

    const auto tree = quor::valueTreeFromBase64 (text);

    // A tree that was read must survive the way back (compared as text: a NaN
    // value is not equal to itself).
    if (tree.isValid())
    {
        const auto written = quor::valueTreeToBase64 (tree);

        if (quor::valueTreeToBase64 (quor::valueTreeFromBase64 (written)) != written)
            __builtin_trap();
    }

    return 0;
}
