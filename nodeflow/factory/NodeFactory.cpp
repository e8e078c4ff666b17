#include "nodeflow/factory/NodeFactory.h"

namespace nodeflow
{

NodeFactory::NodeFactory (DspNetwork* n) : network (n) {}

NodeFactory::~NodeFactory()
{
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

    const auto family = path.upToFirstOccurrenceOf (".", false, false);

    if (family != getId().toString())
        return nullptr;

    const auto nodeId = path.fromFirstOccurrenceOf (".", false, false);

    const Item* item = createPolyIfPossible ? findItem (polyNodes, nodeId) : nullptr;

    if (item == nullptr)
        item = findItem (monoNodes, nodeId);

    return item != nullptr ? item->createFunction (network, tree) : nullptr;
}

juce::StringArray NodeFactory::getModuleList() const
{
    juce::StringArray list;
    const auto family = getId().toString();

    for (const auto& item : monoNodes)
        list.add (family + "." + item.id.toString());

    return list;
}

} // namespace nodeflow
