#include "tools/simple_css/TransformParser.h"

#include "tools/simple_css/ExpressionParser.h"

namespace quor::simple_css
{

namespace
{
using TT = TransformParser::TransformType;

bool inFamily (TT t, TT first, TT last) { return (int) t >= (int) first && (int) t <= (int) last; }

float defaultValueOf (TT t)
{
    return inFamily (t, TT::Scale, TT::ScaleZ) ? 1.0f : 0.0f;
}

/** The name a record is written with. The one-axis kinds keep their own name: written as the
    family ("translate(5)") a translateX would come back as a move on both axes, so a transition
    interrupted while it moves along one axis would go on diagonally. The rotations all turn in
    the screen's plane and share "rotate". */
const char* functionName (TT t)
{
    switch (t)
    {
        case TT::TranslateX: return "translateX";
        case TT::TranslateY: return "translateY";
        case TT::TranslateZ: return "translateZ";
        case TT::ScaleX:     return "scaleX";
        case TT::ScaleY:     return "scaleY";
        case TT::ScaleZ:     return "scaleZ";
        case TT::SkewX:      return "skewX";
        case TT::SkewY:      return "skewY";
        default: break;
    }

    if (inFamily (t, TT::Translate, TT::TranslateZ)) return "translate";
    if (inFamily (t, TT::Scale, TT::ScaleZ)) return "scale";
    if (inFamily (t, TT::Rotate, TT::RotateZ)) return "rotate";
    return "skew";
}

float shearOf (float angle)
{
    const auto s = std::tan (angle);
    return std::isfinite (s) ? s : 0.0f;
}
} // namespace

TransformParser::TransformData TransformParser::TransformData::getDefault (TransformType t)
{
    const auto d = defaultValueOf (t);
    return { t, d, d, 0 };
}

TransformParser::TransformData TransformParser::TransformData::interpolate (const TransformData& b, float alpha) const
{
    TransformData r;
    r.type = (TransformType) juce::jmax ((int) type, (int) b.type);
    r.numValues = juce::jmax (numValues, b.numValues);
    r.values[0] = values[0] * (1.0f - alpha) + b.values[0] * alpha;

    const auto ya = numValues == 1 ? values[0] : numValues == 2 ? values[1] : defaultValueOf (r.type);
    const auto yb = b.numValues == 1 ? b.values[0] : b.values[1];
    r.values[1] = ya * (1.0f - alpha) + yb * alpha;
    return r;
}

juce::String TransformParser::TransformData::toString() const
{
    if (type == TransformType::None || type == TransformType::Matrix)
        return "none";

    juce::String s (functionName (type));
    s << "(" << juce::String ((double) values[0]);

    if (numValues > 1)
        s << "," << juce::String ((double) values[1]);

    return s + ")";
}

TransformParser::TransformParser (const juce::String& t) : text (t) {}

TransformParser::List TransformParser::parse (juce::Rectangle<float> area, float fontSize) const
{
    const auto names = database->getKeywords ("transform");
    List list;

    auto p = text.getCharPointer();

    while (! p.isEmpty())
    {
        while (p.isWhitespace())
            ++p;

        if (p.isEmpty())
            break;

        const auto nameStart = p;

        while (! p.isEmpty() && *p != '(')
            ++p;

        const auto index = names.indexOf (juce::String (nameStart, p).trim());
        const auto type = index < 0 ? TransformType::None : (TransformType) index;
        auto record = TransformData::getDefault (type);

        if (p.isEmpty())
        {
            list.push_back (record);
            break;
        }

        ++p; // "("

        const auto argumentArea = (int) type <= (int) TransformType::TranslateZ ? area : juce::Rectangle<float> (0, 0, 1, 1);
        int argumentIndex = 0;
        bool closed = false;
        int depth = 0;
        auto argumentStart = p;

        while (! p.isEmpty())
        {
            const auto argumentEnd = p;
            const auto c = *p;
            ++p;

            if (depth == 0 && (c == ',' || c == ')'))
            {
                const ExpressionParser::Context context { argumentIndex == 0, argumentArea, fontSize };
                const auto v = ExpressionParser::evaluate (juce::String (argumentStart, argumentEnd).trim(), context);

                if (argumentIndex < 2)
                    record.values[(size_t) argumentIndex] = v;

                ++argumentIndex;
                record.numValues = juce::jmin (argumentIndex, 2);
                argumentStart = p;

                if (c == ')')
                {
                    closed = true;
                    break;
                }

                continue;
            }

            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
        }

        list.push_back (record);

        if (! closed)
            break;
    }

    return list;
}

juce::AffineTransform TransformParser::toTransform (const List& list, juce::Point<float> origin)
{
    juce::AffineTransform t;
    const auto aroundOrigin = ! origin.isOrigin();

    if (aroundOrigin)
        t = t.translated (-origin.x, -origin.y);

    for (const auto& r : list)
    {
        const auto a = r.values[0];
        const auto b = r.numValues == 2 ? r.values[1] : r.values[0];

        switch (r.type)
        {
            case TransformType::Translate: t = t.translated (a, b); break;
            case TransformType::TranslateX: t = t.translated (a, 0.0f); break;
            case TransformType::TranslateY: t = t.translated (0.0f, a); break;
            case TransformType::Scale: t = t.scaled (a, b); break;
            case TransformType::ScaleX: t = t.scaled (a, 1.0f); break;
            case TransformType::ScaleY: t = t.scaled (1.0f, a); break;
            case TransformType::Rotate:
            case TransformType::RotateX:
            case TransformType::RotateY:
            case TransformType::RotateZ: t = t.rotated (a); break;
            case TransformType::Skew: t = t.sheared (shearOf (a), shearOf (b)); break;
            case TransformType::SkewX: t = t.sheared (shearOf (a), 0.0f); break;
            case TransformType::SkewY: t = t.sheared (0.0f, shearOf (a)); break;
            case TransformType::None:
            case TransformType::Matrix:
            case TransformType::TranslateZ:
            case TransformType::ScaleZ:
            default: break;
        }
    }

    if (aroundOrigin)
        t = t.translated (origin.x, origin.y);

    return t;
}

TransformParser::List TransformParser::interpolate (const List& a, const List& b, float alpha)
{
    List result;
    const auto n = juce::jmax (a.size(), b.size());

    for (size_t i = 0; i < n; ++i)
    {
        const auto ra = i < a.size() ? a[i] : TransformData::getDefault (b[i].type);
        const auto rb = i < b.size() ? b[i] : TransformData::getDefault (a[i].type);
        result.push_back (ra.interpolate (rb, alpha));
    }

    return result;
}

juce::String TransformParser::toString (const List& list)
{
    // A stream: appending to a juce::String copies it each time, quadratic in a long list.
    juce::MemoryOutputStream s;

    for (const auto& r : list)
        s << r.toString() << "\n";

    return s.toString();
}

} // namespace quor::simple_css
