#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace quor::valuetree::Helpers
{

/** The visiting order of forEach. */
enum class IterationType
{
    Forward = 0,            ///< the tree, then all descendants depth first, first child to last
    Backwards,              ///< the tree, then all descendants depth first, last child to first
    ChildrenFirst,          ///< all descendants depth first (first to last), then the tree
    ChildrenFirstBackwards, ///< all descendants depth first (last to first), then the tree
    OnlyChildren,           ///< the direct children, first to last; not the tree
    OnlyChildrenBackwards   ///< the direct children, last to first; not the tree
};

/** Returning true from the predicate stops the walk. */
using Predicate = std::function<bool (juce::ValueTree&)>;

/** Walks the tree in the given order; true when a predicate call returned true. */
bool forEach (juce::ValueTree tree, const Predicate& predicate, IterationType type = IterationType::Forward);

/** Calls the predicate on the tree, then on each parent up to the root; true at
    the first true. An invalid tree gives false without a call. */
bool forEachParent (juce::ValueTree& tree, const Predicate& predicate);

/** The nearest ancestor (not the tree itself) of the given type, or an invalid tree. */
juce::ValueTree findParentWithType (const juce::ValueTree& tree, const juce::Identifier& type);

/** A JSON-style object of the tree: its properties, then its children. Children
    that all share the first child's type go into a "Children" list with their
    type in "ChildId"; otherwise each child is a property named after its type
    (a later child of a type replaces an earlier one). A child with neither
    properties nor children becomes an empty object under its type name. */
juce::var toJSON (const juce::ValueTree& tree);

/** Builds a tree of the given type from an object in the form toJSON writes
    (readNested: take the object from json's property named after the type).
    Object values become child trees; array values are dropped, except the
    "Children" list of an object with "ChildId". Never fails: anything that is
    no object gives an empty tree. */
juce::ValueTree fromJSON (const juce::var& json, const juce::Identifier& type, bool readNested = false);

/** tree.setProperty (name, value, undoManager), except where JUCE's tree would read a text as
    a number: with an undo manager it compares the old value with the new one by juce::var's
    != (the old one on the left), and an old double reads a new text with JUCE's number reader,
    which overflows on a long exponent. There the two are compared by parser_text::equals (the
    text read as toDouble reads it) and a change goes to the undo manager as one action that
    sets the new value and, undone, the old one. Every other write is JUCE's own. */
void setProperty (juce::ValueTree& tree, const juce::Identifier& name, const juce::var& value, juce::UndoManager* undoManager);

} // namespace quor::valuetree::Helpers
