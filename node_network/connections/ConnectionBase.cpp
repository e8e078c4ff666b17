/*
 * Gives scripts an object for one connection of a node network, built from the connection's
 * ValueTree. The constructor looks up the source node, the target parameter, the node that really
 * makes the signal and the container around both ends, and the methods later answer from these
 * stored references. A lookup can come up empty, so the methods test a reference before using it.
 * disconnect() works on the tree and leaves the references alone.
 */
#include "node_network/connections/ConnectionBase.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/nodes/ModulationSourceNode.h"

namespace nodeflow
{

namespace connectionbase_detail
{
namespace ids = PropertyIds;

// The cast is unchecked; it holds because the functions that use it are registered by
// ConnectionBase on itself.
ConnectionBase* castConnection (quor::ApiClass* o) { return static_cast<ConnectionBase*> (o); }


// The search starts at the parent, so a Node tree passed in does not find itself. The result is
// invalid when there is no Node above.
juce::ValueTree findNodeTreeAbove (juce::ValueTree t)
{
    for (t = t.getParent(); t.isValid(); t = t.getParent())
        if (t.hasType (ids::Node))
            return t;

    return {};
}
} // namespace connectionbase_detail

using namespace connectionbase_detail;

ConnectionBase::ConnectionBase (DspNetwork* n, const juce::ValueTree& connectionTree)
    : ConstScriptingObject (n != nullptr ? n->getScriptObjectOwner() : nullptr, 0),
      network (n),
      data (connectionTree)
{
    // Done before the null check, so an object without a network still has its script methods.
    registerScriptMethods();

    if (n == nullptr)
        return;

    sourceNode = n->getNodeForTree (findNodeTreeAbove (data), true);

    if (auto* targetNode = n->getNodeWithId (data[ids::NodeId].toString()))
    {
        const auto parameterId = data[ids::ParameterId].toString();

        // The first parameter with a matching ID wins; without a match targetParameter stays
        // empty.
        for (int i = 0; i < targetNode->getNumParameters(); ++i)
        {
            auto* p = targetNode->getParameterFromIndex (i);

            if (p->getTreeWithValue()[ids::ID].toString() == parameterId)
            {
                targetParameter = p;
                break;
            }
        }
    }

    // The node that makes the value: cable nodes are followed back to their source.
    signalSource = ModulationSourceNode::getRealSource (sourceNode.get());

    if (auto* s = signalSource.get())
    {
        if (auto* target = targetParameter.get())
        {
            // The shared tree is the list that holds both ends, so the container node is looked up
            // from its parent.
            const auto common = findCommonParent (s->getValueTree(), target->getTreeWithValue());

            if (common.isValid())
                commonContainer = n->getNodeForTree (common.getParent(), true);
        }
    }
}

ConnectionBase::~ConnectionBase() = default;

juce::Identifier ConnectionBase::getObjectName() const
{
    static const juce::Identifier name ("Connection");
    return name;
}

// Climbs from the first tree, itself included, until one contains the other at any depth, so the
// nearest shared tree is found. For two nodes in one list that is the list.
juce::ValueTree ConnectionBase::findCommonParent (const juce::ValueTree& from, const juce::ValueTree& of)
{
    for (auto t = from; t.isValid(); t = t.getParent())
        if (t != of && of.isAChildOf (t))
            return t;

    return {};
}

void ConnectionBase::registerScriptMethods()
{
    using V = juce::var;
    using A = quor::ApiClass;

    addFunction ("getTarget", [] (A* o) -> V { return castConnection (o)->getTarget(); });
    addFunction1 ("getSourceNode", [] (A* o, V signal) -> V { return castConnection (o)->getSourceNode ((bool) signal); });
    addFunction ("disconnect", [] (A* o) -> V { castConnection (o)->disconnect(); return V::undefined(); });
    addFunction ("isConnected", [] (A* o) -> V { return castConnection (o)->isConnected(); });
    addFunction ("getConnectionType", [] (A* o) -> V { return castConnection (o)->getConnectionType(); });
    addFunction ("getUpdateRate", [] (A* o) -> V { return castConnection (o)->getUpdateRate(); });
}

juce::var ConnectionBase::getTarget() const
{
    if (auto* p = targetParameter.get())
        return juce::var (p);

    // Returns a null object and not an undefined value, unlike getSourceNode(), which returns an
    // empty var.
    return juce::var (static_cast<juce::ReferenceCountedObject*> (nullptr));
}

juce::var ConnectionBase::getSourceNode (bool getSignalSource) const
{
    if (! isConnected())
        return {};

    if (auto* n = (getSignalSource ? signalSource : sourceNode).get())
        return juce::var (n);

    return {};
}

void ConnectionBase::disconnect()
{
    if (! isConnected())
        return;

    juce::UndoManager* um = nullptr;

    if (auto* n = network.get())
        um = n->getUndoManager();

    // Removing the connection through the undo manager makes the step undoable; with a null
    // manager it is removed directly.
    data.getParent().removeChild (data, um);
}

int ConnectionBase::getUpdateRate() const
{
    if (auto* c = commonContainer.get())
        return c->getLastBlockSize();

    // Without a common container there is no block size to report, so the rate is 0.
    return 0;
}

} // namespace nodeflow
