/*
 * Checks the flex layout of the CSS component classes from single queries up to whole component
 * trees. The lower level parses a rule and reads the JUCE flex item, flex box or text size that
 * its sheet yields. The upper level builds a root with one "#box" container, loads a sheet into it
 * and reads the integer bounds, visibility and first/last flags the children end up with. Children
 * carry their selectors as component properties, which have to be written before a sheet is
 * applied. The last test gives the same CSS and tree to headless Chromium and compares the boxes,
 * and is skipped where that browser is missing.
 */
#include <gtest/gtest.h>

#include "tools/markdown/SimpleMarkdownDisplay.h"
#include "tools/simple_css/HeaderContentFooter.h"
#include "tools/simple_css/Parser.h"
#include "tools/tests/simple_css/CssTestSupport.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/HeadlessChromium.h"
#include "quor_test/UniqueTemporaryFolder.h"

namespace cssFlexboxTests
{
namespace
{
using namespace quor::simple_css;
using R = juce::Rectangle<float>;
using Helpers = FlexboxComponent::Helpers;

StyleSheet::Collection parse (const juce::String& code) { return quor::simple_css::test::parseSheet (code); }

// Parses one rule and holds the sheet that its selector finds, so that a query can be made without
// a component tree. The selector has to match the one in the code; callers with "button" or "p"
// rules pass it explicitly.
struct Sheet
{
    explicit Sheet (const juce::String& code, const juce::String& selector = "div")
        : collection (parse (code)), sheet (collection.getForSelector (Selector (selector)))
    {
        // EXPECT is used because the ASSERT macros contain a return that a constructor does not
        // allow. The message prints the CSS, which tells the table cases apart.
        EXPECT_NE (sheet, nullptr) << code;
    }

    StyleSheet* operator->() const { return sheet.get(); }

    // The collection has to stay declared before the sheet, since members are initialised in
    // declaration order and the sheet is looked up in the collection.
    StyleSheet::Collection collection;
    StyleSheet::Ptr sheet;
};

/** A root holding one styled container "#box" with plain children "#a", "#b", ... */
struct Frame : public juce::Component, public CSSRootComponent
{
    // The clock's time is made before the root's base reads it (the base is built before any
    // member of this class, and `this` is no Frame yet while it is).
    explicit Frame (std::shared_ptr<double> clockTime = std::make_shared<double> (0.0))
        : CSSRootComponent ([clockTime] { return *clockTime; }), time (std::move (clockTime))
    {
        // With the timer stopped, no timer callback can advance an animation in the middle of a
        // test.
        animator.stopTimer();
        setBounds (0, 0, 800, 600);
        addAndMakeVisible (box);
    }

    // The id is written before the child joins the box, so the child can already be matched by
    // "#id" when it is added. The frame owns the child; the reference stays valid even after the
    // child is removed from the box.
    juce::Component& addChild (const juce::String& id)
    {
        auto* c = children.add (new juce::Component());
        Helpers::writeSelectorsToProperties (c, { "#" + id });
        box.addFlexChild (*c);
        return *c;
    }

    // Sizes the box before the sheet is applied, because percentages and centring depend on that
    // size. With the default 300 x 100, "width: 50%" gives 150, and a child 10 high is centred at
    // y = (100 - 10) / 2 = 45.
    void load (const juce::String& code, int w = 300, int h = 100)
    {
        css = parse (code);
        css.setAnimator (&animator);
        box.setBounds (0, 0, w, h);
        box.applyCollection (css);
    }

    juce::Component& child (int i) { return *children[i]; }

    // Shared with the clock lambda given to the base, so a value written through "now" is what the
    // root's clock returns next.
    std::shared_ptr<double> time;
    // Has to follow "time" in declaration order, because it binds to the double that "time" points
    // to.
    double& now = *time;
    FlexboxComponent box { Selector ("#box") };
    juce::OwnedArray<juce::Component> children;
};

// Compares the four values one by one, so a failure names the edge or size that is off. The small
// default tolerance suits computed floats; callers that compare rounded component bounds with a
// browser's fractions pass a larger one.
void expectRect (R actual, R expected, const juce::String& what, float tolerance = 0.01f)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance) << what;
}

TEST (CssFlexQueries, FlexItemsTakeTheirSheetsSizesAndFactors)
{
    {
        Sheet s ("div { color: red; }");
        // The rectangle is the parent area that percentages refer to. A sheet that sets no sizes
        // leaves them at -1, JUCE's mark for "not assigned", while grow, shrink and order take the
        // CSS initial values 0, 1 and 0.
        const auto item = s->getFlexItem (nullptr, { 0, 0, 200, 80 });
        EXPECT_EQ (item.width, -1.0f);
        EXPECT_EQ (item.height, -1.0f);
        EXPECT_EQ (item.minWidth, -1.0f); // not JUCE's 0
        EXPECT_EQ (item.minHeight, -1.0f);
        EXPECT_EQ (item.maxWidth, -1.0f);
        EXPECT_EQ (item.maxHeight, -1.0f);
        EXPECT_EQ (item.order, 0);
        EXPECT_EQ (item.flexGrow, 0.0f);
        EXPECT_EQ (item.flexShrink, 1.0f);
        EXPECT_EQ (item.flexBasis, 0.0f);
        EXPECT_EQ (item.alignSelf, juce::FlexItem::AlignSelf::autoAlign);
    }

    struct Case { const char* css; std::function<float (const juce::FlexItem&)> read; float expected; };
    // With a 200 x 80 parent, 50% is 100 as a width and 40 as a height, but "flex-basis: 50%"
    // stays the fraction 0.5. "auto" reads as unassigned. An order keeps the number of "3px" and
    // falls back to 0 for a word, and "baseline", which JUCE's AlignSelf lacks, becomes autoAlign.
    const Case cases[] = {
        { "div { width: 50%; }", [] (auto& i) { return i.width; }, 100.0f },
        { "div { height: 50%; }", [] (auto& i) { return i.height; }, 40.0f },
        { "div { width: auto; }", [] (auto& i) { return i.width; }, -1.0f },
        { "div { max-height: 30px; }", [] (auto& i) { return i.maxHeight; }, 30.0f },
        { "div { flex-basis: 50%; }", [] (auto& i) { return i.flexBasis; }, 0.5f },
        { "div { flex-grow: 2; }", [] (auto& i) { return i.flexGrow; }, 2.0f },
        { "div { flex-shrink: 0; }", [] (auto& i) { return i.flexShrink; }, 0.0f },
        { "div { order: 3px; }", [] (auto& i) { return (float) i.order; }, 3.0f },
        { "div { order: x; }", [] (auto& i) { return (float) i.order; }, 0.0f },
        { "div { align-self: center; }", [] (auto& i) { return (float) i.alignSelf; }, (float) juce::FlexItem::AlignSelf::center },
        { "div { align-self: baseline; }", [] (auto& i) { return (float) i.alignSelf; }, (float) juce::FlexItem::AlignSelf::autoAlign },
    };

    for (const auto& c : cases)
    {
        Sheet s (c.css);
        EXPECT_FLOAT_EQ (c.read (s->getFlexItem (nullptr, { 0, 0, 200, 80 })), c.expected) << c.css;
    }

    // A button takes its text's width unless the sheet gives one.
    juce::TextButton button ("A rather long button text");
    Sheet free ("button { font-size: 14px; }", "button");
    // Measured with the sheet's own font, so the expected width follows whatever typeface the
    // machine provides instead of a fixed number.
    const auto textWidth = free->getFont (PseudoState (0), {}).getStringWidthFloat (button.getButtonText());
    const auto item = free->getFlexItem (&button, { 0, 0, 200, 80 });
    EXPECT_NEAR (item.width, textWidth, 0.01f);
    EXPECT_NEAR (item.height, 14.0f, 0.5f);
    Sheet fixed ("button { width: 10px; }", "button");
    EXPECT_EQ (fixed->getFlexItem (&button, { 0, 0, 200, 80 }).width, 10.0f);

    // A text display is its text's size, 4 px wider.
    FlexboxComponent::SimpleTextDisplay text (ElementType::Paragraph);
    text.text = "Hello";
    Sheet p ("p { font-size: 20px; }", "p");
    EXPECT_NEAR (p->getFlexItem (&text, {}).width, p->getSizeForText ("Hello").getWidth() + 4.0f, 0.01f);

    // A markdown display without a height takes its text's height at the item's width; a
    // narrower width wraps into more lines; a height in the sheet wins.
    quor::SimpleMarkdownDisplay markdown;
    markdown.setText ("# A headline\n\nA paragraph with enough words in it to wrap into several lines at a narrow width.");
    // None of these widths is a percentage, so the empty parent area passed below has no influence
    // on the results.
    Sheet wide ("div { width: 400px; }"), narrow ("div { width: 120px; }"), tall ("div { width: 400px; height: 30px; }");
    const auto wideHeight = wide->getFlexItem (&markdown, {}).height;
    EXPECT_GT (wideHeight, 20.0f);
    EXPECT_FLOAT_EQ (wideHeight, markdown.renderer.getHeightForWidth (400.0f));
    EXPECT_GT (narrow->getFlexItem (&markdown, {}).height, wideHeight + 10.0f);
    EXPECT_EQ (tall->getFlexItem (&markdown, {}).height, 30.0f);
}

TEST (CssFlexQueries, TextSizesAndFlexBoxes)
{
    Sheet padded ("div { padding: 4px; font-size: 16px; }");
    const auto fontHeight = padded->getFont (PseudoState (0), {}).getHeight();
    // An empty text still takes one line of the font's height. The padding of 4 on both sides adds
    // 8 to each dimension.
    expectRect (padded->getSizeForText (""), { 0, 0, 8, 8 + fontHeight }, "empty text");

    Sheet plain ("div { font-size: 16px; }");
    const auto w = plain->getSizeForText ("Text").getWidth();
    // The pseudo-element rules merge into the element's sheet when a component is styled.
    auto merged = [] (const juce::String& code)
    {
        auto collection = parse (code);
        juce::Component c;
        return collection.getForComponent (&c);
    };

    // A "::before" box in the normal flow widens the text by its own 12 px. The absolutely
    // positioned one below takes no room, so the width stays w.
    EXPECT_NEAR (merged ("div { font-size: 16px; } div::before { content: 'x'; width: 12px; }")->getSizeForText ("Text").getWidth(),
                 w + 12.0f, 0.01f);
    EXPECT_NEAR (merged ("div { font-size: 16px; } div::before { content: 'x'; width: 12px; position: absolute; }")
                     ->getSizeForText ("Text").getWidth(),
                 w, 0.01f);

    // Without "display: flex" the flex properties are ignored: the column direction has no effect,
    // and the box stays a stretching row.
    Sheet block ("div { display: block; flex-direction: column; }");
    EXPECT_EQ (block->getFlexBox().flexDirection, juce::FlexBox::Direction::row);
    EXPECT_EQ (block->getFlexBox().alignItems, juce::FlexBox::AlignItems::stretch);

    Sheet flex ("div { display: flex; align-items: baseline; }");
    const auto box = flex->getFlexBox();
    // JUCE's AlignItems has no baseline value, so it reads as center. Center is also what a flex
    // container without align-items gets, unlike in a browser, where the items would stretch.
    EXPECT_EQ (box.alignItems, juce::FlexBox::AlignItems::center);
    EXPECT_EQ (box.alignContent, juce::FlexBox::AlignContent::center);
    EXPECT_EQ (box.justifyContent, juce::FlexBox::JustifyContent::flexStart);

    Sheet column ("div { display: flex; flex-direction: column-reverse; flex-wrap: wrap; justify-content: space-between; }");
    EXPECT_EQ (column->getFlexBox().flexDirection, juce::FlexBox::Direction::columnReverse);
    EXPECT_EQ (column->getFlexBox().flexWrap, juce::FlexBox::Wrap::wrap);
    EXPECT_EQ (column->getFlexBox().justifyContent, juce::FlexBox::JustifyContent::spaceBetween);
}

TEST (CssFlexLayout, GapMarginsSkipTheOuterEdges)
{
    using M = std::array<float, 4>; // left, right, top, bottom
    // The gap is split into margins of half its size on both sides of a child. With a gap of 10,
    // the first of three row children has left 0 and right 5, the middle one 5 and 5, the last 5
    // and 0. Only the edges along the main axis are cleared; the cross-axis margins stay 5, even
    // for a single child.
    struct Case { const char* direction; int children; std::vector<M> margins; };
    const Case cases[] = {
        { "row", 3, { { 0, 5, 5, 5 }, { 5, 5, 5, 5 }, { 5, 0, 5, 5 } } },
        { "column", 3, { { 5, 5, 0, 5 }, { 5, 5, 5, 5 }, { 5, 5, 5, 0 } } },
        { "row", 1, { { 0, 0, 5, 5 } } },
    };

    for (const auto& c : cases)
    {
        Frame f;

        for (int i = 0; i < c.children; ++i)
            f.addChild ("c" + juce::String (i));

        f.load (juce::String ("#box { display: flex; gap: 10px; flex-direction: ") + c.direction + "; }");
        const auto d = f.box.createFlexBox();
        // Stops the test on a wrong count, because the loop below indexes the items by child
        // number.
        ASSERT_EQ (d.flexBox.items.size(), c.children);

        for (int i = 0; i < c.children; ++i)
        {
            const auto& m = d.flexBox.items[i].margin;
            EXPECT_EQ ((M { m.left, m.right, m.top, m.bottom }), c.margins[(size_t) i]) << c.direction << " child " << i;
        }
    }
}

TEST (CssFlexLayout, OrderAbsoluteChildrenAndFirstLastFlags)
{
    Frame f;
    auto& a = f.addChild ("a");
    auto& b = f.addChild ("b");
    auto& c = f.addChild ("c");
    auto& overlay = f.addChild ("overlay");
    f.load ("#box { display: flex; } #a { order: 1; width: 10px; height: 10px; } #b { width: 10px; height: 10px; }"
            "#c { width: 10px; height: 10px; position: relative; }"
            "#overlay { position: absolute; left: 10.6px; top: 2.4px; width: 20.6px; height: 30px; }");

    // First and last refer to the order of layout, not the order of adding: "a" was added first
    // but its order of 1 moves it behind b and c.
    const auto [first, last] = f.box.getFirstAndLastChild();
    EXPECT_EQ (first, &b);
    EXPECT_EQ (last, &a);
    EXPECT_TRUE ((bool) b.getProperties()["first-child"]);
    EXPECT_TRUE ((bool) a.getProperties()["last-child"]);
    EXPECT_FALSE ((bool) c.getProperties()["first-child"]);
    EXPECT_FALSE ((bool) overlay.getProperties()["first-child"]); // neither first nor last
    EXPECT_FALSE ((bool) overlay.getProperties()["last-child"]);

    // b, c, then a (order 1); the absolute child sits in front at its rounded position.
    EXPECT_EQ (b.getX(), 0);
    EXPECT_EQ (c.getX(), 10);
    EXPECT_EQ (a.getX(), 20);
    // Rounded to the nearest pixel: 10.6 becomes 11, 2.4 becomes 2 and the width 20.6 becomes 21.
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (11, 2, 21, 30));
    // JUCE paints later children on top, so the last index is the front.
    EXPECT_EQ (f.box.getIndexOfChildComponent (&overlay), f.box.getNumChildComponents() - 1);
    // The absolute child gets no flex item and therefore takes no room among the other three.
    EXPECT_EQ (f.box.createFlexBox().flexBox.items.size(), 3);

    // "default" reads as order 0, so such a child comes after those without an order.
    Frame g;
    auto& x = g.addChild ("x");
    auto& y = g.addChild ("y");
    auto& z = g.addChild ("z");
    g.load ("#box { display: flex; } #x { order: default; } #y { order: 0; }");
    const auto [first2, last2] = g.box.getFirstAndLastChild();
    EXPECT_EQ (first2, &z);
    // The sort has to be stable for this: x and y compare equal, and y was added after x.
    EXPECT_EQ (last2, &y); // x and y both 0 keep child order
    juce::ignoreUnused (x);
}

TEST (CssFlexLayout, DisplayNoneAndVisibilityOverrides)
{
    Frame f;
    auto& hidden = f.addChild ("hidden");
    auto& forcedVisible = f.addChild ("forced");
    auto& forcedHidden = f.addChild ("plain");
    auto& included = f.addChild ("included");
    juce::Component unstyled;
    f.box.addFlexChild (unstyled);
    unstyled.setVisible (false);

    f.box.visibilityOverrides[&forcedVisible].forceVisible = true;
    f.box.visibilityOverrides[&forcedHidden].forceHidden = true;
    // Both flags are set on the same child to fix the precedence: forceHidden wins over
    // forceVisible, as the checks on forcedHidden show.
    f.box.visibilityOverrides[&forcedHidden].forceVisible = true;
    // forceInclude affects the layout only. The child keeps its place there while "display: none"
    // still hides it.
    f.box.visibilityOverrides[&included].forceInclude = true;

    f.load ("#box { display: flex; } #hidden, #forced { display: none; } #hidden, #forced, #plain, #included { width: 20px; height: 20px; }"
            "#included { display: none; }");

    EXPECT_FALSE (hidden.isVisible());
    EXPECT_TRUE (forcedVisible.isVisible());
    EXPECT_FALSE (forcedHidden.isVisible());
    EXPECT_FALSE (included.isVisible());
    // A child without a sheet is never shown or hidden by the refresh.
    f.box.childSheets[&unstyled] = nullptr;
    unstyled.setVisible (false);
    f.box.refreshVisibilityAndLayout();
    EXPECT_FALSE (unstyled.isVisible());

    EXPECT_FALSE (f.box.isIncludedInLayout (&hidden));
    EXPECT_TRUE (f.box.isIncludedInLayout (&forcedVisible));
    EXPECT_FALSE (f.box.isIncludedInLayout (&forcedHidden));
    EXPECT_TRUE (f.box.isIncludedInLayout (&included));

    EXPECT_EQ (forcedVisible.getX(), 0);
    // Only the forced child comes before it: the "display: none" child and the force-hidden one
    // take no room, so the offset is a single width of 20.
    EXPECT_EQ (included.getX(), 20); // laid out while invisible
}

TEST (CssFlexLayout, AutoSizesAddGapsPaddingAndMargin)
{
    struct Case { const char* box; bool applyMargin; float expected; };
    // In a column the heights and the gap add up, 20 + 4 + 30 = 54, then 2 x 3 of padding and, if
    // applyMargin is set, 2 x 2 of margin. In a row the tallest child counts, 30 + 6 = 36, and the
    // gap adds nothing to the height.
    const Case cases[] = {
        { "flex-direction: column; gap: 4px; padding: 3px;", true, 54 + 6 },
        { "flex-direction: column; gap: 4px; padding: 3px; margin: 2px;", true, 54 + 6 + 4 },
        { "flex-direction: column; gap: 4px; padding: 3px; margin: 2px;", false, 54 + 6 },
        { "gap: 4px; padding: 3px;", true, 30 + 6 },
    };

    for (const auto& c : cases)
    {
        Frame f;
        f.addChild ("a");
        f.addChild ("b");
        f.box.applyMargin = c.applyMargin;
        f.load (juce::String ("#box { display: flex; ") + c.box + " } #a { height: 20px; width: 100px; } #b { height: 30px; width: 100px; }");
        EXPECT_FLOAT_EQ (f.box.getAutoHeightForWidth (300), c.expected) << c.box;
    }

    Frame f;
    f.addChild ("a");
    f.addChild ("b");
    juce::Component unstyled;
    f.box.addFlexChild (unstyled);
    f.load ("#box { display: flex; gap: 10px; padding-left: 7px; } #a, #b { width: 100px; height: 10px; }");
    // 100 + 5 + 100 + 5, plus the padding; the child without a sheet adds only its gap (5), not -1.
    EXPECT_FLOAT_EQ (f.box.getAutoWidthForHeight (0), 210 + 7 + 5);

    // A container with "height: auto" in a parent takes its content's height as its item.
    Frame n;
    FlexboxComponent inner { Selector ("#inner") };
    juce::Component leaf;
    Helpers::writeSelectorsToProperties (&leaf, { "#leaf" });
    inner.addFlexChild (leaf);
    n.box.addFlexChild (inner);
    n.load ("#box { display: flex; flex-direction: column; align-items: flex-start; } #inner { display: flex; width: 50px; height: auto; padding: 5px; }"
            "#leaf { height: 25px; width: 10px; }");
    // The leaf's 25 plus 5 of padding above and below.
    EXPECT_EQ (inner.getHeight(), 35);
}

TEST (CssFlexLayout, NestedContainersRelayoutWhenMarked)
{
    // Counts layout passes. The override forwards to the base, since otherwise the container would
    // stop laying out its children.
    struct Counting : public FlexboxComponent
    {
        using FlexboxComponent::FlexboxComponent;
        void resized() override { ++passes; FlexboxComponent::resized(); }
        int passes = 0;
    };

    Frame f;
    Counting inner { Selector ("#inner") };
    f.box.addFlexChild (inner);
    f.load ("#box { display: flex; } #inner { display: flex; width: 50px; height: 20px; }");
    // Centred vertically by default: (100 - 20) / 2 = 40.
    ASSERT_EQ (inner.getBounds(), juce::Rectangle<int> (0, 40, 50, 20));

    inner.passes = 0;
    // JUCE calls resized() on a child only if its size changes, so a nested container with the
    // same bounds gets no pass from its parent unless it is marked.
    f.box.resized(); // unchanged size, nothing marked: the inner container is left alone
    EXPECT_EQ (inner.passes, 0);

    f.box.refreshVisibilityAndLayout(); // marks both, so the unchanged inner one lays out again
    EXPECT_EQ (inner.passes, 1);
    // The mark is cleared by the pass it caused; if it stayed set, later passes would lay out the
    // inner container again without need.
    EXPECT_FALSE (inner.relayoutChildren);

    // The walk over containers stops at the first that answers true and passes over others.
    int visited = 0;
    juce::Component plainParent;
    FlexboxComponent c1 { Selector ("#c1") }, c2 { Selector ("#c2") }, c3 { Selector ("#c3") }, c4 { Selector ("#c4") };
    plainParent.addChildComponent (c1);
    c1.addChildComponent (c2);
    plainParent.addChildComponent (c3);
    plainParent.addChildComponent (c4);
    FlexboxContainer* hit = nullptr;
    // The walk goes into nested containers before moving to the next sibling: c2 inside c1 is
    // counted before c3, so the third call gets c3 and c4 is not reached. The plain parent is not
    // a container and is not counted.
    const auto found = callRecursiveOnContainers (&plainParent, [&] (FlexboxContainer& c)
    {
        hit = &c;
        return ++visited == 3;
    });
    EXPECT_TRUE (found);
    EXPECT_EQ (visited, 3);
    EXPECT_EQ (hit, &c3);
}

TEST (CssFlexLayout, KeptItemsFollowEveryChangeOfWhatTheyAreReadFrom)
{
    Frame f;
    auto& a = f.addChild ("a");
    auto& b = f.addChild ("b");
    juce::TextButton button ("OK");
    Helpers::writeSelectorsToProperties (&button, { "#c" });
    f.box.addFlexChild (button);
    f.load ("#box { display: flex; } #a { width: var(--w); height: 10px; } #b { width: 50%; height: 10px; }"
            "#c { height: 10px; padding: 0px; font-size: 14px; } #d { width: 7px; height: 10px; }");
    // Set after the load on purpose: the sheets are already applied, so the new value has to reach
    // items that were read before.
    f.css.setPropertyVariable ("w", "30px");
    f.box.resized();
    ASSERT_EQ (a.getWidth(), 30);
    ASSERT_EQ (b.getWidth(), 150);
    const auto okWidth = button.getWidth();
    EXPECT_GT (okWidth, 0);

    // Unchanged passes give the same bounds from the kept items.
    f.box.resized();
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 45, 30, 10));

    // A variable written into the sheets, a new container size (percentages), a new text.
    f.css.setPropertyVariable ("w", "40px");
    f.box.setSize (400, 100);
    // setSize has already caused a layout, so the pass after this line is the one that has to
    // notice the new text.
    button.setButtonText ("A much longer text");
    f.box.resized();
    EXPECT_EQ (a.getWidth(), 40);
    EXPECT_EQ (b.getWidth(), 200);
    EXPECT_GT (button.getWidth(), okWidth + 20);

    // A replaced sheet, and a sheet edited and marked as changed.
    f.box.childSheets[&b] = f.css.getForSelector (Selector ("#d"));
    f.box.resized();
    EXPECT_EQ (b.getWidth(), 7);

    // From here on this is the "#d" sheet put in above, not the one that "#b" selects.
    auto sheetOfB = f.box.getChildSheet (&b);
    Property order;
    order.name = "order";
    order.values.push_back ({ 0, PropertyValue (PropertyType::Layout, "-5") });
    // An edit made through the property list is not noticed by itself; markChanged() has to follow
    // it before kept items are read again. The order of -5 then puts b ahead of a, which has no
    // order.
    sheetOfB->getProperties (PseudoElementType::None).push_back (order);
    f.box.resized();
    EXPECT_EQ (f.box.getFirstAndLastChild().first, &a); // not seen until marked
    sheetOfB->markChanged();
    f.box.resized();
    EXPECT_EQ (f.box.getFirstAndLastChild().first, &b);
    // The flags are rewritten along with the order, so the child that was first before must lose
    // its flag.
    EXPECT_TRUE ((bool) b.getProperties()["first-child"]);
    EXPECT_FALSE ((bool) a.getProperties()["first-child"]);

    // While a transition runs on a sheet nothing read from it is kept: an unmarked edit shows.
    auto* item = new Animator::Item (f.animator, sheetOfB, {});
    f.animator.items.add (item);
    // Overwrites the order appended above, which is still the last property in the list. The value
    // 5 moves b behind a again, this time without a call to markChanged().
    sheetOfB->getProperties (PseudoElementType::None).back().values.front().value = PropertyValue (PropertyType::Layout, "5");
    f.box.resized();
    EXPECT_EQ (f.box.getFirstAndLastChild().first, &a);
    f.animator.items.clear();

    // Children that change drop what was kept for them (a new child at the old index).
    f.box.removeChildComponent (&a);
    auto& e = f.addChild ("d");
    f.box.applyCollection (f.css);
    EXPECT_EQ (e.getWidth(), 7);
    EXPECT_EQ (b.getWidth(), 200); // its own "#b" sheet again
    EXPECT_EQ (f.box.getFirstAndLastChild().first, &b);
    EXPECT_EQ (f.box.getFirstAndLastChild().second, &e);
}

TEST (CssFlexComponent, SelectorsSpacersTextsAndClasses)
{
    FlexboxComponent header { Selector ("#header") };
    EXPECT_EQ (header.getProperties()["id"].toString(), "header");
    EXPECT_EQ (Helpers::getTypeSelector (header).toString(), "div");

    FlexboxComponent body { Selector (ElementType::Body) };
    // A type selector such as body leaves no id or class property behind; only the element type is
    // kept.
    EXPECT_FALSE (body.getProperties().contains ("id"));
    EXPECT_FALSE (body.getProperties().contains ("class"));
    EXPECT_EQ (Helpers::getTypeSelector (body).toString(), "body");

    juce::Component custom;
    custom.getProperties().set ("custom-type", "button");
    EXPECT_EQ (Helpers::getTypeSelector (custom).toString(), "button");

    Frame f;
    f.box.addSpacer();
    auto* text = f.box.addTextElement ({ ".caption" }, "Hello");
    EXPECT_EQ (Helpers::getSelectorText (f.box.spacers[0]), "div .spacer");
    EXPECT_EQ (text->text, "Hello");
    EXPECT_EQ (Helpers::getTypeSelector (*text).toString(), "p");

    // The sheet gives ".spacer" no flex-grow, so the spacer has to take the remaining width
    // without help from the CSS.
    f.load ("#box { display: flex; } .spacer { height: 10px; } p { font-size: 20px; height: 20px; }", 400, 40);
    const auto textWidth = f.css.getForComponent (text)->getSizeForText ("Hello").getWidth();
    // The tolerance of 1 allows for component widths being whole pixels.
    EXPECT_NEAR (text->getWidth(), textWidth + 4.0f, 1.0f) << "a text display is its text's width plus 4";
    EXPECT_EQ (f.box.spacers[0]->getWidth(), 400 - text->getWidth()) << "the spacer grows into the rest";

    // Classes: adding one twice keeps one; removing the universal selector removes all.
    f.box.setClassEnabled (Selector (".x"), true);
    f.box.setClassEnabled (Selector (".x"), true);
    f.box.setClassEnabled (Selector (".y"), true);
    EXPECT_EQ (Helpers::getClassSelectorFromComponent (&f.box).size(), 2u);
    f.box.setClassEnabled (Selector (SelectorType::All, "*"), false);
    EXPECT_TRUE (Helpers::getClassSelectorFromComponent (&f.box).empty());

    // Wrapper mode hands id and classes to the first child, which then fills the component.
    FlexboxComponent wrapper { Selector ("#outer") };
    juce::Slider inner;
    wrapper.addFlexChild (inner);
    Helpers::writeClassSelectors (&wrapper, { Selector (".big") }, true);
    // Needs the child in place and the id and classes already written, because they are moved to
    // that first child. The wrapper loses its own id, so an "#outer" rule applies to the inner
    // component alone.
    wrapper.turnIntoWrapper();
    EXPECT_EQ (Helpers::getIdSelector (&inner).toString(), "#outer");
    EXPECT_EQ (Helpers::getClassSelectorFromComponent (&inner).size(), 1u);
    EXPECT_FALSE (wrapper.getProperties().contains ("id"));
    wrapper.setBounds (0, 0, 70, 30);
    EXPECT_EQ (inner.getBounds(), juce::Rectangle<int> (0, 0, 70, 30));
}

TEST (CssFlexComponent, ViewportNarrowsOverflowingContentAndFrameLaysOutItsParts)
{
    Frame f;
    FlexboxViewport vp { Selector ("#list") };
    std::vector<std::unique_ptr<juce::Component>> rows;

    for (int i = 0; i < 5; ++i)
    {
        rows.push_back (std::make_unique<juce::Component>());
        Helpers::writeSelectorsToProperties (rows.back().get(), { ".row" });
        vp.addFlexChild (*rows.back());
    }

    f.box.addFlexChild (vp);
    f.load ("#box { display: flex; } #list { width: 200px; height: 100px; display: flex; flex-direction: column; }"
            ".row { height: 30px; width: 100%; }", 300, 100);
    EXPECT_EQ (vp.getBounds().getHeight(), 100);
    // Five rows of 30 make 150, more than the 100 available, so the content gives up the width of
    // the vertical scroll bar.
    EXPECT_EQ (vp.getContent().getWidth(), 200 - FlexboxViewport::scrollBarThickness);
    EXPECT_EQ (vp.getContent().getHeight(), 150);

    // No rule matches ".gone", so these rows lose their height and the content shrinks to 3 x 30 =
    // 90, which fits.
    rows[3]->getProperties().set ("class", "gone");
    rows[4]->getProperties().set ("class", "gone");
    // The class properties were changed behind the collection's back, so its cached lookups are
    // dropped before it is applied again.
    f.css.clearCache();
    f.box.applyCollection (f.css);
    EXPECT_EQ (vp.getContent().getHeight(), 90);
    EXPECT_EQ (vp.getContent().getWidth(), 200) << "content that fits uses the full width";
    EXPECT_FALSE (vp.viewport.isHorizontalScrollBarShown());

    // The frame: body column with header, content and footer.
    for (bool useViewport : { false, true })
    {
        HeaderContentFooter frame (useViewport);
        EXPECT_EQ (useViewport, dynamic_cast<FlexboxViewport*> (&frame.getContent()) != nullptr);
        frame.setBounds (0, 0, 400, 300);
        juce::Component title;
        Helpers::writeSelectorsToProperties (&title, { "#title" });
        frame.header.addFlexChild (title);
        juce::Component status;
        Helpers::writeSelectorsToProperties (&status, { "#status" });
        frame.footer.addFlexChild (status);
        frame.setCollection (parse ("#header { padding: 5px; display: flex; } #title { height: 40px; width: 100px; }"
                                    "#status { height: 30px; width: 50px; }"));
        // The header is 40 + 2 x 5 = 50 high and the footer 30, which leaves 300 - 50 - 30 = 220
        // for the content, starting at y = 50. The footer follows at 270. The numbers are the same
        // with and without a viewport.
        EXPECT_EQ (frame.header.getBounds(), juce::Rectangle<int> (0, 0, 400, 50)) << useViewport;
        EXPECT_EQ (frame.getContentComponent().getBounds(), juce::Rectangle<int> (0, 50, 400, 220)) << useViewport;
        EXPECT_EQ (frame.footer.getBounds(), juce::Rectangle<int> (0, 270, 400, 30)) << useViewport;
    }
}

/** Prints the child boxes that chromium computes for the same style and tree. */
std::vector<R> chromiumBoxes (const juce::String& css, int w, int h, int numChildren, juce::String& error)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("css-flex");
    // With no body margin the box starts at 0, 0, so the client rectangles of its children compare
    // directly with bounds relative to the parent. border-box makes padding count inside the given
    // width and height, as it does for a component's bounds.
    juce::String html ("<html><head><style>body { margin: 0; } div { box-sizing: border-box; }"
                       "#box { width: " + juce::String (w) + "px; height: " + juce::String (h) + "px; }\n" + css
                       + "</style></head><body><div id=\"box\">");

    for (int i = 0; i < numChildren; ++i)
        html << "<div id=\"c" << i << "\"></div>";

    // The script stores the boxes in an attribute of the body, because the DOM dump is the only
    // channel back. Each box is four numbers separated by spaces, and boxes are separated by
    // semicolons.
    html << "</div><script>var out = []; for (const e of document.querySelectorAll('#box > div')) {"
            "const r = e.getBoundingClientRect(); out.push([r.x, r.y, r.width, r.height].join(' ')); }"
            "document.body.setAttribute('data-boxes', out.join(';'));</script></body></html>";

    const auto file = folder.getChildFile ("layout.html");
    file.replaceWithText (html);

    juce::String output;
    const auto rc = quor::test::runProgram (quor::test::headlessChromium (folder, { "--dump-dom", juce::URL (file).toString (false) }),
                                            &output, 60000);
    // The search text includes the opening double quote, so it matches the attribute in the dump
    // and not the script's own 'data-boxes', which is in single quotes.
    const auto boxes = output.fromFirstOccurrenceOf ("data-boxes=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);

    // A zero exit code alone is not enough: the browser may end normally without the script having
    // written its result. The end of the output goes into the error, and the folder is deleted on
    // this path too.
    if (rc != 0 || boxes.isEmpty())
    {
        error = "chromium failed: " + output.getLastCharacters (400);
        folder.deleteRecursively();
        return {};
    }

    folder.deleteRecursively();
    std::vector<R> result;

    for (const auto& entry : juce::StringArray::fromTokens (boxes, ";", ""))
    {
        const auto v = juce::StringArray::fromTokens (entry, " ", "");
        result.push_back ({ v[0].getFloatValue(), v[1].getFloatValue(), v[2].getFloatValue(), v[3].getFloatValue() });
    }

    return result;
}

TEST (CssFlexLayout, ChildBoundsEqualThoseAHeadlessBrowserComputes)
{
    if (! quor::test::isProgramAvailable ({ "chromium", "--version" }))
        GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";

    struct Case { const char* name; const char* css; int children; };
    // Every case names align-items, because the container centres by default where a browser
    // stretches. In "grow", 300 - 20 - 100 = 180 is shared 1:3, giving widths of 95 and 185. In
    // "shrink", the overflow of 100 is shared 1:3, giving 175 and 125.
    const Case cases[] = {
        { "row gap", "#box { display: flex; gap: 10px; padding: 4px; align-items: center; }"
                     "#c0, #c1, #c2 { width: 50px; height: 20px; }", 3 },
        { "column gap", "#box { display: flex; flex-direction: column; gap: 4px; padding: 6px; align-items: center; }"
                        "#c0 { width: 40px; height: 20px; } #c1 { width: 60px; height: 30px; }", 2 },
        { "order", "#box { display: flex; align-items: flex-start; }"
                   "#c0 { order: 2; width: 30px; height: 10px; } #c1 { order: 1; width: 40px; height: 10px; } #c2 { width: 50px; height: 10px; }", 3 },
        { "grow", "#box { display: flex; gap: 20px; align-items: center; }"
                  "#c0 { width: 50px; height: 10px; flex-grow: 1; } #c1 { width: 50px; height: 10px; flex-grow: 3; }", 2 },
        { "shrink", "#box { display: flex; align-items: center; }"
                    "#c0, #c1 { width: 200px; height: 10px; } #c1 { flex-shrink: 3; }", 2 },
        { "justify", "#box { display: flex; justify-content: space-between; align-items: flex-end; padding: 10px; }"
                     "#c0, #c1, #c2 { width: 30px; height: 30px; }", 3 },
        { "column grow", "#box { display: flex; flex-direction: column; align-items: center; }"
                         "#c0 { height: 20px; width: 20px; flex-grow: 1; } #c1 { height: 20px; width: 20px; }", 2 },
    };

    for (const auto& c : cases)
    {
        Frame f;

        for (int i = 0; i < c.children; ++i)
            f.addChild ("c" + juce::String (i));

        // The size has to equal the one passed to chromiumBoxes, and the child ids "c0", "c1" and
        // so on have to match those it writes into the page.
        f.load (c.css, 300, 120);

        juce::String error;
        const auto expected = chromiumBoxes (c.css, 300, 120, c.children, error);
        // Ends the test if the browser returned too few boxes, since the loop below reads one for
        // each child.
        ASSERT_EQ ((int) expected.size(), c.children) << c.name << ": " << error;

        for (int i = 0; i < c.children; ++i)
            expectRect (f.child (i).getBounds().toFloat(), expected[(size_t) i], juce::String (c.name) + " child " + juce::String (i), 1.0f);
    }
}

} // namespace
} // namespace cssFlexboxTests
