/*
 * Builds three evaluators by filling the aggregate in member order: sheet, animator, key name,
 * transition, then text to value, blend and value to text. No text is converted here; the
 * functions run when evaluate() is called.
 */
#include "tools/simple_css/TransitionEvaluator.h"

namespace quor::simple_css
{

TransitionEvaluator<float> makeFloatEvaluator (const StyleSheet& sheet, const PropertyKey& key, const RunningTransition& t,
                                               std::function<float (const juce::String&)> converter)
{
    // The sheet is held by address and not owned, so it must outlive the evaluator.
    return { &sheet, sheet.animator, key.name, t, std::move (converter), transition_types::lerp, transition_types::floatToText };
}

TransitionEvaluator<TransformParser::List> makeTransformEvaluator (const StyleSheet& sheet, const PropertyKey& key,
                                                                   const RunningTransition& t, juce::Rectangle<float> area)
{
    // The area is captured by copy, so the converter doesn't depend on the caller's argument
    // staying alive.
    auto converter = [area] (const juce::String& text) { return TransformParser (text).parse (area, 16.0f); };
    return { &sheet, sheet.animator, key.name, t, converter, transition_types::lerpTransforms, transition_types::transformsToText };
}

TransitionEvaluator<ShadowData::ParameterList> makeShadowEvaluator (const StyleSheet& sheet, const PropertyKey& key,
                                                                    const RunningTransition& t, juce::Rectangle<float> area,
                                                                    bool inset)
{
    // Fixing the inset flag here makes start, end and interrupted texts yield the same kind of
    // shadow.
    auto converter = [area, inset] (const juce::String& text)
    {
        return ShadowData::getShadowParameters (ShadowData::parseText (text, area), inset);
    };

    return { &sheet, sheet.animator, key.name, t, converter, transition_types::lerpShadows, shadowParametersToString };
}

} // namespace quor::simple_css
