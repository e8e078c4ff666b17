#pragma once

#include "core/processors/Processor.h"

namespace quor::attribute_state
{

/** Writes the first numAttributes attributes into the tree, each under its attribute id, as
    doubles (the plain state of a module whose attributes are all numbers). */
inline void save (const Processor& p, juce::ValueTree& v, int numAttributes)
{
    for (int i = 0; i < numAttributes; ++i)
        v.setProperty (p.getAttributeId (i), (double) p.getAttribute (i), nullptr);
}

/** Sets the first numAttributes attributes from the tree; a missing key gives the default.
    The module's own setter limits (and refuses) the values. */
inline void load (Processor& p, const juce::ValueTree& v, int numAttributes)
{
    for (int i = 0; i < numAttributes; ++i)
        p.setAttributeDirect (i, (float) (double) v.getProperty (p.getAttributeId (i), p.getDefaultValue (i)));
}

} // namespace quor::attribute_state
