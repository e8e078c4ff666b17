// Feeds arbitrary bytes as HTML markup to the dialog's HTML import: whatever the XML parser
// accepts converts without crashing, and the converted description nests no deeper than the
// converter's bound. The bytes become text as every caller's text does: through the door for
// outside data (strict UTF-8, no zero byte), so bytes that are not UTF-8 never reach the import
// (an asset's text, the dialog file and a script's strings all come through it).
#include "components/multipage/HtmlParser.h"
#include "tools/platform/OutsideData.h"

#include <juce_events/juce_events.h>

#define QUOR_FUZZ_OWN_INITIALIZE
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/fuzz/JuceRuntime.h"

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    quor::fuzz::keepJuceRuntime();
    return quor::fuzz::applyDefaultFlags (argc, argv);
}

namespace
{
int depthOf (const juce::var& v)
{
    int deepest = 0;

    if (auto* children = v["Children"].getArray())
        for (const auto& c : *children)
            deepest = juce::jmax (deepest, depthOf (c));

    return v.isObject() ? deepest + 1 : 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace quor::multipage;

    if (size > (1u << 20))
        return 0;

    juce::String text;

    if (quor::outside_data::toText (data, size, text).failed())
        return 0;

    juce::String error;
    const auto xml = HtmlParser::parseMarkup (text, error);

    if (xml == nullptr)
        return 0;

    HtmlParser parser;
    HtmlParser::ParsedMarkup markup;
    juce::var result;
    parser.convert (result, nullptr, markup, *xml);

    if (depthOf (result) > HtmlParser::maxDepth + 2)
        __builtin_trap();

    return 0;
}
