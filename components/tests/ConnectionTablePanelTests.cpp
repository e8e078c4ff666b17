// The connection tables: the MIDI controller assignments and the macro connections as rows of
// five columns, edits through the cells (inverted switch, Min and Max sliders, Delete), the
// order of rows, rows whose processor is gone, and the plain look without style sheets.

#include "WidgetTestSupport.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/ConnectionTablePanels.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/ModuleListNotifier.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "core/processors/TreeServices.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/MessagePump.h"
#include "tools/simple_css/CSSRootComponent.h"
#include "tools/tests/simple_css/CssTestSupport.h"

#include <gtest/gtest.h>

namespace connection_table_tests
{
using namespace quor;
using Range = juce::NormalisableRange<double>;

// A controller with two gain effects in its main chain, and room for one panel at a time. The
// controller is declared before the tile, so the tile and its panel are destroyed first. The two
// effect pointers are for looking only: the fixture does not delete them.
struct TableFixture : public ::testing::Test
{
    TableFixture()
    {
        auto* effects = mc.getMainSynthChain()->getEffectChain()->getHandler();
        effects->add (gain = new quor::test::TestGainFx (&mc, "Gain"), nullptr);
        effects->add (other = new quor::test::TestGainFx (&mc, "Other"), nullptr);
    }

    // Builds a tile whose layout names just the panel type and returns the panel inside, or null
    // when the tile holds another kind. The tile owns the panel, and a second call replaces the
    // tile, so a panel from an earlier call must not be used after it.
    template <typename PanelType>
    PanelType* makePanel (const char* type)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("Type", type);
        tile = std::make_unique<FloatingTile> (&mc, nullptr, juce::var (o));
        tile->setSize (400, 300);
        auto* p = dynamic_cast<PanelType*> (tile->getCurrentFloatingPanel());

        if (p != nullptr)
        {
            // The table makes cell components just for rows that fit its visible area, so the
            // panel needs a size before the update or the cell helpers below would find nothing.
            p->setSize (400, 300);
            p->getTable().updateContent();
        }

        return p;
    }

    MidiControllerAutomationHandler& handler() { return mc.getMacroManager().getMidiControlAutomationHandler(); }

    // Goes the way a user does: the parameter is first put up for learning with its range, then
    // the next controller number is tied to it. The second call names no processor, so it depends
    // on the first. The parameter is index 0 in each use.
    void assign (Processor* p, int cc, Range range = { 0.0, 1.0, 0.01 })
    {
        handler().learnParameter (p, 0, range, ValueToTextConverter());
        handler().assignLearnedController (cc);
    }

    /** The value slider of a cell, after the table built its components. */
    static TableFloatingTileBase::ValueSliderColumn* sliderAt (TableFloatingTileBase& t, int row, int column)
    {
        // The table's own lookup takes the column before the row, the reverse of this helper. The
        // result is null when the row has no component there or one of another kind, so callers
        // check it first.
        return dynamic_cast<TableFloatingTileBase::ValueSliderColumn*> (t.getTable().getCellComponent (column, row));
    }

    static TableFloatingTileBase::InvertedButton* switchAt (TableFloatingTileBase& t, int row)
    {
        return dynamic_cast<TableFloatingTileBase::InvertedButton*> (t.getTable().getCellComponent (TableFloatingTileBase::InvertedColumn, row));
    }

    MainController mc;
    quor::test::TestGainFx* gain = nullptr;
    quor::test::TestGainFx* other = nullptr;
    std::unique_ptr<FloatingTile> tile;
};

TEST_F (TableFixture, TheMidiTableListsAssignmentsByControllerNumberUnderItsFiveColumns)
{
    auto* panel = makePanel<MidiLearnPanel> ("MidiLearnPanel");
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getName(), "MIDI Control List");
    EXPECT_EQ (panel->getNumRows(), 0);

    auto& header = panel->getTable().getHeader();
    juce::StringArray titles;
    for (int i = 0; i < header.getNumColumns (true); ++i)
        titles.add (header.getColumnName (header.getColumnIdOfIndex (i, true)));
    EXPECT_EQ (titles, juce::StringArray ({ "CC #", "Parameter", "Inverted", "Min", "Max" }));
    EXPECT_EQ (header.getHeight(), TableFloatingTileBase::headerHeight);

    // The higher number is assigned first, so a table that kept the order of assignment would show
    // 74 in row 0 and fail.
    assign (gain, 74);
    assign (other, 1);
    ASSERT_EQ (panel->getNumRows(), 2);
    EXPECT_EQ (panel->getCellText (0, 1), "1") << "controller 1 before 74, whatever the order of assignment";
    EXPECT_EQ (panel->getCellText (0, 2), getParameterDisplayName (other, 0));
    EXPECT_EQ (panel->getCellText (1, 1), "74");
    EXPECT_EQ (panel->getCellText (1, 3), "");
    EXPECT_EQ (panel->getCellText (5, 1), "") << "past the last entry";
    EXPECT_FALSE (panel->hasEntry (5));
    // A row that does not exist still answers with a usable range that ends at 1.0, so a caller
    // gets no error to handle.
    EXPECT_EQ (panel->getParameterRange (5).end, 1.0);
}

TEST_F (TableFixture, CellsEditOnlyTheirRowAndKeepRangesInOrder)
{
    // Interval 0.1 and skew 0.5 differ from a range's defaults of 0 and 1, so an edit that rebuilt
    // the range from its two ends alone would be noticed below.
    assign (gain, 1, Range (0.0, 1.0, 0.1, 0.5));
    assign (other, 2, Range (0.0, 1.0, 0.1, 0.5));
    auto* panel = makePanel<MidiLearnPanel> ("MidiLearnPanel");
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->getNumRows(), 2);
    panel->getTable().updateContent();

    // The switch toggles one assignment and names its state.
    auto* sw = switchAt (*panel, 1);
    ASSERT_NE (sw, nullptr);
    EXPECT_EQ (sw->button.getButtonText(), "Normal");
    sw->button.triggerClick();
    // A triggered click is delivered through the message loop and not inside the call, so the test
    // pumps messages until the entry changes, for at most five seconds.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return handler().getEntryAt (1).inverted; }, 5000));
    EXPECT_EQ (sw->button.getButtonText(), "Inverted");
    EXPECT_FALSE (handler().getEntryAt (0).inverted);

    // Max above the minimum changes only the end; Min at or above the maximum is refused.
    auto* maxSlider = sliderAt (*panel, 0, TableFloatingTileBase::MaxColumn);
    auto* minSlider = sliderAt (*panel, 0, TableFloatingTileBase::MinColumn);
    ASSERT_NE (maxSlider, nullptr);
    ASSERT_NE (minSlider, nullptr);

    // The synchronous notification runs the slider's listeners before the call returns, so the
    // stored range can be read on the next line without pumping.
    maxSlider->slider.setValue (0.6, juce::sendNotificationSync);
    auto r = handler().getEntryAt (0).parameterRange;
    EXPECT_DOUBLE_EQ (r.end, 0.6);
    EXPECT_DOUBLE_EQ (r.start, 0.0);
    EXPECT_DOUBLE_EQ (r.interval, 0.1);
    EXPECT_DOUBLE_EQ (r.skew, 0.5);

    // The range is now 0.0 to 0.6, so a minimum of 0.8 would turn it round. The edit is dropped
    // and the slider is moved back to the limit it hit.
    minSlider->slider.setValue (0.8, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (handler().getEntryAt (0).parameterRange.start, 0.0) << "refused";
    EXPECT_DOUBLE_EQ (minSlider->slider.getValue(), 0.6) << "the slider shows the maximum";

    minSlider->slider.setValue (0.3, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (handler().getEntryAt (0).parameterRange.start, 0.3);

    // The mirror case, with the range at 0.3 to 0.6: a maximum of 0.2 lies below the minimum, so
    // the end stays at 0.6 and the slider goes to 0.3. It needs the accepted minimum of 0.3 from
    // the step before.
    maxSlider->slider.setValue (0.2, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (handler().getEntryAt (0).parameterRange.end, 0.6) << "Max at or below Min is refused";
    EXPECT_DOUBLE_EQ (maxSlider->slider.getValue(), 0.3);

    // A double-click on Min goes back to the full range's start and stores it.
    EXPECT_TRUE (minSlider->slider.isDoubleClickReturnEnabled());
    // Sets the slider to its own double-click value in place of a real mouse event, which checks
    // both that the value is 0.0 and that it is stored like any other edit.
    minSlider->slider.setValue (minSlider->slider.getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (handler().getEntryAt (0).parameterRange.start, 0.0);
    EXPECT_DOUBLE_EQ (handler().getEntryAt (1).parameterRange.end, 1.0) << "the other row is untouched";
}

TEST_F (TableFixture, DeleteRemovesTheParameterOrExactlyTheRowOfAGoneProcessor)
{
    // Each parameter sits on two controllers, which gives the rows 1, 5, 7 and 9. That is what
    // lets the test tell a delete by parameter from a delete by row.
    assign (gain, 1);
    assign (gain, 5);
    assign (other, 7);
    assign (other, 9);
    auto* panel = makePanel<MidiLearnPanel> ("MidiLearnPanel");
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->getNumRows(), 4);

    // A parameter on two controllers loses both rows.
    panel->deleteKeyPressed (0);
    ASSERT_EQ (handler().getNumEntries(), 2);
    // Rows 1 and 5 went together because both belong to the gain parameter; the entry for
    // controller 7 has moved up to index 0.
    EXPECT_EQ (handler().getEntryAt (0).ccNumber, 7);

    // The processor goes: both rows stay, empty; Delete takes exactly the selected one.
    mc.getMainSynthChain()->getEffectChain()->getHandler()->remove (other, false);
    // The effect has left its chain but is not deleted on the spot. The deletion waits in a queue
    // that the message loop works off, hence the pumping below until none is pending.
    tree_services::processorRemoved (other);
    // Cleared before the messages are pumped, because the effect may be deleted during that time
    // and the fixture's pointer would dangle.
    other = nullptr;
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ModuleListNotifier::getNumPendingDeletions() == 0; }, 5000));

    ASSERT_EQ (panel->getNumRows(), 2);
    EXPECT_EQ (panel->getCellText (0, 1), "");
    EXPECT_EQ (panel->getCellText (1, 2), "");
    // Both remaining rows have lost their processor and look alike, so matching by parameter could
    // take the two at once. Just controller 9 in row 1 may go, and 7 must stay.
    panel->deleteKeyPressed (1);
    ASSERT_EQ (handler().getNumEntries(), 1);
    EXPECT_EQ (handler().getEntryAt (0).ccNumber, 7);

    // Outside the list nothing happens.
    panel->deleteKeyPressed (10);
    EXPECT_EQ (handler().getNumEntries(), 1);
}

TEST_F (TableFixture, WithoutStyleSheetsSelectedRowsAreTintedAndTextsInsetByTwo)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    assign (gain, 3);
    auto* panel = makePanel<MidiLearnPanel> ("MidiLearnPanel");
    ASSERT_NE (panel, nullptr);

    juce::Image selected (juce::Image::ARGB, 100, 20, true);
    {
        // The inner scope ends the drawing context before the pixels are read, so that all its
        // drawing has reached the image.
        juce::Graphics g (selected);
        panel->paintRowBackground (g, 0, 100, 20, true);
    }
    // White at alpha 0x33, which is 51 of 255 or a fifth. The image starts out clear, so the pixel
    // holds the tint itself and no blend with a background.
    EXPECT_EQ (selected.getPixelAt (50, 10).getARGB(), 0x33ffffffu);

    juce::Image unselected (juce::Image::ARGB, 100, 20, true);
    {
        juce::Graphics g (unselected);
        panel->paintRowBackground (g, 0, 100, 20, false);
    }
    EXPECT_EQ (unselected.getPixelAt (50, 10).getAlpha(), 0);

    juce::Image cell (juce::Image::ARGB, 100, 20, true);
    {
        juce::Graphics g (cell);
        panel->paintCell (g, 0, 1, 100, 20, false);
    }

    // Finds the leftmost column with any ink. The break leaves just the inner loop; the outer one
    // stops because the result is no longer negative. When nothing was drawn it stays -1, which
    // fails the lower bound below.
    int firstInkColumn = -1;
    for (int x = 0; x < 100 && firstInkColumn < 0; ++x)
        for (int y = 0; y < 20; ++y)
            if (cell.getPixelAt (x, y).getAlpha() > 0)
            {
                firstInkColumn = x;
                break;
            }

    // The text area starts at x = 2, and a digit may begin a little to the right of that, so up to
    // 4 is accepted.
    EXPECT_GE (firstInkColumn, 2);
    EXPECT_LE (firstInkColumn, 4);
}

TEST_F (TableFixture, TheMacroTableListsMacroByMacroOnlyWhileMacrosAreEnabled)
{
    auto* bc = mc.getMainSynthChain();
    const Range r (0.0, 1.0, 0.25, 2.0);
    bc->getMacroControlData (1)->setMacroName ("Second");
    bc->getMacroControlData (0)->setMacroName ("First");
    // The second macro gets its connection first, so rows in the order of adding would put
    // "Second" on top. The range's interval 0.25 and skew 2.0 are checked again after the edit
    // further down.
    bc->getMacroControlData (1)->addParameter (other, 0, "Other Gain", {}, r, false, false, dispatch::DispatchType::sync);
    bc->getMacroControlData (0)->addParameter (gain, 0, "Gain A", {}, r, false, false, dispatch::DispatchType::sync);

    auto* panel = makePanel<FrontendMacroPanel> ("FrontendMacroPanel");
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getName(), "Macro Edit Table");
    // Both connections exist already, so the zero comes from the switch for the front interface
    // and not from an empty list.
    EXPECT_EQ (panel->getNumRows(), 0) << "macros are not enabled on the front interface";

    // Just the painting needs a display; the checks on rows and edits after this block run without
    // one as well.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
    {
        const auto image = quor::test::paintToImage (*panel);
        int noticePixels = 0;
        // Counts exact matches of the colour. The smoothed edges of the letters have blended
        // colours and are left out, so the limit of 20 is kept low.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() == 0xff682222u)
                    ++noticePixels;
        EXPECT_GT (noticePixels, 20) << "the notice is drawn in 0xFF682222";
    }

    // The same panel shows its rows as soon as the switch is on; it is neither rebuilt nor updated
    // by hand before the count is read.
    mc.getMacroManager().setEnableMacroOnFrontend (true);
    ASSERT_EQ (panel->getNumRows(), 2);
    EXPECT_EQ (panel->getCellText (0, 1), "First") << "macro 1's connections first";
    EXPECT_EQ (panel->getCellText (0, 2), "Gain A");
    EXPECT_EQ (panel->getCellText (1, 1), "Second");
    EXPECT_EQ (panel->getIndexName(), "Source");

    // Min changes only the start; interval and skew stay.
    panel->getTable().updateContent();
    // The range passed in has the default interval 0 and skew 1. The stored one must still read
    // 0.25 and 2.0, so just the two ends are taken over.
    ASSERT_TRUE (panel->setRange (0, Range (0.5, 1.0)));
    const auto stored = bc->getMacroControlData (0)->getParameter (0)->getParameterRange();
    EXPECT_DOUBLE_EQ (stored.start, 0.5);
    EXPECT_DOUBLE_EQ (stored.interval, 0.25);
    EXPECT_DOUBLE_EQ (stored.skew, 2.0);

    // Row 1 is the first connection of the second macro: a table row has to be turned into a macro
    // and an index within that macro.
    panel->setInverted (1, true);
    EXPECT_TRUE (bc->getMacroControlData (1)->getParameter (0)->isInverted());

    // Delete removes the connection from its macro; the change refreshes the table.
    panel->deleteKeyPressed (0);
    // The connection is removed through the message loop, so the count is awaited. Afterwards the
    // second macro's row has moved up to row 0.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return bc->getMacroControlData (0)->getNumParameters() == 0; }, 5000));
    EXPECT_EQ (panel->getNumRows(), 1);
    EXPECT_EQ (panel->getCellText (0, 1), "Second");
}

// Both panels read their rows through one snapshot; a row a panel does not have reads as the
// defaults, whatever the live rows beside it hold, and refuses a range edit.
TEST_F (TableFixture, ARowAPanelDoesNotHaveReadsAsTheDefaultsInEveryPanel)
{
    // Both ends differ from the default range of 0 to 1, and both live rows are inverted below, so
    // a value that leaks from a live row into a missing one cannot pass for a default.
    const Range live (0.2, 0.8);
    assign (gain, 3, live);
    handler().setInvertedAt (0, true);
    auto* bc = mc.getMainSynthChain();
    bc->getMacroControlData (0)->addParameter (gain, 0, "Gain A", {}, live, false, false, dispatch::DispatchType::sync);
    bc->getMacroControlData (0)->getParameter (0)->setInverted (true);

    // One row to ask for that the panel does not have: the panel type, whether macros show on the
    // front, and the row index.
    struct Case
    {
        const char* name;
        const char* type;
        bool macrosOnFront;
        int row;
    };

    // The last case asks for row 0 although a connection is stored there: with macros off the
    // front the panel has no rows at all. The others lie just outside a list of one row, at 1 and
    // at -1.
    const Case cases[] = {
        { "MIDI row past the end", "MidiLearnPanel", false, 1 },
        { "MIDI negative row", "MidiLearnPanel", false, -1 },
        { "macro row past the end", "FrontendMacroPanel", true, 1 },
        { "macro row while macros are off the front", "FrontendMacroPanel", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The controller is shared by the cases and keeps this setting, so it is set anew each
        // time; otherwise the last case would inherit the enabled state of the one before.
        mc.getMacroManager().setEnableMacroOnFrontend (c.macrosOnFront);
        auto* panel = makePanel<TableFloatingTileBase> (c.type);
        ASSERT_NE (panel, nullptr);
        panel->getNumRows();

        // The live row is there, with its own values, so the defaults below are not its.
        if (c.row != 0)
        {
            // Skipped for the case that asks for row 0, since there the live row is itself hidden
            // and this check would fail.
            ASSERT_TRUE (panel->hasEntry (0));
            EXPECT_TRUE (panel->isInverted (0));
            EXPECT_DOUBLE_EQ (panel->getParameterRange (0).start, 0.2);
        }

        EXPECT_FALSE (panel->hasEntry (c.row));
        EXPECT_FALSE (panel->isInverted (c.row));
        EXPECT_EQ (panel->getCellText (c.row, TableFloatingTileBase::SourceColumn), "");
        EXPECT_EQ (panel->getCellText (c.row, TableFloatingTileBase::ParameterColumn), "");

        // The edited range and the full range of a missing row must both fall back to 0 to 1.
        for (const auto& r : { panel->getParameterRange (c.row), panel->getFullRange (c.row) })
        {
            EXPECT_DOUBLE_EQ (r.start, 0.0);
            EXPECT_DOUBLE_EQ (r.end, 1.0);
        }

        // The range 0.4 to 0.6 is a valid one in itself, so the refusal can come from nothing but
        // the row.
        EXPECT_FALSE (panel->setRange (c.row, Range (0.4, 0.6)));
        // The live rows are inverted, so false is the value that would show if the call wrote to
        // one of them by mistake.
        panel->setInverted (c.row, false);
        EXPECT_TRUE (handler().getEntryAt (0).inverted) << "the live rows keep their switch";
        EXPECT_TRUE (bc->getMacroControlData (0)->getParameter (0)->isInverted());
    }
}

} // namespace connection_table_tests

namespace connection_table_tests
{

/** A styled interface around the tile: the root of the sheets the table finds above it. */
struct StyledRoot : public juce::Component,
                    public simple_css::CSSRootComponent
{
    // The clock handed to the base stands still at 0.0. Together with the stopped timer this keeps
    // style transitions from moving between two drawings, so the pixel checks do not depend on
    // time.
    explicit StyledRoot (const juce::String& code) : CSSRootComponent ([] { return 0.0; })
    {
        animator.stopTimer();
        css = quor::simple_css::test::parseSheet (code);
        // The sheets replaced by the line above do not carry the animator of this root, so it is
        // set after the assignment.
        css.setAnimator (&animator);
        setBounds (0, 0, 400, 300);
    }
};

TEST_F (TableFixture, InsideAStyleSheetRootRowsCellsAndTheTableFollowTheirSheets)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    assign (gain, 3);
    assign (other, 4);
    // Margin and padding add up to 15 px on each side, so a table in the 400 by 300 panel is
    // expected at (15, 15) with 400 - 30 = 370 by 300 - 30 = 270.
    StyledRoot root ("tr { background-color: #ff0000; } tr:focus { background-color: #00ff00; } "
                     "td { color: #0000ff; height: 30px; } table { margin: 10px; padding: 5px; }");
    auto* panel = makePanel<MidiLearnPanel> ("MidiLearnPanel");
    ASSERT_NE (panel, nullptr);
    // The helper built the tile on its own, with no styled parent above it. From here on the panel
    // has a root with sheets to find.
    root.addAndMakeVisible (*tile);
    tile->setBounds (root.getLocalBounds());
    panel->setBounds (0, 0, 400, 300);
    panel->getNumRows();
    // Called by hand because setting the bounds a component already has does not call it, and the
    // panel was given the same size before it had a styled parent.
    panel->resized();

    const auto plainRow = quor::test::drawToImage (100, 20, [&] (juce::Graphics& g) { panel->paintRowBackground (g, 1, 100, 20, false); });
    const auto selectedRow = quor::test::drawToImage (100, 20, [&] (juce::Graphics& g) { panel->paintRowBackground (g, 0, 100, 20, true); });
    EXPECT_EQ (plainRow.getPixelAt (50, 10), juce::Colour (0xffff0000)) << "the row's sheet";
    EXPECT_EQ (selectedRow.getPixelAt (50, 10), juce::Colour (0xff00ff00)) << "a selected row draws its focus state";

    // The table sits inside the sheet's margin and padding; the rows are as high as the cell sheet's "M".
    EXPECT_EQ (panel->getTable().getBounds(), juce::Rectangle<int> (15, 15, 370, 270));
    auto td = root.css.getWithAllStates (panel, simple_css::Selector (simple_css::ElementType::TableCell));
    ASSERT_NE (td, nullptr);
    // The expected height is measured with the cell sheet itself and rounded up to whole pixels,
    // so the check does not depend on which font the machine provides.
    EXPECT_EQ (panel->getTable().getRowHeight(), (int) std::ceil (td->getSizeForText ("M").getHeight()));

    // Cell texts in the cell sheet's colour.
    const auto cell = quor::test::drawToImage (100, 30, [&] (juce::Graphics& g) { panel->paintCell (g, 0, 1, 100, 30, false); });
    // Counts clearly blue pixels: the low limit on red keeps white or grey text from being
    // counted, while partly covered letter edges may still pass.
    int blue = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x)
            if (cell.getPixelAt (x, y).getBlue() > 0x80 && cell.getPixelAt (x, y).getRed() < 0x40)
                ++blue;
    EXPECT_GT (blue, 3) << "the controller number in blue";

    // The root is a local and ends before the fixture's tile does. Taking the tile out first means
    // it leaves its parent while the sheets are still alive.
    root.removeChildComponent (tile.get());
}

TEST_F (TableFixture, HeaderButtonAndRangeSliderSheetsFixTheColumnWidths)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    assign (gain, 3);
    // One sheet for each kind of cell: the button rule sets the width of the Inverted column, the
    // class rule that of both Min and Max, and the th rule styles the header.
    StyledRoot root ("th { font-size: 14px; padding: 4px; } button { width: 90px; } .range-slider { width: 110px; }");

    // The tile is inside the root before its table makes cells.
    tile = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (R"({"Type":"MidiLearnPanel"})"));
    // The shared panel helper is not used here, because it updates the table before the tile has a
    // parent and the cells would be made without sheets.
    root.addAndMakeVisible (*tile);
    tile->setBounds (root.getLocalBounds());
    auto* panel = dynamic_cast<MidiLearnPanel*> (tile->getCurrentFloatingPanel());
    ASSERT_NE (panel, nullptr);
    panel->setBounds (0, 0, 400, 300);
    panel->getNumRows();
    panel->getTable().updateContent();
    panel->resized();

    auto& header = panel->getTable().getHeader();
    auto th = root.css.getWithAllStates (panel, simple_css::Selector (simple_css::ElementType::TableHeader));
    // Makes sure the th rule was found at all, so that a failure of the header check below points
    // to the header and not to the sheet.
    ASSERT_NE (th, nullptr);
    EXPECT_EQ (header.getColumnWidth (TableFloatingTileBase::InvertedColumn), 90) << "the button sheet's width";
    EXPECT_EQ (header.getColumnWidth (TableFloatingTileBase::MinColumn), 110);
    EXPECT_EQ (header.getColumnWidth (TableFloatingTileBase::MaxColumn), 110);
    EXPECT_NE (dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&header.getLookAndFeel()), nullptr) << "a th sheet styles the header";

    // A slider cell made under a range-slider sheet shows no text box and draws with the sheets.
    std::unique_ptr<juce::Component> made (panel->refreshComponentForCell (0, TableFloatingTileBase::MinColumn, false, nullptr));
    // No existing component was passed in, so the panel made a new cell. The test owns it, and
    // this pointer is just a typed view of it.
    auto* minCell = dynamic_cast<TableFloatingTileBase::ValueSliderColumn*> (made.get());
    ASSERT_NE (minCell, nullptr);
    EXPECT_EQ (minCell->slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_NE (dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&minCell->slider.getLookAndFeel()), nullptr);
    // Deletes the cell while the panel and the root are still in place; the typed pointer must not
    // be used after this.
    made = nullptr;

    root.removeChildComponent (tile.get());
}

} // namespace connection_table_tests
