// libFuzzer entry for the style-sheet parser and the value layer that reads its output.
//
// Every input is parsed and turned into a collection; every stored value is then read as a
// length, a colour, a gradient, a transform and a shadow text, with variables resolved, and
// the at-rule pass runs with a provider that serves the input itself for every import (so
// imports refer back to themselves). A crash, a sanitizer report or a hang is a finding.
//
// Build with clang (configure with CXX=clang++ and -DQUOR_BUILD_FUZZERS=ON) and run with a
// scratch folder first and the style-sheet fixtures as seeds:
//   ./quor-css-fuzzer -timeout=5 -max_total_time=600 -max_len=4096 /tmp/css-fuzz tools/tests/simple_css/data

#include "tools/simple_css/Colours.h"
#include "tools/simple_css/ExpressionParser.h"
#include "tools/simple_css/Parser.h"
#include "tools/simple_css/ShadowData.h"
#include "tools/simple_css/TimingFunctions.h"
#include "tools/simple_css/TransformParser.h"
#include "tools/text/Utf8.h"
#include "tools/fuzz/FuzzTimeout.h"

#include <cstring>

namespace
{
using namespace quor::simple_css;

struct EchoProvider : public StyleSheet::Collection::DataProvider
{
    explicit EchoProvider (const juce::String& t) : text (t) {}
    juce::Font loadFont (const juce::String& name, const juce::String&) override { return juce::Font (name, 12.0f, 0); }
    juce::String importStyleSheet (const juce::String&) override { return text; }
    juce::Image loadImage (const juce::String&) override { return {}; }
    juce::String text;
};

void readEveryValue (StyleSheet& sheet)
{
    const juce::Rectangle<float> area (0, 0, 100, 50);

    sheet.forEachProperty ([&] (PseudoElementType e, Property& p)
    {
        for (const auto& entry : p.values)
        {
            const auto text = sheet.getPropertyValueString ({ p.name, entry.state, e });
            const auto length = ExpressionParser::evaluate (text, { true, area, 16.0f });

            if (std::isnan (length))
                abort();

            parseColour (text);
            parseGradient (area, text);
            TransformParser::toTransform (TransformParser (text).parse (area, 16.0f), area.getCentre());
            ShadowData::getShadowParameters (ShadowData::parseText (text, area), false);
            ShadowData::parseTokens (juce::StringArray::fromTokens (text, " ", "\"'"));

            if (const auto f = getTimingFunction (text))
                f (0.5);

            sheet.getKeywordIndex ({ p.name, entry.state, e });
            sheet.getURL ({ p.name, entry.state, e });
        }

        return false;
    });

    sheet.toString();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A zero byte would end the juce::String early; the sheet is the bytes before it.
    const auto* chars = reinterpret_cast<const char*> (data);
    const auto* zero = static_cast<const char*> (std::memchr (chars, 0, size));
    const auto length = zero != nullptr ? (size_t) (zero - chars) : size;
    const auto text = juce::String::fromUTF8 (chars, (int) length);

    Parser parser (text);
    const auto result = parser.parse();

    // Bytes that are not strict UTF-8 must be refused, with their offset, before any is read.
    if (! quor::utf8::isValid (chars, length))
    {
        if (! result.failed() || ! result.getErrorMessage().contains ("invalid UTF-8 at byte ") || ! parser.getRawRules().empty())
            __builtin_trap();

        return 0;
    }
    auto collection = parser.createCollection();

    for (auto* sheet : collection.list)
        readEveryValue (*sheet);

    EchoProvider provider (text);
    collection.performAtRules (&provider);
    collection.toString();
    return 0;
}
