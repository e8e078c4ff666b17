// Fuzzes the value-tree texts of scripts (zlib-compressed binary trees in JUCE's
// memory-block Base64 form). The first byte chooses: 0 reads the rest as the text
// itself, anything else wraps the rest in the Base64 form first, so that the
// fuzzer reaches the zlib expansion and the tree reader directly.

#include "scripting/api/ValueConversions.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const auto text = data[0] == 0 ? juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), (int) size - 1)
                                   : juce::MemoryBlock (data + 1, size - 1).toBase64Encoding();

    const auto tree = quor::valueTreeFromBase64 (text);

    // A tree that was read must survive the way back.
    if (tree.isValid() && ! quor::valueTreeFromBase64 (quor::valueTreeToBase64 (tree)).isEquivalentTo (tree))
        __builtin_trap();

    return 0;
}
