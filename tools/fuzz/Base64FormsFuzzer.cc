// Fuzzes the Base64 data forms of tables, slider packs and buffers: any text either
// loads or is refused, and a refused text leaves the object as it was. The texts come from
// scripts and saved states, so the bytes become text through the door (strict UTF-8, no zero
// byte).

#include "tools/complex_data/SliderPackData.h"
#include "tools/complex_data/Table.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/OutsideData.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String text;

    if (quor::outside_data::toText (data, size, text).failed())
        return 0;


    quor::SampleLookupTable table;
    table.addTablePoint (0.5f, 0.25f);
    const auto tableBefore = table.exportData();

    if (! table.fromBase64String (text) && table.exportData() != tableBefore)
        __builtin_trap();

    quor::Table::convertTextToVarArray (text);

    quor::SliderPackData sliders;
    sliders.setNumSliders (4);
    const auto slidersBefore = sliders.toBase64String();

    if (! sliders.fromBase64String (text) && sliders.toBase64String() != slidersBefore)
        __builtin_trap();

    quor::SliderPackData::base64ToArray (text);

    quor::VariantBuffer buffer (3);
    const auto bufferBefore = buffer.toBase64();

    try
    {
        if (! buffer.fromBase64 (text) && buffer.toBase64() != bufferBefore)
            __builtin_trap();
    }
    catch (const juce::String&)
    {
        // "Too big" is the script-facing error of an oversized buffer text.
    }

    return 0;
}
