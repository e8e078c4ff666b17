#pragma once

#include "nodeflow/core/ParameterDescription.h"

#include <cmath>

/** What the library's node classes share when they list their parameters and take values:
    a builder that appends a description bound to a member function, and the guards every
    parameter callback applies before a value reaches state that would not survive it (a
    non-finite number, or a double too large for the int it selects).

    Plain functions; any thread.
*/
namespace nodeflow::nodeparameters
{

/** Appends a parameter at the next list position, bound to `Method` of `object`, and
    returns it for further settings (skew, value names). */
template <auto Method, typename T>
ParameterDescription& add (ParameterDataList& list, T& object, const char* name, double min, double max,
                           double defaultValue, double interval = 0.0)
{
    ParameterDescription p (name, InvertibleParameterRange (min, max, interval));
    p.index = list.size();
    p.defaultValue = (float) defaultValue;
    p.callback.template bind<Method> (object);
    list.add (p);
    return list.getReference (list.size() - 1);
}

/** The same with value names (the range becomes 0 .. count - 1, step 1). */
template <auto Method, typename T>
ParameterDescription& addChoice (ParameterDataList& list, T& object, const char* name, const juce::StringArray& names,
                                 double defaultValue)
{
    auto& p = add<Method> (list, object, name, 0.0, (double) juce::jmax (1, names.size() - 1), defaultValue, 1.0);
    p.setValueNames (names);
    return p;
}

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

} // namespace nodeflow::nodeparameters
