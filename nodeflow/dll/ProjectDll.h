#pragma once

#include "nodeflow/core/Error.h"

#include <juce_core/juce_core.h>

namespace nodeflow
{
class OpaqueNode;

namespace dll
{

/** One loaded library of compiled nodes, shared by the factories that use it.

    The library fills the host's opaque nodes itself, so both sides must agree on
    the layout of OpaqueNode and its function table; getDllVersionCounter tells
    whether they do. A library that could not be used keeps an error text and
    answers nothing (see DynamicLibraryHostFactory).

    Made and released on the message thread; the library is closed when the last
    reference goes.
*/
class ProjectDll : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ProjectDll>;

    /** The layout version this host was built with; a library must report the same. */
    static constexpr int DllUpdateCounter = 2;

    /** The size of the buffer that "getNodeId" writes into. */
    static constexpr int maxNodeIdLength = 256;

    static constexpr const char* fileMissingError = "Can't find DLL file";
    static constexpr const char* versionMismatchError = "DLL Version mismatch. The DLL API has changed Reexport your nodes in order to use the dll.";

    /** Opens the library file and resolves its entry points. */
    explicit ProjectDll (const juce::File& libraryFile);
    ~ProjectDll() override;

    /** Empty when the library is usable. */
    const juce::String& getErrorText() const noexcept { return errorText; }
    bool isUsable() const noexcept { return errorText.isEmpty(); }

    /** The file the library was loaded from. */
    const juce::String& getLibraryPath() const noexcept { return libraryPath; }

    // The entry points, by their exported names. Null until resolved.
    using GetNumNodesFunction       = int (*)();
    using GetNodeIdFunction         = int (*) (int index, char* buffer);
    using InitOpaqueNodeFunction    = void (*) (OpaqueNode* node, int index, bool polyphonicIfPossible);
    using DeInitOpaqueNodeFunction  = void (*) (OpaqueNode* node);
    using GetNumDataObjectsFunction = int (*) (int index, int dataType);
    using GetWrapperTypeFunction    = int (*) (int index);
    using GetHashFunction           = int (*) (int index);
    using GetErrorFunction          = Error (*)();
    using ClearErrorFunction        = void (*)();
    using IsThirdPartyNodeFunction  = bool (*) (int index);
    using GetDllVersionFunction     = int (*)();

    GetNumNodesFunction getNumNodes = nullptr;
    GetNodeIdFunction getNodeId = nullptr;
    InitOpaqueNodeFunction initOpaqueNode = nullptr;
    DeInitOpaqueNodeFunction deInitOpaqueNode = nullptr;
    GetNumDataObjectsFunction getNumDataObjects = nullptr;
    GetWrapperTypeFunction getWrapperType = nullptr;
    GetHashFunction getHash = nullptr;
    GetErrorFunction getError = nullptr;
    ClearErrorFunction clearError = nullptr;
    IsThirdPartyNodeFunction isThirdPartyNode = nullptr;
    GetDllVersionFunction getDllVersionCounter = nullptr;

private:
    juce::String load (const juce::File& libraryFile);

    juce::String libraryPath;
    juce::String errorText;
    juce::DynamicLibrary library;

    JUCE_DECLARE_NON_COPYABLE (ProjectDll)
};

} // namespace dll
} // namespace nodeflow
