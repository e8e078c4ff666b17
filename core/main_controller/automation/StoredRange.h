#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "tools/text/ParserTextCheck.h"
#include <juce_data_structures/juce_data_structures.h>

#include <cmath>

namespace quor::stored_range
{

/** A number property of a stored tree, or the fallback when it is missing or not finite. */
inline double readFinite (const juce::ValueTree& v, const juce::Identifier& key, double fallback)
{
    const auto x = parser_text::toDouble (v.getProperty (key, fallback));
    return std::isfinite (x) ? x : fallback;
}

/** A range from stored numbers: reversed ends are swapped, a skew that is not positive
    becomes 1 and a negative interval 0. The fields are set directly because a stored range
    may be empty (start == end), which the range's constructor refuses. */
inline juce::NormalisableRange<double> makeOrderedRange (double start, double end, double interval, double skew)
{
    if (end < start)
        std::swap (start, end);

    juce::NormalisableRange<double> r;
    r.start = start;
    r.end = end;
    r.interval = interval > 0.0 ? interval : 0.0;
    r.skew = skew > 0.0 ? skew : 1.0;
    return r;
}

} // namespace quor::stored_range
