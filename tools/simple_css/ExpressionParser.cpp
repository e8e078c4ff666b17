/*
 * Turns a CSS length text into one float in two stages. Text that starts with a letter is parsed
 * by recursive descent into a tree of nodes, which is then evaluated depth first against the
 * context's area and font size; other text goes straight to the literal reader. Syntax errors are
 * thrown as a juce::Result and end in evaluate(). The read position is passed by reference, so
 * each parse step leaves it where its caller continues.
 */
#include "tools/simple_css/ExpressionParser.h"

#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::simple_css
{

namespace
{
using CharPtr = juce::String::CharPointerType;

float finiteOrZero (double v)
{
    // Narrowing comes first, so a double too large for a float turns infinite here and gives 0
    // too, as do NaN and subnormal values.
    const auto f = (float) v;
    return std::isnormal (f) ? f : 0.0f;
}

void skipWhitespace (CharPtr& p, CharPtr end)
{
    while (p != end && p.isWhitespace())
        ++p;
}

[[noreturn]] void fail (const juce::String& message)
{
    throw juce::Result::fail (message);
}

ExpressionParser::ExpressionType typeForName (const juce::String& name)
{
    using ET = ExpressionParser::ExpressionType;
    static const std::pair<const char*, ET> table[] = { { "none", ET::None }, { "value", ET::Value }, { "calc", ET::Calc },
                                                        { "min", ET::Min }, { "max", ET::Max }, { "clamp", ET::Clamp } };

    if (name.isNotEmpty() && name.length() <= 5)
    {
        for (auto [entry, type] : table)
        {
            if (juce::String (entry).startsWith (name))
            {
                if (type == ET::None)
                    break;

                return type;
            }
        }
    }

    fail ("Unknown expression type " + name);
}
} // namespace

float ExpressionParser::evaluate (const juce::String& text, const Context& context)
{
    // Text such as "10px" or "-5px", and empty text, needs no tree. "auto" starts with a letter
    // and reaches evaluateLiteral() through a Value node.
    if (! juce::CharacterFunctions::isLetter (text[0]))
        return evaluateLiteral (text, context);

    try
    {
        auto p = text.getCharPointer();
        const auto end = p.findTerminatingNull();
        return finiteOrZero (evaluateNode (parseNode (p, end), context));
    }
    catch (const juce::Result&)
    {
        return context.fontSize;
    }
}

ExpressionParser::Node ExpressionParser::parseNode (CharPtr& p, CharPtr end, int depth)
{
    // The outermost node has depth 0. The limit bounds the recursion here and, through the tree's
    // height, in evaluateNode().
    if (depth > maxDepth)
        fail ("Expression nested too deeply");

    Node node;

    if (p == end)
        return node;

    // A literal runs up to whitespace, a comma or a closing parenthesis, so an operator needs
    // whitespace before it: "100% - 10px" yields "100%" first, while "100%-10px" stays one token.
    if (*p != 'c' && *p != 'm')
    {
        node.type = ExpressionType::Value;
        const auto start = p;

        while (p != end && ! p.isWhitespace() && *p != ',' && *p != ')')
            ++p;

        node.value = juce::String (start, p);
        skipWhitespace (p, end);
        return node;
    }

    const auto nameStart = p;

    while (p != end && *p != '(' && ! p.isWhitespace())
        ++p;

    if (p == end)
        return node;

    node.type = typeForName (juce::String (nameStart, p));
    skipWhitespace (p, end);

    if (p == end)
        fail ("expected: (, got EOF");

    if (*p != '(')
        fail (juce::String ("expected: (, got: ") + juce::String::charToString (*p));

    ++p;

    // Each round reads one child, then one separator into op. For "calc(100% - 10px)" the children
    // are "100%" and "10px" and op is '-'. Commas land in op as well, but only Calc looks at it.
    for (;;)
    {
        node.children.push_back (parseNode (p, end, depth + 1));

        if (p == end)
            break;

        if (*p == ')')
        {
            ++p;
            return node;
        }

        skipWhitespace (p, end);

        if (p == end)
            break;

        node.op = *p;
        ++p;
        skipWhitespace (p, end);
    }

    // Text that ends before the closing parenthesis is no error: the node keeps the children read
    // so far.
    return node;
}

float ExpressionParser::evaluateNode (const Node& node, const Context& context)
{
    auto smallest = [&]
    {
        auto v = std::numeric_limits<float>::max();
        for (const auto& c : node.children)
            v = juce::jmin (v, evaluateNode (c, context));
        return v;
    };

    switch (node.type)
    {
        case ExpressionType::Value:
            return evaluateLiteral (node.value, context);

        case ExpressionType::Calc:
        {
            if (node.children.size() != 2)
                return node.children.empty() ? 0.0f : smallest();

            const auto a = evaluateNode (node.children[0], context);
            const auto b = evaluateNode (node.children[1], context);

            switch (node.op)
            {
                case '*': return a * b;
                case '+': return a + b;
                case '-': return a - b;
                case '/': return b > 0.0f ? a / b : 0.0f;
                default: return 0.0f;
            }
        }

        case ExpressionType::Min:
            return node.children.empty() ? 0.0f : smallest();

        case ExpressionType::Max:
        {
            if (node.children.empty())
                return 0.0f;

            auto v = std::numeric_limits<float>::lowest();
            for (const auto& c : node.children)
                v = juce::jmax (v, evaluateNode (c, context));
            return v;
        }

        case ExpressionType::Clamp:
        {
            if (node.children.size() != 3)
                return 0.0f;

            const auto low = evaluateNode (node.children[0], context);
            const auto value = evaluateNode (node.children[1], context);
            const auto high = evaluateNode (node.children[2], context);
            // For clamp(10px, 50%, 100px) on an extent of 400, value is 200: low is not above it,
            // so the smaller of 100 and 200 gives 100.
            return low > value ? low : juce::jmin (high, value);
        }

        case ExpressionType::None:
        default:
            return 0.0f;
    }
}

float ExpressionParser::evaluateLiteral (const juce::String& text, const Context& context)
{
    const auto number = parser_text::readNumber (text);
    const auto extent = context.useWidth ? context.area.getWidth() : context.area.getHeight();

    double result;

    // "auto" carries no number and takes the whole extent. On an extent of 300, "50%" gives 150;
    // at font size 16, "2em" gives 32; "90deg" gives about 1.571.
    if (text == "auto")
        result = extent;
    else if (text.endsWith ("vh"))
        result = number * 0.01 * context.area.getHeight();
    else if (text.containsChar ('x'))
        result = number;
    else if (text.containsChar ('%'))
        result = number * 0.01 * extent;
    else if (text.endsWith ("em"))
        result = number * context.fontSize;
    else if (text.endsWith ("deg"))
        result = number / 180.0 * juce::MathConstants<double>::pi;
    else
        result = number;

    return finiteOrZero (result);
}

} // namespace quor::simple_css
