#pragma once

#include "nodeflow/core/ParameterDescription.h"

#include <cmath>

/** The logic of the ten combined-parameter control nodes: per logic a state record (one per
    voice in the node), the writing rule of each parameter input (setParameter<P>), the
    output (getValue, which clears the pending mark) and the static traits the node takes
    over (id, description, normalised output, parameters that take raw values, parameter
    descriptions without callbacks).

    The records are plain values; the node decides which voices' records a parameter
    writes. Non-finite inputs never reach an undefined conversion: the output is then
    non-finite too, and the node's output holder drops it.
*/
namespace nodeflow::control::multilogic
{

namespace detail
{
/** A parameter description in list position `index`. */
inline ParameterDescription makeParameter (int index, const char* name, double min, double max, double defaultValue,
                                           double interval = 0.0)
{
    ParameterDescription p (name, InvertibleParameterRange (min, max, interval));
    p.index = index;
    p.defaultValue = (float) defaultValue;
    return p;
}

/** x limited to 0..1 (below 0 gives 0, else the smaller of x and 1). */
inline double limitToUnit (double x) noexcept { return x < 0.0 ? 0.0 : (x < 1.0 ? x : 1.0); }
} // namespace detail

#define NODEFLOW_LOGIC_TRAITS(idText, descriptionText, normalised) \
    static const char* getId() { return idText; } \
    static const char* getDescription() { return descriptionText; } \
    static constexpr bool isNormalisedModulation() { return normalised; }

/** "Value", "Scale", "Gamma": a 0..1 value bent around 0.5 into a bipolar swing. */
struct bipolar
{
    NODEFLOW_LOGIC_TRAITS ("bipolar", "Creates a bipolar mod signal from a 0...1 range", true)
    static constexpr int NumParameters = 3;
    static juce::StringArray getUnscaledParameters() { return {}; }

    static ParameterDataList getParameterDescriptions()
    {
        ParameterDataList list;
        list.add (detail::makeParameter (0, "Value", 0.0, 1.0, 0.0));
        list.add (detail::makeParameter (1, "Scale", -1.0, 1.0, 0.0));
        auto gamma = detail::makeParameter (2, "Gamma", 0.5, 2.0, 1.0);
        gamma.setSkewForCentre (1.0);
        list.add (gamma);
        return list;
    }

    template <int P> void setParameter (double x) noexcept
    {
        if constexpr (P == 0) value = x;
        if constexpr (P == 1) scale = x;
        if constexpr (P == 2) gamma = x;
        pending = true;
    }

    double getValue() noexcept
    {
        pending = false;
        auto d = value - 0.5;

        if (gamma != 1.0)
        {
            const double sign = d >= 0.0 ? 1.0 : -1.0;
            d = 0.5 * sign * std::pow (std::abs (2.0 * d), gamma);
        }

        return d * scale + 0.5;
    }

    double value = 0.5, scale = 0.0, gamma = 1.0;
    bool pending = false;
};

/** "Alpha", "Value1", "Value2": a linear blend of the two values. */
struct blend
{
    NODEFLOW_LOGIC_TRAITS ("blend", "Blends the two input values based on the Alpha parameter.", false)
    static constexpr int NumParameters = 3;
    static juce::StringArray getUnscaledParameters() { return {}; }

    static ParameterDataList getParameterDescriptions()
    {
        ParameterDataList list;
        list.add (detail::makeParameter (0, "Alpha", 0.0, 1.0, 0.0));
        list.add (detail::makeParameter (1, "Value1", 0.0, 1.0, 0.0));
        list.add (detail::makeParameter (2, "Value2", 0.0, 1.0, 0.0));
        return list;
    }

    template <int P> void setParameter (double x) noexcept
    {
        if constexpr (P == 0) alpha = x;
        if constexpr (P == 1) value1 = x;
        if constexpr (P == 2) value2 = x;
        pending = true;
    }

    double getValue() noexcept
    {
        pending = false;
        return (1.0 - alpha) * value1 + alpha * value2;
    }

    double alpha = 0.0, value1 = 0.0, value2 = 0.0;
    bool pending = false;
};

/** "Value", "Intensity": the engine's modulation-intensity formula. */
struct intensity
{
    NODEFLOW_LOGIC_TRAITS ("intensity", "applies the QUOR modulation intensity to the value", true)
    static constexpr int NumParameters = 2;
    static juce::StringArray getUnscaledParameters() { return {}; }

    static ParameterDataList getParameterDescriptions()
    {
        ParameterDataList list;
        list.add (detail::makeParameter (0, "Value", 0.0, 1.0, 0.0));
        list.add (detail::makeParameter (1, "Intensity", 0.0, 1.0, 1.0));
        return list;
    }

    template <int P> void setParameter (double x) noexcept
    {
        if constexpr (P == 0) value = x;
        if constexpr (P == 1) intensityValue = detail::limitToUnit (x);
        pending = true;
    }

    double getValue() noexcept
    {
        pending = false;
        return (1.0 - intensityValue) + intensityValue * value;
    }

    double intensityValue = 0.0, value = 0.0;
    bool pending = false;
};

/** "Value", "Multiply", "Add": value * multiply + add, limited to 0..1 when Limit is set. */
template <bool Limit>
struct pma_base
{
    static constexpr int NumParameters = 3;

    static ParameterDataList getParameterDescriptions()
    {
        ParameterDataList list;
        list.add (detail::makeParameter (0, "Value", 0.0, 1.0, 0.0));
        list.add (detail::makeParameter (1, "Multiply", -1.0, 1.0, 1.0));
        list.add (detail::makeParameter (2, "Add", -1.0, 1.0, 0.0));
        return list;
    }

    template <int P> void setParameter (double x) noexcept
    {
        if constexpr (P == 0) value = x;
        if constexpr (P == 1) multiply = x;
        if constexpr (P == 2) add = x;
        pending = true;
    }

    double getValue() noexcept
    {
        pending = false;
        const auto v = value * multiply + add;

        if constexpr (Limit)
            return detail::limitToUnit (v);
        else
            return v;
    }

    double value = 0.0, multiply = 1.0, add = 0.0;
    bool pending = false;
};

struct pma : public pma_base<true>
{
    NODEFLOW_LOGIC_TRAITS ("pma", "Scales and offsets a modulation signal", true)
    static juce::StringArray getUnscaledParameters() { return {}; }
};

struct pma_unscaled : public pma_base<false>
{
    NODEFLOW_LOGIC_TRAITS ("pma_unscaled", "multiplies and adds an offset to an unscaled modulation signal", false)
    static juce::StringArray getUnscaledParameters() { return { "Value", "Add" }; }
};

/** "Value" mapped into the range "Minimum".."Maximum" with "Skew", "Step" and "Polarity". */
struct minmax
{
    NODEFLOW_LOGIC_TRAITS ("minmax", "Scales the input value to a modifyable range", false)
    static constexpr int NumParameters = 6;
    static juce::StringArray getUnscaledParameters() { return {}; }

    static ParameterDataList getParameterDescriptions()
    {
        ParameterDataList list;
        list.add (detail::makeParameter (0, "Value", 0.0, 1.0, 0.0));
        list.add (detail::makeParameter (1, "Minimum", 0.0, 1.0, 0.0));
        list.add (detail::makeParameter (2, "Maximum", 0.0, 1.0, 1.0));
        auto skewParameter = detail::makeParameter (3, "Skew", 0.1, 10.0, 1.0);
        skewParameter.setSkewForCentre (1.0);
        list.add (skewParameter);
        list.add (detail::makeParameter (4, "Step", 0.0, 1.0, 0.0));
        auto polarity = detail::makeParameter (5, "Polarity", 0.0, 1.0, 0.0);
        polarity.setValueNames ({ "Normal", "Inverted" });
        list.add (polarity);
        return list;
    }

    template <int P> void setParameter (double x) noexcept
    {
        if constexpr (P == 0) value = x;
        if constexpr (P == 1) start = x;
        if constexpr (P == 2) end = x;
        if constexpr (P == 3) skew = x < 0.1 ? 0.1 : (x > 10.0 ? 10.0 : x);
        if constexpr (P == 4) interval = x;
        if constexpr (P == 5) inverted = x > 0.5;

        if constexpr (P != 0)
            identity = start == 0.0 && end == 1.0 && skew == 1.0 && ! inverted;

        pending = true;
    }

    double getValue() noexcept
    {
        pending = false;
        return snapToLegalValue (map());
    }

    double map() const noexcept
    {
        if (identity)
            return value;

        const auto p = inverted ? 1.0 - value : value;

        if (skew != 1.0)
            return start + (end - start) * std::exp (std::log (p) / skew);

        auto v = start + (end - start) * p;

        if (interval != 0.0)
            v -= std::fmod (v, interval);

        return v;
    }

    /** The output range's snapping: to the step grid from the start, then into the range
        (the start when the range is empty or reversed). */
    double snapToLegalValue (double v) const noexcept
    {
        if (interval > 0.0)
            v = start + interval * std::floor ((v - start) / interval + 0.5);

        if (v <= start || end <= start)
            return start;

        return v < end ? v : end;
    }

    double value = 0.0;
    double start = 0.0, end = 1.0, interval = 0.0, skew = 1.0;
    bool symmetricSkew = false;
    bool inverted = false;
    bool identity = false;
    bool pending = false;
};

/** "Left", "Right" (binary inputs, 0 never set, 1 off, 2 on) and "Operator" (AND, OR, XOR). */
struct logic_op
{
    NODEFLOW_LOGIC_TRAITS ("logic_op", "Combines the (binary) input signals using a logic operator", true)
    static constexpr int NumParameters = 3;
    static juce::StringArray getUnscaledParameters() { return {}; }

    enum State : int32_t { Unset = 0, Off = 1, On = 2 };
    enum Operator : int32_t { AND = 0, OR = 1, XOR = 2 };

    static ParameterDataList getParameterDescriptions()
    {
        ParameterDataList list;
        list.add (detail::makeParameter (0, "Left", 0.0, 1.0, 0.0));
        list.add (detail::makeParameter (1, "Right", 0.0, 1.0, 0.0));
        auto op = detail::makeParameter (2, "Operator", 0.0, 2.0, 0.0);
        op.setValueNames ({ "AND", "OR", "XOR" });
        list.add (op);
        return list;
    }

    template <int P> void setParameter (double x) noexcept
    {
        if constexpr (P == 0) setInput (leftState, rightState, x);
        if constexpr (P == 1) setInput (rightState, leftState, x);

        if constexpr (P == 2)
        {
            // Truncated, limited to 0..2; NaN counts as 0 (no undefined conversion).
            operation = ! (x > 0.0) ? AND : (x >= 2.0 ? XOR : (int32_t) x);
            pending = true;
        }
    }

    void setInput (int32_t& state, int32_t other, double x) noexcept
    {
        const int32_t newState = x > 0.5 ? On : Off;

        if (newState != state && other != Unset)
            pending = true;

        state = newState;
    }

    double getValue() noexcept
    {
        pending = false;
        const bool l = leftState == On, r = rightState == On;

        switch (operation)
        {
            case AND: return l && r ? 1.0 : 0.0;
            case OR:  return l || r ? 1.0 : 0.0;
            default:  return l != r ? 1.0 : 0.0;
        }
    }

    /** The reset of the node: inputs unset, nothing pending; the operator stays. */
    void clearInputs() noexcept
    {
        leftState = rightState = Unset;
        pending = false;
    }

    int32_t leftState = Unset, rightState = Unset, operation = AND;
    bool pending = false;
};

/** "Value": sends only values that differ from the last one (NaN always differs). */
struct change
{
    NODEFLOW_LOGIC_TRAITS ("change", "Filters out repetitions of the same value", false)
    static constexpr int NumParameters = 1;
    static juce::StringArray getUnscaledParameters() { return { "Value" }; }

    static ParameterDataList getParameterDescriptions()
    {
        ParameterDataList list;
        list.add (detail::makeParameter (0, "Value", 0.0, 1.0, 0.0));
        return list;
    }

    template <int P> void setParameter (double x) noexcept
    {
        pending = ! (x == value);
        value = x;
    }

    double getValue() noexcept
    {
        pending = false;
        return value;
    }

    double value = 0.0;
    bool pending = false;
};

/** "Value" is stored; "Bang" above 0.5 sends it (0.5 or less clears a pending send). */
struct bang
{
    NODEFLOW_LOGIC_TRAITS ("bang", "send the value when the bang input changes", false)
    static constexpr int NumParameters = 2;
    static juce::StringArray getUnscaledParameters() { return { "Value" }; }

    static ParameterDataList getParameterDescriptions()
    {
        ParameterDataList list;
        list.add (detail::makeParameter (0, "Value", 0.0, 1.0, 0.0));
        list.add (detail::makeParameter (1, "Bang", 0.0, 1.0, 0.0, 1.0));
        return list;
    }

    template <int P> void setParameter (double x) noexcept
    {
        if constexpr (P == 0) value = x;
        if constexpr (P == 1) pending = x > 0.5;
    }

    double getValue() noexcept
    {
        pending = false;
        return value;
    }

    double value = 0.0;
    bool pending = false;
};

/** "Value" starts a delay of "DelayTimeSamples" samples, counted by the processing calls,
    after which the value is sent. */
struct delay_cable
{
    NODEFLOW_LOGIC_TRAITS ("delay_cable", "Delays the message by a given amount", false)
    static constexpr int NumParameters = 2;
    static juce::StringArray getUnscaledParameters() { return { "Value" }; }

    static ParameterDataList getParameterDescriptions()
    {
        ParameterDataList list;
        list.add (detail::makeParameter (0, "Value", 0.0, 1.0, 0.0));
        list.add (detail::makeParameter (1, "DelayTimeSamples", 0.0, 44100.0, 0.0));
        return list;
    }

    template <int P> void setParameter (double x) noexcept
    {
        if constexpr (P == 0)
        {
            value = x;
            elapsed = 0.0;
            running = true;
            pending = false;
        }

        if constexpr (P == 1) delay = x;
    }

    /** Counts numSamples while running; the delay over, the value becomes pending. */
    void advance (int numSamples) noexcept
    {
        if (! running)
            return;

        elapsed += (double) numSamples;

        if (elapsed >= delay)
        {
            running = false;
            pending = true;
            elapsed = 0.0;
        }
    }

    double getValue() noexcept
    {
        pending = false;
        return value;
    }

    double value = 0.0, delay = 0.0, elapsed = 0.0;
    bool running = false;
    bool pending = false;
};

#undef NODEFLOW_LOGIC_TRAITS

} // namespace nodeflow::control::multilogic
