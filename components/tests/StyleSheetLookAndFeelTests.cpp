// The style-sheet look-and-feel draws widgets into images from a root's sheets; the widget
// styling carries sheets into editors and list boxes.
#include "components/look_and_feel/StyleSheetLookAndFeel.h"
#include "tools/simple_css/HeaderContentFooter.h"
#include "tools/simple_css/Parser.h"
#include "tools/tests/simple_css/CssTestSupport.h"
#include "tools/simple_css/WidgetStyling.h"
#include "components/tests/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace styleSheetLookAndFeelTests
{
namespace
{
using namespace quor::simple_css;
using Helpers = FlexboxComponent::Helpers;

StyleSheet::Collection parse (const juce::String& code) { return quor::simple_css::test::parseSheet (code); }

// A root component with the sheets of the given code and a clock that stands still until a test
// moves it.
struct Root : public juce::Component, public CSSRootComponent
{
    // The clock's time is made before the root's base reads it (the base is built before any
    // member of this class, and `this` is no Root yet while it is).
    explicit Root (const juce::String& code, std::shared_ptr<double> clockTime = std::make_shared<double> (0.0))
        : CSSRootComponent ([clockTime] { return *clockTime; }), time (std::move (clockTime))
    {
        // With the timer stopped, nothing is animated between a test's drawing calls.
        animator.stopTimer();
        css = parse (code);
        // Comes after the assignment above, which replaces the whole collection: an animator given
        // to the earlier one would not be set on this one.
        css.setAnimator (&animator);
        setBounds (0, 0, 400, 300);
    }

    // Shared with the clock function given to the base, which holds its own copy of the pointer.
    // Moving the parameter into this member does not disturb that copy.
    std::shared_ptr<double> time;
    // Bound to the value behind time, so it has to be declared after it. Writing to it moves the
    // clock the base reads.
    double& now = *time;
};

juce::Colour centre (const juce::Image& image) { return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2); }

template <typename Draw>
juce::Image draw (int w, int h, Draw&& f) { return quor::test::drawToImage (w, h, std::forward<Draw> (f)); }

TEST (StyleSheetLookAndFeel, ScrollbarThumbStatesAndFallback)
{
    Root root ("scrollbar { background-color: #ff0000; }");
    StyleSheetLookAndFeel laf (root);
    juce::ScrollBar bar (true);
    root.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 10, 100);

    struct Case { bool over, down; int state; };
    // Over gives 8 and down gives 24. Down without over also gives 24, so a pressed thumb has the
    // same state wherever the mouse is.
    for (const auto& c : { Case { false, false, 0 }, Case { true, false, 8 }, Case { true, true, 24 }, Case { false, true, 24 } })
    {
        // The thumb starts at 40 and is 20 long: y = 50 lies on it and y = 10 outside it.
        const auto image = draw (10, 100, [&] (juce::Graphics& g) { laf.drawScrollbar (g, bar, 0, 0, 10, 100, true, 40, 20, c.over, c.down); });
        EXPECT_EQ (root.stateWatcher.getPseudoState (&bar), c.state);
        EXPECT_EQ (image.getPixelAt (5, 50), juce::Colour (0xffff0000)) << "the thumb";
        EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0) << "no track";
    }

    // Without a scrollbar rule the fader's look draws it (a thin rounded thumb, never the full width).
    Root plain ("div { color: red; }");
    StyleSheetLookAndFeel plainLaf (plain);
    juce::ScrollBar other (true);
    plain.addAndMakeVisible (other);
    other.setBounds (0, 0, 10, 100);
    const auto image = draw (10, 100, [&] (juce::Graphics& g) { plainLaf.drawScrollbar (g, other, 0, 0, 10, 100, true, 40, 20, false, false); });
    // The fallback records no state for the bar: the watcher stays empty.
    EXPECT_EQ (plain.stateWatcher.getNumItems(), 0);
    // The rule's thumb would fill the whole width; the leftmost pixel tells the two looks apart.
    EXPECT_EQ (image.getPixelAt (0, 50).getAlpha(), 0);
}

TEST (StyleSheetLookAndFeel, PopupItemsSeparatorsHeadersAndSizes)
{
    Root root (".popup-item { background-color: #ff0000; color: #ffffff; height: 30px; }"
               ".popup-item:hover:active { background-color: #00ff00; }"
               ".popup-item:disabled:root { background-color: #0000ff; }"
               "hr { border: 2px solid #ffff00; }");
    StyleSheetLookAndFeel laf (root);
    juce::PopupMenu::Options options;

    juce::PopupMenu::Item ticked ("Ticked");
    ticked.isTicked = true;
    juce::PopupMenu::Item withSub ("More");
    withSub.isEnabled = false;
    withSub.subMenu = std::make_unique<juce::PopupMenu>();
    withSub.subMenu->addItem (1, "inner");
    juce::PopupMenu::Item plainItem ("Plain");

    // Holds the item by pointer, so the cases share the items above without copying them.
    struct Case { const juce::PopupMenu::Item* item; bool highlighted; juce::uint32 colour; };
    // Each item reaches a different rule. Highlighted and ticked match :hover:active (green),
    // disabled with a submenu matches :disabled:root (blue), and the plain one is left with the
    // base rule (red).
    for (const auto& c : { Case { &ticked, true, 0xff00ff00 }, Case { &withSub, false, 0xff0000ff }, Case { &plainItem, false, 0xffff0000 } })
    {
        const auto image = draw (100, 30, [&] (juce::Graphics& g) { laf.drawPopupMenuItemWithOptions (g, { 0, 0, 100, 30 }, c.highlighted, *c.item, options); });
        // A pixel near the corner, away from the item's text.
        EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (c.colour)) << c.item->text;
    }

    // A separator with an "hr" rule: a 2 px line in the middle, in the border colour.
    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    const auto line = draw (100, 30, [&] (juce::Graphics& g) { laf.drawPopupMenuItemWithOptions (g, { 0, 0, 100, 30 }, false, separator, options); });
    // A 2 px line centred in 30 rows starts at (30 - 2) / 2 = 14 and covers rows 14 and 15. Rows
    // 12 and 17 still show the item's background, so the line is no thicker and the item is
    // painted beneath it.
    EXPECT_EQ (line.getPixelAt (50, 14), juce::Colour (0xffffff00));
    EXPECT_EQ (line.getPixelAt (50, 15), juce::Colour (0xffffff00));
    EXPECT_EQ (line.getPixelAt (50, 12), juce::Colour (0xffff0000));
    EXPECT_EQ (line.getPixelAt (50, 17), juce::Colour (0xffff0000));

    int w = 0, h = 0;
    laf.getIdealPopupMenuItemSizeWithOptions ("Some text", false, 20, w, h, options);
    // The height comes from the rule's 30px and not from the standard height of 20 passed in.
    EXPECT_EQ (h, 30);
    // The rule has no padding, so the width is that of the text alone, rounded.
    EXPECT_EQ (w, juce::roundToInt (laf.getPopupMenuFont().getStringWidthFloat ("Some text")));

    // Without an "hr" rule the separator is a one-pixel line in the text colour.
    Root noRule (".popup-item { background-color: #ff0000; color: #ffffff; }");
    StyleSheetLookAndFeel noRuleLaf (noRule);
    // An odd height gives the one-pixel line a row of its own: (31 - 1) / 2 = 15. At 30 rows the
    // middle would fall between two.
    const auto thin = draw (100, 31, [&] (juce::Graphics& g) { noRuleLaf.drawPopupMenuItemWithOptions (g, { 0, 0, 100, 31 }, false, separator, options); });
    EXPECT_EQ (thin.getPixelAt (50, 15), juce::Colour (0xffffffff));
    EXPECT_EQ (thin.getPixelAt (50, 14), juce::Colour (0xffff0000));

    // Without a ".popup-item" rule no section header is drawn; items fall back to the base look.
    Root none ("div { color: red; }");
    StyleSheetLookAndFeel noneLaf (none);
    const auto header = draw (100, 30, [&] (juce::Graphics& g) { noneLaf.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, 100, 30 }, "Header", options); });
    // 100 * 30 pixels, the area the loops below go through.
    EXPECT_EQ (header.getBounds().getWidth() * header.getHeight(), 3000);
    // Looks at every pixel, because a header could leave its ink anywhere.
    bool anything = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            anything = anything || header.getPixelAt (x, y).getAlpha() != 0;
    EXPECT_FALSE (anything);
    // Drawn as highlighted, since that makes the base look fill the item's background. A plain
    // item could leave the centre pixel transparent.
    const auto fallback = draw (100, 30, [&] (juce::Graphics& g) { noneLaf.drawPopupMenuItemWithOptions (g, { 0, 0, 100, 30 }, true, plainItem, options); });
    EXPECT_GT (centre (fallback).getAlpha(), 0) << "the base look paints the highlighted item";
}

TEST (StyleSheetLookAndFeel, VariablesOfSlidersAndProgressBars)
{
    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    rotary.setRange (0.0, 10.0);
    rotary.setValue (5.0);
    // The text is the position within the range with four decimals: 5 of 0 to 10 gives 0.5000, and
    // 2.5 gives 0.2500.
    EXPECT_EQ (StyleSheetLookAndFeel::getValueText (rotary, false), "0.5000");
    rotary.setValue (2.5);
    EXPECT_EQ (StyleSheetLookAndFeel::getValueText (rotary, false), "0.2500");

    juce::Slider empty;
    // Start and end are equal, so the position would be 0 divided by 0.
    empty.setRange (3.0, 3.0, 0.0);
    EXPECT_EQ (StyleSheetLookAndFeel::getValueText (empty, true), "0.0000") << "no NaN for an empty range";

    EXPECT_EQ (StyleSheetLookAndFeel::getProgressText (0.5), "50%");
    EXPECT_EQ (StyleSheetLookAndFeel::getProgressText (-1.0), "0%") << "a busy bar's -1 is clamped";
    EXPECT_EQ (StyleSheetLookAndFeel::getProgressText (2.0), "100%");

    // The progress bar's fill follows the variable, and the variable stays in the bar's own sheet.
    Root root ("progress { background-color: #000000; } progress::before { content: ''; background-color: #00ff00; width: var(--progress); height: 100%; }"
               "div { color: red; }");
    StyleSheetLookAndFeel laf (root);
    // The bars keep a reference to this value, so it is declared before them and outlives them.
    double value = 0.5;
    juce::ProgressBar bar (value), other (value);
    root.addAndMakeVisible (bar);
    root.addAndMakeVisible (other);
    bar.setBounds (0, 0, 100, 20);
    other.setBounds (0, 30, 100, 20);

    // Only the first bar is drawn. 0.5 becomes "50%", so the ::before fill covers x = 0 to 49 of
    // 100: x = 25 is green and x = 75 keeps the black background.
    const auto image = draw (100, 20, [&] (juce::Graphics& g) { laf.drawProgressBar (g, bar, 100, 20, 0.5, {}); });
    EXPECT_EQ (image.getPixelAt (25, 10), juce::Colour (0xff00ff00));
    EXPECT_EQ (image.getPixelAt (75, 10), juce::Colour (0xff000000));

    // Both bars match the same rule, yet each has a sheet object of its own; that is where a
    // variable can differ between them.
    auto ownSheet = root.css.getForComponent (&bar);
    auto otherSheet = root.css.getForComponent (&other);
    ASSERT_NE (ownSheet, nullptr);
    ASSERT_NE (otherSheet, nullptr);
    EXPECT_NE (ownSheet, otherSheet);
    EXPECT_EQ (ownSheet->varProperties->getProperty ("progress").toString(), "50%");
    // This bar was never drawn, so it may have no variable set at all; both forms of absence are
    // accepted.
    EXPECT_TRUE (otherSheet->varProperties == nullptr || ! otherSheet->varProperties->hasProperty ("progress"));
    // The parsed sheets are the common source of the components' own ones. A variable stored here
    // could reach every bar.
    for (auto* parsed : root.css.list)
        EXPECT_TRUE (parsed->varProperties == nullptr || ! parsed->varProperties->hasProperty ("progress"));
}

TEST (StyleSheetLookAndFeel, ButtonsKeepTheirOwnColoursAsDefaults)
{
    // The rule sets no background, which leaves room for the widget's own colour as the default.
    // The zero radius keeps the fill square.
    Root root ("button { border-radius: 0px; }");
    StyleSheetLookAndFeel laf (root);
    juce::TextButton red ("a"), blue ("b");
    root.addAndMakeVisible (red);
    root.addAndMakeVisible (blue);
    red.setBounds (0, 0, 40, 20);
    blue.setBounds (0, 30, 40, 20);
    red.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    blue.setColour (juce::TextButton::buttonColourId, juce::Colours::blue);

    // The order matters: red is drawn first, so a default written into a sheet both buttons share
    // would show up when blue is drawn.
    const auto a = draw (40, 20, [&] (juce::Graphics& g) { laf.drawButtonBackground (g, red, {}, false, false); });
    const auto b = draw (40, 20, [&] (juce::Graphics& g) { laf.drawButtonBackground (g, blue, {}, false, false); });
    EXPECT_EQ (centre (a), juce::Colours::red);
    EXPECT_EQ (centre (b), juce::Colours::blue) << "one widget's colour never leaks into another's sheet";
}

TEST (StyleSheetLookAndFeel, TableHeadersEditorsAndListBoxes)
{
    // The last rule is for a column that is first and last at once; without it, one visible column
    // could not be told from an ordinary first or last one.
    Root root ("th { background-color: #808080; } th:first-child { background-color: #ff0000; }"
               "th:last-child { background-color: #0000ff; } th:first-child:last-child { background-color: #00ff00; }");
    StyleSheetLookAndFeel laf (root);
    juce::TableHeaderComponent header;
    root.addAndMakeVisible (header);
    header.setBounds (0, 0, 300, 20);
    header.addColumn ("First", 1, 100);
    header.addColumn ("Middle", 2, 100);
    header.addColumn ("Last", 3, 100);

    // Draws one column by its id and reads a pixel near the corner, away from the text. The header
    // is captured by reference, so a later call sees the columns visible at that time.
    auto cell = [&] (int id)
    {
        return draw (100, 20, [&] (juce::Graphics& g) { laf.drawTableHeaderColumn (g, header, "x", id, 100, 20, false, false, 0); })
            .getPixelAt (3, 3);
    };
    EXPECT_EQ (cell (1), juce::Colour (0xffff0000));
    EXPECT_EQ (cell (2), juce::Colour (0xff808080));
    EXPECT_EQ (cell (3), juce::Colour (0xff0000ff));
    // Hiding the other two changes the place of column 1 among the visible ones, though its id and
    // its order stay the same.
    header.setColumnVisible (2, false);
    header.setColumnVisible (3, false);
    EXPECT_EQ (cell (1), juce::Colour (0xff00ff00)) << "one visible column is first and last";

    // A text editor without a root above it has no background at all.
    juce::TextEditor loose;
    loose.setBounds (0, 0, 50, 20);
    // The look-and-feel does have a root, but this editor is not below it: the sheet is looked up
    // from the editor's own parents.
    const auto image = draw (50, 20, [&] (juce::Graphics& g) { laf.fillTextEditorBackground (g, 50, 20, loose); });
    EXPECT_EQ (centre (image).getAlpha(), 0);

    // Widget styling: no margin or padding gives a zero border and zero indents.
    juce::TextEditor editor;
    editor.setBounds (0, 0, 100, 24);
    // Starts from indents other than zero, so the zeros expected below can only come from the
    // styling.
    editor.setIndents (6, 4);
    Root styled ("input { color: #ff0000; } div { height: 0.7px; } .big { padding: 4px 10px; text-align: right; }");
    // The same call serves editors, list boxes and plain components; what it sets depends on the
    // type of the component it gets.
    setupComponent (styled.css.getForSelector (Selector ("input")), nullptr, &editor, 0);
    EXPECT_EQ (editor.getBorder(), juce::BorderSize<int> (0));
    EXPECT_EQ (editor.getLeftIndent(), 0);
    EXPECT_EQ (editor.getTopIndent(), 0);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), juce::Colour (0xffff0000));

    setupTextEditor (nullptr, styled.css.getForSelector (Selector (".big")), &editor, 0);
    // "4px 10px" means 4 above and below and 10 at the sides; BorderSize takes top, left, bottom,
    // right.
    EXPECT_EQ (editor.getBorder(), juce::BorderSize<int> (4, 10, 4, 10));
    EXPECT_TRUE (editor.getJustificationType().testFlags (juce::Justification::right));

    juce::ListBox list;
    setupComponent (styled.css.getForSelector (Selector ("div")), nullptr, &list, 0);
    // Cutting 0.7 down to a whole number would give rows of height 0, in which nothing could be
    // shown.
    EXPECT_EQ (list.getRowHeight(), 1) << "a text height of 0.7 px gives row height 1";

    juce::Component plain;
    plain.setBounds (1, 2, 3, 4);
    // A component that is neither an editor nor a list box keeps its bounds, although the same
    // rule names a height.
    setupComponent (styled.css.getForSelector (Selector ("div")), nullptr, &plain, 0);
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
}

TEST (StyleSheetLookAndFeel, FramesInstallItWithEachNewCollection)
{
    quor::simple_css::HeaderContentFooter frame (false);
    frame.setCollection (parse ("#header { background-color: #ff0000; }"));
    // The frame has replaced its look-and-feel by itself; the test never sets one.
    auto* first = dynamic_cast<StyleSheetLookAndFeel*> (&frame.getLookAndFeel());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->root, &frame);
    // The header has no look-and-feel of its own and finds the frame's through its parent, so the
    // frame alone needs the new one.
    EXPECT_EQ (&frame.header.getLookAndFeel(), first) << "children inherit it";

    // A copy of the collection the frame already holds. Setting it again counts as no change and
    // builds nothing new.
    const auto same = frame.css;
    frame.setCollection (same);
    EXPECT_EQ (&frame.getLookAndFeel(), first) << "the same collection keeps the look-and-feel";
    frame.setCollection (parse ("#header { background-color: #00ff00; }"));
    // Compares addresses only; first is not used to reach the object after the frame has moved on
    // to another.
    EXPECT_NE (&frame.getLookAndFeel(), first);
}

} // namespace
} // namespace styleSheetLookAndFeelTests
