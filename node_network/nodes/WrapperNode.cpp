/*
 * Supplies what nodes around a compiled object share: the extra editor component, switch-target
 * connections and the node parameters. The component is made on request from the hosted object's
 * address and measured once for the layout. Parameters are built by matching the object's
 * descriptions with the stored tree by name, reporting a differing list but still creating every
 * described parameter.
 */
#include "node_network/nodes/WrapperNode.h"

#include "core/main_controller/MainController.h"
#include "node_network/connections/ConnectionBase.h"
#include "node_network/connections/ConnectionSourceManager.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/DynamicParameter.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{

WrapperNode::WrapperNode (DspNetwork* network, juce::ValueTree nodeTree) : NodeBase (network, nodeTree)
{
}

WrapperNode::~WrapperNode()
{
    extraComponentCreator = {};
}

juce::Component* WrapperNode::createExtraComponent() const
{
    if (! extraComponentCreator)
        return nullptr;

    quor::PooledUIUpdater* updater = nullptr;

    if (auto* n = getRootNetwork())
        if (auto* mc = n->getMainController())
            updater = mc->getGlobalUIUpdater();

    // The offset counts bytes, hence the cast to char* before adding it.
    return extraComponentCreator (static_cast<char*> (getObjectPtr()) + objectOffset, updater);
}

juce::Rectangle<int> WrapperNode::getExtraAreaSize() const
{
    // A height of -1 means not measured yet. A result of 0 is cached too, so the creator and
    // offset have to be set before the first call; later changes do not alter the size.
    if (cachedExtraHeight == -1)
    {
        // The component exists only for the measurement and is deleted at the end of this block.
        // One of 256 x 32 gives an area of 256 x 42.
        std::unique_ptr<juce::Component> c (createExtraComponent());
        cachedExtraWidth = c != nullptr ? c->getWidth() : 0;
        cachedExtraHeight = c != nullptr ? c->getHeight() + 10 : 0;
    }

    return { 0, 0, cachedExtraWidth, cachedExtraHeight };
}

juce::var WrapperNode::addModulationConnection (const juce::var& source, Parameter* target)
{
    if (target == nullptr || target->getParentNode() == nullptr)
        return {};

    auto* network = getRootNetwork();
    auto* um = getUndoManager();

    // An index outside the list gives an invalid tree rather than failing, which the next
    // statement turns into a detached list.
    auto slot = data.getChildWithName (PropertyIds::SwitchTargets).getChild ((int) source);
    auto connections = slot.isValid() ? slot.getChildWithName (PropertyIds::Connections)
                                      : juce::ValueTree (PropertyIds::Connections);

    if (! connections.isValid())
        connections = juce::ValueTree (PropertyIds::Connections); // a slot without its list: attached to nothing

    auto c = ConnectionSourceManager::getOrCreateConnection (connections, target->getParentNode()->getId(),
                                                             target->getId(), um);
    return juce::var (new ConnectionBase (network, c));
}

juce::String WrapperNode::getWrongParameterListText (const juce::String& nodeId, const juce::StringArray& storedIds,
                                                     const juce::StringArray& expectedNames)
{
    juce::String s;
    s << "Error when loading " << nodeId << ": Wrong parameter list in XML data:  \n> ";

    for (const auto& id : storedIds)
        s << "`" << id << "`, ";

    s << "  \nExpected parameter list:  \n> ";

    for (const auto& name : expectedNames)
        s << "`" << name << "`, ";

    return s;
}

void WrapperNode::initParameterData (const ParameterDataList& descriptions)
{
    auto* um = getUndoManager();
    auto parameterTree = data.getOrCreateChildWithName (PropertyIds::Parameters, um);

    if (parameterTree.getNumChildren() > 0)
    {
        bool mismatch = false;

        // The comparison is by position, so the same names in another order count as a mismatch. A
        // stored list that is too short also does, because a missing child yields an empty ID;
        // surplus stored entries at the end do not.
        for (int i = 0; i < descriptions.size(); ++i)
            mismatch = mismatch || parameterTree.getChild (i)[PropertyIds::ID].toString() != descriptions.getReference (i).getName();

        if (mismatch)
        {
            juce::StringArray stored, expected;

            for (const auto& c : parameterTree)
                stored.add (c[PropertyIds::ID].toString());

            for (const auto& d : descriptions)
                expected.add (d.getName());

            if (auto* n = getRootNetwork())
                n->getErrorRegistry().addError (this, Error { Error::InitialisationError, 0, 0 },
                                                getWrongParameterListText (data[PropertyIds::ID].toString(), stored, expected));
        }
    }

    // Runs after a mismatch as well. Here the lookup is by name, so stored values survive a
    // changed order, and only missing entries are appended. The removal loop counts down so that
    // taking one out does not shift the indices still to be visited.
    for (const auto& d : descriptions)
    {
        auto pt = parameterTree.getChildWithProperty (PropertyIds::ID, d.getName());

        if (! pt.isValid())
        {
            pt = d.createValueTree();
            parameterTree.appendChild (pt, um);
        }

        // A parameter of this tree made by an earlier call (an embedded network's second
        // pass) is replaced, not doubled.
        for (int i = getNumParameters(); --i >= 0;)
            if (getParameterFromIndex (i)->getTreeWithValue() == pt)
                removeParameter (i);

        // The default, callback and value names are set before addParameter, so the parameter
        // joins the node fully set up.
        auto* p = new Parameter (this, pt);
        p->setDefaultValue ((double) d.defaultValue);
        p->setDynamicParameter (new parameter::dynamic_base (d.callback));
        p->setValueNames (d.valueNames);
        addParameter (p);
    }
}

} // namespace nodeflow
