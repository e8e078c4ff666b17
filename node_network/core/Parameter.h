#pragma once

#include "node_network/core/DynamicParameter.h"
#include "scripting_base/api/ScriptingObject.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <atomic>

namespace nodeflow
{

class NodeBase;

/** One parameter of a node: a "Parameter" tree inside the node's "Parameters" child, the
    run-time target (parameter::dynamic_base) that delivers values to the signal code,
    and a script object ("Parameter").

    The tree is the stored truth (range and value survive saving and undo); the target is
    what the signal side reads. They are kept in step:
    - a change of the tree's "Value" reaches the target at once, on the changing thread
      (a value equal to the last one delivered is not sent again);
    - a change of "MinValue", "MaxValue", "StepSize" or "SkewFactor" re-ranges the target
      ("Inverted" alone does not);
    - installing a target sends it the tree's "Value" at once;
    - setValueNow sends a value without writing the tree (the script's setValueAsync).

    What reaches the target is always a number the node can use (toUsableValue): a value
    that is not finite, or too large for the nodes' single-precision code (NaN, infinities,
    1e308 from a damaged file or a script), stands for the parameter's default, and the
    network's console hears of it once per parameter. Other values outside the range reach
    the node as they are: each node limits its own (some take values beyond the range on
    purpose, as the converter's milliseconds or the defaults of "pi" and "sin").

    Keys: "ID", the range keys, "Value", "Automated" (true while a connection drives the
    parameter; written by the connections) and "DefaultValue" (written by the node that
    makes the tree; not read here).

    Thread contract: the listeners, the script methods and setDynamicParameter run on the
    thread that edits the network. setValueNow runs there too (and on the thread that
    prepares the network); it marks that thread as acting on all voices while the target
    runs. setDynamicParameter swaps the target under the write side of the network
    holder's lock once the network is live, so the audio thread never sees half a swap;
    the replaced target is released after the lock, on the swapping thread.
*/
class Parameter : public quor::ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Parameter>;

    Parameter (NodeBase* parentNode, const juce::ValueTree& parameterTree);
    ~Parameter() override;

    juce::Identifier getObjectName() const override;
    juce::String getDebugValue() const override { return juce::String (getValue()); }

    /** The target's last value when there is a target, else the tree's "Value". */
    double getValue() const;

    /** Sends toUsableValue (value) to the target (nothing without one) while the root voice
        handler serves the calling thread. The tree is not written. */
    void setValueNow (double value);

    /** The value the node gets for the value: the default for a value that is not finite
        (or beyond the float range), reported once on the console; else the value itself. */
    double toUsableValue (double value);

    /** The node's own default (from its parameter description); without one the tree's
        "DefaultValue", else the start of the range. */
    double getDefaultValue() const;
    void setDefaultValue (double value) noexcept { ownDefault = value; hasOwnDefault = true; }

    /** Writes "Value" through the network's undo manager; the tree listener then sends it. */
    void setValueInTree (double value);

    /** Installs the run-time target (null removes it). See the thread contract. */
    virtual void setDynamicParameter (parameter::dynamic_base::Ptr target);

    parameter::dynamic_base* getDynamicParameter() const noexcept { return dynamicParameter.get(); }

    juce::String getId() const;
    juce::ValueTree getTreeWithValue() const { return data; }

    /** A "Value" in the tree that is no usable number (a file's "nan") becomes the default,
        with one console line; called once the node has set its defaults, before any editor
        reads the tree (a knob holding NaN never equals it and would post it back for ever).
        Later writes are mended as they come (setValueInTree, the tree listener). */
    void replaceUnusableTreeValue();
    NodeBase* getParentNode() const noexcept { return parent; }

    /** Sets a range key ("MinValue", "MaxValue", "StepSize", "SkewFactor") without undo;
        other ids are ignored. */
    void setRangeProperty (const juce::Identifier& id, const juce::var& value);

    /** Stores the range of a script object ("MinValue" 0, "MaxValue" 1, "SkewFactor" 1,
        "StepSize" 0, "Inverted" false for missing keys; a non-object gives that default)
        through the network's undo manager. */
    void setRangeFromObject (const juce::var& object);

    /** A new object with "MinValue", "MaxValue", "SkewFactor", "StepSize" and "Inverted". */
    juce::var getRangeObject() const;

    /** The names of a choice parameter's discrete values (empty for a continuous one), from
        the compiled node's description; editors show them. */
    void setValueNames (const juce::StringArray& names) { valueNames = names; }
    const juce::StringArray& getValueNames() const noexcept { return valueNames; }

    /** Set when a script changed the value through data (setParameterDataFromJSON). */
    void setChangedByData (bool changed) noexcept { changedByData = changed; }
    bool isChangedByData() const noexcept { return changedByData; }

    /** The incoming connection tree the connections last found for this parameter; the
        parameter removes it when its own tree goes (unless the node is being moved). */
    void setLastConnectionTree (const juce::ValueTree& t) { lastConnectionTree = t; }
    juce::ValueTree getLastConnectionTree() const { return lastConnectionTree; }

    /** The parameter's tree left its parent: unless the node is being moved, the cached
        incoming connection is removed (through the undo manager), so a deleted target takes
        its connection along. Called by the removal watcher and by the node that drops the
        parameter. */
    void handleTreeRemoved();

    //==============================================================================
    // Connections (connections/ParameterConnections.cpp)

    /** The tree's "Automated" (false when absent): a connection drives the parameter. */
    bool isModulated() const;

    /** For a "Node" tree: it is the tree of this parameter's node or of an ancestor. For
        any other tree (a connection): its "NodeId" is this node's "ID" and its
        "ParameterId" this parameter's id. */
    bool matchesConnection (const juce::ValueTree& t) const;

    /** Without search the cached incoming connection; with search the first connection
        of the network that targets this parameter (macro parameters of containers first,
        then modulation and switch targets of other nodes), which is cached. An invalid
        tree when none is found (the cache then keeps its value). */
    juce::ValueTree getConnectionSourceTree (bool search);

    /** The macro parameters of the node's ancestors (nearest first) that drive this. */
    juce::Array<Parameter*> getConnectedMacroParameters() const;

    /** An object naming a source ("ID", "ParameterId", optional "Automated" and
        "SwitchTarget"): connects it to this parameter and returns the connection object,
        or void (already modulated, a self-connection, a missing source). Any other value
        removes the incoming connection. A connection that could not be made leaves the
        parameter unmarked. */
    juce::var addConnectionFrom (const juce::var& source);

protected:
    NodeBase* const parent;
    juce::ValueTree data;
    parameter::dynamic_base::Ptr dynamicParameter;
    juce::StringArray valueNames;

private:
    void registerScriptMethods();
    void onValueChange (const juce::var& newValue);

    void reportUnusableValue (double value, double replacement);

    juce::ValueTree lastConnectionTree;
    double ownDefault = 0.0;
    bool hasOwnDefault = false;
    bool unusableValueReported = false;
    quor::valuetree::PropertyListener rangeListener;
    quor::valuetree::PropertyListener valueListener;
    quor::valuetree::RemoveListener removeListener;
    bool changedByData = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Parameter)
    JUCE_DECLARE_NON_COPYABLE (Parameter)
};

} // namespace nodeflow
