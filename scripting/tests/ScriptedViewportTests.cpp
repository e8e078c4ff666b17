// The script viewport: its properties and items, its scroll-position requests, the table
// methods with their error order, and table selections through the control undo manager.

#include "ScriptProcessorTestSupport.h"
#include "ScriptTestSupport.h"
#include "scripting/content/ScriptedViewport.h"

namespace quor
{
namespace
{
using namespace script_processor_test;

// Both helpers read through p when called, so a result shows the script's state at that moment and
// has to be fetched again after a later step.
struct ViewportScript : public InterfaceScript
{
    using InterfaceScript::InterfaceScript;

    // The cast gives null when the name belongs to another kind of component or when no component
    // was found, so check the pointer before using it.
    ScriptedViewport* viewport (const char* name)
    {
        return dynamic_cast<ScriptedViewport*> (p.getScriptingContent()->getComponentWithName (name));
    }

    // Rebuilds the list from the recorded "event" hits at each call. Table events arrive while
    // messages are pumped, so the tests wait for a certain size before they index into it.
    juce::StringArray eventsHeard() const
    {
        juce::StringArray texts;

        for (auto& h : p.hitsNamed ("event"))
            texts.add (h.value.toString());

        return texts;
    }
};

// Row i holds name "row" + i, gain i and mode i % 2. The callback joins the event type, row index,
// column ID and the row's name, so selecting column 2 of row 5 is heard as "SetValue 5 mode row5".
// setTableMode has to come before the other table calls, which report noTableError without a
// model.
const char* tableScript = "const var V = Content.addViewport(\"V\", 10, 20);\n"
                          "V.set(\"useUndoManager\", true);\n"
                          "V.setTableMode({\"MultiColumnMode\": true});\n"
                          "V.setTableColumns([{\"ID\": \"name\"}, {\"ID\": \"gain\"}, {\"ID\": \"mode\"}]);\n"
                          "var rows = [];\n"
                          "for (i = 0; i < 6; i++) rows.push({\"name\": \"row\" + i, \"gain\": i, \"mode\": i % 2});\n"
                          "V.setTableRowData(rows);\n"
                          "V.setTableCallback(function(e) {\n"
                          "  Test.hit(\"event\", e.Type + \" \" + e.rowIndex + \" \" + e.columnID + \" \" + e.value.name);\n"
                          "});\n";

TEST (ScriptedViewport, ANewViewportHasItsSizeAndPropertiesAndResetsToZero)
{
    ViewportScript s ("const var V = Content.addViewport(\"V\", 10, 20);\n");
    auto* v = s.viewport ("V");
    ASSERT_NE (v, nullptr);

    EXPECT_EQ (v->getObjectName().toString(), "ScriptedViewport");
    EXPECT_EQ (v->getPosition(), juce::Rectangle<int> (10, 20, 200, 100));

    // The order of the entries matters as much as their values: the loop below adds the index to
    // scrollBarThickness to get the property's id.
    const std::pair<const char*, juce::var> defaults[] = {
        { "scrollBarThickness", 16.0 }, { "autoHide", true },  { "useList", false },       { "viewPositionX", 0.0 },
        { "viewPositionY", 0.0 },       { "items", "" },        { "fontName", "Arial" },    { "fontSize", 13.0 },
        { "fontStyle", "plain" },       { "alignment", "centred" },
    };

    for (int i = 0; i < (int) std::size (defaults); ++i)
    {
        // Entry 3, for example, must be viewPositionX because its id is scrollBarThickness + 3. A
        // property inserted in the middle of the ids needs its row at the same place in the table.
        EXPECT_EQ (v->getIdFor (ScriptedViewport::scrollBarThickness + i).toString(), defaults[i].first);
        EXPECT_EQ (v->getPropertyValue (defaults[i].first), defaults[i].second) << defaults[i].first;
    }

    for (auto* hidden : { "macroControl", "max", "min" })
        EXPECT_TRUE (v->isPropertyHidden (hidden)) << hidden;

    // Storing 7 first makes sure that the 0 read below comes from the reset and not from the value
    // the viewport started with.
    ASSERT_TRUE (s.run ("V.setValue(7);").wasOk());
    v->restoreDefaultValue();
    EXPECT_EQ (v->getValue(), juce::var (0));
    EXPECT_EQ (v->getJustification(), juce::Justification (juce::Justification::centred));
    // The table model exists only after setTableMode, which this script never calls.
    EXPECT_TRUE (v->getTableModel() == nullptr);
}

TEST (ScriptedViewport, ItemsSplitIntoLinesAndOnlyFilledLinesNameHostValues)
{
    ViewportScript s ("const var V = Content.addViewport(\"V\", 0, 0);\n");
    auto* v = s.viewport ("V");

    struct Case
    {
        const char* code;
        juce::StringArray lines;
        juce::StringArray hostNames;
    };

    // "\n", "\r\n" and a lone "\r" each end one line. The second text therefore gives a, b, c and
    // an empty fourth line after its final break, while the host names drop that empty line. An
    // empty text gives no lines at all, not one empty line.
    const Case cases[] = {
        { "V.set(\"items\", \"one\\n\\nthree\");", { "one", "", "three" }, { "one", "three" } },
        { "V.set(\"items\", \"a\\r\\nb\\rc\\n\");", { "a", "b", "c", "" }, { "a", "b", "c" } },
        { "V.set(\"items\", \"\");", {}, {} },
    };

    // The cases share one viewport, so each set must replace the items of the case before; the
    // last one takes the list from four lines back to none.
    for (auto& c : cases)
    {
        ASSERT_TRUE (s.run (c.code).wasOk()) << c.code;
        EXPECT_EQ (v->getItemList(), c.lines) << c.code;
        EXPECT_EQ (v->getHostValueNames(), c.hostNames) << c.code;
    }
}

TEST (ScriptedViewport, ScrollPropertiesSendBothCoordinates)
{
    ViewportScript s ("const var V = Content.addViewport(\"V\", 0, 0);\n");
    auto* v = s.viewport ("V");
    juce::Array<juce::Point<double>> heard;
    // The target only identifies the listener for adding and removing; the macro lets it be
    // referred to weakly.
    struct Target
    {
        JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
    } target;
    v->positionBroadcaster.addListener (target, [&heard] (Target&, double x, double y) { heard.add ({ x, y }); }, false);

    // Y is set before X, so the final message is right only if the change of X also carries the Y
    // stored earlier, giving (0.5, 0.25).
    ASSERT_TRUE (s.run ("V.set(\"viewPositionY\", 0.25); V.set(\"viewPositionX\", 0.5);").wasOk());
    // Only the last pair is compared, so it doesn't matter whether the two changes arrive as one
    // message or as two.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! heard.isEmpty() && heard.getLast() == juce::Point<double> (0.5, 0.25); }));
    // The callback writes to heard, a local of this test, so it is removed before that array goes
    // out of scope.
    v->positionBroadcaster.removeListener (target);
}

TEST (ScriptedViewport, EachTableMethodReportsTheFirstBrokenConditionInItsOrder)
{
    struct Case
    {
        const char* code;
        bool withModel;
        const char* error;
    };

    // The rows with both conditions broken fix the order of the checks: setTableColumns tests for
    // onInit before it looks for the model, while setTableCallback looks for the model first.
    const Case cases[] = {
        { "V.setTableMode({});", false, ScriptedViewport::onInitOnlyError },
        { "V.setTableColumns([]);", false, ScriptedViewport::onInitOnlyError }, // both conditions broken
        { "V.setTableColumns([]);", true, ScriptedViewport::onInitOnlyError },
        { "V.setTableCallback(function(e) {});", false, ScriptedViewport::noTableError }, // both broken
        { "V.setTableCallback(function(e) {});", true, ScriptedViewport::callbackOnInitOnlyError },
        { "V.setTableRowData([]);", false, ScriptedViewport::noTableError },
        { "result = V.getOriginalRowIndex(3);", false, ScriptedViewport::noTableError },
        { "V.setTableSortFunction(0);", false, ScriptedViewport::noTableError },
        { "V.setEventTypesForValueCallback([]);", false, ScriptedViewport::noTableError },
    };

    for (auto& c : cases)
    {
        // The constructor's code runs as onInit and c.code runs after it, which is what breaks the
        // onInit condition. result starts at -5 so that the 0 expected below must have been
        // returned by the failed call.
        ViewportScript s (juce::String ("const var V = Content.addViewport(\"V\", 0, 0);\nvar result = -5;\n")
                          + (c.withModel ? "V.setTableMode({});\n" : ""));
        script_test::LogCapture log;
        // A broken condition goes to the log and does not fail the run, so the result stays ok and
        // the error has to be read from the capture.
        ASSERT_TRUE (s.run (c.code).wasOk()) << c.code;
        EXPECT_TRUE (log.lastScriptError().contains (c.error)) << c.code << " gave: " << log.lastScriptError();

        if (juce::String (c.code).contains ("getOriginalRowIndex"))
        {
            EXPECT_EQ (s.eval ("result"), juce::var (0));
        }
    }

    // Inside onInit only the missing model is reported.
    script_test::LogCapture log;
    // Here the error arises while the script is first compiled, so the capture has to exist before
    // the script object.
    ViewportScript s ("const var V = Content.addViewport(\"V\", 0, 0);\nV.setTableColumns([]);\n");
    EXPECT_TRUE (log.lastScriptError().contains (ScriptedViewport::noTableError)) << log.lastScriptError();
}

TEST (ScriptedViewport, ATableSelectionWithUndoSendsSetValueThenUndoThroughTheControlUndoManager)
{
    ViewportScript s (tableScript);
    auto* v = s.viewport ("V");
    ASSERT_NE (v, nullptr);
    ASSERT_TRUE (v->getTableModel() != nullptr);
    EXPECT_EQ (v->getTableModel()->getNumRows(), 6);
    auto* undo = s.mc.getControlUndoManager();
    undo->clearUndoHistory();

    ASSERT_TRUE (s.run ("V.setValue([0, 1]);").wasOk());
    ASSERT_TRUE (test::pumpUntil ([&] { return s.eventsHeard().size() == 1; }, 5000));
    // The first selection's event has been heard by now, and the new transaction keeps the second
    // selection apart from it, so a single undo goes back to [0, 1] and no further.
    undo->beginNewTransaction();

    ASSERT_TRUE (s.run ("V.setValue([2, 5]);").wasOk());
    ASSERT_TRUE (test::pumpUntil ([&] { return s.eventsHeard().size() == 2; }, 5000));
    // The value is column first, then row: [2, 5] is the third column, mode, in row 5.
    EXPECT_EQ (s.eventsHeard()[1], "SetValue 5 mode row5");
    EXPECT_EQ (juce::JSON::toString (v->getValue(), true), "[2, 5]");

    ASSERT_TRUE (undo->undo());
    ASSERT_TRUE (test::pumpUntil ([&] { return s.eventsHeard().size() == 3; }, 5000));
    // Undo restores [0, 1], so the callback hears column 0, name, in row 1, with "Undo" as the
    // type in place of "SetValue".
    EXPECT_EQ (s.eventsHeard()[2], "Undo 1 name row1");

    // A plain number is stored without any table event: the next event heard is the one of
    // the selection after it.
    ASSERT_TRUE (s.run ("V.setValue(3);").wasOk());
    EXPECT_EQ (v->getValue(), juce::var (3));
    ASSERT_TRUE (s.run ("V.setValue([1, 4]);").wasOk());
    // Waiting for at least four events and then checking for exactly four lets an unwanted event
    // from the plain number show up as a fifth.
    ASSERT_TRUE (test::pumpUntil ([&] { return s.eventsHeard().size() >= 4; }, 5000));
    EXPECT_EQ (s.eventsHeard().size(), 4);
    EXPECT_EQ (s.eventsHeard()[3], "SetValue 4 gain row4");
}

TEST (ScriptedViewport, ASecondSetTableModeReplacesTheModel)
{
    ViewportScript s ("const var V = Content.addViewport(\"V\", 0, 0);\n"
                      "V.setTableMode({\"RowHeight\": 30});\n"
                      "V.setTableMode({\"RowHeight\": 40, \"MultiColumnMode\": true});\n"
                      "V.set(\"tooltip\", \"tip\");\n");
    auto model = s.viewport ("V")->getTableModel();
    ASSERT_TRUE (model != nullptr);
    // Only the second setTableMode call asks for several columns, so this tells the new model from
    // the first one.
    EXPECT_TRUE (model->isMultiColumn());
    EXPECT_EQ (model->getReferenceCount(), 2); // the viewport's and this one
}

} // namespace
} // namespace quor
