/*
 * Offers the project's compiled nodes as a node family, using two function pointers shared by all
 * instances: one makes the compiled-node factory, the other builds the network node around an
 * entry. The first is read when an instance is constructed, the second each time a node is
 * created. The registered creators hold a plain pointer to the compiled-node factory, so that
 * factory has to outlive them.
 */
#include "nodeflow/factory/FrontendHostFactory.h"

namespace quor
{

std::atomic<FrontendHostFactory::ProjectFactoryCreator> FrontendHostFactory::projectFactoryCreator { nullptr };
std::atomic<FrontendHostFactory::CompiledNodeHostBuilder> FrontendHostFactory::compiledNodeHostBuilder { nullptr };

void FrontendHostFactory::setProjectFactoryCreator (ProjectFactoryCreator creator) noexcept
{
    projectFactoryCreator.store (creator);
}

FrontendHostFactory::ProjectFactoryCreator FrontendHostFactory::getProjectFactoryCreator() noexcept
{
    return projectFactoryCreator.load();
}

void FrontendHostFactory::setCompiledNodeHostBuilder (CompiledNodeHostBuilder builder) noexcept
{
    compiledNodeHostBuilder.store (builder);
}

FrontendHostFactory::FrontendHostFactory (nodeflow::DspNetwork* network)
    : FrontendHostFactory (network, getProjectFactoryCreator())
{
}

FrontendHostFactory::FrontendHostFactory (nodeflow::DspNetwork* network, ProjectFactoryCreator createProjectFactory)
    : NodeFactory (network)
{
    if (createProjectFactory != nullptr)
    {
        // Owned from the start, so a factory that doesn't pass the type check is deleted at the
        // end of this block.
        std::unique_ptr<nodeflow::dll::FactoryBase> made (createProjectFactory());

        // Only a factory compiled into the plug-in is offered to networks.
        if (dynamic_cast<nodeflow::dll::StaticLibraryHostFactory*> (made.get()) != nullptr)
            compiledNodeFactory = std::move (made);
    }

    registerCompiledNodes();
}

FrontendHostFactory::~FrontendHostFactory()
{
    monoNodes.clear(); // the creators refer to the compiled-node factory
    compiledNodeFactory.reset();
}

juce::Identifier FrontendHostFactory::getId() const
{
    static const juce::Identifier id ("project");
    return id;
}

void FrontendHostFactory::registerCompiledNodes()
{
    // The family then stays empty, and createNode gives null for every path.
    if (compiledNodeFactory == nullptr)
        return;

    auto* factory = compiledNodeFactory.get();

    // Only monophonic items: the host chooses the polyphonic variant itself from
    // the network's polyphony.
    for (int i = 0; i < factory->getNumNodes(); ++i)
    {
        const auto id = factory->getId (i);

        if (id.isEmpty())
            continue; // no type path could name it

        // The captured index is the entry's place in the compiled-node factory, not in monoNodes.
        // If entry 1 has an empty id, entry 2 becomes the second item but still asks for 2.
        registerNode (juce::Identifier (id), [factory, i] (nodeflow::DspNetwork* n, juce::ValueTree tree) -> nodeflow::NodeBase* {
            // Read at creation time, so a builder installed after this factory was constructed
            // still takes effect.
            if (auto build = compiledNodeHostBuilder.load())
                return build (n, tree, *factory, i);

            return nullptr;
        });
    }
}

} // namespace quor
