#pragma once

#include "nodeflow/dll/StaticLibraryHostFactory.h"
#include "nodeflow/factory/NodeFactory.h"

#include <atomic>
#include <memory>

namespace quor
{

/** The node family "project": the plug-in's compiled nodes offered to node
    networks under the type path "project." followed by their id.

    Each instance makes a fresh compiled-node factory of the project and keeps it
    when it is a static-library factory. The project's factory is made by the
    function the product registers once at start-up (setProjectFactoryCreator),
    so this library does not depend on the product's code.

    Used on the thread that builds networks; the registered creator is written
    once at start-up, before any network exists, and read atomically.
*/
class FrontendHostFactory : public nodeflow::NodeFactory
{
public:
    /** Makes the project's compiled-node factory (the caller owns it), or null. */
    using ProjectFactoryCreator = nodeflow::dll::FactoryBase* (*)();

    /** Builds the network node that hosts compiled node `index` of the factory
        (an interpreted node around an opaque node). Installed by the code that
        provides those hosts; without it the family creates no nodes. */
    using CompiledNodeHostBuilder = nodeflow::NodeBase* (*) (nodeflow::DspNetwork*, juce::ValueTree, nodeflow::dll::FactoryBase&, int index);

    static void setProjectFactoryCreator (ProjectFactoryCreator creator) noexcept;
    static ProjectFactoryCreator getProjectFactoryCreator() noexcept;

    static void setCompiledNodeHostBuilder (CompiledNodeHostBuilder builder) noexcept;

    /** Uses the registered project factory creator. */
    explicit FrontendHostFactory (nodeflow::DspNetwork* network);
    FrontendHostFactory (nodeflow::DspNetwork* network, ProjectFactoryCreator createProjectFactory);
    ~FrontendHostFactory() override;

    /** "project" */
    juce::Identifier getId() const override;

    /** The kept compiled-node factory of the project; null when there is none. */
    nodeflow::dll::FactoryBase* getCompiledNodeFactory() const noexcept { return compiledNodeFactory.get(); }

private:
    void registerCompiledNodes();

    std::unique_ptr<nodeflow::dll::FactoryBase> compiledNodeFactory;

    static std::atomic<ProjectFactoryCreator> projectFactoryCreator;
    static std::atomic<CompiledNodeHostBuilder> compiledNodeHostBuilder;
};

} // namespace quor
