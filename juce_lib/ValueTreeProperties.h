#pragma once

// What juce::ValueTree keeps to itself: its property set as a whole. Answered by the compiled
// copy of JUCE's value tree source (juce_lib/CMakeLists.txt).

#include <juce_data_structures/juce_data_structures.h>

namespace quor::value_tree_properties
{
/** The tree's properties in their order, with their values: ValueTree gives a value only by its
    name, found by comparing it with every name before it, so a walk of all of them by name took
    time growing with their square. An invalid tree has none. Same threads as reading the tree. */
const juce::NamedValueSet& of (const juce::ValueTree& tree) noexcept;

/** Gives a valid tree that holds no properties yet the set, whose names are distinct, as if
    each were set in turn with setProperty and no undo manager (every listener of the tree and
    of its parents hears of each name), without ValueTree's search of every name before each
    new one. A tree that holds properties already gets each through setProperty. Same threads
    as writing the tree. */
void setAll (juce::ValueTree& tree, juce::NamedValueSet&& properties);
} // namespace quor::value_tree_properties
