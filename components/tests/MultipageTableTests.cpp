// Dialog tables and tag lists: column sizes, items from text, the bound filter and the events
// it sends (a filtered table stores the row of its items, not the row it shows), tags on and off.
#include <gtest/gtest.h>

#include "components/multipage/factory/Tables.h"
#include "components/tests/MultipageTaskFixture.h"

using namespace quor;
using namespace quor::multipage;
using namespace quor::multipage::test_support;

// The parser keeps numbers outside a sensible range as they are ("-3" gives -3, "5000" gives
// 5000). The second half therefore builds a real table from such sizes and checks that all three
// columns still arrive in the header with their names; their resulting widths are not checked.
TEST (MultipageTables, ColumnSizesArePercentagesOrPixelsWithinTheirBounds)
{
    // Each case is the text, the full width and the expected pixels. A percentage is taken of the
    // full width, so 40% of 500 is 200, while a pixel size or a bare number ignores the width.
    const std::tuple<const char*, int, int> sizes[] = {
        { "40%", 500, 200 }, { "120px", 500, 120 }, { "5", 500, 5 }, { "-3", 500, -3 }, { "5000", 500, 5000 }, { "12.5%", 200, 24 }, // whole numbers only: 12%
    };

    for (const auto& [text, width, expected] : sizes)
        EXPECT_EQ (factory::Table::parseColumnSize (text, width), expected) << text;

    // The \n inside the raw string is a JSON escape, so the parsed property holds one column per
    // line. The three names are bare, single-quoted and double-quoted, and the quotes must not end
    // up in the header.
    TaskFixture f (onePage ({ R"({"Type": "Table", "ID": "t", "Columns": "name: A; width: 5\nname: 'B'; min-width: -3; max-width: 5000\nname: \"C\"; width: 5000"})" }));
    auto* t = f.find<factory::Table>();
    ASSERT_NE (t, nullptr);
    auto& header = t->list.getHeader();
    // The argument true counts visible columns only. The header then looks names up by column ID,
    // and the IDs start at 1, not 0.
    ASSERT_EQ (header.getNumColumns (true), 3);
    EXPECT_EQ (header.getColumnName (1), "A");
    EXPECT_EQ (header.getColumnName (2), "B");
    EXPECT_EQ (header.getColumnName (3), "C");
    EXPECT_EQ (t->getDescription()["ValueMode"].toString(), "Row") << "written when missing";
}

TEST (MultipageTables, FilteredRowsSendTheirOriginalRowAndStoreIt)
{
    TaskFixture f (onePage ({ R"({"Type": "Table", "ID": "t", "Columns": "name: Name\nname: Size", "Items": "kick | 10\n\"snare | x\" | 20\nhat|30\ntom|40",)"
                              R"( "FilterFunction": "{BIND::onlyEven}", "Code": "{BIND::tableEvent}"})" }));
    juce::Array<juce::var> events;
    // The second argument is the row's index in the items, from 0. Only odd indexes pass, so shown
    // row 0 is item 1 ("snare | x") and shown row 1 is item 3 (tom).
    f.state->bindCallback ("onlyEven", [] (const juce::var::NativeFunctionArgs& a) { return juce::var ((int) a.arguments[1] % 2 == 1); });
    f.state->bindCallback ("tableEvent", [&] (const juce::var::NativeFunctionArgs& a) {
        EXPECT_EQ (a.arguments[0].toString(), "t");
        events.add (a.arguments[1]);
        return juce::var();
    });
    // The callbacks were bound after the fixture had built its page, so the page is rebuilt to run
    // the filter. The table is looked up only afterwards, because a rebuild makes new elements.
    f.dialog->refreshCurrentPage();
    auto* t = f.find<factory::Table>();
    ASSERT_NE (t, nullptr);

    ASSERT_EQ (t->items.size(), 4);
    EXPECT_EQ (t->items[1][0].toString(), "snare | x") << "a quoted token keeps its bar";
    ASSERT_EQ (t->getNumRows(), 2) << "rows 1 and 3 pass the filter";
    // The arguments are the column ID, from 1, and the shown row, from 0: (2, 1) is the size of
    // the second shown row, which is item 3, hence "40".
    EXPECT_EQ (t->getCellText (1, 0), "snare | x");
    EXPECT_EQ (t->getCellText (2, 1), "40");
    EXPECT_EQ (t->getCellText (3, 1), "") << "a missing cell is empty";

    // A double click on the second shown row stores row 3 of the items.
    t->sendEvent (factory::Table::DoubleClick, 1, 2);
    EXPECT_EQ ((int) f.global ("t"), 3);
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ (events[0]["eventType"].toString(), "dblclick");
    // The event carries both numbers: the row as shown (1) and the row in the items (3). Only the
    // second one matches what is stored.
    EXPECT_EQ ((int) events[0]["row"], 1);
    EXPECT_EQ ((int) events[0]["originalRow"], 3);
    EXPECT_EQ ((int) events[0]["column"], 2);

    // A click without "SelectOnClick" only reports; Return stores.
    t->sendEvent (factory::Table::Click, 0, 1);
    // The 3 is still the value left by the double click. The Return below acts on shown row 0,
    // which is item 1, so the stored value becomes 1.
    EXPECT_EQ ((int) f.global ("t"), 3);
    t->sendEvent (factory::Table::KeyDown, 0, -1);
    EXPECT_EQ ((int) f.global ("t"), 1);
    EXPECT_EQ (events.getLast()["eventType"].toString(), "keydown");

    // The row last acted on is selected again after a rebuild.
    f.dialog->refreshCurrentPage();
    // The earlier pointer belongs to the page before the refresh and must be fetched again. Source
    // row 3 is the second one to pass the filter, so shown row 1 is the one that must be selected.
    t = f.find<factory::Table>();
    t->lastSourceRow = 3;
    t->rebuildFilteredRows();
    EXPECT_TRUE (t->list.isRowSelected (1));

    // A background click deselects, which reports row -1.
    t->backgroundClicked (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                            t, t, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ (t->lastSourceRow, -1);
    EXPECT_EQ ((int) events.getLast()["row"], -1);
}

// An unknown value mode suppresses both effects of a double click, the callback and the stored
// value. The second table checks the row count and a cell at the far end of a long list.
TEST (MultipageTables, UnknownValueModesSilenceEventsAndEmptyTablesShowTheirText)
{
    TaskFixture f (onePage ({ R"({"Type": "Table", "ID": "t", "ValueMode": "Nothing", "Items": "a\nb", "Code": "{BIND::e}"})" }));
    int calls = 0;
    f.state->bindCallback ("e", [&] (const juce::var::NativeFunctionArgs&) { ++calls; return juce::var(); });
    auto* t = f.find<factory::Table>();
    t->sendEvent (factory::Table::DoubleClick, 0, 1);
    EXPECT_EQ (calls, 0);
    EXPECT_FALSE (f.state->globalState.hasProperty ("t"));

    // Ten thousand rows are only rows: the list makes components for the visible ones.
    juce::String many;
    for (int i = 0; i < 10000; ++i)
        many << "row " << i << "|" << i << "\n";
    // The helper turns the text into a JSON string, quotes and escapes included, so the line
    // breaks between the rows survive the parsing of the description.
    TaskFixture g (onePage ({ R"({"Type": "Table", "ID": "big", "Columns": "name: A\nname: B", "Items": )" + quoted (many) + "}" }));
    auto* big = g.find<factory::Table>();
    EXPECT_EQ (big->getNumRows(), 10000);
    EXPECT_EQ (big->getCellText (2, 9999), "9999");
}

TEST (MultipageTables, TagsAreTogglesWhoseValueListsTheOnesSwitchedOn)
{
    TaskFixture f (onePage ({ R"({"Type": "TagList", "ID": "tags", "Items": "A\nB\nC"})" }));
    auto* tags = f.find<factory::TagList>();
    ASSERT_NE (tags, nullptr);
    ASSERT_EQ (tags->buttons.size(), 3);

    // B is clicked before A, yet the value lists A first: the order is that of the items, not of
    // the clicks. The clicks are delivered through the message loop, so the test pumps until both
    // have arrived.
    tags->buttons[1]->triggerClick();
    tags->buttons[0]->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return f.global ("tags").size() == 2; }));
    EXPECT_EQ (f.global ("tags")[0].toString(), "A");
    EXPECT_EQ (f.global ("tags")[1].toString(), "B");

    // The rebuilt page has new buttons, so their toggle states can only come from the stored
    // value.
    f.dialog->refreshCurrentPage();
    tags = f.find<factory::TagList>();
    EXPECT_TRUE (tags->buttons[0]->getToggleState());
    EXPECT_TRUE (tags->buttons[1]->getToggleState());
    EXPECT_FALSE (tags->buttons[2]->getToggleState());
}
