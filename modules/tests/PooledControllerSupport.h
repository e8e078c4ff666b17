#pragma once

#include "SamplerTestSupport.h"

#include "compression/pools/PoolCollection.h"
#include "compression/pools/PoolHost.h"

/** A main controller whose resource pools read one project folder, for the sampler tests
    that load sample maps through the pool. */
namespace sampler_tests
{
struct Folders : public FileHandlerBase
{
    explicit Folders (const juce::File& r) : root (r) {}

    juce::File getSubDirectory (int kind) const override
    {
        const auto name = getFolderName (kind);
        return name.isEmpty() ? juce::File() : root.getChildFile (name);
    }

    juce::File root;
};

struct Host : public PoolHost
{
    explicit Host (const juce::File& root) : project (root) {}
    const FileHandlerBase& getProjectFileHandler() const override { return project; }
    const FileHandlerBase* getExpansionFileHandler (const juce::String&) const override { return nullptr; }
    void logMessage (const juce::String& m) override { log.add (m); }

    Folders project;
    juce::StringArray log;
};

/** A controller whose pools read one project folder. */
struct PooledController
{
    explicit PooledController (const juce::File& projectFolder)
        : host (projectFolder), pools (host, host.project, false)
    {
        mc.setResourcePools (&pools, &host);
    }

    ~PooledController() { mc.setResourcePools (nullptr, nullptr); }

    PoolReference mapReference (const juce::String& name) { return { &host, "{PROJECT_FOLDER}" + name, FileHandlerBase::SampleMaps }; }

    /** A factory sampler (instant attack) in the root chain. */
    ModulatorSampler& addSampler (int voices)
    {
        auto s = makeSampler (mc, voices);
        auto* raw = s.get();
        mc.getMainSynthChain()->getHandler()->add (s.release(), nullptr);
        return *raw;
    }

    Host host;
    PoolCollection pools;
    MainController mc;
    DeletionWaiter waiter;
};

} // namespace sampler_tests
