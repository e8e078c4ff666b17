#include "scripting/api_objects/ScriptingApiFileSystem.h"

#include "scripting/api_objects/ApiMethodWrapper.h"

namespace quor::ScriptingApi
{

using api_wrapper::addFallback;
using api_wrapper::Fallback;

FileSystem::FileSystem (ProcessorWithScriptingContent* owner)
    : ApiClass (11),
      ScriptingObject (owner)
{
    addConstant ("Samples", 2);
    addConstant ("Expansions", 1);
    addConstant ("AudioFiles", 0);
    addConstant ("UserPresets", 3);
    addConstant ("AppData", 4);
    addConstant ("UserHome", 5);
    addConstant ("Documents", 6);
    addConstant ("Desktop", 7);
    addConstant ("Downloads", 8);
    addConstant ("Applications", 9);
    addConstant ("Temp", 10);

    addFallback (*this, "getFolder", 1, Fallback::voidValue);
    addFallback (*this, "findFiles", 3, Fallback::emptyArray);
    api_wrapper::add<&FileSystem::getSystemId> (*this, "getSystemId");
    api_wrapper::add<&FileSystem::descriptionOfSizeInBytes> (*this, "descriptionOfSizeInBytes");
    addFallback (*this, "browse", 4, Fallback::undefinedValue);
    addFallback (*this, "browseForDirectory", 2, Fallback::undefinedValue);
    addFallback (*this, "fromAbsolutePath", 1, Fallback::voidValue);
    addFallback (*this, "fromReferenceString", 2, Fallback::voidValue);
    addFallback (*this, "getBytesFreeOnVolume", 1, Fallback::zero);
    addFallback (*this, "encryptWithRSA", 2, Fallback::emptyString);
    addFallback (*this, "decryptWithRSA", 2, Fallback::emptyString);
    addFallback (*this, "findFileSystemRoots", 0, Fallback::emptyArray);
    addFallback (*this, "loadExampleAssets", 0, Fallback::undefinedValue);
}

FileSystem::~FileSystem() = default;

juce::String FileSystem::getSystemId() const
{
    return juce::SystemStats::getUniqueDeviceID();
}

juce::String FileSystem::descriptionOfSizeInBytes (juce::int64 bytes) const
{
    return juce::File::descriptionOfSizeInBytes (bytes);
}

} // namespace quor::ScriptingApi
