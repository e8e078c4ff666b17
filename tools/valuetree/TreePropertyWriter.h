#pragma once

#include "tools/containers/PropertySetBuilder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** Sets a value tree's properties one by one, without an undo manager, in time in proportion
    to their number: ValueTree::setProperty compares each new name with every name the tree
    holds. A tree that holds no properties yet gets them built in a PropertySetBuilder and
    handed whole when the writer ends (value_tree_properties::setAll: its listeners, and its
    parents', hear of each name then, once, in the order the names were first set); a tree
    that holds some gets each through setProperty at once. Either way the tree ends as
    setProperty name by name leaves it.

    While the writer lives, nothing but the writer may set the tree's properties.
    Thread contract: as the tree's. */
class TreePropertyWriter
{
public:
    explicit TreePropertyWriter (juce::ValueTree& target);
    ~TreePropertyWriter();

    void set (const juce::Identifier& name, juce::var&& value);
    void set (const juce::Identifier& name, const juce::var& value) { set (name, juce::var (value)); }

private:
    juce::ValueTree& tree;
    const bool buildsTheSet;
    PropertySetBuilder builder;

    JUCE_DECLARE_NON_COPYABLE (TreePropertyWriter)
};

} // namespace quor
