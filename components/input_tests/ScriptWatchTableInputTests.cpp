// The watch table of a compiled script processor in a window on the test's own X display:
// the screenshot shows the header texts over their columns, a pinned row's tint and the
// selected row's outline; real clicks expand a row, a right click and keys pin a row and open
// an object's JSON view, and typing in the search box filters the rows.
#include "KeysWhenAMenuOpens.h"
#include "ScreenInputSupport.h"
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "components/panels/JSONEditor.h"
#include "components/script_debug/ScriptWatchTable.h"
#include "quor_test/ScreenGrab.h"
#include "quor_test/PixelCount.h"
#include "scripting/content/ScriptingApiContent.h"
#include "scripting/processors/ScriptComponentEditNotifier.h"
#include "scripting/tests/ScriptProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using script_processor_test::compileAndWait;
using script_processor_test::InterfaceProcessor;
using script_processor_test::makeScript;

/** Pixels of the area that differ from its top-left pixel by more than 60 in a channel. */
int countMarks (const juce::Image& screen, juce::Rectangle<int> area)
{
    const auto base = screen.getPixelAt (area.getX(), area.getY());
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = screen.getPixelAt (x, y);

            if (std::abs (c.getRed() - base.getRed()) > 60 || std::abs (c.getGreen() - base.getGreen()) > 60
                || std::abs (c.getBlue() - base.getBlue()) > 60)
                ++n;
        }

    return n;
}

using test::isNearColour;

juce::String colourText (juce::Colour c) { return c.toDisplayString (false); }

TEST (ScriptWatchTableOnScreen, HeaderPinSelectionExpandSearchAndPopupByRealInput)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    MainController mc;
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (makeScript ("const var gain = 0.5;\nreg count = 1;\n"
                                                        "var data = { \"inner\": 3, \"other\": 4 };\n"))) << p.getLastParseError();
    ASSERT_TRUE (compileAndWait (p).r.wasOk());

    ScriptWatchTable table (&p);
    table.setOpaque (true);
    table.backgroundColour = juce::Colour (0xff222222);
    table.setBounds (100, 100, 600, 620); // tall enough for every row

    // "View in popup" shows the component in a window of its own.
    std::unique_ptr<juce::Component> popup;
    table.popupCallback = [&popup] (juce::Component* c, juce::Component*, juce::Point<int>)
    {
        popup.reset (c);
        popup->setTopLeftPosition (720, 100);
        popup->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        popup->setVisible (true);
    };

    table.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    table.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return table.isShowing() && table.getPeer() != nullptr; }, 30000));
    table.rebuildAll();

    const auto rowOf = [&table] (const juce::String& name)
    {
        for (int i = 0; i < table.getNumRows(); ++i)
            if (table.getRow (i)->name == name)
                return i;

        return -1;
    };

    auto& list = table.getTable();
    const auto rowCentre = [&] (int row, int x) { return list.getBounds().getTopLeft() + juce::Point<int> (x, list.getHeaderHeight() + row * list.getRowHeight() + list.getRowHeight() / 2); };
    ASSERT_GE (rowOf ("data"), 0);

    // A real click left of x = 30 on the object's row expands it.
    ASSERT_TRUE (test::xdotool ({ "mousemove", "0", "0" }));
    ASSERT_TRUE (test::clickAt (table, rowCentre (rowOf ("data"), 10)));
    const auto names = [&table]
    {
        juce::StringArray n;

        for (int i = 0; i < table.getNumRows(); ++i)
            n.add (table.getRow (i)->name);

        return n.joinIntoString ("|");
    };
    ASSERT_TRUE (test::pumpUntil ([&] { return rowOf (" inner") >= 0 || rowOf (" data.inner") >= 0; }, 10000))
        << names() << " expanded: " << table.viewSettings.expandedEntries.joinIntoString ("|");
    EXPECT_TRUE (table.viewSettings.expandedEntries.contains ("data"));

    // A right click on "count" and the keys to "Pin value" (past the disabled "View in popup"
    // and "Set as root"): the row shows in the pinned section at the top.
    {
        test::KeysWhenAMenuOpens keys ({ "Down", "Down", "Return" });
        ASSERT_TRUE (test::xdotool ({ "mousemove", "--sync", juce::String (table.localPointToGlobal (rowCentre (rowOf ("count"), 200)).x),
                                  juce::String (table.localPointToGlobal (rowCentre (rowOf ("count"), 200)).y) }));
        ASSERT_TRUE (test::xdotool ({ "click", "3" }));
        ASSERT_TRUE (test::pumpUntil ([&] { return table.viewSettings.pinnedEntries.contains ("count"); }, 20000));
    }

    ASSERT_EQ (table.getRow (0)->name, "count");
    EXPECT_EQ (rowOf ("count"), 0);
    EXPECT_EQ (list.getNumSelectedRows(), 0);

    // Select the row of "gain" with a real click.
    const auto gainRow = [&] { for (int i = 1; i < table.getNumRows(); ++i) if (table.getRow (i)->name == "gain") return i; return -1; }();
    ASSERT_GE (gainRow, 1);
    ASSERT_TRUE (test::clickAt (table, rowCentre (gainRow, 300)));
    ASSERT_TRUE (test::pumpUntil ([&] { return list.isRowSelected (gainRow); }, 10000));

    // The screenshot: the header texts over their columns, none over the first; the pinned
    // row's tint blended over the background; the selected row's outline.
    const auto area = table.getScreenBounds();
    auto& header = list.getHeader();
    const auto pinnedTint = table.backgroundColour.overlaidWith (juce::Colour (0x0d90ffb1));
    const auto headerCell = [&] (int columnId)
    {
        return header.getColumnPosition (header.getIndexOfColumnId (columnId, true)).translated (0, list.getY()).reduced (1, 3);
    };

    juce::Image screen;
    const auto shown = [&]
    {
        screen = test::grabScreen (area);

        if (! screen.isValid())
            return false;

        for (const auto id : { ScriptWatchTable::typeColumn, ScriptWatchTable::dataTypeColumn, ScriptWatchTable::nameColumn, ScriptWatchTable::valueColumn })
            if (countMarks (screen, headerCell (id)) < 10)
                return false;

        const auto pinnedPixel = screen.getPixelAt (header.getColumnPosition (3).getRight() - 4, rowCentre (0, 0).y + 4);
        const auto outline = screen.getPixelAt (0, rowCentre (gainRow, 0).y);
        return isNearColour (pinnedPixel, pinnedTint) && isNearColour (outline, juce::Colour (0xff90ffb1));
    };

    ASSERT_TRUE (test::pumpUntil (shown, 20000))
        << "pinned " << colourText (screen.getPixelAt (header.getColumnPosition (3).getRight() - 4, rowCentre (0, 0).y + 4))
        << " expected " << colourText (pinnedTint) << ", outline " << colourText (screen.getPixelAt (0, rowCentre (gainRow, 0).y));
    EXPECT_LT (countMarks (screen, headerCell (ScriptWatchTable::expandColumn)), 3) << "the first column has no title";

    // A right click on the object's row and the first enabled item, "View in popup": its JSON
    // view opens with the object's properties.
    {
        test::KeysWhenAMenuOpens keys ({ "Down", "Return" });
        const auto pos = table.localPointToGlobal (rowCentre (rowOf ("data"), 200));
        ASSERT_TRUE (test::xdotool ({ "mousemove", "--sync", juce::String (pos.x), juce::String (pos.y) }));
        ASSERT_TRUE (test::xdotool ({ "click", "3" }));
        ASSERT_TRUE (test::pumpUntil ([&] { return popup != nullptr && popup->isShowing(); }, 20000));
    }

    EXPECT_EQ (popup->getName(), "Show Object: data");
    auto* json = dynamic_cast<JSONEditor*> (popup.get());
    ASSERT_NE (json, nullptr);
    EXPECT_EQ ((int) juce::JSON::parse (json->getText())["other"], 4);
    popup.reset();

    // Typing in the search box filters the rows: the pinned row, then the match.
    ASSERT_TRUE (test::click (table.getSearchBox()));
    ASSERT_TRUE (test::pumpUntil ([&] { return table.getSearchBox().hasKeyboardFocus (false); }, 10000));
    const auto handle = juce::String ((juce::pointer_sized_uint) table.getPeer()->getNativeHandle());
    ASSERT_TRUE (test::xdotool ({ "windowfocus", "--sync", handle }));
    ASSERT_TRUE (test::xdotool ({ "type", "--delay", "60", "gai" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return table.getSearchText() == "gai" && table.getNumRows() == 2; }, 20000))
        << table.getSearchText() << " " << table.getNumRows();
    EXPECT_EQ (table.getRow (0)->name, "count");
    EXPECT_EQ (table.getRow (1)->name, "gain");

    table.removeFromDesktop();
}

/** A panel connected to one processor, holding the watch table as its only child. */
struct ConnectedPanel : public PanelWithProcessorConnection
{
    explicit ConnectedPanel (FloatingTile* parent) : PanelWithProcessorConnection (parent) {}

    juce::Identifier getPanelTypeId() const override { return "ConnectedTestPanel"; }
    juce::Identifier getProcessorTypeId() const override { return "ScriptProcessor"; }
    juce::Component* createContentFor (int) override { return nullptr; }
    void listConnectableProcessors (juce::StringArray&) override {}
};

/** The names of the components in the interface designer's selection, in order. */
juce::String selectedNames (MainController& mc)
{
    juce::StringArray names;

    for (auto* c : mc.getScriptComponentEditNotifier().getSelection())
        if (auto* h = dynamic_cast<ScriptComponentEditHandle*> (c); h != nullptr && h->getComponent() != nullptr)
            names.add (h->getComponent()->getName().toString());

    return names.joinIntoString ("|");
}

// A real double-click on a row: a script interface component becomes the only one selected
// for editing (the knob replaces the panel selected before); a row of a plain value or of a
// component inside a panel connected to one processor leaves the selection as it was.
TEST (ScriptWatchTableOnScreen, DoubleClickOnAComponentRowSelectsItForEditing)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    MainController mc;
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (makeScript ("const var knob = Content.addKnob(\"Knob1\", 0, 0);\n"
                                                        "const var panel = Content.addPanel(\"Panel1\", 0, 60);\n"
                                                        "const var gain = 0.5;\n"))) << p.getLastParseError();
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    auto* content = p.getScriptingContent();
    ASSERT_NE (content, nullptr);
    auto* knob = content->getComponentWithName ("Knob1");
    auto* panel = content->getComponentWithName ("Panel1");
    ASSERT_TRUE (knob != nullptr && panel != nullptr);

    auto& notifier = mc.getScriptComponentEditNotifier();
    notifier.selectOnly (panel->getEditHandle());
    ASSERT_EQ (selectedNames (mc), "Panel1");

    ScriptWatchTable table (&p);
    table.setOpaque (true);
    table.setBounds (100, 100, 600, 400);
    table.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    table.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return table.isShowing() && table.getPeer() != nullptr; }, 30000));
    table.rebuildAll();

    auto& list = table.getTable();
    const auto rowOf = [&table] (const juce::String& name)
    {
        for (int i = 0; i < table.getNumRows(); ++i)
            if (table.getRow (i)->name == name)
                return i;

        return -1;
    };
    // Counts the double-clicks that reached the table: JUCE calls a component's own handler
    // before the listeners, so once the count rose the table has acted on the click.
    struct DoubleClicks : public juce::MouseListener
    {
        void mouseDoubleClick (const juce::MouseEvent&) override { ++count; }
        int count = 0;
    } doubleClicks;
    table.addMouseListener (&doubleClicks, true);

    const auto doubleClickRow = [&] (const juce::String& name)
    {
        const auto row = rowOf (name);
        const auto before = doubleClicks.count;

        if (row < 0)
            return false;

        const auto local = list.getBounds().getTopLeft() + juce::Point<int> (300, list.getHeaderHeight() + row * list.getRowHeight() + list.getRowHeight() / 2);
        const auto pos = table.localPointToGlobal (local);
        return test::xdotool ({ "mousemove", "--sync", juce::String (pos.x), juce::String (pos.y) })
               && test::pumpUntil ([&] { return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() == pos; }, 5000)
               && test::xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" })
               && test::pumpUntil ([&] { return doubleClicks.count > before; }, 10000);
    };

    // A plain value: nothing changes (the row is selected by the click all the same).
    ASSERT_TRUE (doubleClickRow ("gain"));
    EXPECT_EQ (selectedNames (mc), "Panel1");

    // The knob's row: the knob alone is selected.
    const auto names = [&table]
    {
        juce::StringArray n;

        for (int i = 0; i < table.getNumRows(); ++i)
            n.add (table.getRow (i)->name);

        return n.joinIntoString ("|");
    };
    ASSERT_TRUE (doubleClickRow ("knob")) << names() << " double-clicks " << doubleClicks.count << " selected rows " << list.getNumSelectedRows() << " first " << list.getSelectedRow (0);
    ASSERT_TRUE (test::pumpUntil ([&] { return selectedNames (mc) == "Knob1"; }, 10000)) << selectedNames (mc);
    EXPECT_TRUE (notifier.isCurrentProcessor (&p));
    table.removeFromDesktop();

    // The same table inside a panel that shows one processor: the panel's row selects nothing.
    FloatingTile tile (&mc, nullptr, juce::var());
    ConnectedPanel connected (&tile);
    connected.setOpaque (true);
    connected.setBounds (100, 100, 600, 400);
    connected.addAndMakeVisible (table);
    table.setBounds (connected.getLocalBounds());
    connected.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    connected.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return table.isShowing() && connected.getPeer() != nullptr; }, 30000));
    ASSERT_TRUE (doubleClickRow ("panel"));
    EXPECT_EQ (selectedNames (mc), "Knob1");
    connected.removeChildComponent (&table);
    connected.removeFromDesktop();
    table.removeMouseListener (&doubleClicks);
}

} // namespace
} // namespace quor

namespace quor
{
namespace
{
TEST (ScriptWatchTableOnScreen, AHugeTextShowsItsBeginningAndARealHoverOpensItsBoxCut)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    // A text of 84 MB in a row: the value cell shows its first characters, and a real mouse move
    // over the cell opens the hover box with the cut text (it took 0.3 s to measure and 0.8 s
    // to draw at each move and paint before).
    MainController mc;
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (makeScript ("var hugeText = 'abcdefghij';\nfor (i = 0; i < 23; i++) hugeText = hugeText + hugeText;\n"))) << p.getLastParseError();
    ASSERT_TRUE (compileAndWait (p, 60000).r.wasOk());

    ScriptWatchTable table (&p);
    table.setOpaque (true);
    table.setBounds (100, 100, 600, 300);
    table.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    table.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return table.isShowing() && table.getPeer() != nullptr; }, 30000));
    table.rebuildAll();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! table.isRebuildRunning(); }, 30000));
    table.setSearchText ("hugeText");

    int row = -1;

    for (int i = 0; i < table.getNumRows(); ++i)
        row = table.getRow (i)->name == "hugeText" ? i : row;

    ASSERT_GE (row, 0);
    auto& list = table.getTable();
    const auto cell = table.getLocalArea (&list, list.getCellPosition (ScriptWatchTable::valueColumn, row, true));

    // The value cell has text in it.
    juce::Image screen;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        screen = test::grabScreen (table.getScreenBounds());
        return screen.isValid() && countMarks (screen, cell.reduced (2, 4)) > 40;
    }, 20000)) << "the value's first characters";

    const auto centre = table.localPointToGlobal (cell.getCentre());
    ASSERT_TRUE (test::xdotool ({ "mousemove", "--sync", juce::String (centre.x - 5), juce::String (centre.y) }));
    ASSERT_TRUE (test::xdotool ({ "mousemove", "--sync", juce::String (centre.x), juce::String (centre.y) }));
    ASSERT_TRUE (test::pumpUntil ([&] { return table.getTooltipInfo() != nullptr && table.getTooltipInfo()->visible; }, 20000));
    EXPECT_EQ (table.getTooltipInfo()->text.length(), maxShownValueLength + 3);
    EXPECT_TRUE (table.getTooltipInfo()->text.startsWith ("abcdefghij"));
    EXPECT_TRUE (table.getTooltipInfo()->text.endsWith ("..."));

    table.removeFromDesktop();
}
} // namespace
} // namespace quor
