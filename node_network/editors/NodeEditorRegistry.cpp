/*
 * Keeps the editor creators in three maps behind one mutex and builds components from them. The
 * create functions copy the creator out under the lock and run it after releasing it, so an entry
 * may be replaced or erased meanwhile and a creator may use the registry itself.
 */
#include "node_network/editors/NodeEditorRegistry.h"

#include "node_network/containers/NodeContainer.h"
#include "node_network/core/NetworkIds.h"

#include <map>
#include <mutex>

namespace nodeflow
{
namespace
{
struct Table
{
    std::mutex lock;
    std::map<juce::String, NodeEditorRegistry::ComponentCreator> nodes, containers;
    std::map<juce::String, NodeEditorRegistry::ExtraEditorCreator> extras;
};

// Built on first use, so registrations made during static initialisation find a constructed table.
Table& table()
{
    static Table t;
    return t;
}

// The caller must hold the lock. The result is a copy, or an empty function when nothing matches,
// which callers test before calling.
template <typename Map>
typename Map::mapped_type find (Map& m, const juce::String& key, bool withDefault)
{
    if (auto it = m.find (key); it != m.end())
        return it->second;

    if (withDefault)
        if (auto it = m.find ({}); it != m.end())
            return it->second;

    return {};
}
} // namespace

void NodeEditorRegistry::registerNodeComponent (const juce::String& path, ComponentCreator creator)
{
    auto& t = table();
    const std::lock_guard<std::mutex> sl (t.lock);
    // A later registration for the same path replaces the earlier one.
    t.nodes[path] = std::move (creator);
}

void NodeEditorRegistry::registerContainerComponent (const juce::String& path, ComponentCreator creator)
{
    auto& t = table();
    const std::lock_guard<std::mutex> sl (t.lock);
    t.containers[path] = std::move (creator);
}

void NodeEditorRegistry::registerExtraEditor (const juce::String& path, ExtraEditorCreator creator)
{
    auto& t = table();
    const std::lock_guard<std::mutex> sl (t.lock);
    t.extras[path] = std::move (creator);
}

void NodeEditorRegistry::unregister (const juce::String& path)
{
    auto& t = table();
    const std::lock_guard<std::mutex> sl (t.lock);
    // Erasing a path that a map does not hold does nothing, so the kinds need no separate checks.
    t.nodes.erase (path);
    t.containers.erase (path);
    t.extras.erase (path);
}

bool NodeEditorRegistry::hasExtraEditor (const juce::String& path)
{
    auto& t = table();
    const std::lock_guard<std::mutex> sl (t.lock);
    return t.extras.count (path) != 0;
}

juce::Component* NodeEditorRegistry::createComponent (NodeBase* node)
{
    if (node == nullptr)
        return nullptr;

    const auto path = node->getValueTree()[PropertyIds::FactoryPath].toString();
    ComponentCreator creator;

    {
        auto& t = table();
        const std::lock_guard<std::mutex> sl (t.lock);
        // Containers and plain nodes do not share a default: a container without an entry never
        // falls back to the node map.
        creator = find (dynamic_cast<NodeContainer*> (node) != nullptr ? t.containers : t.nodes, path, true);
    }

    // Called outside the lock: a creator may build boxes of child nodes, which look up again.
    return creator ? creator (node) : nullptr;
}

juce::Component* NodeEditorRegistry::createExtraEditor (const juce::String& path, void* object, quor::PooledUIUpdater* updater)
{
    ExtraEditorCreator creator;

    {
        auto& t = table();
        const std::lock_guard<std::mutex> sl (t.lock);
        // Extra editors have no fallback, so an unknown path gives null.
        creator = find (t.extras, path, false);
    }

    return creator ? creator (object, updater) : nullptr;
}

} // namespace nodeflow
