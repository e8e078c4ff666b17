#pragma once

#include "tools/simple_css/StyleTypes.h"

namespace quor::simple_css
{

/** A cubic Bezier easing curve through (0, 0) and (1, 1), called with x, returning y. */
struct BezierCurve
{
    BezierCurve (double x1, double y1, double x2, double y2);

    double operator() (double x) const;

    double ax, ay, bx, by, cx, cy;
    double epsilon = 0.00001;

private:
    double sampleX (double t) const { return ((ax * t + bx) * t + cx) * t; }
    double sampleY (double t) const { return ((ay * t + by) * t + cy) * t; }
    double solveX (double x) const;
};

/** "linear", "ease", "ease-in", "ease-out", "ease-in-out", "steps(n[, jump])" or
    "cubic-bezier(x1, y1, x2, y2)"; an empty function for anything else. */
TimingFunction getTimingFunction (const juce::String& text);

} // namespace quor::simple_css
