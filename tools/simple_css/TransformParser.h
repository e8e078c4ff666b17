#pragma once

#include "tools/simple_css/KeywordDataBase.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace quor::simple_css
{

/** Reads a "transform" text ("translate(10px,20px)rotate(45deg)") into records, turns records
    into a juce::AffineTransform about an origin, blends record lists for transitions and writes
    them back as text (one record per line). Pure apart from the shared keyword database. */
class TransformParser
{
public:
    /** Numbered by the position of the function name in the database's "transform" list. */
    enum class TransformType
    {
        None = 0,
        Matrix,
        Translate,
        TranslateX,
        TranslateY,
        TranslateZ,
        Scale,
        ScaleX,
        ScaleY,
        ScaleZ,
        Rotate,
        RotateX,
        RotateY,
        RotateZ,
        Skew,
        SkewX,
        SkewY
    };

    struct TransformData
    {
        TransformData() = default;
        TransformData (TransformType t, float x, float y, int n) : type (t), values { x, y }, numValues (n) {}

        /** Both values at the type's default (1 for scales, 0 otherwise), no values given. */
        static TransformData getDefault (TransformType t);

        TransformData interpolate (const TransformData& other, float alpha) const;

        /** "translate(10,20)": the family name, never the X, Y or Z form. */
        juce::String toString() const;

        bool operator== (const TransformData& o) const { return type == o.type && values == o.values && numValues == o.numValues; }

        TransformType type = TransformType::None;
        std::array<float, 2> values { 0.0f, 0.0f };
        int numValues = 0;
    };

    using List = std::vector<TransformData>;

    explicit TransformParser (const juce::String& text);

    List parse (juce::Rectangle<float> area, float fontSize) const;

    /** Applies the records in order about the origin; X/Y members act on their one axis,
        skew values are angles (the shear is their tangent). */
    static juce::AffineTransform toTransform (const List& list, juce::Point<float> origin);

    static List interpolate (const List& a, const List& b, float alpha);
    static juce::String toString (const List& list);

private:
    KeywordDataBase::Ptr database;
    juce::String text;
};

} // namespace quor::simple_css
