// The watch table of a compiled script processor in a window on the test's own X display:
// the screenshot shows the header texts over their columns, a pinned row's tint and the
// selected row's outline; real clicks expand a row, a right click and keys pin a row and open
// an object's JSON view, and typing in the search box filters the rows.
#include "KeysWhenAMenuOpens.h"
#include "ScreenInputSupport.h"
#include "components/panels/JSONEditor.h"
#include "components/script_debug/ScriptWatchTable.h"
#include "quor_test/ScreenGrab.h"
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

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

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
    ASSERT_TRUE (test::xdo ({ "mousemove", "0", "0" }));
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
        ASSERT_TRUE (test::xdo ({ "mousemove", "--sync", juce::String (table.localPointToGlobal (rowCentre (rowOf ("count"), 200)).x),
                                  juce::String (table.localPointToGlobal (rowCentre (rowOf ("count"), 200)).y) }));
        ASSERT_TRUE (test::xdo ({ "click", "3" }));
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
        return near (pinnedPixel, pinnedTint) && near (outline, juce::Colour (0xff90ffb1));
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
        ASSERT_TRUE (test::xdo ({ "mousemove", "--sync", juce::String (pos.x), juce::String (pos.y) }));
        ASSERT_TRUE (test::xdo ({ "click", "3" }));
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
    ASSERT_TRUE (test::xdo ({ "windowfocus", "--sync", handle }));
    ASSERT_TRUE (test::xdo ({ "type", "--delay", "60", "gai" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return table.getSearchText() == "gai" && table.getNumRows() == 2; }, 20000))
        << table.getSearchText() << " " << table.getNumRows();
    EXPECT_EQ (table.getRow (0)->name, "count");
    EXPECT_EQ (table.getRow (1)->name, "gain");

    table.removeFromDesktop();
}

} // namespace
} // namespace quor
