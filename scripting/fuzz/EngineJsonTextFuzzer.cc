// Fuzzes what the Engine object reads from texts and files that come from outside (saved
// component values, presets, files another program wrote): compressed JSON strings, base-64
// value trees and JSON files. The bytes become the text and the file's content.

#include "scripting/api_objects/ScriptingApiEngine.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::File file = juce::File::createTempFile (".json");
    static juce::ReferenceCountedObjectPtr<quor::ScriptingApi::Engine> engine (new quor::ScriptingApi::Engine (nullptr));

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    engine->uncompressJSON (text);
    engine->decodeBase64ValueTree (text);

    file.replaceWithData (data, size);
    engine->loadFromJSON (file.getFullPathName());
    return 0;
}
