#include "nodeflow/core/InvertibleParameterRange.h"

#include "tools/text/ParserTextCheck.h"

#include <array>
#include <cmath>

namespace nodeflow
{

namespace rangeids
{
struct IdSetNames
{
    juce::Identifier start, end, interval, fourth;
};

// Index = the IdSet value.
static const std::array<IdSetNames, 4>& all()
{
    static const std::array<IdSetNames, 4> sets {{
        { "MinValue", "MaxValue", "StepSize", "SkewFactor" },
        { "min", "max", "stepSize", "middlePosition" },
        { "Start", "End", "Interval", "Skew" },
        { "FullStart", "FullEnd", "Interval", "Skew" },
    }};
    return sets;
}

static const IdSetNames* find (int idSet)
{
    return juce::isPositiveAndBelow (idSet, 4) ? &all()[(size_t) idSet] : nullptr;
}

static const juce::Identifier& inverted() { static const juce::Identifier id ("Inverted"); return id; }
static const juce::Identifier& value()    { static const juce::Identifier id ("Value"); return id; }
static const juce::Identifier& enabled()  { static const juce::Identifier id ("Enabled"); return id; }

// A power that keeps the sign of its base: the skewed mapping of values outside
// the range mirrors the inside instead of producing NaN.
static double signedPower (double base, double exponent)
{
    return base < 0.0 ? -std::pow (-base, exponent) : std::pow (base, exponent);
}

// Truncates toward zero to a multiple of the interval counted from 0. A value that
// already is a multiple up to rounding stays on it: v - fmod (v, 0.1) would turn
// 5.0 into 4.9, because 0.1 has no exact binary form.
static double truncateToInterval (double v, double interval)
{
    const auto steps = v / interval;
    const auto nearest = std::round (steps);

    if (std::abs (steps - nearest) <= 1e-9 * juce::jmax (1.0, std::abs (steps)))
        return nearest * interval;

    return std::trunc (steps) * interval;
}

static double limitSkew (double skew)
{
    return std::isfinite (skew) ? juce::jlimit (0.001, 100.0, skew) : 1.0;
}
} // namespace rangeids

InvertibleParameterRange::InvertibleParameterRange (double start, double end, double interval, double skew, bool shouldBeInverted)
    : inverted (shouldBeInverted)
{
    rng.start = start;
    rng.end = end;
    rng.interval = interval;
    rng.skew = skew;
}

double InvertibleParameterRange::convertTo0to1 (double v, bool applyInversion) const noexcept
{
    if (identity)
        return v;

    const auto length = rng.end - rng.start;
    double p;

    if (rng.skew != 1.0)
        p = rangeids::signedPower ((v - rng.start) / length, rng.skew);
    else if (rng.interval != 0.0)
        p = (rangeids::truncateToInterval (v, rng.interval) - rng.start) / length;
    else
        p = (v - rng.start) / length;

    return (applyInversion && inverted) ? 1.0 - p : p;
}

double InvertibleParameterRange::convertFrom0to1 (double p, bool applyInversion) const noexcept
{
    if (identity)
        return p;

    if (applyInversion && inverted)
        p = 1.0 - p;

    const auto length = rng.end - rng.start;

    if (rng.skew != 1.0)
    {
        const auto shaped = p < 0.0 ? -std::exp (std::log (-p) / rng.skew) : std::exp (std::log (p) / rng.skew);
        return shaped * length + rng.start;
    }

    auto v = length * p + rng.start;

    if (rng.interval != 0.0)
        v = rangeids::truncateToInterval (v, rng.interval);

    return v;
}

bool InvertibleParameterRange::isIdentity() const noexcept
{
    return rng.start == 0.0 && rng.end == 1.0 && rng.skew == 1.0 && ! inverted;
}

juce::String InvertibleParameterRange::toText() const
{
    int decimals;

    if (rng.interval != 0.0)
        decimals = (int) (-std::log10 (rng.interval));
    else
        decimals = (rng.end - rng.start) <= 2.0 ? 2 : 1;

    auto text = [decimals] (double v) { return juce::String (v, decimals); };

    const auto first = inverted ? rng.end : rng.start;
    const auto last = inverted ? rng.start : rng.end;

    return "[" + text (first) + " - " + text (convertFrom0to1 (0.5, true)) + " - " + text (last) + "]";
}

bool InvertibleParameterRange::operator== (const InvertibleParameterRange& other) const noexcept
{
    return rng.start == other.rng.start && rng.end == other.rng.end && rng.skew == other.rng.skew
        && rng.interval == other.rng.interval && inverted == other.inverted;
}

bool InvertibleParameterRange::equalsWithTolerance (const InvertibleParameterRange& other, double tolerance) const noexcept
{
    if (*this == other)
        return true;

    if (inverted != other.inverted)
        return false;

    auto upper = [] (const InvertibleParameterRange& r) { return juce::jmax (r.rng.start, r.rng.end); };

    const auto largest = juce::jmax (std::abs (rng.start - other.rng.start),
                                     std::abs (upper (*this) - upper (other)),
                                     std::abs (rng.skew - other.rng.skew),
                                     std::abs (rng.interval - other.rng.interval));

    return std::abs (tolerance) > largest;
}

InvertibleParameterRange InvertibleParameterRange::fromTree (const juce::ValueTree& tree, int idSet)
{
    // A property from a file may be text (every XML attribute is): it is read through
    // parser_text::toDouble, as JUCE's reader sums an exponent's digits in an int.
    const auto number = [] (const juce::var& v) { return quor::parser_text::toDouble (v); };
    InvertibleParameterRange r;
    const auto* ids = rangeids::find (idSet);

    if (ids == nullptr)
        return r;

    auto start = number (tree.getProperty (ids->start, 0.0));
    auto end = number (tree.getProperty (ids->end, 1.0));

    // Ends that are no finite number (from files, scripts or OSC settings) read as absent.
    if (! std::isfinite (start))
        start = 0.0;

    if (! std::isfinite (end))
        end = 1.0;

    // A range wider than a double can measure maps every value to infinity.
    if (! std::isfinite (end - start))
    {
        start = 0.0;
        end = 1.0;
    }

    if (start == end)
        end += 0.01;

    if (idSet == NodeTreeIds)
    {
        if (start > end)
        {
            std::swap (start, end);
            r.inverted = true;
        }
    }
    else
    {
        r.inverted = (bool) tree.getProperty (rangeids::inverted(), false);
    }

    r.rng.start = start;
    r.rng.end = end;

    if (tree.hasProperty (ids->interval))
    {
        const auto interval = number (tree[ids->interval]);
        r.rng.interval = std::isfinite (interval) ? juce::jlimit (0.0, 1.0, interval) : 0.0;
    }

    if (tree.hasProperty (ids->fourth))
    {
        if (idSet == ScriptSliderIds)
        {
            const auto lo = juce::jmin (start, end);
            const auto hi = juce::jmax (start, end);
            const auto centre = juce::jlimit (lo, hi, number (tree[ids->fourth]));
            r.rng.symmetricSkew = false;
            // A centre on either end would give a skew of 0 or infinity.
            r.rng.skew = rangeids::limitSkew (std::log (0.5) / std::log ((centre - start) / (end - start)));
        }
        else
        {
            r.rng.skew = rangeids::limitSkew (number (tree[ids->fourth]));
        }
    }

    return r;
}

InvertibleParameterRange InvertibleParameterRange::fromVar (const juce::var& object, int idSet)
{
    juce::ValueTree temp ("Range");

    if (auto* ids = rangeids::find (idSet))
    {
        for (const auto& id : { ids->start, ids->end, ids->interval, ids->fourth, rangeids::inverted() })
            if (object.hasProperty (id))
                temp.setProperty (id, object[id], nullptr);
    }

    return fromTree (temp, idSet);
}

void InvertibleParameterRange::storeInTree (const InvertibleParameterRange& range, juce::ValueTree& tree, juce::UndoManager* um)
{
    const auto& ids = rangeids::all()[NodeTreeIds];
    tree.setProperty (ids.start, range.inverted ? range.rng.end : range.rng.start, um);
    tree.setProperty (ids.end, range.inverted ? range.rng.start : range.rng.end, um);
    tree.setProperty (ids.interval, range.rng.interval, um);
    tree.setProperty (ids.fourth, range.rng.skew, um);
}

void InvertibleParameterRange::storeInVar (const InvertibleParameterRange& range, juce::var& object, int idSet)
{
    const auto* ids = rangeids::find (idSet);

    if (ids == nullptr)
        return;

    if (object.getDynamicObject() == nullptr)
        object = juce::var (new juce::DynamicObject());

    auto* obj = object.getDynamicObject();

    if (idSet == NodeTreeIds)
    {
        obj->setProperty (ids->start, range.inverted ? range.rng.end : range.rng.start);
        obj->setProperty (ids->end, range.inverted ? range.rng.start : range.rng.end);
    }
    else
    {
        obj->setProperty (ids->start, range.rng.start);
        obj->setProperty (ids->end, range.rng.end);
        obj->setProperty (rangeids::inverted(), range.inverted);
    }

    obj->setProperty (ids->interval, range.rng.interval);

    // The slider set stores the value at the centre rather than the skew.
    const auto fourth = idSet == ScriptSliderIds ? range.convertFrom0to1 (0.5, false) : range.rng.skew;
    obj->setProperty (ids->fourth, fourth);
}

bool InvertibleParameterRange::isInvertedInTree (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return false;

    const auto& ids = rangeids::all()[NodeTreeIds];
    return quor::parser_text::toDouble (tree[ids.end]) < quor::parser_text::toDouble (tree[ids.start]);
}

void InvertibleParameterRange::removeRangeProperties (juce::ValueTree& tree, juce::UndoManager* um)
{
    const auto& ids = rangeids::all()[NodeTreeIds];

    for (const auto& id : { ids.start, ids.end, ids.interval, ids.fourth, rangeids::enabled() })
        tree.removeProperty (id, um);
}

bool InvertibleParameterRange::isRangeId (const juce::Identifier& id)
{
    const auto& ids = rangeids::all()[NodeTreeIds];
    return id == ids.start || id == ids.end || id == ids.interval || id == ids.fourth;
}

juce::Array<juce::Identifier> InvertibleParameterRange::getRangeIds (bool withValue, int idSet)
{
    const auto* ids = rangeids::find (idSet);

    if (ids == nullptr)
        return {};

    juce::Array<juce::Identifier> result { ids->start, ids->end, ids->interval, ids->fourth };

    if (withValue)
        result.add (rangeids::value());

    return result;
}

} // namespace nodeflow
