#pragma once

#include "nodeflow/core/ParameterDescription.h"

#include <cmath>

namespace nodeflow
{

/** Appends the description of one parameter of a library node object: the next index of
    the list, the name, a linear range, the default and the callback bound to a member
    `void (T::*)(double)` of the object. The returned entry may then get a skew (centre)
    or value names. Runs on the message thread while the node is built. */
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

/** A parameter value a setter may use: finite and inside ±limit. Values beyond the limit
    (1e308 and the like) would overflow the conversions the setters make. */
inline bool isUsableParameterValue (double v, double limit = 1.0e9) noexcept
{
    return std::isfinite (v) && std::abs (v) <= limit;
}

} // namespace nodeflow
