/*
 * Unfolds a node's tree and the node trees around it, stopping at the first locked one.
 */
#include "node_network/editors/NodeReveal.h"

#include "node_network/core/NetworkIds.h"
#include "tools/valuetree/ValueTreeHelpers.h"

namespace nodeflow
{

namespace
{
const juce::Identifier lockedId ("Locked");
}

std::function<bool (juce::ValueTree&)> NodeReveal::createPredicate (juce::UndoManager* undoManager, juce::ValueTree& result)
{
    // The result is captured by reference and must outlive the predicate.
    return [undoManager, &result] (juce::ValueTree& tree) {
        if (tree.getType() != PropertyIds::Node)
            return false;

        // Unfolding comes before the lock test, so the locked node is opened too; those outside it
        // stay as they are.
        tree.setProperty (PropertyIds::Folded, false, undoManager);

        if (! (bool) tree.getProperty (lockedId, false))
            return false;

        result = tree;
        return true;
    };
}

juce::ValueTree NodeReveal::reveal (juce::ValueTree nodeTree, juce::UndoManager* undoManager)
{
    juce::ValueTree result;
    quor::valuetree::Helpers::forEachParent (nodeTree, createPredicate (undoManager, result));
    return result;
}

} // namespace nodeflow
