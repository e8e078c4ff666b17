// The components of script table cells: buttons, sliders and combo boxes made from the
// column list and the cell values, their updates while rows change, and a user change
// reaching both the row object and the script's table callback.

#include "ScriptDisplayTestSupport.h"
#include "components/script_display/ScriptTableCells.h"
#include "components/widgets/QuToggleButton.h"
#include "scripting/content/ScriptedViewport.h"

namespace quor
{
namespace script_display_tests
{
namespace
{
using Helpers = ComponentUpdateHelpers;
using ShiftSlider = ComponentUpdateHelpers::ShiftSlider;

// Cells are addressed in two ways below: components by column id counting from 1 ("on" is 2,
// "pick" is 5), model values by column index counting from 0 ("on" is 1, "pick" is 4). Row i
// starts with "on" false, "mode" true for row 1 alone, "gain" equal to i and "pick" equal to i %
// 3, so rows 0 to 3 hold the picks 0, 1, 2, 0.
const char* cellScript =
    "const var T = Content.addViewport(\"T\", 0, 0);\n"
    "T.set(\"width\", 460); T.set(\"height\", 200);\n"
    "T.setTableMode({\"RowHeight\": 30});\n"
    "T.setTableColumns([{\"ID\": \"name\", \"Width\": 60},\n"
    "  {\"ID\": \"on\", \"Type\": \"Button\", \"Text\": \"Go\", \"Width\": 80},\n"
    "  {\"ID\": \"mode\", \"Type\": \"Button\", \"Toggle\": true, \"Width\": 60},\n"
    "  {\"ID\": \"gain\", \"Type\": \"Slider\", \"Width\": 120, \"MinValue\": 0, \"MaxValue\": 10, \"StepSize\": 1},\n"
    "  {\"ID\": \"pick\", \"Type\": \"ComboBox\", \"ValueMode\": \"Index\", \"items\": [\"A\", \"B\", \"C\"], \"Width\": 100}]);\n"
    "var rows = [];\n"
    "for (i = 0; i < 4; i++) rows.push({\"name\": \"r\" + i, \"on\": false, \"mode\": i == 1, \"gain\": i, \"pick\": i % 3});\n"
    "T.setTableRowData(rows);\n"
    "T.setTableCallback(function(e) { Test.hit(\"t\", e); });\n";

/** The display on the desktop, so presses go through the window's peer. */
struct CellDisplay : public Display
{
    // The base class runs the script first, so the table exists by the time its widget is looked
    // up here.
    CellDisplay() : Display (cellScript)
    {
        // This creates the peer that mouse() sends its events to; without it getPeer() would
        // return null.
        cc->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        cc->setVisible (true);
        table = widgetAs<juce::TableListBox> ("T");
    }

    // Runs before the base class is torn down, so cc is still alive when its window goes.
    ~CellDisplay() { cc->removeFromDesktop(); }

    // Requires "T" to be a viewport in table mode, as cellScript sets it up.
    ScriptTableListModel& model() { return *dynamic_cast<ScriptedViewport*> (component ("T"))->getTableModel(); }

    // Gives null both when the cell has no component yet and when the component is of another
    // type. The tests use it for both: as the condition to wait for and as the type check.
    template <class T>
    T* cell (int columnId, int row) { return dynamic_cast<T*> (table->getCellComponent (columnId, row)); }

    // Sends one event at a position local to c, converted to cc, which the peer belongs to. The
    // modifiers decide its meaning: a button flag presses, empty modifiers after a press release,
    // and empty modifiers otherwise only move.
    void mouse (juce::Component& c, juce::Point<int> pos, juce::ModifierKeys mods)
    {
        const auto at = cc->getLocalPoint (&c, pos).toFloat();
        // The added time grows by a second with each event, so two clicks in quick succession are
        // not counted as a double click.
        cc->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, 0.0f, 0.0f,
                                         juce::Time::currentTimeMillis() + (eventTime += 1000));
    }

    // Turns the hits recorded so far into lines of type, row index, column ID and value, such as
    // "Button 1 on true".
    juce::StringArray events() const
    {
        juce::StringArray texts;
        for (auto& h : p->hitsNamed ("t"))
        {
            const auto& e = h.value;
            const auto v = e["value"];
            texts.add (e["Type"].toString() + " " + e["rowIndex"].toString() + " " + e["columnID"].toString() + " "
                       + (v.isBool() ? juce::String ((bool) v ? "true" : "false") : v.toString()));
        }
        return texts;
    }

    // n is the total since the display was made, not the number of new events; callers therefore
    // take the size before acting and wait for that plus one.
    bool waitForEvents (int n) { return test::pumpUntil ([&] { return events().size() >= n; }, 5000); }

    // Owned by the component tree in cc, not by this struct.
    juce::TableListBox* table = nullptr;
    juce::int64 eventTime = 0;
};

// Checks what the cells hold after the first row data, then replaces the rows and checks the same
// cells again.
TEST (ScriptTableCells, TheColumnTypesGetAButtonASliderNamedByIdAndRowAndAComboBox)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    CellDisplay d;
    ASSERT_NE (d.table, nullptr);
    // Cell components appear only once messages are pumped. Waiting for the slider in the last row
    // means the rows above have been filled too.
    ASSERT_TRUE (test::pumpUntil ([&] { return d.cell<ShiftSlider> (4, 3) != nullptr; }));

    // Text cells are only drawn (the table puts an empty placeholder of its own there).
    EXPECT_EQ (d.cell<juce::Button> (1, 0), nullptr);
    EXPECT_EQ (d.cell<juce::Slider> (1, 0), nullptr);
    EXPECT_EQ (d.cell<juce::ComboBox> (1, 0), nullptr);

    auto* go = d.cell<MomentaryToggleButton> (2, 1);
    ASSERT_NE (go, nullptr);
    EXPECT_EQ (go->getButtonText(), "Go");
    EXPECT_TRUE (go->isMomentary);
    EXPECT_EQ ((int) go->getProperties()["RowIndex"], 1);

    auto* mode = d.cell<MomentaryToggleButton> (3, 1);
    ASSERT_NE (mode, nullptr);
    // The "mode" column gives no "Text", so the button shows the default caption.
    EXPECT_EQ (mode->getButtonText(), "Button");
    // "Toggle" in the column makes the difference: "on" lacks it and is momentary, "mode" has it
    // and latches.
    EXPECT_FALSE (mode->isMomentary);
    EXPECT_TRUE (mode->getToggleState());
    EXPECT_FALSE (d.cell<MomentaryToggleButton> (3, 2)->getToggleState());

    auto* gain = d.cell<ShiftSlider> (4, 3);
    EXPECT_EQ (gain->getName(), "gain3");
    EXPECT_EQ (gain->getValue(), 3.0);
    EXPECT_EQ (gain->getMinimum(), 0.0);
    EXPECT_EQ (gain->getMaximum(), 10.0) << "the range comes from the column when the value is none";
    EXPECT_EQ (gain->getInterval(), 1.0);
    EXPECT_EQ (gain->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (gain->isScrollWheelEnabled());
    EXPECT_FALSE (gain->isDoubleClickReturnEnabled()) << "no defaultValue, no reset";

    auto* pick = d.cell<juce::ComboBox> (5, 2);
    ASSERT_NE (pick, nullptr);
    EXPECT_EQ (pick->getName(), "pick2");
    EXPECT_EQ (pick->getNumItems(), 3);
    EXPECT_EQ (pick->getText(), "C"); // "Index" mode, value 2
    // Combo box ids start at 1 and id 0 means no selection, so an index of 0 passed on as an id
    // would leave the box blank.
    EXPECT_EQ (d.cell<juce::ComboBox> (5, 0)->getText(), "A") << "index 0 is the first item";

    // New rows update the components in place: values, toggle states and the row index.
    ASSERT_TRUE (d.runAndWait ("rows = [];\n"
                               "for (i = 0; i < 4; i++) rows.push({\"name\": \"n\" + i, \"on\": false, \"mode\": i != 1, \"gain\": 9 - i, \"pick\": 1});\n"
                               "T.setTableRowData(rows);",
                               [&] { return d.cell<ShiftSlider> (4, 3) != nullptr && d.cell<ShiftSlider> (4, 3)->getValue() == 6.0; }));
    // The new rows set "mode" to i != 1, which flips row 1 from true to false. The wait before
    // this ended when the slider in row 3 showed 9 - 3 = 6.
    EXPECT_FALSE (d.cell<MomentaryToggleButton> (3, 1)->getToggleState());
    EXPECT_EQ (d.cell<juce::ComboBox> (5, 2)->getText(), "B");
    EXPECT_TRUE (d.events().isEmpty()) << "updates from the rows send nothing";
}

// For each kind of cell the change is made, the event awaited, and then the text of the event and
// the value in the model are compared.
TEST (ScriptTableCells, UserChangesWriteTheRowObjectAndSendTheCellEvents)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    CellDisplay d;
    ASSERT_TRUE (test::pumpUntil ([&] { return d.cell<juce::ComboBox> (5, 0) != nullptr; }));
    const auto down = juce::ModifierKeys::leftButtonModifier;

    // A momentary button: true while pressed, false on release; the row object follows.
    auto* go = d.cell<MomentaryToggleButton> (2, 1);
    const auto centre = go->getLocalBounds().getCentre();
    // The pointer is moved over the button before the press, as a real mouse would be.
    d.mouse (*go, centre, {});
    d.mouse (*go, centre, down);
    ASSERT_TRUE (d.waitForEvents (1));
    EXPECT_EQ (d.events()[0], "Button 1 on true");
    EXPECT_TRUE ((bool) d.model().getCellValue (1, 1));
    d.mouse (*go, centre, {});
    ASSERT_TRUE (d.waitForEvents (2));
    EXPECT_EQ (d.events()[1], "Button 1 on false");
    EXPECT_FALSE ((bool) d.model().getCellValue (1, 1));

    // A toggling button sends its new state with each click.
    auto* mode = d.cell<MomentaryToggleButton> (3, 0);
    // Row 0 starts with "mode" false, so the first click has to give true and the second false.
    for (const auto* expected : { "Button 0 mode true", "Button 0 mode false" })
    {
        const auto n = d.events().size();
        d.mouse (*mode, mode->getLocalBounds().getCentre(), down);
        d.mouse (*mode, mode->getLocalBounds().getCentre(), {});
        ASSERT_TRUE (d.waitForEvents (n + 1));
        EXPECT_EQ (d.events()[n], expected);
        // The expected text ends in the new state, so the same string also tells what the row
        // object must hold.
        EXPECT_EQ ((bool) d.model().getCellValue (0, 2), juce::String (expected).endsWith ("true"));
    }

    // A press near the slider's right end moves it there: the value reaches the row object
    // before the event, which carries the same number.
    auto* gain = d.cell<ShiftSlider> (4, 2);
    auto n = d.events().size();
    // Three pixels from the right end lies above 9.5 on the range 0 to 10, and the step of 1
    // rounds that to exactly 10.
    const juce::Point<int> right (gain->getWidth() - 3, gain->getHeight() / 2);
    d.mouse (*gain, right, {});
    d.mouse (*gain, right, down);
    // The release ends the drag, so the slider no longer holds the mouse when the test goes on.
    d.mouse (*gain, right, {});
    ASSERT_TRUE (d.waitForEvents (n + 1));
    EXPECT_EQ (gain->getValue(), 10.0);
    EXPECT_EQ (d.events()[n], "Slider 2 gain 10.0") << "a double";
    EXPECT_EQ ((double) d.model().getCellValue (2, 3), 10.0);

    // A combo box in "Index" mode sends the index.
    auto* pick = d.cell<juce::ComboBox> (5, 0);
    n = d.events().size();
    // Row 0 starts at index 0, so choosing 2 is a real change; selecting the current item again
    // would notify nobody. The synchronous notification runs the box's listeners before the call
    // returns, but the script's callback may come later, hence the wait.
    pick->setSelectedItemIndex (2, juce::sendNotificationSync);
    ASSERT_TRUE (d.waitForEvents (n + 1));
    EXPECT_EQ (d.events()[n], "ComboBox 0 pick 2");
    EXPECT_EQ ((int) d.model().getCellValue (0, 4), 2);

    // The script's own list is a clone: its rows keep the values it gave.
    ASSERT_TRUE (d.runAndWait ("Test.hit(\"script\", rows[0].pick + \" \" + rows[2].gain);",
                               [&] { return d.p->hitsNamed ("script").size() == 1; }));
    // The table now holds 2 and 10 in these two cells, while the script still reads its original 0
    // and 2.
    EXPECT_EQ (d.p->hitsNamed ("script")[0].value.toString(), "0 2");
}

// Calls the helpers directly on plain combo boxes, with no table or script involved.
TEST (ScriptTableCells, ComboBoxValuesByModeAndItemsFromTheValue)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    juce::Array<juce::var> columns;
    for (const auto* m : { "ID", "Index", "Text", "Other" })
    {
        juce::DynamicObject::Ptr c (new juce::DynamicObject());
        c->setProperty ("ValueMode", m);
        columns.add (juce::var (c.get()));
    }
    columns.add (juce::var (new juce::DynamicObject())); // no "ValueMode": "ID"

    const juce::var list (columns);
    // The modes are numbered 0 for "ID", 1 for "Index" and 2 for "Text"; an unknown name gives -1,
    // while a missing one counts as "ID".
    EXPECT_EQ (Helpers::getValueMode (list, 0), 0);
    EXPECT_EQ (Helpers::getValueMode (list, 1), 1);
    EXPECT_EQ (Helpers::getValueMode (list, 2), 2);
    EXPECT_EQ (Helpers::getValueMode (list, 3), -1);
    EXPECT_EQ (Helpers::getValueMode (list, 4), 0);

    // Wraps a value in an object under "Value"; calling it twice gives two levels to unwrap.
    auto nested = [] (const juce::var& v) {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty ("Value", v);
        return juce::var (o.get());
    };

    struct Case
    {
        int mode;
        juce::var value;
        // Where the value should take effect this differs from expectedId, so a call that did
        // nothing would fail the case.
        int selectedBefore;
        int expectedId; // 0 = nothing selected
    };

    // With the ids 1 to 3, mode 0 uses the value as the id and mode 1 adds one: index 0 selects id
    // 1, while index 3 would need id 4 and is ignored.
    const Case cases[] = {
        { 0, 2, 1, 2 },
        { 0, 0, 2, 2 },                         // id 0 keeps the selection
        { 0, 4, 2, 2 },                         // beyond the items
        { 0, nested (nested (3)), 1, 3 },       // "Value" followed through objects
        { 1, 0, 3, 1 },                         // index 0 is the first item
        { 1, -1, 2, 2 },
        { 1, 3, 2, 2 },
        { 0, juce::var::undefined(), 2, 0 },    // undefined clears
        { 1, nested (juce::var::undefined()), 2, 0 },
        { -1, 1, 3, 3 },                        // unknown mode leaves it
    };

    for (const auto& c : cases)
    {
        // A new box for each case keeps one selection from leaking into the next.
        juce::ComboBox cb;
        cb.addItemList ({ "A", "B", "C" }, 1);
        cb.setSelectedId (c.selectedBefore, juce::dontSendNotification);
        Helpers::updateValue (cb, c.mode, c.value);
        EXPECT_EQ (cb.getSelectedId(), c.expectedId) << "mode " << c.mode << " value " << juce::JSON::toString (c.value);
    }

    // Text mode shows the text; the value sent by mode.
    juce::ComboBox cb;
    cb.addItemList ({ "A", "B", "C" }, 1);
    Helpers::updateValue (cb, 2, "B");
    EXPECT_EQ (cb.getText(), "B");
    // "B" is the second item, so the same selection reads as id 2, index 1 or its text.
    EXPECT_EQ (Helpers::getComboBoxValue (cb, 0), juce::var (2));
    EXPECT_EQ (Helpers::getComboBoxValue (cb, 1), juce::var (1));
    EXPECT_EQ (Helpers::getComboBoxValue (cb, 2), juce::var ("B"));
    EXPECT_TRUE (Helpers::getComboBoxValue (cb, -1).isVoid());

    // Items from an object's "items"; anything else leaves the box.
    auto withItems = juce::JSON::parse ("{\"Value\": 1, \"items\": [\"x\", \"y\"]}");
    // The result tells whether the items were replaced.
    EXPECT_TRUE (Helpers::updateItems (cb, withItems));
    EXPECT_EQ (cb.getNumItems(), 2);
    EXPECT_EQ (cb.getItemText (1), "y");
    EXPECT_EQ (cb.getItemId (1), 2);
    EXPECT_FALSE (Helpers::updateItems (cb, 3));
    EXPECT_FALSE (Helpers::updateItems (cb, juce::JSON::parse ("{\"items\": 4}")));
    // Both refused calls left the two items from before in place.
    EXPECT_EQ (cb.getNumItems(), 2);

    // A script can nest an object in itself: the walk stops and selects nothing new.
    juce::DynamicObject::Ptr loop (new juce::DynamicObject());
    // The object now holds a reference to itself, so its count cannot fall to zero until the
    // property is removed at the end.
    loop->setProperty ("Value", juce::var (loop.get()));
    cb.setSelectedId (1, juce::dontSendNotification);
    Helpers::updateValue (cb, 0, juce::var (loop.get()));
    EXPECT_EQ (cb.getSelectedId(), 1);
    // Breaks the cycle; otherwise the object would never be freed.
    loop->removeProperty ("Value");
}

// Drives one slider through several range objects in turn, so the later checks also show which
// settings of an earlier object are cleared.
TEST (ScriptTableCells, ASliderTakesItsRangeSuffixResetStyleAndTextEntryFromARangeObject)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    ShiftSlider s;
    // The mouse positions below are relative to this size; without it the slider would have no
    // area.
    s.setSize (100, 20);

    // A plain number is no range object, so it is refused and nothing changes.
    EXPECT_FALSE (s.updateRange (5, 0, true));
    EXPECT_EQ (s.getMaximum(), 10.0) << "juce's default range stays";

    ASSERT_TRUE (s.updateRange (juce::JSON::parse ("{\"Start\": -2, \"End\": 4, \"Interval\": 0.5, \"suffix\": \" dB\","
                                                   " \"defaultValue\": 1, \"style\": \"Knob\", \"showTextBox\": false}"),
                                2, false));
    EXPECT_EQ (s.getMinimum(), -2.0);
    EXPECT_EQ (s.getMaximum(), 4.0);
    EXPECT_EQ (s.getInterval(), 0.5);
    EXPECT_EQ (s.getTextValueSuffix(), " dB");
    EXPECT_TRUE (s.isDoubleClickReturnEnabled());
    EXPECT_EQ (s.getDoubleClickReturnValue(), 1.0);
    EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // Without text entry a shift-press opens nothing.
    const auto centre = s.getLocalBounds().getCentre().toFloat();
    // The handlers are called directly, since this slider is in no window. The last argument of
    // updateRange was false, which turns text entry off.
    s.mouseDown (eventWithMods (s, centre, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)));
    s.mouseUp (eventWithMods (s, centre, centre, {}));
    EXPECT_EQ (s.getTextEditor(), nullptr);

    // With it (the default), a shift-press opens the text box; a right press is consumed and
    // leaves the value.
    ASSERT_TRUE (s.updateRange (juce::JSON::parse ("{\"FullStart\": 0, \"FullEnd\": 8, \"style\": \"Vertical\"}"), 3, true));
    // The second object names neither a default value nor a suffix, so the reset value and " dB"
    // from the first one must not linger.
    EXPECT_FALSE (s.isDoubleClickReturnEnabled());
    EXPECT_EQ (s.getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_EQ (s.getTextValueSuffix(), "");
    s.mouseDown (eventWithMods (s, centre, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)));
    EXPECT_NE (s.getTextEditor(), nullptr);
    s.mouseUp (eventWithMods (s, centre, centre, {}));
    // Closes the editor so that it is not open during the right press that follows.
    s.finishTextEdit (false);

    s.setValue (3.0, juce::dontSendNotification);
    // Halfway up a vertical bar from 0 to 8 stands for about 4, so a press that did move the
    // slider would show as a change from 3.
    s.mouseDown (eventWithMods (s, { 95.0f, 10.0f }, { 95.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    s.mouseUp (eventWithMods (s, { 95.0f, 10.0f }, { 95.0f, 10.0f }, {}));
    EXPECT_EQ (s.getValue(), 3.0);

    // Values follow "Value"; undefined keeps the value.
    s.updateValue (juce::JSON::parse ("{\"Value\": {\"Value\": 6}}"));
    // "Value" is followed through both levels down to the 6.
    EXPECT_EQ (s.getValue(), 6.0);
    s.updateValue (juce::var::undefined());
    EXPECT_EQ (s.getValue(), 6.0);
}

// The column and the first row both carry "Start" and "End", with different numbers, so the limits
// show which of them was used.
TEST (ScriptTableCells, ARangeIdSetTakesTheSliderRangeFromTheRowObject)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    Display d ("const var T = Content.addViewport(\"T\", 0, 0);\n"
               "T.setTableMode({\"SliderRangeIdSet\": \"MidiAutomation\", \"CallbackOnSliderDrag\": false});\n"
               "T.setTableColumns([{\"ID\": \"v\", \"Type\": \"Slider\", \"Width\": 150, \"Start\": 0, \"End\": 1}]);\n"
               "T.setTableRowData([{\"v\": 30, \"Start\": 20, \"End\": 40}, {\"v\": 0.5}]);\n");
    auto* table = d.widgetAs<juce::TableListBox> ("T");
    ASSERT_NE (table, nullptr);
    // Row 1 is the last row; once its cell exists, both sliders can be read.
    ASSERT_TRUE (test::pumpUntil ([&] { return table->getCellComponent (1, 1) != nullptr; }));

    auto* first = dynamic_cast<ShiftSlider*> (table->getCellComponent (1, 0));
    ASSERT_NE (first, nullptr);
    // The row's 20 to 40 wins over the column's 0 to 1. With the column's range the value 30 would
    // have been clamped to 1.
    EXPECT_EQ (first->getMinimum(), 20.0);
    EXPECT_EQ (first->getMaximum(), 40.0);
    EXPECT_EQ (first->getValue(), 30.0);

    // A row without range keys still is an object: its range reads the defaults of the set.
    auto* second = dynamic_cast<ShiftSlider*> (table->getCellComponent (1, 1));
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getMaximum(), 1.0);
    // The value stays at 0.5, so the range in use neither clamps it nor snaps it to whole numbers.
    EXPECT_EQ (second->getValue(), 0.5);
}

} // namespace
} // namespace script_display_tests
} // namespace quor
