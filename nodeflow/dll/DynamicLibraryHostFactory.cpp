/*
 * Answers node factory questions by calling the entry points of a loaded library, once it is known
 * that the library exists and resolved completely. Otherwise the entry points may be null, so each
 * method returns a neutral value instead of calling them. Ids come back as raw bytes and are
 * bounded and validated before they become text.
 */
#include "nodeflow/dll/DynamicLibraryHostFactory.h"

#include "nodeflow/core/OpaqueNode.h"
#include "tools/text/Utf8.h"

#include <algorithm>

namespace nodeflow
{
namespace dll
{

int DynamicLibraryHostFactory::getNumNodes() const
{
    return hasUsableLibrary() ? projectDll->getNumNodes() : 0;
}

juce::String DynamicLibraryHostFactory::getId (int index) const
{
    if (! hasUsableLibrary())
        return {};

    char buffer[ProjectDll::maxNodeIdLength] = {};
    // The reported count is limited to the buffer size: a library that answers 300 has 256 bytes
    // examined, and a negative answer gives an empty range.
    const auto numWritten = juce::jlimit (0, ProjectDll::maxNodeIdLength, projectDll->getNodeId (index, buffer));

    // The library's bytes: an id ends at its first zero and must be well-formed UTF-8.
    const auto length = (size_t) (std::find (buffer, buffer + numWritten, '\0') - buffer);
    juce::String id;
    return quor::utf8::toText (buffer, length, id).wasOk() ? id : juce::String();
}

bool DynamicLibraryHostFactory::initOpaqueNode (OpaqueNode* node, int index, bool polyphonicIfPossible)
{
    jassert (node != nullptr);

    if (! hasUsableLibrary())
    {
        node->setToFailedCreation();
        return false;
    }

    projectDll->initOpaqueNode (node, index, polyphonicIfPossible);

    // Asked for each data type after the library has filled the node, so these counts replace
    // whatever it left in the array.
    for (int type = 0; type < sigex::ExternalData::numDataTypes; ++type)
        node->numDataObjects[type] = projectDll->getNumDataObjects (index, type);

    return true;
}

int DynamicLibraryHostFactory::getNumDataObjects (int index, int dataType) const
{
    return hasUsableLibrary() ? projectDll->getNumDataObjects (index, dataType) : 0;
}

int DynamicLibraryHostFactory::getWrapperType (int index) const
{
    return hasUsableLibrary() ? projectDll->getWrapperType (index) : 0;
}

int DynamicLibraryHostFactory::getHash (int index) const
{
    // Not folded into hasUsableLibrary(), because a missing library and an unusable one give
    // different answers here.
    if (projectDll == nullptr)
        return -1;

    return projectDll->isUsable() ? projectDll->getHash (index) : 0;
}

Error DynamicLibraryHostFactory::getError() const
{
    return hasUsableLibrary() ? projectDll->getError() : Error();
}

void DynamicLibraryHostFactory::clearError()
{
    if (hasUsableLibrary())
        projectDll->clearError();
}

// With three nodes, index 3 and index -1 (4294967295 once converted) both give false without
// reaching the library.
bool DynamicLibraryHostFactory::isThirdPartyNode (int index) const
{
    // Compared unsigned, so negative indexes are refused too.
    if (! hasUsableLibrary() || (unsigned int) index >= (unsigned int) getNumNodes())
        return false;

    return projectDll->isThirdPartyNode (index);
}

void DynamicLibraryHostFactory::deInitOpaqueNode (OpaqueNode* node)
{
    if (hasUsableLibrary())
        projectDll->deInitOpaqueNode (node);
}

} // namespace dll
} // namespace nodeflow
