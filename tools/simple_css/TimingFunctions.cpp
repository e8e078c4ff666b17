#include "tools/simple_css/TimingFunctions.h"

#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::simple_css
{

namespace
{
juce::StringArray functionArguments (const juce::String& text, bool keepEmpty)
{
    const auto inner = text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false);
    juce::StringArray parts;

    if (inner.isEmpty() && ! keepEmpty)
        return parts;

    parts.addTokens (inner, ",", "");
    parts.trim();
    return parts;
}

float normalOrZero (float v) { return std::isnormal (v) ? v : 0.0f; }

float number (const juce::String& text) { return (float) parser_text::readNumber (text); }

TimingFunction stepsFunction (const juce::StringArray& args)
{
    const auto steps = args.isEmpty() ? 0 : args[0].getIntValue();

    if (steps <= 0)
        return {};

    const auto n = (float) steps;
    const auto jump = args[1];

    if (jump == "jump-start" || jump == "start")
        return [n] (double t) { return std::ceil (n * t) / n; };

    if (jump == "jump-end" || jump == "end")
        return [n] (double t) { return std::floor (n * t) / n; };

    return [n] (double t) { return std::round (n * t) / n; };
}
} // namespace

BezierCurve::BezierCurve (double x1, double y1, double x2, double y2)
{
    cx = 3.0 * x1;
    bx = 3.0 * (x2 - x1) - cx;
    ax = 1.0 - cx - bx;
    cy = 3.0 * y1;
    by = 3.0 * (y2 - y1) - cy;
    ay = 1.0 - cy - by;
}

double BezierCurve::solveX (double x) const
{
    auto t = x;

    for (int i = 0; i < 8; ++i)
    {
        const auto e = sampleX (t) - x;

        if (std::abs (e) < epsilon)
            return t;

        const auto d = (3.0 * ax * t + 2.0 * bx) * t + cx;

        if (std::abs (d) < epsilon)
            break;

        t -= e / d;
    }

    if (x < 0.0)
        return 0.0;

    if (x > 1.0)
        return 1.0;

    double lower = 0.0, upper = 1.0;
    t = x;

    // Bisection halves the interval each step, so 64 steps reach double precision.
    for (int i = 0; i < 64 && lower < upper; ++i)
    {
        const auto v = sampleX (t);

        if (std::abs (v - x) < epsilon)
            break;

        if (x > v)
            lower = t;
        else
            upper = t;

        t = lower + (upper - lower) / 2.0;
    }

    return t;
}

double BezierCurve::operator() (double x) const
{
    return sampleY (solveX (x));
}

TimingFunction getTimingFunction (const juce::String& text)
{
    if (text.startsWith ("steps"))
        if (auto f = stepsFunction (functionArguments (text, false)))
            return f;

    if (text.startsWith ("cubic-bezier"))
    {
        const auto args = functionArguments (text, true);

        if (args.size() == 4)
            return BezierCurve (normalOrZero (number (args[0])), normalOrZero (number (args[1])),
                                normalOrZero (number (args[2])), normalOrZero (number (args[3])));
    }

    if (text == "ease") return BezierCurve (0.25, 0.1, 0.25, 1.0);
    if (text == "linear") return [] (double t) { return t; };
    if (text == "ease-in") return BezierCurve (0.42, 0.0, 1.0, 1.0);
    if (text == "ease-out") return BezierCurve (0.0, 0.0, 0.58, 1.0);
    if (text == "ease-in-out") return BezierCurve (0.42, 0.0, 0.58, 1.0);

    return {};
}

} // namespace quor::simple_css
