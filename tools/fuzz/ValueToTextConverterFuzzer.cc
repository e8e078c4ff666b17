// Fuzzes the value-to-text converter's saved text: any text makes a converter
// (an inactive default one when the text is damaged) without crash or hang. The saved text
// comes from a state or a script's string, so the bytes become text through the door
// (strict UTF-8, no zero byte).

#include "tools/helpers/ValueToTextConverter.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/OutsideData.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;

    if (quor::outside_data::toText (data, size, text).failed())
        return 0;

    quor::ValueToTextConverter converter (text);
    converter.toString();
    return 0;
}
