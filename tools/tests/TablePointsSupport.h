#pragma once

#include <string>

#include "tools/complex_data/Table.h"

namespace quor::test::editors
{

inline juce::Array<Table::GraphPoint> pointsOf (std::initializer_list<Table::GraphPoint> list)
{
    juce::Array<Table::GraphPoint> a;

    for (auto p : list)
        a.add (p);

    return a;
}

/** Equal point lists, bit for bit (an undo restores the exact numbers). */
inline bool samePoints (const juce::Array<Table::GraphPoint>& a, const juce::Array<Table::GraphPoint>& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].curve != b[i].curve)
            return false;

    return true;
}

/** "(x, y, curve) ..." for failure messages. */
inline std::string describe (const juce::Array<Table::GraphPoint>& a)
{
    std::string s;

    for (auto& p : a)
        s += "(" + std::to_string (p.x) + ", " + std::to_string (p.y) + ", " + std::to_string (p.curve) + ") ";

    return s;
}

} // namespace quor::test::editors
