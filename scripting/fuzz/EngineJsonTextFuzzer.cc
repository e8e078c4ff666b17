// Fuzzes what the Engine object reads from texts and files that come from outside (saved
// component values, presets, files another program wrote): compressed JSON strings, base-64
// value trees and JSON files. The bytes become the file's content, and the text as a script's
// string is made (through the door: strict UTF-8, no zero byte; other bytes are only a file).
// The text is also read as a script reads JSON text (into script objects) and by
// juce::JSON::parse: both must succeed or fail alike, with the same error text, and give
// values that write the same JSON text wherever JUCE reads each number as the nearest double.

#include "scripting/api_objects/ScriptingApiEngine.h"
#include "tools/platform/UniqueFolder.h"
#include "scripting_base/engine/ScriptObject.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/OutsideData.h"
#include "tools/text/JsonTextReader.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace
{
struct ScriptObjects final : public quor::parser_text::JsonObjectMaker
{
    juce::DynamicObject* makeObject() const override { return new quor::ScriptObject(); }
};

/** Whether JUCE's number reader gives another value than readDouble for a number of the
    text (outside its strings, which open and end at the same quote, a backslash escaping the
    character after it, as JUCE's reader lexes them): the subnormals, a zero with a large
    exponent, zeros after the point among its 18 digits. Only there may the two readings'
    values differ. */
bool hasNumberJuceReadsOtherwise (const juce::String& text)
{
    auto t = text.getCharPointer();
    juce::juce_wchar quote = 0;

    while (! t.isEmpty())
    {
        const auto c = *t;

        if (quote != 0)
        {
            ++t;

            if (c == '\\' && ! t.isEmpty())
                ++t;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
            ++t;
        }
        else if (c == '-' || juce::CharacterFunctions::isDigit (c))
        {
            auto jucesEnd = t, oursEnd = t;
            const auto juces = juce::CharacterFunctions::readDoubleValue (jucesEnd);
            const auto ours = quor::parser_text::readDouble (oursEnd);

            if (! (juces == ours || (std::isnan (juces) && std::isnan (ours))) || std::signbit (juces) != std::signbit (ours))
                return true;

            t = oursEnd.getAddress() > t.getAddress() ? oursEnd : t + 1;
        }
        else
        {
            ++t;
        }
    }

    return false;
}

void compareWithJucesReader (const juce::String& text)
{
    if (! quor::parser_text::checkJson (text, 64).wasOk())
        return;

    juce::var ours, juces;
    const auto ourResult = quor::parser_text::readCheckedJson (text, ours, ScriptObjects());
    const auto juceResult = juce::JSON::parse (text, juces);

    if (ourResult.getErrorMessage() != juceResult.getErrorMessage())
        __builtin_trap();

    // Our reader takes each number's nearest double, where JUCE's misreads some: the values
    // are compared where JUCE reads every number of the text as readDouble does.
    if (ourResult.wasOk() && ! hasNumberJuceReadsOtherwise (text) && juce::JSON::toString (ours, true) != juce::JSON::toString (juces, true))
        __builtin_trap();
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // In a folder of its own, removed when the process ends.
    static const quor::ScopedUniqueFolder own ("quor-engine-json-fuzz");
    static const juce::File file = own.getChildFile ("input.json");
    static juce::ReferenceCountedObjectPtr<quor::ScriptingApi::Engine> engine (new quor::ScriptingApi::Engine (nullptr));

    juce::String text;

    if (quor::outside_data::toText (data, size, text).wasOk())
    {
        engine->uncompressJSON (text);
        engine->decodeBase64ValueTree (text);
        compareWithJucesReader (text);
    }

    file.replaceWithData (data, size);
    engine->loadFromJSON (file.getFullPathName());
    return 0;
}
