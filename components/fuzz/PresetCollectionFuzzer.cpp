// Feeds arbitrary bytes to the preset-collection readers, as ".qpr" bytes and as clipboard
// text: each must return a result (never crash, hang or reserve what the data claims), and a
// collection that reads must read again, equal, after it is written out.
#include "components/presets/PresetCollection.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;

    using quor::PresetCollection;

    juce::ValueTree fromBytes;

    if (PresetCollection::decodeBytes (data, size, fromBytes).wasOk())
    {
        const auto again = PresetCollection::compress (fromBytes);
        juce::ValueTree back;

        if (PresetCollection::decodeBytes (again.getData(), again.getSize(), back).failed() || ! back.isEquivalentTo (fromBytes))
            __builtin_trap();
    }

    // As text: the tags around the bytes' Base64 form, and the bytes themselves as text.
    juce::MemoryBlock block (data, size);
    juce::ValueTree fromText;
    PresetCollection::decodeClipboardText (juce::String (PresetCollection::startTag) + block.toBase64Encoding()
                                               + PresetCollection::endTag, fromText);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    PresetCollection::decodeClipboardText (text, fromText);
    return 0;
}
