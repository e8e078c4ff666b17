#pragma once

// The engine's side of the resource pools for tests: one project folder with the usual
// sub-folders, expansions added by name, and a log of what the pools report.

#include "compression/pools/FileHandlerBase.h"
#include "compression/pools/PoolHost.h"

#include <map>
#include <memory>

namespace pool_test
{

/** A project (or expansion) folder with the usual sub-folders. */
struct FolderHandler : public quor::FileHandlerBase
{
    explicit FolderHandler (const juce::File& rootFolder) : root (rootFolder) {}

    juce::File getSubDirectory (int kind) const override
    {
        const auto name = getFolderName (kind);
        return name.isEmpty() ? juce::File() : root.getChildFile (name);
    }

    juce::File root;
};

/** The engine side of the pools: one project, optional expansions, a log. */
struct FakeHost : public quor::PoolHost
{
    explicit FakeHost (const juce::File& projectRoot, int deviceTypeToUse = 0)
        : project (projectRoot), deviceType (deviceTypeToUse) {}

    const quor::FileHandlerBase& getProjectFileHandler() const override { return project; }

    const quor::FileHandlerBase* getExpansionFileHandler (const juce::String& name) const override
    {
        auto it = expansions.find (name);
        return it != expansions.end() ? it->second.get() : nullptr;
    }

    juce::StringArray getExpansionNames() const override
    {
        juce::StringArray names;
        for (auto& e : expansions)
            names.add (e.first);
        return names;
    }

    void logMessage (const juce::String& message) override { log.add (message); }
    int getDeviceType() const override { return deviceType; }

    FolderHandler project;
    std::map<juce::String, std::unique_ptr<FolderHandler>> expansions;
    juce::StringArray log;
    int deviceType;
};

} // namespace pool_test
