#pragma once

#include "tools/simple_css/Animator.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/simple_css/ShadowData.h"
#include "tools/simple_css/TransformParser.h"

namespace quor::simple_css
{

/** Turns a running transition (start text, end text, eased progress) into a typed value with
    three functions of the value type: text to value, blend, value to text.

    A start text of the interrupted form "start~end~progress" is first blended to the value the
    interrupted transition had reached; that value's text then replaces the matching animator
    item's start override, so later evaluations read the plain form. Built on the stack by one
    query on the message thread and used once.
*/
template <typename T>
struct TransitionEvaluator
{
    using Converter = std::function<T (const juce::String&)>;
    using Interpolator = std::function<T (const T&, const T&, float)>;
    using Formatter = std::function<juce::String (const T&)>;

    T evaluate() const
    {
        const auto p = (float) transition.progress;

        if (! transition.startValue.containsChar ('~'))
            return interpolator (converter (transition.startValue), converter (transition.endValue), p);

        const auto parts = juce::StringArray::fromTokens (transition.startValue, "~", "");
        const auto a = converter (parts[0]);
        const auto b = converter (parts[1]);
        const auto q = (float) quor::parser_text::readNumber (parts[2]);
        const auto reached = interpolator (a, b, std::isfinite (q) ? q : 0.0f);

        if (animator != nullptr)
        {
            for (auto* item : animator->items)
            {
                if (item->sheet.get() == sheet && item->startKey.name == name)
                {
                    item->startOverride = formatter (reached);
                    break;
                }
            }
        }

        return interpolator (reached, converter (transition.endValue), p);
    }

    const StyleSheet* sheet = nullptr;
    Animator* animator = nullptr;
    juce::String name;
    RunningTransition transition;
    Converter converter;
    Interpolator interpolator;
    Formatter formatter;
};

/** The blends of the typed transitions: linear floats, transform lists and shadow lists. */
namespace transition_types
{
inline float lerp (const float& a, const float& b, float t) { return (1.0f - t) * a + t * b; }
inline juce::String floatToText (const float& v) { return juce::String (v); }

inline TransformParser::List lerpTransforms (const TransformParser::List& a, const TransformParser::List& b, float t)
{
    return TransformParser::interpolate (a, b, t);
}

inline juce::String transformsToText (const TransformParser::List& l) { return TransformParser::toString (l); }

inline ShadowData::ParameterList lerpShadows (const ShadowData::ParameterList& a, const ShadowData::ParameterList& b, float t)
{
    return interpolateShadowParameters (a, b, t);
}
} // namespace transition_types

/** An evaluator for a float query whose texts convert with the given function. */
TransitionEvaluator<float> makeFloatEvaluator (const StyleSheet& sheet, const PropertyKey& key, const RunningTransition& t,
                                               std::function<float (const juce::String&)> converter);

/** An evaluator for the transform list of a key, texts read against the area (font size 16). */
TransitionEvaluator<TransformParser::List> makeTransformEvaluator (const StyleSheet& sheet, const PropertyKey& key,
                                                                   const RunningTransition& t, juce::Rectangle<float> area);

/** An evaluator for the drop (inset false) or inner shadows of a key, read against the area. */
TransitionEvaluator<ShadowData::ParameterList> makeShadowEvaluator (const StyleSheet& sheet, const PropertyKey& key,
                                                                    const RunningTransition& t, juce::Rectangle<float> area,
                                                                    bool inset);

} // namespace quor::simple_css
