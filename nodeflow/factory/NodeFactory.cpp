/*
 * Keeps the creators of a node family and builds a node by splitting its type path into family and
 * node id, then searching the lists for that id. Polyphonic creators have their own list, and each
 * also has a monophonic entry under the same id, so the module list can be read from the
 * monophonic items alone.
 */
#include "nodeflow/factory/NodeFactory.h"

#include <algorithm>

namespace nodeflow
{

NodeFactory::NodeFactory (DspNetwork* n) : network (n) {}

NodeFactory::~NodeFactory()
{
    // Weak references to the factory read null from here on, before its lists are destroyed.
    masterReference.clear();
    network = nullptr;
}

void NodeFactory::registerNode (const juce::Identifier& id, CreateFunction monoCreator)
{
    monoNodes.add ({ std::move (monoCreator), id });
}

void NodeFactory::registerPolyNode (const juce::Identifier& id, CreateFunction polyCreator, CreateFunction monoCreator)
{
    polyNodes.add ({ std::move (polyCreator), id });
    monoNodes.add ({ std::move (monoCreator), id });
}

// The earliest of several items with the same id wins. The result points into the array, so it
// must not be kept across adding or sorting.
const NodeFactory::Item* NodeFactory::findItem (const juce::Array<Item>& items, const juce::String& nodeId)
{
    for (const auto& item : items)
        if (item.id.toString() == nodeId)
            return &item;

    return nullptr;
}

NodeBase* NodeFactory::createNode (juce::ValueTree tree, bool createPolyIfPossible) const
{
    static const juce::Identifier factoryPath ("FactoryPath");
    const auto path = tree[factoryPath].toString();

    // Both cuts use the first dot: "project.a.b" gives family "project" and node id "a.b". A path
    // without a dot is all family and has an empty node id.
    const auto family = path.upToFirstOccurrenceOf (".", false, false);

    if (family != getId().toString())
        return nullptr;

    const auto nodeId = path.fromFirstOccurrenceOf (".", false, false);

    const Item* item = createPolyIfPossible ? findItem (polyNodes, nodeId) : nullptr;

    // Also reached when a polyphonic node was asked for but the id has only a monophonic creator.
    if (item == nullptr)
        item = findItem (monoNodes, nodeId);

    return item != nullptr ? item->createFunction (network, tree) : nullptr;
}

void NodeFactory::sortItemsById()
{
    for (auto* items : { &monoNodes, &polyNodes })
    {
        if (items->size() < 2)
            continue;

        // Natural order puts "osc2" before "osc10". A stable sort keeps items with equal ids in
        // registration order, so findItem still picks the same one.
        std::stable_sort (items->begin(), items->end(), [] (const Item& a, const Item& b) {
            return a.id.toString().compareNatural (b.id.toString()) < 0;
        });
    }
}

juce::StringArray NodeFactory::getModuleList() const
{
    juce::StringArray list;
    const auto family = getId().toString();

    for (const auto& item : monoNodes)
        list.add (family + "." + item.id.toString());

    return list;
}

juce::StringArray NodeFactory::getPolyphonicIds() const
{
    juce::StringArray ids;

    for (const auto& item : polyNodes)
        ids.add (item.id.toString());

    return ids;
}

} // namespace nodeflow
