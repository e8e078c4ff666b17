/*
 * Keeps the outputs of a control node in step with its tree and passes each value sent to an
 * output on to that output's connections. Once initialise has bound the tree, a new output count
 * edits the tree's children, and other changes of them go straight to rebuildMultiOutputSlots.
 * That method builds a complete new set of slots, swaps it in and sends each slot the value kept
 * by call. The rebuilding flag holds back the tree callback while the list edits the tree itself.
 */
#include "node_network/data/DynamicParameterList.h"

#include "node_network/connections/ConnectionLoopCheck.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"

#include <cmath>

namespace nodeflow::parameter
{

namespace ids = PropertyIds;

//==============================================================================
namespace
{
juce::ValueTree getOrCreateConnections (juce::ValueTree switchTarget, juce::UndoManager* um)
{
    return switchTarget.getOrCreateChildWithName (ids::Connections, um);
}
} // namespace

// parentNode is dereferenced before the body runs, so it must not be null.
dynamic_list::MultiOutputSlot::MultiOutputSlot (NodeBase* parentNode, juce::ValueTree switchTargetTree)
    : ConnectionSourceManager (parentNode->getRootNetwork(), getOrCreateConnections (switchTargetTree, parentNode->getUndoManager())),
      switchTarget (switchTargetTree),
      parent (parentNode),
      parentNodeKey (parentNode),
      holder (new dynamic_base_holder())
{
    if (auto* n = getNetwork())
        n->addOutputSlot (parentNode, this);

    startListening();
}

dynamic_list::MultiOutputSlot::~MultiOutputSlot()
{
    // The key is not dereferenced, as the node may be gone. During a rebuild old and new slots of
    // one node are registered side by side, so the slot is passed as well.
    if (auto* n = getNetwork())
        n->removeOutputSlot (parentNodeKey, this);
}

void dynamic_list::MultiOutputSlot::rebuildConnections()
{
    auto* node = parent.get();

    if (node == nullptr)
        return;

    auto chain = createChainFromConnections (node, getOrCreateConnections (switchTarget, node->getUndoManager()), true, this);
    // A null chain is set too, so the holder does not keep sending to its former target.
    holder->setParameter (getFirstTargetNode(), chain);

    if (chain == nullptr)
        rebuildAfterInitIfTargetsAreMissing();
}

bool dynamic_list::MultiOutputSlot::isWaitingForTargets() const
{
    auto* network = getNetwork();

    if (getHolder().getTarget() != nullptr || network == nullptr)
        return false;

    // An output without connections ends in false and does not hold up the build. If all nodes are
    // found and there is still no target, waiting for nodes would not help.
    for (const auto& c : getConnectionsTree())
        if (network->getNodeWithId (c[ids::NodeId].toString()) == nullptr)
            return true;

    return false;
}

const void* dynamic_list::MultiOutputSlot::getValueOrigin() const
{
    return ConnectionLoopCheck::getNodeOrigin (parent.get());
}

//==============================================================================
dynamic_list::dynamic_list()
{
    lastValues.reserve ((size_t) maxNumParameters);
}

dynamic_list::~dynamic_list()
{
    masterReference.clear();
}

juce::UndoManager* dynamic_list::getUndoManager() const
{
    return parentNode != nullptr ? parentNode->getUndoManager() : nullptr;
}

void dynamic_list::initialise (NodeBase* node)
{
    if (node == nullptr)
        return;

    parentNode = node;
    auto nodeTree = node->getValueTree();
    outputsTree = nodeTree.getOrCreateChildWithName (ids::SwitchTargets, getUndoManager());

    auto legacy = nodeTree.getChildWithName (ids::ModulationTargets);

    if (legacy.isValid())
        nodeTree.removeChild (legacy, getUndoManager());

    {
        // The existing children are reported at once: the build below takes them.
        const juce::ScopedValueSetter<bool> quiet (rebuilding, true);
        outputsListener.setCallback (outputsTree, quor::valuetree::AsyncMode::Synchronously, [this] (juce::ValueTree, bool) {
            if (! rebuilding)
                rebuildMultiOutputSlots();
        });
    }

    // Set before numParameters is bound, so that a value arriving during the binding is not
    // missed.
    numParameters.setAdditionalCallback ([this] (juce::Identifier id, juce::var value) { numParametersChanged (id, value); });
    numParameters.initialise (node);

    // Needed even after the binding above: with 3 stored outputs and a count of 3,
    // numParametersChanged returns early and builds nothing.
    if (rebuildMultiOutputSlots())
        return;

    if (auto* network = node->getRootNetwork())
    {
        juce::WeakReference<dynamic_list> weakThis (this);

        network->addPostInitFunction ([weakThis] {
            if (auto* list = weakThis.get())
                return list->rebuildMultiOutputSlots();

            return true;
        });
    }
}

void dynamic_list::setNumOutputs (int numOutputs)
{
    if (parentNode == nullptr)
        return;

    // numParametersChanged ignores its arguments and reads numParameters, so the count has to be
    // stored first. If storing has already triggered it, the second call finds equal counts and
    // returns.
    numParameters.storeValue (juce::jlimit (0, maxNumParameters, numOutputs), nullptr);
    numParametersChanged (PropertyIds::Value, numOutputs);
}

void dynamic_list::numParametersChanged (juce::Identifier, juce::var)
{
    if (parentNode == nullptr || ! outputsTree.isValid())
        return;

    // An undo or redo brings the outputs back itself (their removal was recorded with the
    // count): adding them here too would double them.
    if (auto* um = parentNode->getUndoManager (true); um != nullptr && um->isPerformingUndoRedo())
        return;

    const int n = juce::jlimit (0, maxNumParameters, numParameters.getValue());
    int c = outputsTree.getNumChildren();

    if (c == n)
        return;

    {
        const juce::ScopedValueSetter<bool> quiet (rebuilding, true);
        auto* um = getUndoManager();

        // Removing from the end keeps the connections of the lower outputs: going from 5 to 2
        // takes away children 4, 3 and 2.
        for (; c > n; --c)
            outputsTree.removeChild (c - 1, um);

        for (; c < n; ++c)
        {
            juce::ValueTree output (ids::SwitchTarget);
            // Added without undo before the output joins the tree, so that each new output is one
            // undoable step.
            output.appendChild (juce::ValueTree (ids::Connections), nullptr);
            outputsTree.appendChild (output, um);
        }
    }

    rebuildMultiOutputSlots();
}

bool dynamic_list::rebuildMultiOutputSlots()
{
    // Having nothing to build counts as done, which also ends the retries after initialisation.
    if (parentNode == nullptr || ! outputsTree.isValid())
        return true;

    // The new slots are made before the lock is taken, which keeps allocation and tree access out
    // of the locked swap.
    juce::OwnedArray<MultiOutputSlot> newSlots;

    for (int i = 0; i < juce::jmin (maxNumParameters, outputsTree.getNumChildren()); ++i)
        newSlots.add (new MultiOutputSlot (parentNode, outputsTree.getChild (i)));

    if (auto* network = parentNode->getRootNetwork())
    {
        const DspNetwork::ScopedLiveWrite sl (*network, parentNode->isActive (true));
        slots.swapWith (newSlots);
    }
    else
    {
        slots.swapWith (newSlots);
    }

    newSlots.clear(); // the old slots, after the lock

    // Every slot starts from its output's last value, also while another slot waits for
    // its target: one output refused (a loop) or not resolved yet never silences the rest.
    for (int i = 0; i < slots.size(); ++i)
        slots[i]->getHolder().call (i < (int) lastValues.size() ? lastValues[(size_t) i] : 0.0);

    // A slot whose connection names a node that does not exist yet is built again later.
    for (auto* s : slots)
        if (s->isWaitingForTargets())
            return false;

    return true;
}

void dynamic_list::call (int index, double value) noexcept
{
    // A value that is not finite must not be kept, or each rebuild would send it again.
    if (! juce::isPositiveAndBelow (index, slots.size()) || ! std::isfinite (value))
        return;

    // Kept values outlive their slots: after going from 4 outputs to 2 and back, outputs 2 and 3
    // start from their old values. The capacity check keeps push_back from allocating.
    if (index < (int) lastValues.size())
        lastValues[(size_t) index] = value;
    else if (index == (int) lastValues.size() && lastValues.size() < lastValues.capacity())
        lastValues.push_back (value);

    slots.getUnchecked (index)->getHolder().call (value);
}

} // namespace nodeflow::parameter
