#pragma once

#include "nodeflow/core/ParameterDescription.h"
#include "tools/helpers/FloatSanitizers.h"

#include <cmath>

namespace nodeflow
{

/** Appends the description of parameter `index` to a node's list, its callback bound to
    the member function Method of the node object (`void (T::*)(double)`).

    centre: the value at mid-travel (the skew is derived from it); NaN keeps skew 1.
    valueNames: two or more make the range 0 .. count - 1 with step 1. */
template <auto Method, typename T>
ParameterDescription& addNodeParameter (ParameterDataList& list, T& object, int index, const char* name,
                                        double min, double max, double step, double defaultValue,
                                        double centre = std::nan (""), const juce::StringArray& valueNames = {})
{
    ParameterDescription p (name, InvertibleParameterRange (min, max, step));

    if (! std::isnan (centre))
        p.setSkewForCentre (centre);

    if (valueNames.size() >= 2)
        p.setValueNames (valueNames);

    p.index = index;
    p.defaultValue = (float) defaultValue;
    p.callback.template bind<Method> (object);
    list.add (p);
    return list.getReference (list.size() - 1);
}

/** The modulation query of a node that keeps a changed flag and its last value: hands the
    value out once per change (1), else answers 0. */
inline int takeModulationValue (int& changed, float value, double& out) noexcept
{
    if (changed == 0)
        return 0;

    changed = 0;
    out = value;
    return 1;
}

/** A parameter value as single precision, NaN, infinities and denormals as 0. */
inline float toCleanFloat (double value) noexcept
{
    auto f = (float) value;
    return quor::FloatSanitizers::sanitizeFloat (f);
}

} // namespace nodeflow
