#pragma once

#include "core/processors/Processor.h"

#include <initializer_list>

namespace quor::attribute_state
{

/** Writes the first numAttributes attributes into the tree, each under its attribute id, as
    doubles (the plain state of a module whose attributes are all numbers). */
inline void save (const Processor& p, juce::ValueTree& v, int numAttributes)
{
    for (int i = 0; i < numAttributes; ++i)
        v.setProperty (p.getAttributeId (i), (double) p.getAttribute (i), nullptr);
}

/** Writes the listed attributes into the tree, in the list's order, each under its attribute
    id, as doubles (a module that stores only some of its attributes this way). */
inline void save (const Processor& p, juce::ValueTree& v, std::initializer_list<int> indices)
{
    for (int i : indices)
        v.setProperty (p.getAttributeId (i), (double) p.getAttribute (i), nullptr);
}

/** Sets the first numAttributes attributes from the tree; a missing key gives the default.
    The module's own setter limits (and refuses) the values. */
inline void load (Processor& p, const juce::ValueTree& v, int numAttributes)
{
    for (int i = 0; i < numAttributes; ++i)
        p.setAttributeDirect (i, (float) (double) v.getProperty (p.getAttributeId (i), p.getDefaultValue (i)));
}

/** Sets the first numAttributes attributes from the tree, in index order; a missing key gives
    0. The module's own setter limits (and refuses) the values. */
inline void loadOrZero (Processor& p, const juce::ValueTree& v, int numAttributes)
{
    for (int i = 0; i < numAttributes; ++i)
        p.setAttributeDirect (i, (float) (double) v.getProperty (p.getAttributeId (i), 0.0));
}

/** Sets the listed attributes from the tree, in the list's order (an attribute that resets
    another comes before it); a missing key gives 0. */
inline void loadOrZero (Processor& p, const juce::ValueTree& v, std::initializer_list<int> indices)
{
    for (int i : indices)
        p.setAttributeDirect (i, (float) (double) v.getProperty (p.getAttributeId (i), 0.0));
}

} // namespace quor::attribute_state
