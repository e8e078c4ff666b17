/*
 * Turns index-based build calls into direct edits of the network's ValueTree. The handles in nodes
 * share their data with the live tree, so whatever a method writes is immediately part of the
 * network's tree. Callers add nodes first and pass the returned indexes to the setters and to
 * connect. Methods that depend on parameters or properties first go through ensureNodeCreated. The
 * network is held weakly: without it no node can be added or created, but flags can still be
 * written to trees already collected.
 */
#include "node_network/data/NetworkTreeBuilder.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{

namespace ids = PropertyIds;

NetworkTreeBuilder::NetworkTreeBuilder (DspNetwork* n) : network (n)
{
    // Index 0 can only be filled here. addNode needs a valid parent, so a builder made for a null
    // network or a childless tree stays empty and each addNode returns -1.
    if (n != nullptr && n->getValueTree().getNumChildren() > 0)
        nodes.add (n->getValueTree().getChild (0));
}

// Applies f to the valid indexes and skips the others, so a false result can still mean that some
// nodes were changed. With three nodes, {1, 7, 2} edits 1 and 2 and returns false. The caller's
// array is emptied in either case and must be refilled before the next call.
template <typename Function>
bool NetworkTreeBuilder::forEachNode (juce::Array<int>& nodeIndexes, Function&& f)
{
    bool allValid = true;

    for (auto i : nodeIndexes)
    {
        if (isValidIndex (i))
            f (i, nodes.getReference (i));
        else
            allValid = false;
    }

    nodeIndexes.clearQuick();
    return allValid;
}

int NetworkTreeBuilder::addNode (int parentIndex, const juce::String& factoryPath, const juce::String& id)
{
    auto* n = network.get();

    if (n == nullptr || ! isValidIndex (parentIndex))
        return -1;

    juce::ValueTree node (ids::Node);
    node.setProperty (ids::ID, n->makeUniqueNodeId (id, usedIds), nullptr);
    node.setProperty (ids::FactoryPath, factoryPath, nullptr);

    // Appending shares the node instead of copying it, so the handle stored in the next step
    // refers to the same data as the child in the network.
    nodes.getReference (parentIndex).getOrCreateChildWithName (ids::Nodes, nullptr).appendChild (node, nullptr);
    nodes.add (node);
    return nodes.size() - 1;
}

bool NetworkTreeBuilder::ensureNodeCreated (int nodeIndex)
{
    auto* n = network.get();

    if (n == nullptr || ! isValidIndex (nodeIndex))
        return false;

    // Containers count as success without a node object, so true does not prove that
    // getNodeForTree would find one.
    const auto tree = nodes[nodeIndex];

    // Containers make their children's nodes when the network builds them.
    if (tree[ids::FactoryPath].toString().contains ("container"))
        return true;

    if (n->getNodeForTree (tree) == nullptr)
        n->createFromValueTree (n->isPolyphonic(), tree, true);

    // Asks the network again, so the result reflects what it has registered for this tree.
    return n->getNodeForTree (tree) != nullptr;
}

bool NetworkTreeBuilder::setFolded (juce::Array<int>& nodeIndexes)
{
    return forEachNode (nodeIndexes, [] (int, juce::ValueTree& t) { t.setProperty (ids::Folded, true, nullptr); });
}

bool NetworkTreeBuilder::setComment (juce::Array<int>& nodeIndexes, const juce::String& comment)
{
    return forEachNode (nodeIndexes, [&] (int, juce::ValueTree& t) { t.setProperty (ids::Comment, comment, nullptr); });
}

bool NetworkTreeBuilder::setNodeColour (juce::Array<int>& nodeIndexes, juce::Colour colour)
{
    return forEachNode (nodeIndexes, [&] (int, juce::ValueTree& t) {
        // The 64-bit cast keeps the colour positive: opaque red, 0xFFFF0000, is stored as
        // 4294901760, where a 32-bit int would hold -65536.
        t.setProperty (ids::NodeColour, (juce::int64) colour.getARGB(), nullptr);
    });
}

bool NetworkTreeBuilder::setParameterValues (juce::Array<int>& nodeIndexes, const juce::StringArray& parameterNames,
                                             const juce::Array<double>& values)
{
    return forEachNode (nodeIndexes, [&] (int i, juce::ValueTree& t)
    {
        // addNode writes no Parameters child itself, so the node is created before the list is
        // looked up.
        ensureNodeCreated (i);
        auto parameters = t.getChildWithName (ids::Parameters);

        for (int k = 0; k < parameterNames.size(); ++k)
        {
            auto p = parameters.getChildWithProperty (ids::ID, parameterNames[k]);

            // Names {A, B} with values {0.5} give A 0.5 and B 0.0. An unknown name does not affect
            // the result.
            if (p.isValid())
                p.setProperty (ids::Value, k < values.size() ? values[k] : 0.0, nullptr);
        }
    });
}

bool NetworkTreeBuilder::setNodeProperties (juce::Array<int>& nodeIndexes, const juce::NamedValueSet& properties)
{
    return forEachNode (nodeIndexes, [&] (int i, juce::ValueTree& t)
    {
        ensureNodeCreated (i);
        auto list = t.getOrCreateChildWithName (ids::Properties, nullptr);

        for (const auto& nv : properties)
        {
            auto p = list.getChildWithProperty (ids::ID, nv.name.toString());

            if (! p.isValid())
            {
                p = juce::ValueTree (ids::Property);
                p.setProperty (ids::ID, nv.name.toString(), nullptr);
                p.setProperty (ids::Value, nv.value, nullptr);
                // Appended once ID and Value are set, so listeners on the tree see a finished
                // property.
                list.appendChild (p, nullptr);
            }
            else
            {
                p.setProperty (ids::Value, nv.value, nullptr);
            }
        }
    });
}

bool NetworkTreeBuilder::setConnectionTargets (int nodeIndex, const juce::Array<int>& targetIndexes)
{
    if (! isValidIndex (nodeIndex))
        return false;

    juce::StringArray targetIds;

    // Invalid targets are dropped without failing the call, and order and duplicates are kept. An
    // empty list writes an empty string.
    for (auto i : targetIndexes)
        if (isValidIndex (i))
            targetIds.add (nodes[i][ids::ID].toString());

    ensureNodeCreated (nodeIndex);
    // Unlike setNodeProperties, this does not create the property: a node without a Connection
    // entry makes the call fail.
    auto connection = nodes[nodeIndex].getChildWithName (ids::Properties).getChildWithProperty (ids::ID, "Connection");

    if (! connection.isValid())
        return false;

    connection.setProperty (ids::Value, targetIds.joinIntoString (";"), nullptr);
    return true;
}

bool NetworkTreeBuilder::connect (int sourceIndex, const juce::Identifier& outputListId, int outputIndex,
                                  int targetIndex, int parameterIndex)
{
    if (! isValidIndex (sourceIndex) || ! isValidIndex (targetIndex))
        return false;

    ensureNodeCreated (sourceIndex);
    ensureNodeCreated (targetIndex);

    auto source = nodes[sourceIndex];
    auto target = nodes[targetIndex];
    juce::ValueTree list;

    // outputIndex is ignored for modulation targets, as the node has a single such list. Other
    // outputs each keep their own Connections child.
    if (outputListId == ids::ModulationTargets)
    {
        list = source.getOrCreateChildWithName (ids::ModulationTargets, nullptr);
    }
    else
    {
        auto output = source.getChildWithName (outputListId).getChild (outputIndex);

        if (! output.isValid())
            return false;

        list = output.getOrCreateChildWithName (ids::Connections, nullptr);
    }

    juce::ValueTree connection (ids::Connection);
    connection.setProperty (ids::NodeId, target[ids::ID], nullptr);

    if (parameterIndex == -1)
    {
        connection.setProperty (ids::ParameterId, "Bypassed", nullptr);
    }
    else
    {
        auto parameter = target.getChildWithName (ids::Parameters).getChild (parameterIndex);

        if (! parameter.isValid())
            return false;

        connection.setProperty (ids::ParameterId, parameter[ids::ID], nullptr);
        // Marks the parameter as driven by a connection; the bypass branch has no parameter to
        // mark.
        parameter.setProperty (ids::Automated, true, nullptr);
    }

    // Attached last, so an unknown parameter index returns before any connection is added.
    list.appendChild (connection, nullptr);
    return true;
}

void NetworkTreeBuilder::addRootParameter (const juce::String& name, const InvertibleParameterRange& range)
{
    if (nodes.isEmpty())
        return;

    // A copied handle is enough here, since it refers to the same tree data as entry 0.
    auto root = nodes.getReference (0);
    root.setProperty (ids::ShowParameters, true, nullptr);

    juce::ValueTree parameter (ids::Parameter);
    InvertibleParameterRange::storeInTree (range, parameter);
    parameter.setProperty (ids::ID, name, nullptr);
    root.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (parameter, nullptr);
}

} // namespace nodeflow
