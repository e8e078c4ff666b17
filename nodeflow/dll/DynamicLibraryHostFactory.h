#pragma once

#include "nodeflow/dll/FactoryBase.h"
#include "nodeflow/dll/ProjectDll.h"

namespace nodeflow
{
namespace dll
{

/** The compiled-node factory that forwards every question to a loaded library
    of compiled nodes. Without a library, or with one that failed to load, it
    answers with empty results (and getHash with -1 or 0 respectively); the
    library's error text is then the only record of the failure.

    Used on the message thread like every compiled-node factory.
*/
class DynamicLibraryHostFactory : public FactoryBase
{
public:
    explicit DynamicLibraryHostFactory (ProjectDll::Ptr library = nullptr) : projectDll (std::move (library)) {}

    int getNumNodes() const override;
    juce::String getId (int index) const override;
    bool initOpaqueNode (OpaqueNode* node, int index, bool polyphonicIfPossible) override;
    int getNumDataObjects (int index, int dataType) const override;
    int getWrapperType (int index) const override;
    int getHash (int index) const override;
    Error getError() const override;
    void clearError() override;
    bool isThirdPartyNode (int index) const override;
    void deInitOpaqueNode (OpaqueNode* node) override;

    ProjectDll* getLibrary() const noexcept { return projectDll.get(); }

private:
    bool hasUsableLibrary() const noexcept { return projectDll != nullptr && projectDll->isUsable(); }

    ProjectDll::Ptr projectDll;
};

} // namespace dll
} // namespace nodeflow
