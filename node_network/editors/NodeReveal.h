#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace nodeflow
{

/** What the graph editor does when it takes the user to a node: every "Node" tree from the
    node outward is unfolded ("Folded" set to false through the undo manager, an undoable
    step when there is one), up to and including the first one whose "Locked" reads true
    (a missing property reads false). Trees of other types ("Nodes" lists, the network)
    are passed by untouched.

    Thread contract: the thread that edits the network (tree changes notify synchronously).
*/
struct NodeReveal
{
    /** The predicate for quor::valuetree::Helpers::forEachParent: unfolds each node tree and
        answers true (stopping the walk) at the first locked one, which it stores in result. */
    static std::function<bool (juce::ValueTree&)> createPredicate (juce::UndoManager* undoManager, juce::ValueTree& result);

    /** Walks from the node's tree to the root with the predicate; the innermost locked node
        around the node (the node itself when it is locked), or an invalid tree when the
        walk passed the root without meeting one. */
    static juce::ValueTree reveal (juce::ValueTree nodeTree, juce::UndoManager* undoManager);
};

} // namespace nodeflow
