#include "nodeflow/core/NodePropertyRegistry.h"

namespace nodeflow
{

NodePropertyRegistry::Ptr NodePropertyRegistry::get()
{
    static juce::SpinLock creationLock;
    static Ptr instance;

    const juce::SpinLock::ScopedLockType sl (creationLock);

    if (instance == nullptr)
        instance = new NodePropertyRegistry();

    return instance;
}

void NodePropertyRegistry::addNodeIdToProperty (const juce::String& nodeId, const juce::Identifier& propertyId)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    nodeIdsByProperty[propertyId.toString()].addIfNotAlreadyThere (nodeId);
}

bool NodePropertyRegistry::isNodeIdListed (const juce::Identifier& propertyId, const juce::String& nodeId) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    const auto it = nodeIdsByProperty.find (propertyId.toString());
    return it != nodeIdsByProperty.end() && it->second.contains (nodeId);
}

void NodePropertyRegistry::addUnscaledParameter (const juce::String& nodeId, const juce::String& parameterName)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    unscaledByNodeId[nodeId].addIfNotAlreadyThere (parameterName);
}

bool NodePropertyRegistry::isUnscaledParameter (const juce::String& nodeId, const juce::String& parameterName) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    const auto it = unscaledByNodeId.find (nodeId);
    return it != unscaledByNodeId.end() && it->second.contains (parameterName);
}

bool NodePropertyRegistry::isUnscaledParameter (const juce::ValueTree& parameterTree) const
{
    if (! parameterTree.isValid())
        return false;

    const auto nodeTree = parameterTree.getParent().getParent();

    if (! nodeTree.isValid())
        return false;

    static const juce::Identifier id ("ID");
    return isUnscaledParameter (getNodeIdOfTree (nodeTree), parameterTree[id].toString());
}

void NodePropertyRegistry::removeUnscaledParameters (const juce::String& nodeId)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    unscaledByNodeId.erase (nodeId);
}

juce::StringArray NodePropertyRegistry::getNodeIdsOfProperty (const juce::Identifier& propertyId) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    const auto it = nodeIdsByProperty.find (propertyId.toString());
    return it != nodeIdsByProperty.end() ? it->second : juce::StringArray();
}

void NodePropertyRegistry::setModeNamespace (const juce::String& nodeId, const juce::String& namespaceName)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    modeNamespaces[nodeId] = namespaceName;
}

juce::String NodePropertyRegistry::getModeNamespace (const juce::String& nodeId) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    const auto it = modeNamespaces.find (nodeId);
    return it != modeNamespaces.end() ? it->second : juce::String();
}

juce::String NodePropertyRegistry::getNodeIdOfTree (const juce::ValueTree& nodeTree)
{
    static const juce::Identifier factoryPath ("FactoryPath");
    const auto path = nodeTree[factoryPath].toString();

    if (! path.containsChar ('.'))
        return {};

    return path.fromFirstOccurrenceOf (".", false, false);
}

} // namespace nodeflow
