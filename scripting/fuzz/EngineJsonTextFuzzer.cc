// Fuzzes what the Engine object reads from texts and files that come from outside (saved
// component values, presets, files another program wrote): compressed JSON strings, base-64
// value trees and JSON files. The bytes become the file's content, and the text as a script's
// string is made (through the door: strict UTF-8, no zero byte; other bytes are only a file).
// The text is also read as a script reads JSON text (into script objects) and by
// juce::JSON::parse: both must succeed or fail alike, with the same error text, and give
// values that write the same JSON text.

#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting_base/engine/ScriptObject.h"
#include "tools/fuzz/FuzzTimeout.h"
#include "tools/platform/OutsideData.h"
#include "tools/text/JsonTextReader.h"
#include "tools/text/ParserTextCheck.h"

namespace
{
struct ScriptObjects final : public quor::parser_text::JsonObjectMaker
{
    juce::DynamicObject* makeObject() const override { return new quor::ScriptObject(); }
};

void compareWithJucesReader (const juce::String& text)
{
    if (! quor::parser_text::checkJson (text, 64).wasOk())
        return;

    juce::var ours, juces;
    const auto ourResult = quor::parser_text::readCheckedJson (text, ours, ScriptObjects());
    const auto juceResult = juce::JSON::parse (text, juces);

    if (ourResult.getErrorMessage() != juceResult.getErrorMessage())
        __builtin_trap();

    if (ourResult.wasOk() && juce::JSON::toString (ours, true) != juce::JSON::toString (juces, true))
        __builtin_trap();
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::File file = juce::File::createTempFile (".json");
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
