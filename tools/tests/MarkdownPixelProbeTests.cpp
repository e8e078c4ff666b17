/*
 * Draws a small page into an image and compares single pixels with colours computed from the
 * style. ProbePage lays the page out, hosts the renderer and its code component, and works out
 * where each element was drawn. The tests take a snapshot, pick points clear of text inside an
 * element's area and blend the expected colour in the order the layers are painted.
 */
#include "tools/markdown/MarkdownCodeComponentBase.h"
#include "tools/markdown/MarkdownRenderer.h"
#include "tools/markdown/MarkdownTable.h"
#include "tools/markdown/MarkdownTextElements.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
// Holds each block kind the tests probe, in the numbers they assert: four headlines, and one
// ruler, comment, table and code block. The word "text" occurs once, which the search test relies
// on. The "---" comes after other text, as at the start of a page it would open the front matter.
const char* const probePage =
    "# Level one\n\n"
    "plain text\n\n"
    "---\n\n"
    "## Level two\n\n"
    "### Level three\n\n"
    "#### Level four\n\n"
    "> a comment\n\n"
    "| A | B |\n|---|---|\n| c | d |\n\n"
    "```\ncode line\n```\n";

// A page drawn as an owner would: the style's background, then the renderer, with the
// element components (code) as children.
struct ProbePage : juce::Component
{
    ProbePage() : renderer (probePage)
    {
        renderer.parse();
        setSize (400, 100);
        // The height is known only after a layout at the final width, so the component is sized
        // twice. This layout also sets the element heights that areaOf reads.
        setSize (400, (int) renderer.getHeightForWidth (400.0f) + 10);
        // The target has to be set first, as it becomes the parent of the components created in
        // the next line.
        renderer.setTargetComponent (this);
        renderer.updateCreatedComponents();
    }

    // Detaches the renderer while this component is still whole; the renderer member and the
    // component base are destroyed after this body.
    ~ProbePage() override { renderer.setTargetComponent (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (renderer.getStyleData().bgColour);
        renderer.needsFullDraw = true;
        renderer.draw (g, getLocalBounds().toFloat());
    }

    // The area draw gives the element: below its top margin, as high as its last layout.
    juce::Rectangle<float> areaOf (const MarkdownParser::Element* element) const
    {
        // Repeats the stacking of the layout: each element starts below the previous one's height
        // plus its own top margin. An element that is not on the page gives an empty rectangle.
        float y = 0.0f;

        for (auto* e : renderer.getElements())
        {
            y += e->getTopMargin();

            if (e == element)
                return { 0.0f, y, (float) getWidth(), e->getLastHeight() };

            y += e->getLastHeight();
        }

        return {};
    }

    template <typename Kind>
    juce::Array<Kind*> all() const
    {
        juce::Array<Kind*> found;

        for (auto* e : renderer.getElements())
            if (auto* k = dynamic_cast<Kind*> (e))
                found.add (k);

        return found;
    }

    // A scale of 1 makes image pixels equal to component coordinates, so areas can be used as
    // probe positions directly.
    juce::Image snapshot() { return createComponentSnapshot (getLocalBounds(), true, 1.0f); }

    MarkdownRenderer renderer;
};

// Blends a translucent colour over an opaque one. Nested calls must follow the painting order,
// lowest layer first.
juce::Colour over (juce::Colour below, juce::Colour above) { return below.overlaidWith (above); }

// Allows a difference of 2 per channel, since blending in the renderer and in overlaidWith may
// round differently. The position is cut down to whole pixels.
void expectColour (const juce::Image& image, float x, float y, juce::Colour expected, const char* what)
{
    const auto actual = image.getPixelAt ((int) x, (int) y);
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };
    EXPECT_TRUE (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
                 && near (actual.getBlue(), expected.getBlue()))
        << what << " at " << x << ", " << y << ": " << actual.toDisplayString (true) << " expected "
        << expected.toDisplayString (true);
}

TEST (MarkdownPixelProbes, RulerHeadlinesCommentTableAndCode)
{
    ProbePage page;
    const auto image = page.snapshot();
    const auto& style = page.renderer.getStyleData();
    const auto bg = style.bgColour;
    const auto grey33 = juce::Colours::grey.withAlpha ((juce::uint8) 0x33);

    auto rulers = page.all<MarkdownParser::HorizontalRuler>();
    ASSERT_EQ (rulers.size(), 1);
    const auto ruler = page.areaOf (rulers[0]);
    expectColour (image, 200.0f, (float) (int) (ruler.getY() + 1.0f), over (bg, style.tableLineColour), "ruler");
    expectColour (image, 200.0f, ruler.getY() + 8.0f, bg, "below the ruler");

    auto headlines = page.all<MarkdownParser::Headline>();
    ASSERT_EQ (headlines.size(), 4);

    for (auto* h : headlines)
    {
        const auto a = page.areaOf (h);
        // The underline sits at the bottom margin's upper edge, moved to a whole pixel. Levels 1
        // to 3 have it and level 4 shows the background there. Three pixels lower the background
        // must be back, which bounds its thickness.
        const auto lineY = (float) (int) (a.getBottom() - h->bottomMargin);
        expectColour (image, 390.0f, lineY, h->getLevel() <= 3 ? over (bg, grey33) : bg, "headline underline");
        expectColour (image, 390.0f, lineY + 3.0f, bg, "below the underline");
    }

    auto comments = page.all<MarkdownParser::Comment>();
    ASSERT_EQ (comments.size(), 1);
    const auto comment = page.areaOf (comments[0]);
    // The bar is painted over the box with the same grey at alpha 0x33, or 20 percent. Together
    // they cover 1 - 0.8 * 0.8 = 36 percent, which tells the bar from the box.
    expectColour (image, 1.0f, comment.getY() + 2.0f, over (over (bg, grey33), grey33), "comment bar");
    expectColour (image, 390.0f, comment.getY() + 2.0f, over (bg, grey33), "comment box");

    auto tables = page.all<MarkdownParser::MarkdownTable>();
    ASSERT_EQ (tables.size(), 1);
    // The table is drawn 10 pixels inside its area at the top and bottom, so the probes start from
    // the reduced rectangle.
    const auto table = page.areaOf (tables[0]).reduced (0.0f, 10.0f);
    const auto tableBg = over (bg, style.tableBgColour);
    expectColour (image, table.getRight() - 8.0f, table.getY() + 4.0f, over (tableBg, style.tableHeaderBgColour), "table header");
    expectColour (image, table.getRight() - 8.0f, table.getBottom() - 4.0f, tableBg, "table body");
    expectColour (image, table.getRight() - 1.0f, table.getBottom() - 4.0f, over (tableBg, style.tableLineColour), "table edge");

    // The code block is the one element on the page with a component of its own.
    ASSERT_EQ (page.getNumChildComponents(), 1);
    auto* code = dynamic_cast<MarkdownCodeComponentBase*> (page.getChildComponent (0));
    ASSERT_NE (code, nullptr);
    expectColour (image, (float) code->getX() + 200.0f, (float) code->getY() + 4.0f,
                  juce::Colour (MarkdownCodeComponentBase::backgroundColour), "code box");
}

TEST (MarkdownPixelProbes, SelectionAndSearchBoxes)
{
    ProbePage page;
    const auto& style = page.renderer.getStyleData();
    const auto bg = style.bgColour;
    auto* text = page.all<MarkdownParser::TextBlock>().getFirst();
    ASSERT_NE (text, nullptr);
    const auto area = page.areaOf (text);

    // Two pixels are taken off the top and bottom so that the selection stays within this
    // paragraph.
    page.renderer.updateSelection (area.reduced (0.0f, 2.0f));
    ASSERT_TRUE (text->selected);
    auto image = page.snapshot();
    const auto selection = bg.contrasting().withAlpha ((juce::uint8) 0x0d);
    expectColour (image, 300.0f, area.getCentreY(), over (bg, selection), "selection");

    // A rectangle above the page touches no element, which clears the selection.
    page.renderer.updateSelection ({ 0.0f, -100.0f, 10.0f, 1.0f });
    EXPECT_FALSE (text->selected);
    // The search returns the hits for the whole page and also stores them in the elements, which
    // draw them at the next paint.
    const auto hits = page.renderer.getSearchResultAreas ("text");
    ASSERT_EQ (hits.getNumRectangles(), 1);
    ASSERT_EQ (text->searchMatches.getNumRectangles(), 1);

    // the element draws its hits from its area without the 5-pixel inset
    const auto box = text->searchMatches.getRectangle (0).translated (area.getX(), area.getY() + 5.0f);
    image = page.snapshot();
    const auto red = juce::Colours::red.withAlpha ((juce::uint8) 0x80);
    expectColour (image, box.getCentreX(), box.getBottom() - 2.0f, over (bg, red), "search box");
    // The same point that showed the selection before, so it also proves that clearing the
    // selection reaches the drawing.
    expectColour (image, 300.0f, area.getCentreY(), bg, "unselected");
}
} // namespace
} // namespace quor
