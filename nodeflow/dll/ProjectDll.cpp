/*
 * Opens a library of compiled nodes and turns its exported names into function pointers, with the
 * outcome kept as one error text. The steps run from file check to opening, layout version and
 * remaining entry points, and the first failure ends them. An empty text marks the library as
 * usable, so each failure has to return a non-empty one.
 */
#include "nodeflow/dll/ProjectDll.h"

namespace nodeflow
{
namespace dll
{

ProjectDll::ProjectDll (const juce::File& libraryFile)
    : libraryPath (libraryFile.getFullPathName())
{
    errorText = load (libraryFile);

    if (errorText.isNotEmpty())
        juce::Logger::writeToLog ("Compiled node library " + libraryPath + ": " + errorText);
}

ProjectDll::~ProjectDll()
{
    library.close();
}

juce::String ProjectDll::load (const juce::File& libraryFile)
{
    if (! libraryFile.existsAsFile())
        return fileMissingError;

    if (! library.open (libraryFile.getFullPathName()))
        return "Can't load DLL file";

    // Only the name is looked up; the signature is taken from the member passed in, so agreement
    // on it rests on the version check.
    auto resolve = [this] (auto& entryPoint, const char* name) {
        entryPoint = reinterpret_cast<std::remove_reference_t<decltype (entryPoint)>> (library.getFunction (name));
        return entryPoint != nullptr;
    };

    // An older library may lack entry points: that is a version mismatch too.
    if (! resolve (getDllVersionCounter, "getDllVersionCounter") || getDllVersionCounter() != DllUpdateCounter)
        return versionMismatchError;

    // Stops at the first name that is not found, which leaves the later pointers null.
    const bool complete = resolve (getNumNodes, "getNumNodes")
                       && resolve (getNodeId, "getNodeId")
                       && resolve (initOpaqueNode, "initOpaqueNode")
                       && resolve (deInitOpaqueNode, "deInitOpaqueNode")
                       && resolve (getNumDataObjects, "getNumDataObjects")
                       && resolve (getWrapperType, "getWrapperType")
                       && resolve (getHash, "getHash")
                       && resolve (getError, "getError")
                       && resolve (clearError, "clearError")
                       && resolve (isThirdPartyNode, "isThirdPartyNode");

    return complete ? juce::String() : juce::String (versionMismatchError);
}

} // namespace dll
} // namespace nodeflow
