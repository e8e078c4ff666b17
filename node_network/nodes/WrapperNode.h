#pragma once

#include "node_network/core/NodeBase.h"

#include <functional>

namespace quor { class PooledUIUpdater; }

namespace nodeflow
{

/** The base of the nodes that host a compiled object (InterpretedNode and its two
    modulation siblings): the node base plus what the graph editor asks of such a node,
    an optional extra component made by a creator from the hosted object's address.

    It also implements the parameter-list check and creation that every host runs from
    the compiled object's parameter descriptions (initParameterData), and the
    connection of a switch-target output ("connectTo" of a multi-output node).

    Thread contract: everything here runs on the thread that edits the network; the
    cached extra-area size is written and read there only.
*/
class WrapperNode : public NodeBase
{
public:
    /** Makes the extra component for the hosted object (address already offset), or null. */
    using ExtraComponentCreator = std::function<juce::Component* (void* object, quor::PooledUIUpdater* updater)>;

    WrapperNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~WrapperNode() override;

    /** The hosted object's address: the opaque node's exposed object when set, else the
        object itself. */
    virtual void* getObjectPtr() const = 0;

    void setExtraComponentCreator (ExtraComponentCreator creator) { extraComponentCreator = std::move (creator); }
    void setObjectOffset (int offset) noexcept { objectOffset = offset; }
    int getObjectOffset() const noexcept { return objectOffset; }

    /** The creator's component for the hosted object; null without creator. */
    juce::Component* createExtraComponent() const;

    /** The extra component's width and height + 10 (0, 0 without one), measured once. */
    juce::Rectangle<int> getExtraAreaSize() const override;

    /** Connects switch-target output `source` (an index into "SwitchTargets") to the
        target: the connection is got or made in that slot's "Connections" (a tree in no
        network when the slot does not exist) and returned as a connection object. */
    juce::var addModulationConnection (const juce::var& source, Parameter* target) override;

    /** Checks the stored "Parameters" against the descriptions (a mismatch registers the
        "Wrong parameter list in XML data" initialisation error for this node) and makes one
        node parameter per description, its tree made when missing, whose run-time target
        calls the description's callback. */
    void initParameterData (const ParameterDataList& descriptions);

    /** The text of the parameter-list error for the stored ids and the expected names. */
    static juce::String getWrongParameterListText (const juce::String& nodeId, const juce::StringArray& storedIds,
                                                   const juce::StringArray& expectedNames);

private:
    ExtraComponentCreator extraComponentCreator;
    int objectOffset = 0;
    mutable int cachedExtraWidth = -1, cachedExtraHeight = -1;

    JUCE_DECLARE_NON_COPYABLE (WrapperNode)
};

} // namespace nodeflow
