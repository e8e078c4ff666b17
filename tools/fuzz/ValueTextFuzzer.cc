// Fuzzes the readers of a host's value texts: ValueToTextConverter::readShownText for every
// converter kind (the five pairs, items, a plain number with a suffix, an inactive converter)
// and isWholeNumber under them. The text comes from a host's text field (strict UTF-8, no zero
// byte, as the VST3 wrapper reads it). Whatever the text, a value read is finite, and it is read
// only from a text that holds a digit or is one of the converter's words.

#include "tools/helpers/ValueToTextConverter.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/SilentLog.h"
#include "tools/platform/OutsideData.h"
#include "tools/text/ValueTextReading.h"

#include <cmath>

namespace
{
std::vector<quor::ValueToTextConverter> makeConverters()
{
    std::vector<quor::ValueToTextConverter> converters;

    for (auto* pair : { "Frequency", "Time", "TempoSync", "Pan", "NormalizedPercentage" })
    {
        quor::ValueToTextConverter c;
        c.active = c.setFunctionPair (pair);
        converters.push_back (c);
    }

    quor::ValueToTextConverter decibels;
    decibels.active = true;
    decibels.suffix = " dB";
    converters.push_back (decibels);

    quor::ValueToTextConverter items;
    items.active = true;
    items.itemList = { "Hard", "Smooth", "True Peak" };
    converters.push_back (items);

    converters.push_back ({});
    return converters;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    quor::fuzz::silenceLog();
    static const auto converters = makeConverters();
    juce::String text;

    if (size > 4096 || quor::outside_data::toText (data, size, text).failed())
        return 0;

    const auto hasDigit = text.containsAnyOf ("0123456789");

    for (const auto& c : converters)
    {
        const auto words = c.itemList.isEmpty() && c.getFunctionPairName() != "TempoSync";

        for (const auto& label : { juce::String(), juce::String (" dB"), juce::String ("R") })
            if (const auto read = c.readShownText (text, label))
                if (! std::isfinite (*read) || (words && ! hasDigit))
                    __builtin_trap();
    }

    if (quor::isWholeNumber (text, "Hz") && ! hasDigit)
        __builtin_trap();

    return 0;
}
