#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace quor::simple_css
{

/** Evaluates every length text of a style sheet ("10px", "50%", "2em", "90deg",
    "calc(100% - 10px)", nested min/max/clamp) to pixels, or radians for angles.
    Pure and never fails: a syntax error gives the context's font size, a result that is
    not a finite normal number gives 0. Nesting deeper than maxDepth counts as an error.
*/
struct ExpressionParser
{
    struct Context
    {
        bool useWidth = false;
        juce::Rectangle<float> area;
        float fontSize = 16.0f;
    };

    enum class ExpressionType
    {
        None = 0,
        Value,
        Calc,
        Min,
        Max,
        Clamp
    };

    struct Node
    {
        ExpressionType type = ExpressionType::None;
        juce::juce_wchar op = 0;
        juce::String value;
        std::vector<Node> children;
    };

    static constexpr int maxDepth = 32;

    static float evaluate (const juce::String& text, const Context& context);

    /** Parses one node and advances the position; throws a juce::Result on a syntax error. */
    static Node parseNode (juce::String::CharPointerType& position, juce::String::CharPointerType end, int depth = 0);

    static float evaluateNode (const Node& node, const Context& context);
    static float evaluateLiteral (const juce::String& text, const Context& context);
};

} // namespace quor::simple_css
