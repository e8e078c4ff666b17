/*
 * Checks what a parsed style sheet answers when asked for geometry, text, fonts, colours, shadows
 * and borders. A Sheet parses one style text and picks the merged rules of a selector; the tests
 * then query it through its arrow operator and compare with values worked out by hand from the
 * area they pass in. Most checks need no painting, but the border test also draws into an image
 * and reads pixels back.
 */
#include <gtest/gtest.h>

#include "tools/simple_css/BorderData.h"
#include "tools/simple_css/Parser.h"

namespace
{
using namespace quor::simple_css;
using R = juce::Rectangle<float>;

/** The merged sheet of "div" from a style text (the parser's shorthands expanded). */
struct Sheet
{
    // Parsing has to come before createCollection. The checks here are the non-fatal kind, so
    // construction goes on after a failure; the selector must therefore match something in the
    // text, because the tests dereference the result at once.
    explicit Sheet (const juce::String& code, const juce::String& selector = "div")
    {
        Parser parser (code);
        const auto ok = parser.parse();
        EXPECT_TRUE (ok.wasOk()) << ok.getErrorMessage();
        collection = parser.createCollection();
        sheet = collection.getForSelector (Selector (selector));
        EXPECT_NE (sheet, nullptr) << code;
    }

    StyleSheet* operator->() const { return sheet.get(); }

    // Declared before the pointer, so it is destroyed after it.
    StyleSheet::Collection collection;
    StyleSheet::Ptr sheet;
};

// The label is printed on a mismatch, so a failing row of a table can be told from the others.
void expectRect (R actual, R expected, const juce::String& what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 0.01f) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 0.01f) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 0.01f) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 0.01f) << what;
}

TEST (CssQueries, BoundsFromSizesLimitsAndOffsets)
{
    struct Case { const char* css; PseudoElementType element; R expected; };
    // Worked from a 200 x 100 area: 50% is 100, cut to 80 by max-width, and the after element sits
    // at the right end, 200 - 80 = 120. A min-height of 50 beats a height of 10. With both offsets
    // set, bottom and right decide: 100 - 10 - 20 = 70 and 200 - 10 - 20 = 170. A width of 500 is
    // held to the area's 200.
    const Case cases[] = {
        { "div { width: 50%; max-width: 80px; }", PseudoElementType::None, { 0, 0, 80, 100 } },
        { "div::after { width: 50%; max-width: 80px; content: ''; }", PseudoElementType::After, { 120, 0, 80, 100 } },
        { "div { height: 10px; min-height: 50%; }", PseudoElementType::None, { 0, 0, 200, 50 } },
        { "div { height: 20px; top: 10px; bottom: 10px; }", PseudoElementType::None, { 0, 70, 200, 20 } },
        { "div { width: 500px; }", PseudoElementType::None, { 0, 0, 200, 100 } },
        { "div { width: 20px; left: 5px; right: 10px; }", PseudoElementType::None, { 170, 0, 20, 100 } },
    };

    for (const auto& c : cases)
    {
        Sheet s (c.css);
        expectRect (s->getBounds ({ 0, 0, 200, 100 }, PseudoState (0, c.element)), c.expected, c.css);
    }
}

TEST (CssQueries, ShownTextFollowsContentAndTransform)
{
    struct Case { const char* css; const char* expected; };
    // A content value replaces the text passed in before the transform runs, so "hello" comes back
    // as "OTHER".
    const Case cases[] = {
        { "div { text-transform: uppercase; }", "HELLO" },
        { "div { text-transform: capitalize; }", "hello" },
        { "div { content: 'other'; text-transform: uppercase; }", "OTHER" },
        { "div { color: red; }", "hello" },
    };

    for (const auto& c : cases)
    {
        Sheet s (c.css);
        EXPECT_EQ (s->getText ("hello", PseudoState (0)), c.expected) << c.css;
    }
}

TEST (CssQueries, AreasLengthsFontsAndCursors)
{
    Sheet padded ("div { padding: 10px; }");
    // Padding takes 10 from both ends of an axis: 100 x 50 becomes 80 x 30. expandArea is the
    // inverse and must return the first box.
    expectRect (padded->getArea ({ 0, 0, 100, 50 }, { "padding", 0 }), { 10, 10, 80, 30 }, "padding");
    expectRect (padded->expandArea ({ 10, 10, 80, 30 }, { "padding", 0 }), { 0, 0, 100, 50 }, "expand");

    Sheet wide ("div { padding-left: 150px; }");
    // Padding wider than the box stops at its right edge, x = 100, with width 0 and not -50.
    expectRect (wide->getArea ({ 0, 0, 100, 50 }, { "padding", 0 }), { 100, 0, 0, 50 }, "left 150");

    // An "auto" left margin keeps the box where it is (it would read as -1 px).
    Sheet autoMargin ("div { margin-left: auto; margin-top: 5px; }");
    // The top margin moves the box down by 5 and leaves the height at 50, where padding would have
    // trimmed it.
    expectRect (autoMargin->getArea ({ 0, 0, 100, 50 }, { "margin", 0 }), { 0, 5, 100, 50 }, "margin-left auto");

    Sheet lengths ("div { width: 50%; height: 40%; border-top-left-radius: 10%; font-size: 2em; }");
    const R area { 0, 0, 200, 100 };
    EXPECT_FLOAT_EQ (lengths->getPixelValue (area, { "width", 0 }), 100.0f);
    EXPECT_FLOAT_EQ (lengths->getPixelValue (area, { "height", 0 }), 40.0f);
    // The result is a tenth of 100, not of the 200 px width.
    EXPECT_FLOAT_EQ (lengths->getPixelValue (area, { "border-top-left-radius", 0 }), 10.0f);
    // One em is 16 px here, so 2em gives 32.
    EXPECT_FLOAT_EQ (lengths->getPixelValue (area, { "font-size", 0 }), 32.0f);
    // An unset property yields the caller's fallback, while getOptionalLength returns no value,
    // which keeps "unset" apart from a real 0.
    EXPECT_FLOAT_EQ (lengths->getPixelValue (area, { "min-width", 0 }, -1.0f), -1.0f);
    EXPECT_FALSE (lengths->getOptionalLength ({ "top", 0 }, false, area).has_value());

    struct FontCase { const char* css; bool bold; const char* family; };
    // The switch to bold lies above 400 and at or below 500. Lato stands in for sans-serif and for
    // a sheet without a family.
    const FontCase fonts[] = {
        { "div { font-weight: 500; }", true, "Lato" },       { "div { font-weight: 400; }", false, "Lato" },
        { "div { font-weight: normal; }", false, "Lato" },   { "div { font-weight: lighter; }", false, "Lato" },
        { "div { font-family: sans-serif; }", false, "Lato" }, { "div { font-family: monospace; }", false, "Source Code Pro" },
    };

    for (const auto& f : fonts)
    {
        Sheet s (f.css);
        const auto font = s->getFont (PseudoState (0), area);
        EXPECT_EQ (font.isBold(), f.bold) << f.css;
        EXPECT_EQ (font.getTypefaceName(), f.family) << f.css;
        EXPECT_FLOAT_EQ (font.getHeight(), 16.0f) << f.css;
    }

    Sheet spacing ("div { letter-spacing: 2px; font-stretch: 150%; }");
    const auto spaced = spacing->getFont (PseudoState (0), area);
    // JUCE expresses kerning as a share of the font height: 2 px / 16 px = 0.125.
    EXPECT_NEAR (spaced.getExtraKerningFactor(), 0.125f, 1e-5f);
    EXPECT_NEAR (spaced.getHorizontalScale(), 1.5f, 1e-5f);

    Sheet align ("div { text-align: end; vertical-align: baseline; }");
    EXPECT_EQ (align->getJustification (PseudoState (0)), juce::Justification::right | juce::Justification::verticallyCentred);
    Sheet top ("div { vertical-align: top; }");
    // No text-align is set, so the horizontal part comes from the default passed in and the sheet
    // supplies just the vertical part.
    EXPECT_EQ (top->getJustification (PseudoState (0), juce::Justification::left), juce::Justification::left | juce::Justification::top);

    Sheet pointer ("div { cursor: pointer; }");
    EXPECT_EQ (pointer->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    Sheet hoverOnly ("div:hover { cursor: pointer; }");
    // The query takes no state, so a cursor set for hover alone is not reported.
    EXPECT_EQ (hoverOnly->getMouseCursor(), juce::MouseCursor());
}

TEST (CssQueries, PaintPropertiesColoursRadiiAndShadows)
{
    R area { 0, 0, 200, 100 };

    Sheet sized ("div { background-size: 50%; background-color: red; }");
    // getColourOrGradient changes the area it is given, so a query gets its own copy and the
    // shared area stays 200 x 100.
    auto a1 = area;
    const auto red = sized->getColourOrGradient (a1, { "background", 0 });
    EXPECT_EQ (red.first, juce::Colour (0xffff0000));
    expectRect (a1, { 0, 0, 100, 50 }, "background-size");

    Sheet moved ("div { background-position: 10%; }");
    auto a2 = area;
    moved->getColourOrGradient (a2, { "background", 0 });
    // The offset is 10% of both dimensions, 20 and 10, and the size stays as it was.
    expectRect (a2, { 20, 10, 200, 100 }, "background-position");

    Sheet mix ("div { background-color: color-mix(in srgb, #ff0000 30%, #0000ff); color: color-mix(in srgb, #ff0000, #0000ff); }");
    auto a3 = area;
    const auto mixed = mix->getColourOrGradient (a3, { "background-color", 0 }).first;
    // 30% red leaves 70% blue, about 76.5 and 178.5 of 255; the tolerance absorbs rounding to
    // whole channel values.
    EXPECT_NEAR (mixed.getRed(), 0.3f * 255.0f, 1.5f);
    EXPECT_NEAR (mixed.getBlue(), 0.7f * 255.0f, 1.5f);
    EXPECT_EQ (mix->getColourOrGradient (a3, { "color", 0 }).first, juce::Colour (0xff0000ff));

    Sheet none ("div { color: red; }");
    none->setDefaultColour ("background-color", 0xff112233);
    auto a4 = area;
    // The default stored for "background-color" also answers for "background", but a fallback
    // passed with the call wins over it.
    EXPECT_EQ (none->getColourOrGradient (a4, { "background", 0 }).first, juce::Colour (0xff112233));
    EXPECT_EQ (none->getColourOrGradient (a4, { "background", 0 }, juce::Colours::white).first, juce::Colours::white);
    EXPECT_FLOAT_EQ (none->getOpacity (0), 1.0f);

    Sheet gradient ("div { background: linear-gradient(to right, #ff0000, #0000ff); opacity: 50%; }");
    auto a5 = area;
    EXPECT_GE (gradient->getColourOrGradient (a5, { "background", 0 }).second.getNumColours(), 2);
    EXPECT_FLOAT_EQ (gradient->getOpacity (0), 0.5f);

    Sheet equal ("div { border-radius: 4px; }");
    // Paths are compared as text, so the corners must be built by the same JUCE call and not
    // merely look alike.
    EXPECT_EQ (equal->getBorderPath (area, PseudoState (0)).toString(),
               [&] { juce::Path p; p.addRoundedRectangle (area, 4.0f); return p.toString(); }());

    Sheet mixedRadii ("div { border-top-left-radius: 4px; border-bottom-left-radius: 8px; }");
    juce::Path expected;
    // Radii of 4 and 8 give one shared size, the larger 8. The flags run top left, top right,
    // bottom left, bottom right, so just the two left corners curve.
    expected.addRoundedRectangle (0, 0, 200, 100, 8, 8, true, false, true, false);
    EXPECT_EQ (mixedRadii->getBorderPath (area, PseudoState (0)).toString(), expected.toString());

    // "none" is no path data: the box keeps its outline instead of vanishing.
    Sheet noImage ("div { background-image: none; }");
    EXPECT_EQ (noImage->getBorderPath (area, PseudoState (0)).getBounds(), area);

    Sheet url ("div { background-image: url('pic.png'); color: red; }");
    EXPECT_EQ (url->getURL ({ "background-image", 0 }), "pic.png");
    EXPECT_TRUE (url->getURL ({ "color", 0 }).isEmpty());

    Sheet shadowVar ("div { box-shadow: var(--s); }");
    // The name is given without its dashes. It is set after parsing, so the shadow has to resolve
    // it at query time.
    shadowVar->setVariable ("s", "2px 3px 4px 0px #ff0000");
    const auto viaVar = shadowVar->getShadow (area, { "box-shadow", 0 }, false);
    ASSERT_EQ (viaVar.size(), 1u);
    EXPECT_EQ (viaVar[0].offset, juce::Point<int> (2, 3));
    EXPECT_EQ (viaVar[0].radius, 4);

    Sheet rotated ("div { transform: rotate(90deg); }");
    const auto t = rotated->getTransform (area, PseudoState (0));
    const auto centre = area.getCentre().transformedBy (t);
    EXPECT_NEAR (centre.x, 100.0f, 0.01f);
    // The turn is about the centre (100, 50): the right edge's midpoint, 100 px away, lands at
    // (100, 150), because y grows downwards.
    EXPECT_NEAR (juce::Point<float> (200, 50).transformedBy (t).y, 150.0f, 0.01f);
}

TEST (CssQueries, PerSideBorders)
{
    const R area { 0, 0, 40, 100 };

    Sheet plain ("div { border: 2px solid red; }");
    // A border that is uniform and has no per-side property yields empty data.
    const auto empty = plain->getBorderData (area, PseudoState (0));
    EXPECT_FALSE (empty.hasDifferentSides);
    EXPECT_TRUE (empty.totalArea.isEmpty());
    EXPECT_EQ (empty.colour.getARGB(), 0u);

    Sheet radiusOnly ("div { border: 2px solid red; border-top-left-radius: 3px; }");
    const auto same = radiusOnly->getBorderData (area, PseudoState (0));
    EXPECT_FALSE (same.hasDifferentSides);
    // One corner radius is enough to fill the side data, though the sides still count as equal.
    // Index 2 is the bottom: y = 100 - 2 = 98.
    EXPECT_EQ (same.sides[2].area, R (0, 98, 40, 2));

    struct Case { const char* topWidth; bool different; };
    // A difference of 0.0005 px counts as equal, one of 0.01 px does not.
    for (const auto& c : { Case { "2.0005px", false }, Case { "2.01px", true } })
    {
        Sheet s (juce::String ("div { border: 2px solid red; border-top: ") + c.topWidth + "; }");
        EXPECT_EQ (s->getBorderData (area, PseudoState (0)).hasDifferentSides, c.different) << c.topWidth;
    }

    Sheet wide ("div { border-left: 50px; }");
    // Index 1 is the left side; its 50 px are cut to the 40 px the area has.
    EXPECT_FLOAT_EQ (wide->getBorderData (area, PseudoState (0)).sides[1].area.getWidth(), 40.0f);

    // For a corner the side named first decides. 4 is the answer when no single border side is
    // named.
    EXPECT_EQ (BorderData::getSideIndex ("border-top-left-radius"), 0);
    EXPECT_EQ (BorderData::getSideIndex ("border-bottom-color"), 2);
    EXPECT_EQ (BorderData::getSideIndex ("border-right"), 3);
    EXPECT_EQ (BorderData::getSideIndex ("border-width"), 4);
    EXPECT_EQ (BorderData::getSideIndex ("margin-top"), 4);

    // A transparent side is skipped; the others draw.
    Sheet sides ("div { border: 4px solid #0000ff; border-top-color: transparent; border-left-color: #00ff00; }");
    const auto data = sides->getBorderData ({ 0, 0, 20, 20 }, PseudoState (0));
    EXPECT_TRUE (data.hasDifferentSides);
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (image);
        data.draw (g);
    }
    // The sides are 4 px thick in a 20 px box, so 1 and 18 fall inside them, while (10, 10) stays
    // clear because draw paints no fill.
    EXPECT_EQ (image.getPixelAt (10, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 10), juce::Colour (0xff00ff00));
    EXPECT_EQ (image.getPixelAt (10, 18), juce::Colour (0xff0000ff));
    EXPECT_EQ (image.getPixelAt (18, 10), juce::Colour (0xff0000ff));
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
}

TEST (CssQueries, HostileLengthsStayBounded)
{
    Sheet s ("div { width: 1e9px; border-radius: 1e9px; padding: -1e12px; opacity: 1e9; box-shadow: 0px 0px 1e9px 1e9px red; }");
    const R area { 0, 0, 100, 100 };
    // The width is held to a million; the other values need only stay finite, so their exact
    // limits can change without touching this test.
    EXPECT_LE (s->getPixelValue (area, { "width", 0 }), 1.0e6f);
    EXPECT_TRUE (s->getBorderPath (area, PseudoState (0)).getBounds().isFinite());
    EXPECT_TRUE (s->getArea (area, { "padding", 0 }).isFinite());
    EXPECT_TRUE (std::isfinite (s->getOpacity (0)));
}

} // namespace
