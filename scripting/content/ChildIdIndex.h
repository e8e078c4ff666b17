#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <unordered_map>

namespace quor
{

/** The first child of a tree for each text of one property (a component's "id"), found in one
    step after one walk of the children: looking up every component of an interface in a
    tree of its values costs the number of components, where getChildWithProperty per
    component costs its square.

    The index holds the tree and its children as they were when it was made; a changed tree
    needs a new index (isIndexOf tells whether it still is the tree's). One thread at a time.
*/
class ChildIdIndex
{
public:
    ChildIdIndex() = default;

    ChildIdIndex (const juce::ValueTree& treeToIndex, const juce::Identifier& property) : tree (treeToIndex), numChildren (tree.getNumChildren())
    {
        firstChildOf.reserve ((size_t) numChildren);

        for (int i = 0; i < numChildren; ++i)
            firstChildOf.emplace (tree.getChild (i)[property].toString(), i);
    }

    /** The first child whose property has this text (an invalid tree when none has). */
    juce::ValueTree find (const juce::String& text) const
    {
        const auto found = firstChildOf.find (text);
        return found != firstChildOf.end() ? tree.getChild (found->second) : juce::ValueTree();
    }

    /** True while the tree is the one indexed and holds as many children. */
    bool isIndexOf (const juce::ValueTree& t) const { return t == tree && t.getNumChildren() == numChildren; }

private:
    struct TextHash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hashCode64(); }
    };

    juce::ValueTree tree;
    int numChildren = 0;
    std::unordered_map<juce::String, int, TextHash> firstChildOf;
};

} // namespace quor
