/*
 * Drives the scripted table model with a real script engine and checks what the script hears, how
 * rows are sorted and what is drawn. Events take two steps: the model queues a job at its owner,
 * then the test runs the queue and reads the array which the script callback filled. Each test
 * builds its model through the fixture, which adds columns, rows and callback to it, or constructs
 * one by hand for other data. Sorting tests compare displayed rows with the script's own row
 * order, which the model can still report after a sort. The last tests put a table on the desktop
 * and feed mouse and key events to its window, so they are skipped without a display.
 */
#include "ScriptTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/table/ScriptTableListModel.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace script_table_model_tests
{

using Model = quor::ScriptTableListModel;
using EventType = Model::EventType;

/** A script module stand-in whose script jobs wait until the test runs them, so the events a
    table queued can be read in the order they were queued. */
struct TableOwner : public quor::ProcessorWithScriptingContent
{
    quor::ScriptFunctionCaller* getCurrentScriptEngine() override { return engine.get(); }

    // Stores the task and reports success without running it, whatever the task type. Nothing
    // reaches the script until runJobs() is called, so a test that reads events without it would
    // see none.
    bool addScriptJob (TaskType, TaskFunction task) override
    {
        const juce::ScopedLock sl (jobLock);
        jobs.push_back (std::move (task));
        return true;
    }

    // Swaps the queue out under the lock and runs the tasks after the lock is released, in the
    // order they were added. A job that queues another one therefore doesn't change the list being
    // walked; the new one waits for the next call.
    void runJobs()
    {
        std::vector<TaskFunction> pending;

        {
            const juce::ScopedLock sl (jobLock);
            pending.swap (jobs);
        }

        for (auto& job : pending)
            job (nullptr);
    }

    // Declared ahead of the job list, so it is destroyed after it: tasks still queued at the end
    // of a test go away while the engine exists.
    std::unique_ptr<quor::QuorJavascriptEngine> engine = std::make_unique<quor::QuorJavascriptEngine>();
    juce::CriticalSection jobLock;
    std::vector<TaskFunction> jobs;
};

// Text that doesn't parse gives a void var and no error, so a typo in a test's JSON shows up only
// as missing columns, rows or options.
juce::var json (const juce::String& text)
{
    return juce::JSON::parse (text);
}

struct TableModelTest : public ::testing::Test
{
    void SetUp() override
    {
        const auto r = owner.engine->execute ("var events = [];"
                                              "function onTable(e) { events.push(e); }"
                                              "function byMod7(a, b) { return (a % 7) - (b % 7); }"
                                              "function reversed(a, b) { return b - a; }"
                                              "function broken(a, b) { return brokenComparator(a, b); }"
                                              "function wordy(a, b) { return \"later\"; }");
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    // Replaces the fixture's model with one of three columns and six rows. Columns have one-based
    // ids in events, sorting and clicks (name 1, gain 2, mode 3), but getCellValue() and
    // getCellType() take zero-based indexes, so gain is id 2 there and index 1 here.
    Model::Ptr make (const juce::String& metadata = "{}")
    {
        model = new Model (&owner, json (metadata));
        model->setTableColumns (json (R"([{"ID":"name"},{"ID":"gain","Focus":false},{"ID":"mode"}])"));
        model->setRowData (rows (6));
        model->setTableCallback (function ("onTable"));
        return model;
    }

    // Row i holds the name "row" plus i, a gain of i * 10 and a mode of i % 3; row 4 is "row4",
    // 40, 1. Gain rises with the index, so a gain read back from a cell also tells which row is
    // shown there.
    static juce::var rows (int n)
    {
        juce::Array<juce::var> list;

        for (int i = 0; i < n; ++i)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("name", "row" + juce::String (i));
            o->setProperty ("gain", i * 10);
            o->setProperty ("mode", i % 3);
            list.add (juce::var (o));
        }

        return list;
    }

    juce::var function (const char* name) { return owner.engine->getRootObject()->getProperty (name); }

    /** Runs the queued script jobs and gives the events the script received since the last call. */
    juce::Array<juce::var> takeEvents()
    {
        // The jobs must run first, since they are what fills the script's array. That array is
        // then copied before it is cleared in place, so the script goes on pushing into the same
        // array and the next call returns new events only.
        owner.runJobs();
        auto events = owner.engine->getRootObject()->getProperty ("events");
        juce::Array<juce::var> copy;

        if (auto* a = events.getArray())
        {
            copy = *a;
            a->clear();
        }

        return copy;
    }

    static juce::StringArray typesOf (const juce::Array<juce::var>& events)
    {
        juce::StringArray types;

        for (auto& e : events)
            types.add (e["Type"].toString());

        return types;
    }

    // Declared before the model, which is given its address, so that the fixture's model reference
    // is released while the owner still exists.
    TableOwner owner;
    Model::Ptr model;
};

//==============================================================================
TEST_F (TableModelTest, EventObjectsCarryTypeRowColumnAndValueAndNeedALiveCallback)
{
    const std::pair<EventType, const char*> words[] = {
        { EventType::SliderCallback, "Slider" }, { EventType::ButtonCallback, "Button" }, { EventType::ComboboxCallback, "ComboBox" },
        { EventType::Selection, "Selection" },   { EventType::SingleClick, "Click" },     { EventType::DoubleClick, "DoubleClick" },
        { EventType::ReturnKey, "ReturnKey" },   { EventType::SpaceKey, "SpaceKey" },     { EventType::SetValue, "SetValue" },
        { EventType::Undo, "Undo" },             { EventType::DeleteRow, "DeleteRow" },
    };

    for (auto& [type, word] : words)
        EXPECT_EQ (Model::getEventTypeWord (type), word);

    EXPECT_TRUE (Model::getEventTypeWord (EventType::None).isEmpty());

    make();
    int valueCalls = 0;
    // Counts calls of the native value callback, which is separate from the script callback and
    // filtered by its own list of event types.
    model->setValueCallback ([&] (int, int) { ++valueCalls; });

    // The arguments are row, then one-based column id: id 2 gives "gain". Id 4 is past the three
    // columns, so that event still goes out but carries no columnID property.
    model->sendCallback (2, 2, "v", EventType::ReturnKey, juce::sendNotificationAsync);
    model->sendCallback (1, 4, 0.5, EventType::SliderCallback, juce::sendNotificationAsync); // column outside the list

    const auto events = takeEvents();
    ASSERT_EQ (events.size(), 2);
    EXPECT_EQ (events[0]["Type"].toString(), "ReturnKey");
    EXPECT_EQ ((int) events[0]["rowIndex"], 2);
    EXPECT_EQ (events[0]["columnID"].toString(), "gain");
    EXPECT_EQ (events[0]["value"].toString(), "v");
    EXPECT_FALSE (events[1].getDynamicObject()->hasProperty ("columnID"));
    EXPECT_EQ (valueCalls, 1); // ReturnKey is in the default list, Slider is not

    // A model without a table callback sends nothing and calls no value callback.
    Model bare (&owner, json ("{}"));
    bare.setValueCallback ([&] (int, int) { ++valueCalls; });
    // A number is not a callable function, so the model still counts as having no table callback.
    // SingleClick is in the default list for the value callback, so the unchanged count comes from
    // the absent table callback and not from the filter.
    bare.setTableCallback (42);
    bare.sendCallback (0, 1, 1, EventType::SingleClick, juce::sendNotificationAsync);
    EXPECT_TRUE (takeEvents().isEmpty());
    EXPECT_EQ (valueCalls, 1);
}

TEST_F (TableModelTest, MultiColumnModeTellsOnlyTheLastOfASelectionAndAClick)
{
    for (const bool multiColumn : { false, true })
    {
        make (multiColumn ? R"({"MultiColumnMode":true})" : "{}");
        model->sendCallback (3, 1, 1, EventType::Selection, juce::sendNotificationAsync);
        model->sendCallback (3, 1, 1, EventType::SingleClick, juce::sendNotificationAsync);

        // In multi-column mode the event may still wait for the message loop and not be queued at
        // the owner yet. Taking events before the update is done could miss the click.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! model->isUpdatePending(); }));
        const auto types = typesOf (takeEvents());
        EXPECT_EQ (types.joinIntoString (","), multiColumn ? "Click" : "Selection,Click");
    }
}

TEST_F (TableModelTest, EventTypesForTheValueCallbackAreCheckedBeforeTheListChanges)
{
    struct Case
    {
        const char* list;
        const char* message;
        // The list expected after the call. An entry that is refused is left out wherever it
        // stands, and the legal ones still replace the defaults: SetValue followed by DoubleClick
        // leaves DoubleClick alone, and a lone DeleteRow leaves an empty list. Only a value that
        // is no array keeps the defaults.
        juce::Array<EventType> kept;
    };

    const juce::Array<EventType> defaults { EventType::SingleClick, EventType::DoubleClick, EventType::ReturnKey, EventType::SpaceKey };

    const Case cases[] = {
        { R"(["Selection","Hover"])", "unknown event type: Hover", { EventType::Selection } },
        { R"(["DeleteRow"])", "illegal event type for value callback: DeleteRow", {} },
        { R"(["SetValue","DoubleClick"])", "illegal event type for value callback: SetValue", { EventType::DoubleClick } },
        { R"("Selection")", "event type list is not an array", defaults },
        { R"(["SingleClick","ReturnKey"])", "", { EventType::SingleClick, EventType::ReturnKey } },
    };

    for (const auto& c : cases)
    {
        // A new model for each case, so that the defaults are in place again and a list kept from
        // the case before can't satisfy the check.
        make();
        quor::script_test::LogCapture log;
        const auto message = model->setEventTypesForValueCallback (json (c.list));

        EXPECT_EQ (message, c.message) << c.list;
        EXPECT_EQ (model->getEventTypesForValueCallback(), c.kept) << c.list;

        // The accepted list has an empty message, and then there is no logged error to look for.
        if (*c.message != 0)
        {
            EXPECT_TRUE (log.lastScriptError().contains (c.message)) << log.lastScriptError();
        }
    }
}

TEST_F (TableModelTest, ASelectionWithUndoSendsSetValueThenUndoAndSkipsTheCellJustClicked)
{
    make (R"({"MultiColumnMode":true})");
    juce::UndoManager undo;

    // The action takes old column, old row, new column, new row, with zero-based columns. Here it
    // goes from column 0, row 1 to column 2, row 5, so perform reports "mode" in row 5 and undo
    // reports "name" in row 1. The last clicked cell uses the one-based id, hence (3, 5). The undo
    // manager owns the action.
    EXPECT_TRUE (undo.perform (new quor::UndoableTableSelection (model.get(), 0, 1, 2, 5)));
    auto events = takeEvents();
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ (events[0]["Type"].toString(), "SetValue");
    EXPECT_EQ ((int) events[0]["rowIndex"], 5);
    EXPECT_EQ (events[0]["columnID"].toString(), "mode");
    EXPECT_EQ (events[0]["value"]["name"].toString(), "row5"); // the row object, not the flag
    EXPECT_EQ (model->getLastClickedCell(), juce::Point<int> (3, 5));

    ASSERT_TRUE (undo.canUndo());
    EXPECT_TRUE (undo.undo());
    events = takeEvents();
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ (events[0]["Type"].toString(), "Undo");
    EXPECT_EQ ((int) events[0]["rowIndex"], 1);
    EXPECT_EQ (events[0]["columnID"].toString(), "name");

    // The cell that is selected already sends nothing; a selection without an old cell
    // undoes silently.
    quor::UndoableTableSelection same (model.get(), -1, -1, 0, 1);
    // The undo before left column 0, row 1 as the selected cell, and that is the cell this action
    // selects, so there is no change to report.
    EXPECT_TRUE (same.perform());
    EXPECT_TRUE (same.undo());
    EXPECT_TRUE (takeEvents().isEmpty());

    // Gone model: both succeed and send nothing.
    quor::UndoableTableSelection late (model.get(), 0, 0, 1, 1);
    // Drops the fixture's reference while the action still exists. The action must notice that its
    // model is gone and not keep it alive, or the perform below would send a SetValue.
    model = nullptr;
    EXPECT_TRUE (late.perform());
    EXPECT_TRUE (late.undo());
    EXPECT_TRUE (takeEvents().isEmpty());
}

//==============================================================================
/** 1,000 rows whose keys repeat, sorted here with a script comparator and by node's stable
    Array.prototype.sort with the same comparator: the orders must be equal, ties included. */
TEST_F (TableModelTest, AScriptComparatorSortsLikeNodesStableSort)
{
    if (! quor::test::isProgramAvailable ({ "node", "--version" }))
        GTEST_SKIP() << "node is not installed";

    // The fixed seed gives the same rows on each run, so a mismatch can be reproduced.
    juce::Random random (105);
    juce::Array<juce::var> list;

    for (int i = 0; i < 1000; ++i)
    {
        auto* o = new juce::DynamicObject();
        // The id equals the row's place in the script's list. Node's sorted ids can therefore be
        // compared both with the shown cells and with getOriginalRowIndex().
        o->setProperty ("id", i);
        // Keys run from 0 to 39 and the comparator looks only at the key modulo 7, so 1000 rows
        // fall into seven groups of equals. Within a group nothing but the stability of the sort
        // decides the order.
        o->setProperty ("v", random.nextInt (40));
        list.add (juce::var (o));
    }

    juce::TemporaryFile data (".json");
    ASSERT_TRUE (data.getFile().replaceWithText (juce::JSON::toString (juce::var (list), true)));

    // The comparator gets two cell values, not rows. The backwards order swaps its arguments and
    // doesn't reverse the forwards result: rows with v 7 and v 14 are equal, so they stay in id
    // order in both directions, while a reversed list would turn them round. With "-e" the data
    // file is process.argv[1].
    const juce::String script =
        "const rows = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'));"
        "const byMod7 = (a, b) => (a % 7) - (b % 7);"
        "const fwd = rows.slice().sort((x, y) => byMod7(x.v, y.v)).map(r => r.id);"
        "const back = rows.slice().sort((x, y) => byMod7(y.v, x.v)).map(r => r.id);"
        "console.log(JSON.stringify({ fwd, back }));";

    juce::String output;
    ASSERT_EQ (quor::test::runProgram ({ "node", "-e", script, data.getFile().getFullPathName() }, &output), 0) << output;
    const auto expected = juce::JSON::parse (output);
    ASSERT_EQ (expected["fwd"].size(), 1000) << output;

    model = new Model (&owner, json (R"({"Sortable":true})"));
    model->setTableColumns (json (R"([{"ID":"id"},{"ID":"v"}])"));
    model->setTableSortFunction (function ("byMod7"));
    ASSERT_TRUE (model->setRowData (juce::var (list)).wasOk());

    for (const bool forwards : { true, false })
    {
        // Sorts by column id 2, the "v" column, while the check below reads cell index 0, the "id"
        // column.
        ASSERT_TRUE (model->sortRows (2, forwards).wasOk());
        const auto& want = *expected[forwards ? "fwd" : "back"].getArray();
        int mismatches = 0;

        for (int row = 0; row < 1000; ++row)
        {
            mismatches += (int) model->getCellValue (row, 0) != (int) want[row] ? 1 : 0;
            // The displayed row's object is the script's row with that id.
            EXPECT_EQ (model->getOriginalRowIndex (row), (int) want[row]);
        }

        EXPECT_EQ (mismatches, 0) << (forwards ? "forwards" : "backwards");
    }

    // The loop ends with the backwards sort, so this is the state the header drawing sees.
    EXPECT_EQ (model->getLookAndFeelData().sortColumnId, 2);
    EXPECT_FALSE (model->getLookAndFeelData().sortForwards);
    // Valid rows end at 999; a row past the end has no original index.
    EXPECT_EQ (model->getOriginalRowIndex (1000), -1);
}

TEST_F (TableModelTest, ARowListGivenAfterSortingIsSortedAtOnceAndKeepsTheScriptsOrderForOriginalIndexes)
{
    make();
    model->sortOrderChanged (2, false); // gain descending, default comparison
    EXPECT_EQ (model->getCellValue (0, 1), juce::var (50));

    // The sort chosen before is applied to the new list without another call. Gains 0, 10, 20, 30
    // appear as 30, 20, 10, 0, so shown row 0 is the script's row 3 and shown row 3 is its row 0.
    model->setRowData (rows (4));
    EXPECT_EQ (model->getNumRows(), 4);
    EXPECT_EQ (model->getCellValue (0, 1), juce::var (30));
    EXPECT_EQ (model->getOriginalRowIndex (0), 3);
    EXPECT_EQ (model->getOriginalRowIndex (3), 0);

    // Strings compare as text, mixed kinds by number, objects as equal (stable).
    model->setTableColumns (json (R"([{"ID":"k"}])"));
    model->setRowData (json (R"([{"k":"b"},{"k":"a"},{"k":"c"}])"));
    model->sortRows (1, true);
    EXPECT_EQ (model->getCellValue (0, 0).toString() + model->getCellValue (1, 0).toString() + model->getCellValue (2, 0).toString(), "abc");

    // Objects and arrays have no order among themselves, so the rows must stay as given: x = 2
    // first, the array in the middle, x = 1 last.
    model->setRowData (json (R"([{"k":{"x":2}},{"k":[1]},{"k":{"x":1}}])"));
    model->sortRows (1, true);
    EXPECT_EQ ((int) model->getCellValue (0, 0)["x"], 2);
    EXPECT_EQ ((int) model->getCellValue (2, 0)["x"], 1);
}

TEST_F (TableModelTest, ANumberTextWithAnExponentPastAnIntSortsAmongNumbersAsZero)
{
    // A column of numbers and texts sorts by number; a text whose exponent JUCE's reader would
    // sum past an int ("1e4294967306") sorts where "0" sorts.
    make();
    model->setTableColumns (json (R"([{"ID":"k"}])"));

    struct Case { const char* rows; bool forwards; };
    // $X is replaced by a quoted number, so the cell holds text next to real numbers. Taken as
    // zero, the text goes before 5 in the first case; taken as a huge number it would go after it.
    // The other cases check a descending sort, a place between -1 and 1, and a negative neighbour.
    const Case cases[] = {
        { R"([{"k":5},{"k":$X}])", true },
        { R"([{"k":$X},{"k":5}])", false },
        { R"([{"k":-1},{"k":$X},{"k":1}])", true },
        { R"([{"k":$X},{"k":-3}])", true },
    };

    for (const auto& c : cases)
    {
        juce::StringArray orders;

        for (auto* numberText : { "\"0\"", "\"1e4294967306\"" })
        {
            model->setRowData (json (juce::String (c.rows).replace ("$X", numberText)));
            ASSERT_TRUE (model->sortRows (1, c.forwards).wasOk()) << c.rows;

            juce::String order;

            // Text cells are written as the word "text", because the two spellings differ and only
            // their places are to be compared. For the first case both runs should give "text 5 ".
            for (int i = 0; i < model->getNumRows(); ++i)
                order << (model->getCellValue (i, 0).isString() ? juce::String ("text") : model->getCellValue (i, 0).toString()) << " ";

            orders.add (order);
        }

        EXPECT_EQ (orders[1], orders[0]) << c.rows << (c.forwards ? " forwards" : " backwards");
    }
}

TEST_F (TableModelTest, AComparatorThatThrowsOrAnswersNoNumberKeepsTheOldOrderWithAnError)
{
    for (const char* name : { "broken", "wordy" })
    {
        make();
        // Puts the rows in descending order first, with gains 50 down to 0. The failed ascending
        // sort must leave exactly that, so row r still shows (5 - r) * 10; a half-finished or
        // reset order would show up.
        model->sortRows (2, false);
        ASSERT_EQ (model->getCellValue (0, 1), juce::var (50));

        model->setTableSortFunction (function (name));
        quor::script_test::LogCapture log;
        const auto r = model->sortRows (2, true);

        EXPECT_TRUE (r.failed()) << name;
        EXPECT_TRUE (r.getErrorMessage().contains (juce::String (name) == "broken" ? "not a function" : "must return a number"))
            << r.getErrorMessage();
        EXPECT_FALSE (log.lastScriptError().isEmpty());

        // Only this comparator fails inside the script, at a call that has a position. The other
        // one returns normally and its answer is refused afterwards.
        if (juce::String (name) == "broken") // located in the script
        {
            EXPECT_TRUE (r.getErrorMessage().startsWith ("Line 1, column ")) << r.getErrorMessage();
        }

        for (int row = 0; row < 6; ++row)
            EXPECT_EQ (model->getCellValue (row, 1), juce::var ((5 - row) * 10)) << name;

        // A new row list keeps the script's order and reports the failure.
        EXPECT_TRUE (model->setRowData (rows (3)).failed());
        EXPECT_EQ (model->getCellValue (0, 1), juce::var (0));

        // Not callable: back to the default comparison.
        model->setTableSortFunction (juce::var());
        // The model now holds the three rows given by the call that reported a failure, so
        // descending gains start with 20.
        EXPECT_TRUE (model->sortRows (2, false).wasOk());
        EXPECT_EQ (model->getCellValue (0, 1), juce::var (20));
    }
}

TEST_F (TableModelTest, AHeaderSortOnTheMessageThreadUsesTheScriptOnlyWhileTheScriptLockIsFree)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    make();
    // This comparator returns b - a, so an ascending sort with it puts gain 50 on top. The first
    // cell thus tells which comparison ran: 50 for the script's, 0 for the default one.
    model->setTableSortFunction (function ("reversed"));

    model->sortOrderChanged (2, true); // lock free: the script's reversed order
    EXPECT_EQ (model->getCellValue (0, 1), juce::var (50));

    std::atomic<bool> held { false }, release { false };
    // The lock has to be held by another thread, because a JUCE critical section can be entered
    // again by the thread that owns it. The flags are declared first so that they outlive the
    // thread.
    std::thread scriptThread ([&]
    {
        const juce::ScopedLock sl (owner.getScriptLock());
        held = true;

        while (! release)
            std::this_thread::yield();
    });

    // Waits until the lock is really taken; without this the sort could run first and find it
    // free.
    while (! held)
        std::this_thread::yield();

    model->sortOrderChanged (2, true); // a script runs elsewhere: the default ascending order
    // Must come before join(), or the thread would spin for ever and the test would hang. Don't
    // put an ASSERT between starting the thread and joining it: its early return would destroy a
    // joinable std::thread, which terminates the program.
    release = true;
    scriptThread.join();

    EXPECT_EQ (model->getCellValue (0, 1), juce::var (0));
    EXPECT_EQ (model->getCellValue (5, 1), juce::var (50));
}

TEST_F (TableModelTest, CellValuesAndTypesStayInsideRowsAndColumns)
{
    make();
    model->setTableColumns (json (R"([{"ID":"a","Type":"Button"},{"ID":"b","Type":"Slider"},3,{"ID":"c","Type":"Knob"},{"ID":"d"},{"ID":"a","Type":"Hidden"}])"));

    // Types are indexed without the entry that is no object, but cell values further down count
    // it. The last column, the second "a", therefore has type index 4 and value index 5.
    EXPECT_EQ (model->getCellType (0), Model::Button);
    EXPECT_EQ (model->getCellType (1), Model::Slider);
    EXPECT_EQ (model->getCellType (2), -1); // the non-object entry adds no type: "Knob" is third
    EXPECT_EQ (model->getCellType (3), Model::Text);
    EXPECT_EQ (model->getCellType (4), Model::Hidden);
    // An index past the last type gives numCellTypes, which differs from the -1 of a column whose
    // type word is unknown.
    EXPECT_EQ (model->getCellType (5), Model::numCellTypes);

    // The bare 7 still counts as a row, so the rows after it keep their indexes; its cells just
    // read as void.
    model->setRowData (json (R"([{"a":1,"b":1e308},7,{"a":"x"}])"));
    EXPECT_EQ (model->getNumRows(), 3);
    EXPECT_EQ (model->getCellValue (0, 1), juce::var (1e308));
    EXPECT_TRUE (model->getCellValue (1, 0).isVoid()); // not an object
    EXPECT_TRUE (model->getCellValue (2, 1).isVoid()); // no such property
    EXPECT_TRUE (model->getCellValue (3, 0).isVoid()); // no such row
    EXPECT_TRUE (model->getCellValue (-1, 0).isVoid());
    EXPECT_TRUE (model->getCellValue (0, 2).isVoid()); // column entry is no object
    EXPECT_EQ (model->getCellValue (2, 5).toString(), "x"); // a repeated ID reads the same property

    // Anything that isn't an array empties the table; the three rows from before don't stay.
    model->setRowData ("not rows");
    EXPECT_EQ (model->getNumRows(), 0);
    EXPECT_EQ (model->getOriginalRowIndex (0), -1);

    Model ranged (&owner, json (R"({"SliderRangeIdSet":"MidiAutomation"})"));
    Model unknownRange (&owner, json (R"({"SliderRangeIdSet":"Other"})"));
    EXPECT_EQ (ranged.getSliderRangeIdSet(), 2);
    // A name that isn't known falls back to set 0.
    EXPECT_EQ (unknownRange.getSliderRangeIdSet(), 0);
}

//==============================================================================
/** A table on the desktop, driven through its window's peer as the X events would be. */
struct TableOnScreen
{
    // Keeps only a plain pointer to the model, so the model must outlive this object; don't call
    // the fixture's make() while one exists. The height is a 24 pixel header, 20 pixels for each
    // row and 4 spare, which is 148 for six rows. The table must be on the desktop before peer()
    // is used, since it has no window until then.
    explicit TableOnScreen (Model& m, int numRows = 6)
    {
        model = &m;
        m.setup (table);
        table.setBounds (0, 0, 300, 24 + 20 * numRows + 4);
        table.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        table.setVisible (true);
        table.updateContent();
        table.toFront (true);
    }

    ~TableOnScreen()
    {
        table.removeFromDesktop(); // rows then leave without asking the X server whether they show
        // Detaches the table from any look and feel set on it, because JUCE doesn't allow one to
        // be deleted while a component still uses it.
        table.setLookAndFeel (nullptr);
    }

    juce::ComponentPeer& peer() { return *table.getPeer(); }

    /** A press and a release in the middle of the cell (column id, row). */
    void clickCell (int columnId, int row)
    {
        // The table is itself the desktop window, so a position relative to the table is also one
        // relative to its peer.
        const auto centre = table.getCellPosition (columnId, row, true).getCentre().toFloat();
        const auto time = juce::Time::currentTimeMillis() + (clicks += 1000); // never a double-click
        const auto src = juce::MouseInputSource::InputSourceType::mouse;
        // Moves the pointer over the cell with no button held, so that the next event is a fresh
        // press there and not a drag from the last place.
        peer().handleMouseEvent (src, centre, juce::ModifierKeys(), 0.0f, 0.0f, time);
        peer().handleMouseEvent (src, centre, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, time + 1);
        peer().handleMouseEvent (src, centre, juce::ModifierKeys(), 0.0f, 0.0f, time + 2);
    }

    void press (int keyCode)
    {
        peer().handleKeyPress (juce::KeyPress (keyCode));
    }

    Model* model = nullptr;
    juce::TableListBox table;
    juce::int64 clicks = 0;
};

TEST_F (TableModelTest, ClicksAndKeysOnATableReachTheScriptAsEvents)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    make (R"({"ProcessSpaceKey":true})");
    TableOnScreen screen (*model);
    // Key presses go to the component with keyboard focus, so the keys sent below need this.
    screen.table.grabKeyboardFocus();
    ASSERT_EQ (model->getNumRows(), 6);

    screen.clickCell (1, 2);
    auto events = takeEvents();
    EXPECT_EQ (typesOf (events).joinIntoString (","), "Selection,Click");
    ASSERT_EQ (events.size(), 2);
    EXPECT_EQ ((int) events[1]["rowIndex"], 2);
    EXPECT_EQ (events[1]["columnID"].toString(), "name");
    EXPECT_EQ (events[1]["value"]["name"].toString(), "row2");
    // Outside multi-column mode the press leaves no selected column.
    EXPECT_EQ (model->getLastClickedCell(), juce::Point<int> (0, 2));

    screen.press (juce::KeyPress::returnKey);
    events = takeEvents();
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ (events[0]["Type"].toString(), "ReturnKey");
    EXPECT_FALSE (events[0].getDynamicObject()->hasProperty ("columnID"));

    // Right moves to the first focusable column, again right skips "gain" (Focus false).
    screen.press (juce::KeyPress::rightKey);
    EXPECT_EQ (model->getLastClickedCell(), juce::Point<int> (1, 2));
    screen.press (juce::KeyPress::rightKey);
    EXPECT_EQ (model->getLastClickedCell(), juce::Point<int> (3, 2));
    // Throws away what the two right arrows sent, so that the count below covers the left arrows
    // alone.
    takeEvents();

    // Left arrow from the first focusable column keeps it and still sends a Selection.
    screen.press (juce::KeyPress::leftKey);
    // The first press goes from column 3 back to 1, skipping "gain" again; the second has nowhere
    // to go. Both send an event, hence two.
    screen.press (juce::KeyPress::leftKey);
    EXPECT_EQ (model->getLastClickedCell(), juce::Point<int> (1, 2));
    events = takeEvents();
    ASSERT_EQ (events.size(), 2);
    EXPECT_EQ (events[1]["Type"].toString(), "Selection");
    EXPECT_EQ ((int) events[1]["rowIndex"], 2);
    EXPECT_EQ (events[1]["columnID"].toString(), "name");

    screen.press (juce::KeyPress::spaceKey);
    events = takeEvents();
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ (events[0]["Type"].toString(), "SpaceKey");

    screen.press (juce::KeyPress::deleteKey);
    events = takeEvents();
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ (events[0]["Type"].toString(), "DeleteRow");
    EXPECT_EQ (events[0]["value"]["name"].toString(), "row2");
}

TEST_F (TableModelTest, AClickInMultiColumnModeSendsOnlyItsClickAndSelectsTheCell)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    make (R"({"MultiColumnMode":true})");
    TableOnScreen screen (*model);
    // Three columns of 100 fill the table's width of 300, so the centre of column 3 lies inside
    // the window and can be clicked.
    screen.table.getHeader().setColumnWidth (1, 100);
    screen.table.getHeader().setColumnWidth (2, 100);
    screen.table.getHeader().setColumnWidth (3, 100);

    screen.clickCell (3, 4);
    // The click is passed on from the message loop in this mode, so the queue is read only when no
    // update is pending.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! model->isUpdatePending(); }));
    const auto events = takeEvents();
    ASSERT_EQ (typesOf (events).joinIntoString (","), "Click");
    EXPECT_EQ (events[0]["columnID"].toString(), "mode");
    EXPECT_EQ (model->getLastClickedCell(), juce::Point<int> (3, 4));
    EXPECT_EQ (model->getHoverPosition(), juce::Point<int> (3, 4));
}

TEST_F (TableModelTest, DefaultDrawingStripesEvenRowsAndMarksTheSelectedRowAndTheSortColumn)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    make (R"({"Sortable":true})");
    model->setLookAndFeelColours (juce::Colours::white, juce::Colours::black, juce::Colour (0xFF203040), juce::Colour (0xFF102030));
    TableOnScreen screen (*model);
    screen.table.getHeader().setColumnWidth (1, 100);
    // Row 3 is odd and has no stripe, so its pixel shows the selection's grey alone.
    screen.table.selectRow (3);
    model->sortOrderChanged (1, true);
    // Tells the header as well, since the model was sorted by a direct call and not through a
    // click on the header.
    screen.table.getHeader().setSortColumnId (1, true);

    const auto image = screen.table.createComponentSnapshot (screen.table.getLocalBounds(), true, 1.0f);
    const int x = 280; // right of the text in the "mode" column
    auto rowY = [] (int row) { return 24 + 20 * row + 10; };

    // 0x80 grey at alpha 0x0D over black is 6 or 7; at 0x1A about 13; both on an even selected row.
    auto level = [&] (int row) { return (int) image.getPixelAt (x, rowY (row)).getRed(); };
    EXPECT_NEAR (level (0), 7, 1);
    EXPECT_EQ (level (1), 0);
    EXPECT_NEAR (level (3), 13, 1);

    screen.table.selectRow (2);
    const auto both = screen.table.createComponentSnapshot (screen.table.getLocalBounds(), true, 1.0f);
    // Row 2 is even and selected, so both greys lie on top of each other: the stripe gives about
    // 6.5, and the selection over it gives 6.5 * (1 - 26 / 255) + 128 * 26 / 255, about 18.9.
    EXPECT_NEAR ((int) both.getPixelAt (x, rowY (2)).getRed(), 19, 2);

    // The sorted column's triangle in the text colour, the header's columns in itemColour.
    const int w = screen.table.getHeader().getColumnWidth (1);
    // Column 1 starts at the left edge, so the triangle's coordinates within the column are also
    // those of the snapshot. The mean of the three corners lies inside the triangle, while y = 21
    // is below its tip at 16 and still within the 24 pixel header.
    const auto tri = Model::DefaultLookAndFeel::getSortTriangle (w, 24, true);
    const auto inside = ((tri[0] + tri[1] + tri[2]) / 3.0f).toInt();
    EXPECT_EQ (image.getPixelAt (inside.x, inside.y), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (inside.x, 21), juce::Colour (0xFF203040));

    const auto corners = Model::DefaultLookAndFeel::getSortTriangle (100, 24, true);
    EXPECT_EQ (corners[0], juce::Point<float> (83, 8));
    EXPECT_EQ (corners[1], juce::Point<float> (87, 16));
    EXPECT_EQ (corners[2], juce::Point<float> (91, 8));
}

TEST_F (TableModelTest, HugeAndMalformedTablesStayBounded)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    model = new Model (&owner, json (R"({"Sortable":true,"RowHeight":0})"));

    juce::Array<juce::var> columns;

    // Widths alternate between far too large and negative, and the ids repeat as c0, c1, c2. All
    // 1000 columns must still be there afterwards, and a row height of 0 must become 1.
    for (int i = 0; i < 1000; ++i)
        columns.add (json ("{\"ID\":\"c" + juce::String (i % 3) + "\",\"Width\":" + juce::String (i % 2 == 0 ? 1000000 : -5) + "}"));

    model->setTableColumns (columns);

    juce::Array<juce::var> list;

    for (int i = 0; i < 100000; ++i)
    {
        // Every tenth row is text, which makes 10,000 texts and 90,000 objects, the two totals
        // checked after the sort.
        if (i % 10 == 0)
        {
            list.add ("not an object");
            continue;
        }

        auto* o = new juce::DynamicObject();
        // NaN is neither less than nor greater than any number, so a plain comparison gives no
        // consistent order. In the odd rows i is too small to change 1e308 in a double, so all
        // their keys are equal.
        o->setProperty ("c0", i % 2 == 0 ? std::numeric_limits<double>::quiet_NaN() : 1e308 - i);
        o->setProperty ("c1", i);
        list.add (juce::var (o));
    }

    model->setRowData (juce::var (list));
    model->setTableCallback (function ("onTable"));
    TableOnScreen screen (*model, 10);

    EXPECT_EQ (model->getNumRows(), 100000);
    EXPECT_EQ (screen.table.getRowHeight(), 1);
    EXPECT_EQ (screen.table.getHeader().getNumColumns (true), 1000);

    EXPECT_TRUE (model->sortRows (1, true).wasOk()); // NaN and huge keys: still a permutation
    EXPECT_EQ (model->getNumRows(), 100000);

    // Collects object addresses, so a row shown twice counts once. Exactly 90,000 means that the
    // sort neither lost nor doubled an object row.
    std::set<juce::ReferenceCountedObject*> objects;
    int texts = 0;

    for (int row = 0; row < 100000; ++row)
    {
        const auto r = model->getRowObject (row);

        if (r.isObject())
            objects.insert (r.getObject());
        else
            texts += r == juce::var ("not an object") ? 1 : 0;
    }

    EXPECT_EQ ((int) objects.size(), 90000); // every object row once
    EXPECT_EQ (texts, 10000);

    // The step is not a multiple of ten, so the samples don't all fall on the same last digit.
    for (int row = 0; row < 100000; row += 4999)
    {
        const auto original = model->getOriginalRowIndex (row);
        ASSERT_TRUE (juce::isPositiveAndBelow (original, 100000));
        EXPECT_EQ (model->getRowObject (row).isObject(), original % 10 != 0); // equal texts all find the first
    }

    // Drawing must also cope with these widths and rows; at scale 1 the picture is as wide as the
    // table.
    const auto image = screen.table.createComponentSnapshot (screen.table.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getWidth(), screen.table.getWidth());
}

} // namespace script_table_model_tests
