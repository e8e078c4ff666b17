#pragma once

#include "SamplerTestSupport.h"

#include "compression/pools/PoolCollection.h"
#include "compression/pools/PoolHost.h"
#include "compression/tests/ProjectPoolHost.h"

/** A main controller whose resource pools read one project folder, for the sampler tests
    that load sample maps through the pool. */
namespace sampler_tests
{
/** The pools' host: the project folder and the log of what the pools report. */
using Host = pool_test::FakeHost;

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
