// Fuzzes the value-to-text converter's saved text: any text makes a converter
// (an inactive default one when the text is damaged) without crash or hang.

#include "tools/helpers/ValueToTextConverter.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    quor::ValueToTextConverter converter (text);
    converter.toString();
    return 0;
}
