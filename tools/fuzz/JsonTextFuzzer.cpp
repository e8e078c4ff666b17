// libFuzzer entry for the JSON text reader that script values are read with.
//
// Every input that passes the shared pre-check is read twice, by our reader (plain objects)
// and by juce::JSON::parse: both must succeed or fail alike, with the same error text, and
// give values that write the same JSON text. A crash, a sanitizer report, a difference or
// a hang is a finding.
//
//   ./quor-json-text-fuzzer -max_total_time=600 -max_len=65536 /tmp/json-fuzz tools/fuzz/seeds/json-text

#include "tools/text/JsonTextReader.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/fuzz/FuzzTimeout.h"

namespace
{
struct PlainObjects final : public quor::parser_text::JsonObjectMaker
{
    juce::DynamicObject* makeObject() const override { return new juce::DynamicObject(); }
};
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    if (! quor::parser_text::checkJson (text, 64).wasOk())
        return 0;

    juce::var ours, juces;
    const auto ourResult = quor::parser_text::readCheckedJson (text, ours, PlainObjects());
    const auto juceResult = juce::JSON::parse (text, juces);

    if (ourResult.getErrorMessage() != juceResult.getErrorMessage())
        __builtin_trap();

    if (ourResult.wasOk() && juce::JSON::toString (ours, true) != juce::JSON::toString (juces, true))
        __builtin_trap();

    return 0;
}
