#pragma once

#include "nodeflow/core/ParameterDescription.h"
#include "tools/helpers/FloatSanitizers.h"

#include <cmath>

/** What the library's node classes share when they list their parameters and take their
    values: builders that append a description bound to a member function of the node
    object, and the guards a parameter callback applies before a value reaches state that
    would not survive it (a non-finite number, or a double too large for the int it
    selects). Plain functions; the builders run while the node is built (message thread),
    the guards on any thread. */
namespace nodeflow
{

/** Appends a parameter at the next list position: name, a linear range, the default and
    the callback bound to `Method` (`void (T::*)(double)`) of the object. The returned entry
    may then get a skew (centre) or value names. */
template <auto Method, typename T>
ParameterDescription& addNodeParameter (ParameterDataList& list, T& object, const char* name, double min, double max,
                                        double defaultValue, double interval = 0.0)
{
    ParameterDescription p (name, InvertibleParameterRange (min, max, interval));
    p.index = list.size();
    p.defaultValue = (float) defaultValue;
    p.callback.template bind<Method> (object);
    list.add (p);
    return list.getReference (list.size() - 1);
}

/** The same with the index given, a centre (the value at mid-travel, from which the skew
    follows; NaN keeps skew 1) and value names (two or more make the range 0 .. count - 1
    with step 1). */
template <auto Method, typename T>
ParameterDescription& addNodeParameter (ParameterDataList& list, T& object, int index, const char* name,
                                        double min, double max, double step, double defaultValue,
                                        double centre = std::nan (""), const juce::StringArray& valueNames = {})
{
    auto& p = addNodeParameter<Method> (list, object, name, min, max, defaultValue, step);
    p.index = index;

    if (! std::isnan (centre))
        p.setSkewForCentre (centre);

    if (valueNames.size() >= 2)
        p.setValueNames (valueNames);

    return p;
}

/** A choice parameter: the value names make the range 0 .. count - 1, step 1. */
template <auto Method, typename T>
ParameterDescription& addNodeChoiceParameter (ParameterDataList& list, T& object, const char* name,
                                              const juce::StringArray& names, double defaultValue)
{
    auto& p = addNodeParameter<Method> (list, object, name, 0.0, (double) juce::jmax (1, names.size() - 1), defaultValue, 1.0);
    p.setValueNames (names);
    return p;
}

/** A parameter value a setter may use: finite and inside +-limit. Values beyond the limit
    (1e308 and the like) would overflow the conversions the setters make. */
inline bool isUsableParameterValue (double v, double limit = 1.0e9) noexcept
{
    return std::isfinite (v) && std::abs (v) <= limit;
}

/** A parameter value as single precision, NaN, infinities and denormals as 0. */
inline float toCleanFloat (double value) noexcept
{
    auto f = (float) value;
    return quor::FloatSanitizers::sanitizeFloat (f);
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

namespace nodeparameters
{
/** The integer part of v (toward zero) limited to lo .. hi; NaN gives lo. Never converts
    a double outside the int range. */
inline int toIndex (double v, int lo, int hi) noexcept
{
    if (! (v >= (double) lo))
        return lo;

    if (v >= (double) hi)
        return hi;

    return (int) v;
}

/** v limited to lo .. hi; NaN gives lo. */
inline double limit (double v, double lo, double hi) noexcept
{
    if (! (v >= lo))
        return lo;

    return v > hi ? hi : v;
}
} // namespace nodeparameters

} // namespace nodeflow
