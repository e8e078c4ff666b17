#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quor
{

/** Visits the root and then each child in order, depth first; for every visited component
    that is a T the predicate is called. True at the first predicate that returns true
    (the walk stops there), false when none does. Message thread. */
template <typename T>
bool callRecursive (juce::Component* root, const std::function<bool (T*)>& predicate)
{
    if (root == nullptr)
        return false;

    if (auto* t = dynamic_cast<T*> (root))
        if (predicate (t))
            return true;

    for (int i = 0; i < root->getNumChildComponents(); ++i)
        if (callRecursive<T> (root->getChildComponent (i), predicate))
            return true;

    return false;
}

/** True when walking up the tree's parents reaches the ancestor. */
inline bool isBelow (const juce::ValueTree& tree, const juce::ValueTree& ancestor)
{
    if (! ancestor.isValid())
        return false;

    for (auto p = tree.getParent(); p.isValid(); p = p.getParent())
        if (p == ancestor)
            return true;

    return false;
}

/** The components of a list, in list order, that are a Wanted and whose property tree is
    the parent's tree or lies below it; the parent itself is included when it is a Wanted.
    A component without a property tree is kept only when the parent has none either.

    `components` is any range of component pointers and `treeOf` gives a component's property
    tree: the script content passes its component list and each component's tree (panels
    under a panel, or every component under a component). The result does not own its
    entries. Thread: whoever owns the list (the message or the scripting thread). */
template <typename Wanted, typename Range, typename Component, typename TreeGetter>
juce::Array<Wanted*> collectComponentsUnder (const Range& components, const Component* parent, TreeGetter&& treeOf)
{
    juce::Array<Wanted*> result;

    if (parent == nullptr)
        return result;

    const juce::ValueTree parentTree = treeOf (parent);

    for (auto* c : components)
    {
        auto* wanted = dynamic_cast<Wanted*> (c);

        if (wanted == nullptr)
            continue;

        const juce::ValueTree tree = treeOf (c);

        if (! tree.isValid())
        {
            if (! parentTree.isValid())
                result.add (wanted);

            continue;
        }

        if (tree == parentTree || isBelow (tree, parentTree))
            result.add (wanted);
    }

    return result;
}

} // namespace quor
