// Script viewports on screen: the plain canvas, the list of items and the table; clicks,
// keys and scrolling reaching the script component, and the scroll position surviving a rebuild.

#include "ScriptDisplayTestSupport.h"
#include "components/script_display/ViewportWrapper.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "scripting/content/ScriptedViewport.h"
#include "components/look_and_feel/ScriptedForwardingLookAndFeel.h"
#include "components/look_and_feel/StyleSheetLookAndFeel.h"
#include "tools/tests/simple_css/CssTestSupport.h"

namespace quor
{
namespace script_display_tests
{
namespace
{
using VW = W::ViewportWrapper;

/** The display on the desktop, so mouse and keys go through the window's peer as X events do. */
struct ShownDisplay : public Display
{
    // Display first runs the script and builds its interface; the window is then opened around the
    // finished component. Tests that click or press keys use this struct, while those that read
    // widgets without mouse or keys can do with Display.
    explicit ShownDisplay (const juce::String& onInit) : Display (onInit)
    {
        // This creates the peer that click() and the key press test dereference without a null
        // check.
        cc->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        cc->setVisible (true);
    }

    // The window is closed while cc still exists, since a derived destructor runs before the
    // base's members go. If a test has replaced cc by one that was not put on the desktop, the
    // call does nothing, but cc must not be null here.
    ~ShownDisplay() { cc->removeFromDesktop(); }

    // Gives null if the wrapper of that name is of another kind; the tests that chain a call onto
    // the result rely on the name being a viewport's.
    VW* viewportWrapper (const char* name) { return dynamic_cast<VW*> (wrapper (name)); }

    /** A press and release at the point of the widget (never read as a double-click). */
    void click (juce::Component& c, juce::Point<int> pos)
    {
        auto& peer = *cc->getPeer();
        // The peer expects positions relative to cc, the component it shows, so a point inside a
        // nested widget is converted first.
        const auto at = cc->getLocalPoint (&c, pos).toFloat();
        const auto src = juce::MouseInputSource::InputSourceType::mouse;
        // clickTime grows by 1000 ms per click and is added to the clock: two clicks made within
        // the same millisecond are stamped 1000 and 2000 ms ahead, too far apart to pair up.
        const auto t = juce::Time::currentTimeMillis() + (clickTime += 1000);
        // A move without buttons comes first so that the mouse is over the widget before the
        // press; the release follows with the button cleared. The stamps t, t + 1 and t + 2 keep
        // the three events in order.
        peer.handleMouseEvent (src, at, juce::ModifierKeys(), 0.0f, 0.0f, t);
        peer.handleMouseEvent (src, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, t + 1);
        peer.handleMouseEvent (src, at, juce::ModifierKeys(), 0.0f, 0.0f, t + 2);
    }

    // Counts the hits that onV in listScript records under "cb", so a script without that callback
    // gives 0.
    int callbacks() const { return p->hitsNamed ("cb").size(); }

    juce::int64 clickTime = 0;
};

// Each of the seven items is named after its row index, so a click on "two" must give the value 2.
// The doubled backslash leaves the line break escape to the script's own string. Fill, outline,
// background and text colours all differ, which lets a single pixel tell which of them was drawn.
const char* listScript = "const var V = Content.addViewport(\"V\", 0, 0);\n"
                         "V.set(\"useList\", true);\n"
                         "V.set(\"items\", \"zero\\none\\ntwo\\nthree\\nfour\\nfive\\nsix\");\n"
                         "V.set(\"itemColour\", 0xFF2040C0);\n"
                         "V.set(\"itemColour2\", 0xFFFF0000);\n"
                         "V.set(\"bgColour\", 0xFF000000);\n"
                         "V.set(\"textColour\", 0xFFFFFFFF);\n"
                         "inline function onV(c, v) { Test.hit(\"cb\", v); }\n"
                         "V.setControlCallback(onV);\n";

TEST (ViewportWrapper, TheWidgetFollowsTheModeChosenInOnInit)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display plain ("const var V = Content.addViewport(\"V\", 0, 0);\n");
    auto* vp = plain.widgetAs<juce::Viewport> ("V");
    ASSERT_NE (vp, nullptr);
    EXPECT_EQ (dynamic_cast<VW*> (plain.wrapper ("V"))->getMode(), VW::Mode::Viewport);
    ASSERT_NE (dynamic_cast<DummyComponent*> (vp->getViewedComponent()), nullptr);
    EXPECT_EQ (vp->getViewedComponent()->getBounds(), juce::Rectangle<int> (0, 0, 4000, 4000));
    EXPECT_EQ (vp->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));

    // The item string has an empty line in the middle, which counts as a row of its own: "a", ""
    // and "c" make 3.
    Display list ("const var V = Content.addViewport(\"V\", 0, 0);\n"
                  "V.set(\"useList\", true);\nV.set(\"items\", \"a\\n\\nc\");\n");
    auto* lb = list.widgetAs<juce::ListBox> ("V");
    ASSERT_NE (lb, nullptr);
    // A table list box is a list box too, so the cast above would also succeed for a table; this
    // check rules that out.
    EXPECT_EQ (dynamic_cast<juce::TableListBox*> (lb), nullptr);
    EXPECT_EQ (lb->getModel()->getNumRows(), 3);
    EXPECT_EQ (lb->getRowHeight(), 28); // "fontSize" 13 + 15

    Display table ("const var V = Content.addViewport(\"V\", 0, 0);\n"
                   "V.set(\"useList\", true);\n"
                   "V.setTableMode({\"RowHeight\": 22, \"HeaderHeight\": 30});\n"
                   "V.setTableColumns([{\"ID\": \"a\", \"Width\": 80}, {\"ID\": \"b\", \"Label\": \"Bee\", \"Width\": 60}]);\n"
                   "V.setTableRowData([{\"a\": 1, \"b\": 2}, {\"a\": 3, \"b\": 4}]);\n");
    auto* tb = table.widgetAs<juce::TableListBox> ("V");
    ASSERT_NE (tb, nullptr);
    EXPECT_EQ (tb->getNumRows(), 2);
    EXPECT_EQ (tb->getRowHeight(), 22);
    EXPECT_EQ (tb->getHeaderHeight(), 30);
    // The header is asked by column id, which counts from 1 here: 2 is column "b", named by its
    // "Label" rather than its "ID", and 1 is column "a".
    EXPECT_EQ (tb->getHeader().getColumnName (2), "Bee");
    EXPECT_EQ (tb->getHeader().getColumnWidth (1), 80);
}

TEST (ViewportWrapper, ClickingTheThirdRowSetsTheValueTwoAndRunsTheCallbackOnce)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ShownDisplay d (listScript);
    auto* lb = d.widgetAs<juce::ListBox> ("V");
    ASSERT_NE (lb, nullptr);

    // The position is relative to the list box, as click() needs it. With rows of 28 pixels the
    // centre of row 2 is at y 70, inside the widget's 100 pixels, so no scrolling is needed.
    d.click (*lb, lb->getRowPosition (2, true).getCentre());
    // The callback need not have run when the click returns, so messages are pumped until it is
    // recorded.
    ASSERT_TRUE (test::pumpUntil ([&] { return d.callbacks() >= 1; }, 5000));
    EXPECT_EQ (d.component ("V")->getValue(), juce::var (2));
    EXPECT_EQ (lb->getSelectedRow(), 2);

    // The return key sends the selected row again: a second callback, and only that one.
    lb->grabKeyboardFocus();
    d.cc->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (test::pumpUntil ([&] { return d.callbacks() >= 2; }, 5000));
    EXPECT_EQ (d.callbacks(), 2);
    EXPECT_EQ ((int) d.p->hitsNamed ("cb")[0].value, 2);

    // A value set by the script selects its row; an array selects nothing new.
    ASSERT_TRUE (d.runAndWait ("V.setValue(4);", [&] { return lb->getSelectedRow() == 4; }));
    // Applied directly to the wrapper and not through the script, so the selection can be checked
    // at once without pumping messages.
    d.viewportWrapper ("V")->applyValue (juce::var (juce::Array<juce::var> { 1, 1 }));
    EXPECT_EQ (lb->getSelectedRow(), 4);
}

TEST (ViewportWrapper, ASelectedListRowIsFilledWithTheItemColourAndOutlinedWithTheSecond)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ShownDisplay d (listScript);
    auto* lb = d.widgetAs<juce::ListBox> ("V");
    ASSERT_NE (lb, nullptr);
    lb->selectRow (1);

    const auto image = lb->createComponentSnapshot (lb->getLocalBounds(), true, 1.0f);
    const auto row = lb->getRowPosition (1, true);
    const auto other = lb->getRowPosition (2, true);

    // Five pixels from the right edge at half height is clear of both the row's text and its
    // outline, leaving the fill.
    EXPECT_EQ (image.getPixelAt (row.getRight() - 5, row.getCentreY()), juce::Colour (0xFF2040C0));
    EXPECT_EQ (image.getPixelAt (row.getRight() - 5, row.getY() + 1), juce::Colour (0xFFFF0000)); // outline
    EXPECT_EQ (image.getPixelAt (other.getRight() - 5, other.getCentreY()), juce::Colour (0xFF000000));

    // The row text is drawn in the text colour.
    int bright = 0;
    // Antialiased glyphs have no predictable pixel, so the middle line is searched for one that is
    // nearly white. The fill cannot count, as its largest channel 0xC0 gives a brightness of about
    // 0.75. The red outline has brightness 1, which is why 10 pixels are left out at both ends.
    for (int x = row.getX() + 10; x < row.getRight() - 10; ++x)
        bright += image.getPixelAt (x, row.getCentreY()).getBrightness() > 0.9f ? 1 : 0;
    EXPECT_GT (bright, 0);
}

TEST (ViewportWrapper, ScrollingStoresThePositionWithoutCallbacksAndARebuildReturnsToIt)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ShownDisplay d (listScript);
    auto* lb = d.widgetAs<juce::ListBox> ("V");
    ASSERT_NE (lb, nullptr);
    auto* viewport = d.viewportWrapper ("V")->getScrollingViewport();
    auto& bar = viewport->getVerticalScrollBar();
    // Without something to scroll the position could not change and the checks below would say
    // nothing: 7 x 28 = 196 against 100 visible.
    ASSERT_GT (bar.getMaximumRangeLimit(), bar.getCurrentRangeSize()); // 7 rows of 28 in 100 px

    // The start is clamped so that the visible range stays within the limits: asking for 196 ends
    // at 196 - 100 = 96, the very bottom, which is stored as the proportion 1.0.
    bar.setCurrentRangeStart (bar.getMaximumRangeLimit(), juce::sendNotificationSync);
    auto* v = d.component ("V");
    ASSERT_TRUE (test::pumpUntil ([&] { return (double) v->getPropertyValue ("viewPositionY") == 1.0; }));
    EXPECT_EQ ((double) v->getPropertyValue ("viewPositionX"), 0.0);
    // Checked after the pumping above, which gave a pending callback the chance to run.
    EXPECT_EQ (d.callbacks(), 0);

    // A content that fits (nothing to scroll horizontally) changes nothing.
    viewport->getHorizontalScrollBar().setCurrentRangeStart (10.0, juce::sendNotificationSync);
    EXPECT_EQ ((double) v->getPropertyValue ("viewPositionX"), 0.0);

    // A rebuilt interface starts at the stored position.
    d.cc->removeFromDesktop();
    // The processor is kept, so v and its stored properties stay valid, while lb, viewport and bar
    // belong to the replaced interface and must not be used from here on. The new component needs
    // no window, as no mouse or key events follow.
    d.cc = std::make_unique<ScriptContentComponent> (d.p.get());
    d.cc->setSize (600, 400);
    auto* rebuilt = d.viewportWrapper ("V")->getScrollingViewport();
    ASSERT_NE (rebuilt, nullptr);
    // The position is restored some time after the widget is built, so the test waits for it
    // before comparing exact values.
    ASSERT_TRUE (test::pumpUntil ([&] { return rebuilt->getViewPositionY() > 0; }));
    EXPECT_EQ ((double) v->getPropertyValue ("viewPositionY"), 1.0); // the new widget's set-up wrote nothing
    EXPECT_EQ (rebuilt->getViewPositionY(), rebuilt->getViewedComponent()->getHeight() - rebuilt->getViewHeight());

    // The script's 0.5 scrolls to the middle.
    const int middle = (rebuilt->getViewedComponent()->getHeight() - rebuilt->getViewHeight()) / 2;
    // Half of the 96 scrollable pixels is 48; one pixel of difference is allowed for rounding.
    ASSERT_TRUE (d.runAndWait ("V.set(\"viewPositionY\", 0.5);", [&] { return std::abs (rebuilt->getViewPositionY() - middle) <= 1; }));
}

TEST (ViewportWrapper, APlainViewportScrollsItsCanvasAndTakesTheThumbColour)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ShownDisplay d ("const var V = Content.addViewport(\"V\", 0, 0);\n"
                    "V.set(\"scrollBarThickness\", 9);\nV.set(\"itemColour\", 0xFF00FF00);\n");
    auto* vp = d.widgetAs<juce::Viewport> ("V");
    ASSERT_NE (vp, nullptr);
    EXPECT_EQ (vp->getScrollBarThickness(), 9);
    EXPECT_EQ (vp->findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xFF00FF00));

    // JUCE places the proportion over the viewport's whole width; the script's value stays.
    ASSERT_TRUE (d.runAndWait ("V.set(\"viewPositionX\", 1.0);", [&] { return vp->getViewPositionX() == 4000 - vp->getWidth(); }));
    EXPECT_EQ ((double) d.component ("V")->getPropertyValue ("viewPositionX"), 1.0);

    // The canvas: the gradient runs from light to dark, the outline is light.
    DummyComponent canvas;
    // A component without a size would give an empty snapshot, and this one has no parent to lay
    // it out.
    canvas.setSize (100, 100);
    const auto image = canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);
    EXPECT_GT (image.getPixelAt (10, 10).getAlpha(), 0);
    // The two points lie near opposite corners, so they compare the ends of the gradient; the next
    // check compares the left edge with the centre to find the outline.
    EXPECT_GT (image.getPixelAt (10, 10).getBrightness(), image.getPixelAt (90, 90).getBrightness());
    EXPECT_GT (image.getPixelAt (0, 50).getAlpha(), image.getPixelAt (50, 50).getAlpha());
}

TEST (ViewportWrapper, APlainViewportDrawsThroughTheGlobalScriptLookAndFeelOnlyWhileThereIsOne)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    using ForwardingLaf = ScriptingObjects::ScriptedLookAndFeel::Laf;

    Display withGlobal ("const var l = Engine.createGlobalScriptLookAndFeel();\n"
                        "const var V = Content.addViewport(\"V\", 0, 0);\n"
                        "const var L = Content.addViewport(\"L\", 0, 0);\nL.set(\"useList\", true);\n");
    auto* vp = withGlobal.widgetAs<juce::Viewport> ("V");
    ASSERT_NE (vp, nullptr);
    auto* own = dynamic_cast<ForwardingLaf*> (&vp->getLookAndFeel());
    ASSERT_NE (own, nullptr) << "the plain viewport has a forwarding look-and-feel";
    // A component without a look-and-feel of its own returns its parent's, so a different address
    // proves that one was set on the viewport itself. The scroll bars, being its children, inherit
    // it.
    EXPECT_NE (own, &vp->getParentComponent()->getLookAndFeel()) << "of its own";
    EXPECT_EQ (&vp->getVerticalScrollBar().getLookAndFeel(), own) << "its scroll bars draw through it";
    EXPECT_NE (&withGlobal.widgetAs<juce::ListBox> ("L")->getLookAndFeel(), own) << "only the plain viewport owns one";

    Display without ("const var V = Content.addViewport(\"V\", 0, 0);\n");
    auto* plain = without.widgetAs<juce::Viewport> ("V");
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (&plain->getLookAndFeel(), &plain->getParentComponent()->getLookAndFeel()) << "no global script look-and-feel: none of its own";
}

/** A style-sheet root for a list's rows. */
struct RowSheets : public juce::Component,
                   public simple_css::CSSRootComponent
{
    // The clock passed to the base stands still at 0.0 and the animator's timer is stopped, so
    // that no animation can change the colours between two snapshots.
    explicit RowSheets (const juce::String& code) : simple_css::CSSRootComponent ([] { return 0.0; })
    {
        animator.stopTimer();
        css = simple_css::test::parseSheet (code);
        css.setAnimator (&animator);
    }
};

TEST (ViewportWrapper, ListRowsComeFromTheTrRulesOfAStyleSheetLookAndFeel)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ShownDisplay d (listScript);
    auto* lb = d.widgetAs<juce::ListBox> ("V");
    ASSERT_NE (lb, nullptr);
    lb->selectRow (1);

    // The sheets are declared before the look-and-feel that refers to them, and both after d, so
    // the list box outlives them. It does not own its look-and-feel, hence the reset to null at
    // the end of the test, before they are destroyed.
    RowSheets sheets ("tr { background-color: #ff8000; } tr:checked { background-color: #00ff00; }");
    simple_css::StyleSheetLookAndFeel laf (sheets);
    lb->setLookAndFeel (&laf);
    lb->repaint();

    auto image = lb->createComponentSnapshot (lb->getLocalBounds(), true, 1.0f);
    const auto selected = lb->getRowPosition (1, true), other = lb->getRowPosition (2, true);
    EXPECT_EQ (image.getPixelAt (selected.getRight() - 5, selected.getCentreY()), juce::Colour (0xFF00FF00)) << "tr:checked";
    EXPECT_EQ (image.getPixelAt (other.getRight() - 5, other.getCentreY()), juce::Colour (0xFFFF8000)) << "tr";
    EXPECT_EQ (image.getPixelAt (other.getRight() - 5, other.getY()), juce::Colour (0xFFFF8000)) << "the whole row, no 1-pixel gap";

    // A sheet without "tr" rules leaves the rows to the component's colours.
    RowSheets noRows ("div { background-color: #ff8000; }");
    simple_css::StyleSheetLookAndFeel other2 (noRows);
    lb->setLookAndFeel (&other2);
    image = lb->createComponentSnapshot (lb->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (selected.getRight() - 5, selected.getCentreY()), juce::Colour (0xFF2040C0));
    EXPECT_EQ (image.getPixelAt (other.getRight() - 5, other.getCentreY()), juce::Colour (0xFF000000));

    lb->setLookAndFeel (nullptr);
}

TEST (ViewportWrapper, ATableViewportRefreshesWhenTheScriptGivesNewRows)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ShownDisplay d ("const var V = Content.addViewport(\"V\", 0, 0);\n"
                    "V.setTableMode({});\n"
                    "V.setTableColumns([{\"ID\": \"a\", \"Width\": 100}]);\n"
                    "V.setTableRowData([{\"a\": 1}]);\n"
                    "V.set(\"bgColour\", 0xFF000000);\n");
    auto* tb = d.widgetAs<juce::TableListBox> ("V");
    ASSERT_NE (tb, nullptr);
    ASSERT_EQ (tb->getNumRows(), 1);

    // The table's row count comes straight from its model and may be right before the widget has
    // been refreshed. The height of the viewed component changes when the list box updates its
    // content, so that is what is awaited.
    ASSERT_TRUE (d.runAndWait ("V.setTableRowData([{\"a\": 1}, {\"a\": 2}, {\"a\": 3}]);",
                               [&] { return tb->getViewport()->getViewedComponent()->getHeight() == 3 * tb->getRowHeight(); }));

    // Even rows striped, odd rows plain, over the black background; row 0 is the value's
    // selected row and carries both overlays.
    const auto image = tb->createComponentSnapshot (tb->getLocalBounds(), true, 1.0f);
    // Beyond the 100 pixels of column "a", so that no cell text falls on the probed pixel.
    const int x = 150;
    // Over black, the red channel shows directly what the overlays add: the stripe alone gives
    // about 7 in row 2, and stripe plus selection about 19 in row 0.
    auto level = [&] (int row) { return (int) image.getPixelAt (x, tb->getRowPosition (row, true).getCentreY()).getRed(); };
    EXPECT_NEAR (level (0), 19, 2);
    EXPECT_EQ (level (1), 0);
    EXPECT_NEAR (level (2), 7, 1);
}

TEST (ViewportWrapper, SourceCodeProDrawsInTheCodeFaceForEveryScriptFontAndSetsTheRowHeight)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d (juce::String (listScript)
               + "V.set(\"fontName\", \"Source Code Pro\"); V.set(\"fontSize\", 13.0);\n"
                 "const var L = Content.addLabel(\"L\", 0, 300); L.set(\"fontName\", \"Source Code Pro\"); L.set(\"fontSize\", 18.0);\n"
                 "const var C = Content.addComboBox(\"C\", 200, 300); C.set(\"items\", \"a\\nb\");\n"
                 "C.set(\"fontName\", \"Source Code Pro\"); C.set(\"fontSize\", 16.0);\n");

    // The framework's code face stands for "Consolas" wherever a script names "Source Code Pro".
    const auto codeFace = FrameworkFonts::getSourceCodeProRegular (14.0f).getTypefaceName();
    // With an empty name, the comparisons below could pass without any typeface having been found.
    ASSERT_TRUE (codeFace.isNotEmpty());

    auto* lw = dynamic_cast<VW*> (d.wrapper ("V"));
    ASSERT_NE (lw, nullptr);
    ASSERT_NE (lw->getListModel(), nullptr);
    auto* label = d.widgetAs<juce::Label> ("L");
    ASSERT_NE (label, nullptr);
    auto* combo = d.widgetAs<juce::ComboBox> ("C");
    ASSERT_NE (combo, nullptr);

    struct Case { const char* name; juce::Font font; float height; };
    // The three sizes differ, so a widget that took its font height from another one would be
    // noticed. The combo box has no font of its own to ask for; its look-and-feel supplies it.
    const Case cases[] = {
        { "list rows", lw->getListModel()->font, 13.0f },
        { "label", label->getFont(), 18.0f },
        { "combo box", combo->getLookAndFeel().getComboBoxFont (*combo), 16.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.font.getTypefaceName(), codeFace) << c.name;
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.name;
    }

    // The list's rows are the font's height plus 15.
    EXPECT_EQ (lw->getListBox()->getRowHeight(), 28);
}

} // namespace
} // namespace script_display_tests
} // namespace quor
