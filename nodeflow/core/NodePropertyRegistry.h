#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>

namespace nodeflow
{

/** The process-wide registry of node-type facts that every node type shares.

    Three tables:
    - per property id, the node ids listed for it (for example the node types that have a
      polyphonic variant, under "IsPolyphonic");
    - per node id (the part of a node's "FactoryPath" after the first "."), the parameter
      names that take a connection source's raw value instead of a value scaled into
      their range (control nodes that take unnormalised modulation register theirs when
      they are constructed);
    - per node id, the namespace of its modes ("ModeNamespaces": node types whose mode is a
      template argument).

    One registry serves the whole process; get() hands out a counted reference to it.

    Thread contract: every operation takes the registry's spin lock, so node types may
    register from any thread; nothing here runs on the audio thread.
*/
class NodePropertyRegistry : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NodePropertyRegistry>;

    /** The registry of the process (made on first use under a global spin lock). */
    static Ptr get();

    /** Lists the node id under the property id (once). */
    void addNodeIdToProperty (const juce::String& nodeId, const juce::Identifier& propertyId);

    /** Whether the node id is listed under the property id. */
    bool isNodeIdListed (const juce::Identifier& propertyId, const juce::String& nodeId) const;

    /** Registers a parameter of the node id as one that takes raw values (once). */
    void addUnscaledParameter (const juce::String& nodeId, const juce::String& parameterName);

    bool isUnscaledParameter (const juce::String& nodeId, const juce::String& parameterName) const;

    /** For a parameter's tree: the node tree is the parent of its parent; its "FactoryPath"
        after the first "." is the node id, the parameter's "ID" the name. False for an
        invalid tree or an unlisted node id. */
    bool isUnscaledParameter (const juce::ValueTree& parameterTree) const;

    /** Removes every unscaled entry of the node id (tests and node types that go away). */
    void removeUnscaledParameters (const juce::String& nodeId);

    /** The node ids listed under the property id, in the order they were added. */
    juce::StringArray getNodeIdsOfProperty (const juce::Identifier& propertyId) const;

    /** Records the name of the namespace that holds the node's modes ("ModeNamespaces";
        a later name replaces an earlier one). */
    void setModeNamespace (const juce::String& nodeId, const juce::String& namespaceName);

    /** The mode namespace recorded for the node id; empty when none. */
    juce::String getModeNamespace (const juce::String& nodeId) const;

    /** The node id of a node tree: its "FactoryPath" after the first "." ("" without one). */
    static juce::String getNodeIdOfTree (const juce::ValueTree& nodeTree);

private:
    NodePropertyRegistry() = default;

    mutable juce::SpinLock lock;
    std::map<juce::String, juce::StringArray> nodeIdsByProperty;
    std::map<juce::String, juce::StringArray> unscaledByNodeId;
    std::map<juce::String, juce::String> modeNamespaces;
};

} // namespace nodeflow
