// Fuzzes what the script file object reads from files a user or another program wrote (the
// product's user presets among them): JSON objects (loadAsObject), enciphered objects
// (loadEncryptedObject) and XML (loadFromXmlFile). The bytes become the file's content.

#include "scripting/api_objects/ScriptFile.h"
#include "tools/platform/UniqueFolder.h"
#include "tools/fuzz/FuzzTimeout.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // In a folder of its own, removed when the process ends.
    static const quor::ScopedUniqueFolder own ("quor-script-file-fuzz");
    static const juce::File file = own.getChildFile ("input.fuzz");

    file.replaceWithData (data, size);

    juce::ReferenceCountedObjectPtr<quor::ScriptingObjects::ScriptFile> f (new quor::ScriptingObjects::ScriptFile (nullptr, file));
    f->loadAsObject();
    f->loadEncryptedObject ("key");
    f->loadFromXmlFile();
    return 0;
}
