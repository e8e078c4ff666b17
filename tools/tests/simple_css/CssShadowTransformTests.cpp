/*
 * Checks the shadow and transform readers from text to records, through evaluation and blending,
 * and back to text. Shadow tokens first become records that hold their lengths as strings;
 * parseText then yields pixel values for a given area. Transforms are evaluated while they are
 * parsed, and toTransform turns the resulting list into a matrix about an origin. The text forms
 * matter because both readers have to accept what their own toString writes.
 */
#include <gtest/gtest.h>

#include "tools/simple_css/ShadowData.h"
#include "tools/simple_css/TransformParser.h"

namespace
{
using namespace quor::simple_css;
using TT = TransformParser::TransformType;
using TD = TransformParser::TransformData;

// In the default 100 by 100 area a percentage equals its pixel count, so "50%" gives 50 on either
// axis.
TransformParser::List parseTransform (const juce::String& text, juce::Rectangle<float> area = { 0, 0, 100, 100 })
{
    return TransformParser (text).parse (area, 16.0f);
}

TEST (CssShadows, TokensBecomeRecordsAndText)
{
    // A comma at the end of a token closes the current shadow, so "red," ends the first and
    // "inset" opens the second. Missing lengths are filled with "0px" up to four: 0, 0 and 3px
    // gain one more. In the text form each record ends with a bar.
    const auto two = ShadowData::parseTokens ({ "2px", "2px", "4px", "red,", "inset", "0", "0", "3px", "#000" });
    ASSERT_EQ (two.size(), 2u);
    EXPECT_FALSE (two[0].inset);
    EXPECT_TRUE (two[1].inset);
    EXPECT_EQ (two[1].values, juce::StringArray ({ "0", "0", "3px", "0px" }));
    EXPECT_EQ (ShadowData::toString (two), "t:outer;c:ffff0000;p:[ 2px 2px 4px 0px ]|t:inset;c:ff000000;p:[ 0 0 3px 0px ]|");

    const auto single = ShadowData::parseTokens ({ "5px" });
    ASSERT_EQ (single.size(), 1u);
    EXPECT_EQ (single[0].values, juce::StringArray ({ "5px", "0px", "0px", "0px" }));

    // As a token, "none" still yields one record, with colour 0, while parseText gives an empty
    // list for the same word.
    const auto none = ShadowData::parseTokens ({ "none" });
    ASSERT_EQ (none.size(), 1u);
    EXPECT_EQ (none[0].colour, 0u);

    // The comma may follow a length as well. The second shadow then has a colour but no length of
    // its own, and still gets four values.
    const auto commaEnded = ShadowData::parseTokens ({ "2px", "3px,", "red" });
    ASSERT_EQ (commaEnded.size(), 2u);
    EXPECT_EQ (commaEnded[1].colour, 0xffff0000u);
    EXPECT_EQ (commaEnded[1].values.size(), 4);

    EXPECT_TRUE (ShadowData::toString ({}).isEmpty());
}

TEST (CssShadows, TextFormReadsBackEvaluated)
{
    const auto list = ShadowData::parseText ("t:outer;c:ffff0000;p:[ 2px 50% 4px 1em ]|t:inset;c:ff000000;p:[ 0 0 3px 0px ]|",
                                             { 0, 0, 10, 10 });
    ASSERT_EQ (list.size(), 2u);
    // Lengths are now pixels: 50% of the height 10 is 5, and 1em is 16.
    EXPECT_EQ (list[0].offsetX, 2);
    EXPECT_EQ (list[0].offsetY, 5);
    EXPECT_EQ (list[0].blur, 4);
    EXPECT_EQ (list[0].spread, 16);
    EXPECT_EQ (list[0].colour, 0xffff0000u);
    EXPECT_TRUE (list[1].inset);

    EXPECT_TRUE (ShadowData::parseText ("none", {}).empty());
    // The flag selects inset or outer shadows; the outer one's blur of 4 arrives as the radius.
    EXPECT_EQ (ShadowData::getShadowParameters (list, true).size(), 1u);
    EXPECT_EQ (ShadowData::getShadowParameters (list, false).front().radius, 4);
}

TEST (CssShadows, BlendsRoundToEvenAndNeedEqualLengths)
{
    quor::blur::ShadowParameters a, b;
    a.radius = 2;
    b.radius = 3;
    b.inner = true;
    a.colour = juce::Colours::black;
    b.colour = juce::Colours::white;

    // Halfway between radius 2 and 3 is 2.5, which goes to the even neighbour 2. The red channel's
    // midpoint is 127.5, so a tolerance of 1 admits either rounding.
    const auto half = interpolateShadowParameters ({ a }, { b }, 0.5f);
    ASSERT_EQ (half.size(), 1u);
    EXPECT_EQ (half[0].radius, 2);
    EXPECT_TRUE (half[0].inner);
    EXPECT_NEAR (half[0].colour.getRed(), 128, 1);

    // Lists of different lengths are not blended pairwise as far as they go; the result is empty.
    EXPECT_TRUE (interpolateShadowParameters ({ a }, { a, b }, 0.3f).empty());
    EXPECT_TRUE (interpolateShadowParameters ({}, {}, 0.3f).empty());

    a.offset = { 2, 2 };
    EXPECT_EQ (shadowParametersToString ({ a }), "t:outer;c:ff000000;p:[ 2 2 2 0 ]|");
}

TEST (CssTransforms, ParseTable)
{
    struct Case { const char* text; std::vector<TD> expected; };
    // A row gives the type, two values and the number of arguments read. An unused slot keeps the
    // function's neutral value, 1 for scale and 0 for the others, so "scale(2)" is 2, 1 with count
    // 1. Empty brackets count as one argument of 0, a third argument is dropped, and a missing
    // closing bracket leaves a record with count 0. An unknown name keeps its value under type
    // None.
    const Case cases[] = {
        { "translate(10px,20px)", { { TT::Translate, 10, 20, 2 } } },
        { "scale(2)", { { TT::Scale, 2, 1, 1 } } },
        { "scale(50%)", { { TT::Scale, 0.5f, 1, 1 } } },
        { "translate(50%, 25%)", { { TT::Translate, 50, 25, 2 } } },
        { "rotate()", { { TT::Rotate, 0, 0, 1 } } },
        { "rotate(45deg)scale(2)", { { TT::Rotate, juce::MathConstants<float>::pi / 4, 0, 1 }, { TT::Scale, 2, 1, 1 } } },
        { "skew(1, 2, 3)", { { TT::Skew, 1, 2, 2 } } },
        { "skewX()", { { TT::SkewX, 0, 0, 1 } } },
        { "wobble(3)", { { TT::None, 3, 0, 1 } } },
        { "scale(2", { { TT::Scale, 1, 1, 0 } } },
        { "scale", { { TT::Scale, 1, 1, 0 } } },
        { "translate(calc(100% - 10px), 5px)", { { TT::Translate, 90, 5, 2 } } },
        { "", {} },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseTransform (c.text);
        // The sizes are asserted first because the loop below indexes both lists.
        ASSERT_EQ (parsed.size(), c.expected.size()) << c.text;

        for (size_t i = 0; i < parsed.size(); ++i)
        {
            EXPECT_EQ (parsed[i].type, c.expected[i].type) << c.text;
            EXPECT_NEAR (parsed[i].values[0], c.expected[i].values[0], 1e-5f) << c.text;
            EXPECT_NEAR (parsed[i].values[1], c.expected[i].values[1], 1e-5f) << c.text;
            EXPECT_EQ (parsed[i].numValues, c.expected[i].numValues) << c.text;
        }
    }

    // Long names and arguments are read whole: there is no fixed-size buffer.
    const auto longText = "translate(" + juce::String::repeatedString ("0", 200) + "12px)";
    EXPECT_FLOAT_EQ (parseTransform (longText).front().values[0], 12.0f);
}

TEST (CssTransforms, MatricesActOnTheirOwnAxes)
{
    struct Case { const char* text; juce::Point<float> origin, in, out; };
    // A single translate argument moves both axes. For the rotation, (100, 50) lies 50 to the
    // right of the origin (50, 50); as y grows downwards, a quarter turn takes it 50 below, to
    // (50, 100). skewX(45deg) adds y times tan 45, so (0, 10) moves to x = 10.
    const Case cases[] = {
        { "translate(10px)", {}, { 0, 0 }, { 10, 10 } },
        { "translateX(10px)", {}, { 0, 0 }, { 10, 0 } },
        { "translateY(10px)", {}, { 0, 0 }, { 0, 10 } },
        { "scaleX(2)", {}, { 3, 3 }, { 6, 3 } },
        { "scaleY(2)", {}, { 3, 3 }, { 3, 6 } },
        { "rotate(90deg)", { 50, 50 }, { 100, 50 }, { 50, 100 } },
        { "skewX(45deg)", {}, { 0, 10 }, { 10, 10 } },
        { "skewY(45deg)", {}, { 10, 0 }, { 10, 10 } },
        { "skew()", {}, { 4, 7 }, { 4, 7 } },
        { "matrix(1,0,0,1,5,5)", {}, { 4, 7 }, { 4, 7 } },
    };

    for (const auto& c : cases)
    {
        auto p = c.in;
        p.applyTransform (TransformParser::toTransform (parseTransform (c.text), c.origin));
        EXPECT_NEAR (p.x, c.out.x, 1e-4f) << c.text;
        EXPECT_NEAR (p.y, c.out.y, 1e-4f) << c.text;
    }
}

TEST (CssTransforms, BlendsAndTextForms)
{
    auto blend = [] (const char* a, const char* b, float alpha)
    {
        return TransformParser::interpolate (parseTransform (a), parseTransform (b), alpha);
    };

    EXPECT_EQ (blend ("scale(2, 3)", "scale(4, 5)", 0.0f).front(), TD (TT::Scale, 2, 3, 2));
    EXPECT_EQ (blend ("scale(2, 3)", "scale(4, 5)", 1.0f).front(), TD (TT::Scale, 4, 5, 2));
    EXPECT_EQ (blend ("scale(2)", "scale(3, 4)", 1.0f).front(), TD (TT::Scale, 3, 4, 2));
    // A side with one argument applies it to both axes before blending: "scale(2)" ends as 2, 2
    // and not as 2 with the stored neutral 1.
    EXPECT_EQ (blend ("scale(3, 4)", "scale(2)", 1.0f).front(), TD (TT::Scale, 2, 2, 2));
    // A function without a partner blends towards 0, so 1 at half way is 0.5.
    EXPECT_EQ (blend ("rotate(1)", "", 0.5f).front(), TD (TT::Rotate, 0.5f, 0.5f, 1));

    // When the types differ the first list's type stays and the numbers still blend, so the end is
    // a rotation by 2.
    const auto mixed = blend ("rotate(1)", "scale(2)", 1.0f);
    EXPECT_EQ (mixed.front().type, TT::Rotate);
    EXPECT_FLOAT_EQ (mixed.front().values[0], 2.0f);

    // A one-axis function keeps its own name in the text form: written as the family
    // ("translate(5,7)") it would read back as a move on both axes.
    EXPECT_EQ (TransformParser::toString (parseTransform ("translateX(5px,7px)")), "translateX(5,7)\n");
    EXPECT_EQ (TransformParser::toString (parseTransform ("matrix(1,2)")), "none\n");

    // The list text form parses back to the same records.
    const auto list = parseTransform ("rotate(0.5)scale(2, 3)");
    EXPECT_EQ (parseTransform (TransformParser::toString (list)), list);
}

} // namespace
