// The watch table over a compiled script processor: its namespaces, consts, reg variables,
// callbacks and objects as rows, values that change on the script thread marked and logged,
// and recompiles on the script thread while the table refreshes and rebuilds.
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/script_debug/JavascriptAutoCompletePopup.h"
#include "components/script_debug/ScriptWatchTable.h"
#include "components/script_debug/ValuePopups.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ThreadCpuTime.h"
#include "scripting/tests/ScriptProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace quor::script_watch_table_script_tests
{
using script_processor_test::compileAndWait;
using script_processor_test::InterfaceProcessor;
using script_processor_test::makeScript;
using script_processor_test::runOnScriptThreadOf;

const char* const watchedScript = "namespace Space\n{\n    const var limit = 42;\n    reg level = 3;\n}\n"
                                  "const var gain = 0.5;\n"
                                  "reg count = 1;\n"
                                  "var data = { \"inner\": { \"deep\": 7 }, \"flag\": true };\n"
                                  "var list = [1, 2, 3, 4, 5];\n"
                                  "inline function tick(x) { return x + 1; }\n"
                                  "function bump() { count = count + 1; }\n"
                                  "var fromSpace = Space.limit + Space.level;\n";

struct ScriptWatchTableOverAProcessor : public ::testing::Test
{
    ScriptWatchTableOverAProcessor() : p (&mc)
    {
        EXPECT_TRUE (p.parseSnippetsFromString (makeScript (watchedScript, "count = count;"))) << p.getLastParseError();
        const auto r = compileAndWait (p);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        table = std::make_unique<ScriptWatchTable> (&p);
        table->setSize (600, 400);
        table->rebuildAll();
    }

    ~ScriptWatchTableOverAProcessor() override { table.reset(); }

    int rowOf (const juce::String& name) const
    {
        for (int i = 0; i < table->getNumRows(); ++i)
            if (table->getRow (i)->name == name)
                return i;

        return -1;
    }

    juce::StringArray names() const
    {
        juce::StringArray n;

        for (int i = 0; i < table->getNumRows(); ++i)
            n.add (table->getRow (i)->name);

        return n;
    }

    MainController mc;
    InterfaceProcessor p;
    std::unique_ptr<ScriptWatchTable> table;
};

TEST_F (ScriptWatchTableOverAProcessor, TheScriptsItemsAreRowsWithTheirKindsAndValues)
{
    SCOPED_TRACE (names().joinIntoString ("|"));

    using T = DebugInformation::Type;
    struct Case { const char* name; int type; const char* typeName; const char* value; };
    const Case cases[] = {
        { "gain", T::Constant, "double", "0.5" },
        { "count", T::RegisterVariable, "int", "1" },
        { "list", T::ExternalFunction, "Array", "[1, 2, 3, 4, (...)]" },
        { "fromSpace", T::ExternalFunction, "int", "45" },
        { "bump", T::ExternalFunction, nullptr, nullptr },
        { "onNoteOn()", T::Callback, nullptr, nullptr },
        { "tick(x)", T::InlineFunction, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto row = rowOf (c.name);
        ASSERT_GE (row, 0);
        EXPECT_EQ (table->getRow (row)->level, 0);
        EXPECT_EQ (table->getRow (row)->type, c.type);

        if (c.typeName != nullptr)
        {
            EXPECT_EQ (table->getRow (row)->typeName, c.typeName);
        }

        if (c.value != nullptr)
        {
            EXPECT_EQ (table->getRow (row)->getValue(), c.value);
        }
    }

    // The JSON object expands into indented child rows, its nested object too.
    const auto dataRow = rowOf ("data");
    ASSERT_GE (dataRow, 0);
    EXPECT_EQ (table->getRow (dataRow)->children.size(), 2);
    table->viewSettings.toggleExpandAll();
    const auto all = names();
    const auto data = all.indexOf ("data");
    SCOPED_TRACE (all.joinIntoString ("|"));
    ASSERT_GE (data, 0);
    EXPECT_TRUE (all[data + 1].startsWith (" ") && all[data + 1].contains ("inner"));
    EXPECT_TRUE (all[data + 2].startsWith ("  ") && all[data + 2].contains ("deep"));
    EXPECT_EQ (table->getRow (data + 2)->getValue(), "7");

    // A search finds the nested member with the tree collapsed.
    table->viewSettings.toggleExpandAll();
    table->setSearchText ("deep");
    ASSERT_EQ (table->getNumRows(), 1);
    EXPECT_EQ (table->getRow (0)->getValue(), "7");
    EXPECT_EQ (table->getRow (0)->level, 2);
}

TEST_F (ScriptWatchTableOverAProcessor, ANamespaceIsARowWithItsMembersAsChildren)
{
    const auto row = rowOf ("Space");
    ASSERT_GE (row, 0) << names().joinIntoString ("|");
    auto* space = table->getRow (row);
    EXPECT_EQ (space->type, (int) DebugInformation::Namespace);
    ASSERT_EQ (space->children.size(), 2);
    EXPECT_EQ (space->children[0]->name, " Space.level");
    EXPECT_EQ (space->children[0]->getValue(), "3");
    EXPECT_EQ (space->children[1]->name, " Space.limit");
    EXPECT_EQ (space->children[1]->getValue(), "42");

    // Expanded, the members follow their namespace; the name column shows them without it.
    table->viewSettings.expandedEntries.add ("Space");
    table->rebuildAll();
    const auto shown = rowOf ("Space");
    ASSERT_GE (shown, 0);
    EXPECT_EQ (table->getRow (shown + 1)->name, " Space.level");
    EXPECT_EQ (table->getTextForColumn (ScriptWatchTable::nameColumn, shown + 1, false), " level");
}

TEST_F (ScriptWatchTableOverAProcessor, AValueChangedOnTheScriptThreadIsMarkedOnceAndLogged)
{
    juce::StringArray log;
    table->valueLogger = [&log] (const juce::String& line) { log.add (line); };
    table->viewSettings.debugEntries.add ("count");
    table->refreshValues();
    const auto row = rowOf ("count");
    ASSERT_GE (row, 0);
    EXPECT_FALSE (table->isRowChanged (row));

    runOnScriptThreadOf (p, mc, "bump();");
    ASSERT_TRUE (test::pumpUntil ([&] { table->refreshValues(); return table->isRowChanged (row); }, 10000));
    EXPECT_EQ (log, juce::StringArray ("count: 2"));
    table->refreshValues();
    EXPECT_FALSE (table->isRowChanged (row));
    EXPECT_EQ (table->getTextForColumn (ScriptWatchTable::valueColumn, row, false), "2*");
}

TEST_F (ScriptWatchTableOverAProcessor, RecompilesWhileTheTableRefreshesAndRebuilds)
{
    // Each compile replaces the engine and its entries on the script thread; the table keeps
    // refreshing and rebuilding on the message thread and ends with the new script's rows.
    for (int compile = 0; compile < 20; ++compile)
    {
        ASSERT_TRUE (p.parseSnippetsFromString (makeScript (juce::String (watchedScript) + "reg round = " + juce::String (compile) + ";\n")));
        auto done = std::make_shared<std::atomic<bool>> (false);
        p.compileScript ([done] (const JavascriptProcessor::SnippetResult&) { done->store (true); });

        ASSERT_TRUE (test::pumpUntil ([&]
        {
            table->refreshValues();
            table->rebuildAll();
            return done->load();
        }, 20000));
    }

    ASSERT_TRUE (test::pumpUntil ([&] { return rowOf ("round") >= 0 && table->getRow (rowOf ("round"))->getValue() == "19"; }, 10000))
        << names().joinIntoString ("|");
    EXPECT_GE (rowOf ("gain"), 0);
}

TEST (ScriptWatchTableOverAScript, ASelfReferencingObjectInAHundredVariablesStaysUnderTheTableBudget)
{
    // One object whose two members refer back to it, held by 100 variables (a 103-line
    // script): 2,047 rows down to the level cut for each of the 101 names.
    juce::String script ("var node = {};\nnode.a = node;\nnode.b = node;\n");

    for (int i = 0; i < 100; ++i)
        script << "var holder" << i << " = node;\n";

    MainController mc;
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (makeScript (script, ""))) << p.getLastParseError();
    const auto r = compileAndWait (p);
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    ScriptWatchTable table (&p);
    table.rebuildAll();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! table.isRebuildRunning(); }, 120000));

    int rows = 0, more = 0, holders = 0;

    for (auto* top : table.getAllEntries())
    {
        holders += top->name.startsWith ("holder") ? 1 : 0;
        top->forEach ([&] (ScriptWatchTable::Info& row) { row.isMoreRow() ? ++more : ++rows; return false; }, true);
    }

    EXPECT_LE (rows, ScriptWatchTable::maxRowsPerTable);
    EXPECT_GT (rows, ScriptWatchTable::maxRowsPerTable / 2) << "the object's members are rows";
    EXPECT_EQ (more, 1);
    EXPECT_GT (holders, 0);
    EXPECT_LT (holders, 100);
    ASSERT_GT (table.getNumRows(), 0);
    EXPECT_TRUE (table.getRow (table.getNumRows() - 1)->isMoreRow());
}

TEST (ScriptWatchTableOverAScript, AnObjectOfManyKeysIsListedWithTheVariablesAroundIt)
{
    // Each key of a script object is a row whose type, value and children the rebuild reads:
    // read by a walk of the object's keys, an object of 50,000 keys took 12 seconds of the
    // message thread and the table showed no row at all meanwhile, not even the variables
    // around it. An object's keys, the keys of an object inside one, and as many variables.
    constexpr int count = 50000;
    juce::StringArray lines;

    for (int i = 0; i < count; ++i)
        lines.add ("var k" + juce::String (i) + " = " + juce::String (i) + ";");

    const auto variables = lines.joinIntoString ("\n") + "\n";

    const auto fill = [] (const char* target)
    {
        return juce::String ("for (i = 0; i < ") + juce::String (count) + "; i++) " + target + "['k' + i] = i;\n";
    };

    // The last key's row, indented by its level.
    struct Case { const char* name; juce::String script; const char* lastKeyRow; };
    const Case cases[] = {
        { "an object's keys", "var big = {};\n" + fill ("big"), " k49999" },
        { "the keys of an object inside one", "var big = { \"inner\": {} };\n" + fill ("big.inner"), "  k49999" },
        { "variables", variables, "k49999" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MainController mc;
        InterfaceProcessor p (&mc);
        ASSERT_TRUE (p.parseSnippetsFromString (makeScript ("var before = 7;\n" + c.script + "var after = 8;\n", ""))) << p.getLastParseError();
        const auto r = compileAndWait (p);
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        ScriptWatchTable table (&p);
        table.stopTimer();
        table.setSize (600, 400);
        table.viewSettings.toggleExpandAll();

        const auto seconds = test::threadSecondsFor ([&]
        {
            table.rebuildAll();
            ASSERT_TRUE (test::pumpUntil ([&] { return ! table.isRebuildRunning(); }, (int) (120000 * test::sanitizerTimeFactor)));
        });

        EXPECT_LT (seconds, 2.0 * test::sanitizerTimeFactor);

        std::map<juce::String, juce::String> values;

        for (int i = 0; i < table.getNumRows(); ++i)
            values[table.getRow (i)->name] = table.getRow (i)->getValue();

        EXPECT_EQ (values["before"], "7");
        EXPECT_EQ (values["after"], "8");
        EXPECT_EQ (values[c.lastKeyRow], juce::String (count - 1));
        EXPECT_EQ (values.count (ScriptWatchTable::getMoreRowName()), 0u) << "all rows fit the table";
    }
}

} // namespace quor::script_watch_table_script_tests

namespace quor::script_watch_table_script_tests
{
TEST (ScriptWatchTableOverAScript, AMillionDeepValueItsRowsHeldIsFreedLevelByLevelAfterARecompile)
{
    // After a recompile the rows of the old script hold the only reference to its values: a
    // constant's and a register's cached value, the object an expanded variable's child rows
    // read. Dropped at once, a million-deep value ran the message thread out of stack when the
    // table took its new rows (the old ones went with the rebuild).
    const juce::String maker ("function deepObject(n) { var d = {}; for (var k = 0; k < n; k++) d = {next: d}; return d; }\n");

    struct Case { const char* name; const char* declaration; };
    const Case cases[] = {
        { "a constant", "const var deep = deepObject(1000000);" },
        { "a register", "reg deep = deepObject(1000000);" },
        { "a variable whose members are rows", "var deep = deepObject(1000000);" },
        { "an object inside a variable", "var deep = { inner: deepObject(1000000) };" },
        { "a namespace's constant", "namespace N { const var deep = deepObject(1000000); }" },
        { "a namespace's register", "namespace N { reg deep = deepObject(1000000); }" },
        { "a global", "global deep = deepObject(1000000);" },
        { "an array of an object", "var deep = { next: [deepObject(1000000)] };" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MainController mc;
        InterfaceProcessor p (&mc);
        ASSERT_TRUE (p.parseSnippetsFromString (makeScript (maker + c.declaration + "\n", ""))) << p.getLastParseError();
        const auto r = compileAndWait (p, (int) (60000 * test::sanitizerTimeFactor));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        ScriptWatchTable table (&p);
        table.stopTimer();
        table.setSize (600, 400);
        table.viewSettings.toggleExpandAll();
        table.rebuildAll();
        ASSERT_TRUE (test::pumpUntil ([&] { return ! table.isRebuildRunning(); }, (int) (60000 * test::sanitizerTimeFactor)));

        int deepRows = 0;

        for (auto* top : table.getAllEntries())
            top->forEach ([&] (ScriptWatchTable::Info& row) { deepRows += row.name.contains ("deep") || row.name.contains ("next") ? 1 : 0; return false; }, true);

        ASSERT_GT (deepRows, 0) << "the deep value has rows";

        ASSERT_TRUE (p.parseSnippetsFromString (makeScript ("var other = 1;\n", ""))) << p.getLastParseError();
        const auto second = compileAndWait (p, (int) (60000 * test::sanitizerTimeFactor));
        ASSERT_TRUE (second.r.wasOk()) << second.r.getErrorMessage();

        table.rebuildAll();
        ASSERT_TRUE (test::pumpUntil ([&] { return ! table.isRebuildRunning(); }, (int) (60000 * test::sanitizerTimeFactor)));

        bool otherShown = false;

        for (auto* top : table.getAllEntries())
            otherShown = otherShown || top->name == "other";

        EXPECT_TRUE (otherShown) << "the new script's rows replaced the old ones";
    }
}
} // namespace quor::script_watch_table_script_tests

namespace quor::script_watch_table_script_tests
{
TEST (ScriptWatchTableOverAScript, AHugeTextValueIsCutWhereverTheScriptToolsShowIt)
{
    // A script's text of 84 MB (the engine allows 256): its cell was laid out whole at every
    // paint, 0.8 seconds of the message thread each (and the table repaints at every mouse
    // move over it), and the hover box measured and drew it whole again; the autocomplete's
    // info and the value boxes of the debugger's popups laid it out whole as well. Every way a
    // cell's text is read (the row shown, logged and given table tooltips), and every other
    // place that shows a value's text.
    MainController mc;
    InterfaceProcessor p (&mc);
    ASSERT_TRUE (p.parseSnippetsFromString (makeScript ("var s = 'abcdefghij';\nfor (i = 0; i < 23; i++) s = s + s;\n", "")))
        << p.getLastParseError();
    const auto r = compileAndWait (p, (int) (60000 * test::sanitizerTimeFactor));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    ScriptWatchTable table (&p);
    table.stopTimer();
    table.setSize (600, 400);
    table.rebuildAll();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! table.isRebuildRunning(); }, (int) (60000 * test::sanitizerTimeFactor)));
    table.setSearchText ("s");

    int row = -1;

    for (int i = 0; i < table.getNumRows(); ++i)
        row = table.getRow (i)->name == "s" ? i : row;

    ASSERT_GE (row, 0);
    ASSERT_EQ (table.getRow (row)->getValue().length(), 10 << 23) << "the row holds the whole value";

    const auto shown = juce::String::repeatedString ("abcdefghij", maxShownValueLength / 10) + "...";
    const auto font = FrameworkFonts::getSourceCodeProRegular (16.0f);

    struct Case { const char* name; std::function<juce::String()> read; juce::String expected; };
    const Case cases[] = {
        { "the cell", [&] { return table.getTextForColumn (ScriptWatchTable::valueColumn, row, false); }, shown },
        { "the hover box, measured as the mouse moves", [&]
          {
              const auto text = table.getTextForColumn (ScriptWatchTable::valueColumn, row, true);
              font.getStringWidthFloat (text);
              return text;
          }, shown },
        { "the table tooltip", [&] { table.useTableTooltips = true; return table.getCellTooltip (row, ScriptWatchTable::valueColumn); }, shown },
        { "a logged value's cell", [&]
          {
              table.useTableTooltips = false;
              table.viewSettings.toggleInList (*table.getRow (row), ScriptWatchTable::ViewSettings::debugList);
              return table.getTextForColumn (ScriptWatchTable::valueColumn, row, false);
          }, shown + "*" },
        { "a paint of the table", [&]
          {
              juce::Image image (juce::Image::ARGB, 600, 400, true);
              juce::Graphics g (image);
              table.paintEntireComponent (g, true);
              return shown;
          }, shown },
        { "the autocomplete's info, painted", [&]
          {
              JavascriptCodeEditor::AutoCompletePopup::RowInfo info;
              info.typeName = "String";
              info.value = table.getRow (row)->getValue();
              JavascriptCodeEditor::AutoCompletePopup::InfoBox box;
              box.setSize (400, 60);
              box.setInfo (&info);
              juce::Image image (juce::Image::ARGB, 400, 60, true);
              juce::Graphics g (image);
              box.paintEntireComponent (g, true);
              return box.text.getText();
          }, "Type: String Value: " + shown },
        { "a value box, painted", [&]
          {
              SimpleVarBody body (juce::var (table.getRow (row)->getValue()));
              juce::Image image (juce::Image::ARGB, 128, 32, true);
              juce::Graphics g (image);
              body.paintEntireComponent (g, true);
              return body.text;
          }, shown },
        { "a live value box, measured", [&]
          {
              const auto value = table.getRow (row)->getValue();
              LiveUpdateVarBody body (nullptr, "text", [value] { return juce::var (value); });
              body.getPreferredWidth();
              return body.getDisplayText();
          }, "text: " + shown },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String text;
        const auto seconds = test::threadSecondsFor ([&] { text = c.read(); });
        EXPECT_LT (seconds, 0.1 * test::sanitizerTimeFactor);
        EXPECT_EQ (text.length(), c.expected.length()); // not the texts: one may be 84 MB
        EXPECT_TRUE (text == c.expected);
    }

    EXPECT_EQ (cutValueForDisplay ("short"), "short");
    EXPECT_EQ (cutValueForDisplay (juce::String::repeatedString ("x", maxShownValueLength)),
               juce::String::repeatedString ("x", maxShownValueLength)) << "as long as the limit: whole";
}
} // namespace quor::script_watch_table_script_tests
