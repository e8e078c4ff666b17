// The watch table as a component over the fake provider: value refreshes with their one-tick
// highlight and the value logger, the list rebuild on the timer, the height that fits the
// rows, the settings menu's items and results, the settings export and import (checked with
// Python's json module, and bad files refused), the cell texts, the tool bar, the rows' context
// menu, mouse, wheel and keys, the hover box, and the JSON views of plain values.
#include "ScriptWatchTableTestSupport.h"
#include "components/panels/JSONEditor.h"
#include "components/script_debug/ScriptWatchTableSettings.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "scripting_base/debug/EngineDebugEntries.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <filesystem>

namespace quor::script_watch_table_row_tests
{
namespace
{
// The index counts the provider's entries, not table rows: 0 is the namespace, 1 the unwatchable
// entry, 2 the null one and 3 the reg variable. Row 1 of the plain rig is therefore entry 3. The
// entry at the index must be a live WatchRowEntry, since the cast result is dereferenced at once.
WatchRowEntry& entryOf (WatchTableRig& r, int index)
{
    return *dynamic_cast<WatchRowEntry*> (r.holder.provider.entries[index].get());
}

// The position is relative to c, which is both the event's component and its originator, so a
// handler of the table has to convert it from there. The tests pass these events straight to the
// handlers, without the desktop's mouse dispatch.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods, int clicks = 1)
{
    // One time and one position serve for both the event and its mouse-down, so it reads as a
    // click without a drag.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, pos, now, clicks, false);
}

/** Finds a menu item by id in the menu and its submenus. */
const juce::PopupMenu::Item* findItem (const juce::PopupMenu& m, int id)
{
    // The second argument makes the iterator go down into submenus. The returned pointer refers to
    // an item held by the menu and is good only as long as that menu lives.
    for (juce::PopupMenu::MenuItemIterator it (m, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();

    return nullptr;
}

// The flags are copied out of the item, so a test can ask about a menu that exists only as a
// temporary in the call.
struct ItemState
{
    bool found, enabled, ticked;
};

ItemState stateOf (const juce::PopupMenu& m, int id)
{
    const auto* item = findItem (m, id);
    // A missing item gives false for all three flags, so found is what tells it apart from an item
    // that is there but disabled and not ticked.
    return item == nullptr ? ItemState { false, false, false } : ItemState { true, item->isEnabled, item->isTicked };
}

} // namespace

/** The rig with its rows built and shown at a size. Outside the anonymous namespace because
    fixtures hold it: this file's own namespace already keeps it apart. */
struct ShownRig : public WatchTableRig
{
    ShownRig()
    {
        // The size comes first because a refresh reads the rows on screen, and without a height
        // there would be none. Afterwards the rows are "ns" and "counter": the unwatchable and the
        // null entry get no row.
        table.setSize (500, 300);
        table.rebuildAll();
    }
};

// Drives refreshValues() by hand instead of waiting for the timer, so one call is exactly one
// tick. Row 0 is the namespace (entry 0) and row 1 the counter (entry 3).
TEST (ScriptWatchTableComponent, AChangeIsMarkedForOneTickAndLoggedRowsGoToTheLogger)
{
    ShownRig r;
    juce::StringArray log;
    r.table.valueLogger = [&log] (const juce::String& line) { log.add (line); };
    // The name is added without a rebuild: the refresh looks at the list itself when it decides
    // what to log.
    r.table.viewSettings.debugEntries.add ("counter");
    ASSERT_EQ (r.visible(), "ns|counter");

    // The first refresh reads the values and marks nothing.
    r.table.refreshValues();
    EXPECT_FALSE (r.table.isRowChanged (0) || r.table.isRowChanged (1));

    // The steps build on one another: what counts as a change is the difference from the step
    // before. The first one compares "5" with the "counter-value" read by the refresh above, so
    // only the counter is marked.
    struct Step { const char* nsValue; const char* counterValue; bool nsChanged, counterChanged; const char* logged; };
    const Step steps[] = {
        { "ns-value", "5", false, true, "counter: 5" },
        { "ns-value", "5", false, false, "" },      // marked for exactly one tick
        { "other", "5", true, false, "" },          // ns changed, but it is not logged
        { "other2", "6", true, true, "counter: 6" },
        { "other2", "6", false, false, "" },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.nsValue) + " " + s.counterValue);
        // Emptied per step, so that the comparison below sees just the lines of this one tick.
        log.clear();
        entryOf (r, 0).value = s.nsValue;
        entryOf (r, 3).value = s.counterValue;
        r.table.refreshValues();
        EXPECT_EQ (r.table.isRowChanged (0), s.nsChanged);
        EXPECT_EQ (r.table.isRowChanged (1), s.counterChanged);
        EXPECT_EQ (log.joinIntoString ("|"), s.logged);
    }

    // A changed value is drawn in its highlight colour only at that tick.
    EXPECT_EQ (r.table.getTextForColumn (ScriptWatchTable::valueColumn, 1, false), "6*");

    // Without a provider nothing is read.
    r.holder.withProvider = false;
    // The new value stays in the entry while the row keeps the "6" of the last step.
    entryOf (r, 3).value = "7";
    r.table.refreshValues();
    EXPECT_EQ (r.table.getRow (1)->value, "6");

    // While the script thread rebuilds the entries, the refresh gives up.
    r.holder.withProvider = true;
    {
        // The inner braces end the scope object before the last refresh. Were it still alive
        // there, that refresh would give up as well.
        const ApiProviderBase::Holder::RebuildScope scope (r.holder);
        r.table.refreshValues();
        EXPECT_EQ (r.table.getRow (1)->value, "6");
    }
    // The "7" set while there was no provider arrives now, so the refreshes that did nothing lost
    // no change.
    r.table.refreshValues();
    EXPECT_EQ (r.table.getRow (1)->value, "7");
}

// Calls timerCallback() directly and never runs the message loop, so the real timer adds no ticks
// of its own and the count is exact.
TEST (ScriptWatchTableComponent, TheListIsRebuiltEveryFactorTicksOrOnlyOnCompile)
{
    ShownRig r;
    const auto addEntry = [&r] (const char* name) { r.holder.provider.entries.add (new WatchRowEntry (name)); };

    // The entry is in the provider from here on, but the table shows it only after a rebuild of
    // its list.
    addEntry ("late");
    for (int i = 0; i < 5; ++i)
        r.table.timerCallback();

    EXPECT_EQ (r.visible(), "ns|counter") << "factor 0: only a compile rebuilds";

    // The five ticks at factor 0 don't bring the rebuild forward: with factor 3 it still takes
    // three more, and the third sets the counter back to 0.
    r.table.listRefreshFactor = 3;
    r.table.timerCallback();
    r.table.timerCallback();
    EXPECT_EQ (r.visible(), "ns|counter");
    r.table.timerCallback();
    EXPECT_EQ (r.visible(), "ns|counter|late");
    EXPECT_EQ (r.table.tickCounter, 0);
}

// The expected height is the header, 24 pixels of tool bar and the rows times their height. The
// table changes only its height for this, so width and position are checked too.
TEST (ScriptWatchTableComponent, FitHeightFollowsTheRows)
{
    ShownRig r;
    r.table.fitHeightToRows = true;
    // A position away from the origin lets the check below notice a resize that also moves the
    // component.
    r.table.setTopLeftPosition (7, 9);

    // The order matters: the collapsed pass has to come first, because the second one switches
    // expand-all on and leaves it on for the check after the loop.
    for (const auto expanded : { false, true })
    {
        // Toggling expand-all filters the rows by itself, so only the other branch calls
        // applyFilter(). Expanded, the five rows are the namespace, its two members, the child
        // "deep" and the counter.
        if (expanded)
            r.table.viewSettings.toggleExpandAll();
        else
            r.table.applyFilter();

        const auto& t = r.table.getTable();
        EXPECT_EQ (r.table.getHeight(), t.getHeaderHeight() + 24 + r.table.getNumRows() * t.getRowHeight());
        EXPECT_EQ (r.table.getNumRows(), expanded ? 5 : 2);
        EXPECT_EQ (r.table.getWidth(), 500);
        EXPECT_EQ (r.table.getPosition(), juce::Point<int> (7, 9));
    }

    // A taller row after a Ctrl+wheel move counts at the next filtering.
    r.table.getTable().setRowHeight (40);
    r.table.applyFilter();
    // Five rows at 40 give 200 pixels, plus the header and the tool bar's 24.
    EXPECT_EQ (r.table.getHeight(), r.table.getTable().getHeaderHeight() + 24 + 5 * 40);
}

// Uses the ids as the menu does. A value rate's id is its milliseconds, a list rate's id is its
// milliseconds plus one, and 49 stands for rebuilding on compilation only. The extra one keeps 50
// as a value rate apart from 51 as a list rate.
TEST (ScriptWatchTableComponent, SettingsMenuItemsAndResults)
{
    ShownRig r;
    auto& t = r.table;
    // A reference into the table's own settings, so the assignment below fills the list that the
    // rig had cleared, and the later checks see what the menu results do to it.
    auto& types = t.viewSettings.dataTypes;
    types = ScriptWatchTable::getDefaultDataTypes();
    // Stops the test here if there are too few types, because the indices 0 to 2 are used below.
    ASSERT_GE (types.size(), 3);

    // Value rates: ticked when equal; list rates: enabled from the value rate up, ticked when
    // the factor times the value rate gives them.
    t.performSettingsMenuResult (50);
    EXPECT_EQ (t.valueRefreshMs, 50);
    EXPECT_EQ (t.getTimerInterval(), 50);

    // A menu shows the state at the moment it was made. After a change it has to be created again,
    // or its ticks are the old ones.
    auto m = t.createSettingsMenu();
    EXPECT_TRUE (stateOf (m, 50).ticked);
    EXPECT_FALSE (stateOf (m, 100).ticked);
    EXPECT_TRUE (stateOf (m, 49).ticked) << "only on compilation";
    EXPECT_TRUE (stateOf (m, 51).enabled);

    // Set to something other than 0 so that the reset can be seen. A count kept from the old
    // factor would shift the next rebuild.
    t.tickCounter = 2;
    t.performSettingsMenuResult (501);
    // 501 / 50 is 10.02 and becomes 10. The menu then ticks 501 because 10 times 50 ms is 500 ms;
    // 101 would need a factor of 2.
    EXPECT_EQ (t.listRefreshFactor, 10);
    EXPECT_EQ (t.tickCounter, 0);
    m = t.createSettingsMenu();
    EXPECT_TRUE (stateOf (m, 501).ticked);
    EXPECT_FALSE (stateOf (m, 49).ticked);
    EXPECT_FALSE (stateOf (m, 101).ticked);

    t.performSettingsMenuResult (1000);
    EXPECT_EQ (t.valueRefreshMs, 1000);
    EXPECT_EQ (t.getTimerInterval(), 1000);
    m = t.createSettingsMenu();

    struct Case { int id; bool enabled; };
    // At a value rate of 1000 ms the lists can't be rebuilt more often than once a second, so 51,
    // 101 and 501 are disabled, while 1001 is equal to the rate and stays enabled.
    for (const auto c : { Case { 51, false }, Case { 101, false }, Case { 501, false }, Case { 1001, true }, Case { 2001, true }, Case { 10001, true } })
        EXPECT_EQ (stateOf (m, c.id).enabled, c.enabled) << c.id;

    t.performSettingsMenuResult (10001);
    EXPECT_EQ (t.listRefreshFactor, 10);
    EXPECT_TRUE (stateOf (t.createSettingsMenu(), 10001).ticked);
    t.performSettingsMenuResult (2001); // 2.001 -> 2
    EXPECT_EQ (t.listRefreshFactor, 2);
    t.performSettingsMenuResult (49);
    EXPECT_EQ (t.listRefreshFactor, 0);

    // Data types: one item per type; 70000 + type flips that one, 80000 flips each.
    const auto typeNumber = types[1].typeNumber;
    // This menu dates from the change to 1000 ms. It still fits, because the data types haven't
    // been touched since.
    EXPECT_TRUE (stateOf (m, ScriptWatchTable::dataTypeBaseId + typeNumber).ticked);
    t.performSettingsMenuResult (ScriptWatchTable::dataTypeBaseId + typeNumber);
    EXPECT_FALSE (types[1].enabled);
    EXPECT_TRUE (types[0].enabled);
    EXPECT_FALSE (stateOf (t.createSettingsMenu(), ScriptWatchTable::dataTypeBaseId + typeNumber).ticked);

    // This flips the types one by one rather than setting them alike: type 1 had just been
    // switched off and comes back on, while 0 and 2 go off.
    t.performSettingsMenuResult (ScriptWatchTable::toggleAllTypesId);
    EXPECT_TRUE (types[1].enabled);
    EXPECT_FALSE (types[0].enabled);
    EXPECT_FALSE (types[2].enabled);
    // The tick doesn't need every type to be enabled: here 0 and 2 are off and it is there. It
    // goes once none is left, as the check after the loop shows.
    EXPECT_TRUE (stateOf (t.createSettingsMenu(), ScriptWatchTable::toggleAllTypesId).ticked);

    // Writing the flags directly doesn't filter the rows, which is why applyFilter() has to follow
    // before they are looked at.
    for (auto& type : types)
        type.enabled = false;

    EXPECT_FALSE (stateOf (t.createSettingsMenu(), ScriptWatchTable::toggleAllTypesId).ticked);

    // The namespace (type 4) and the reg variable (type 0) hidden: no rows.
    t.applyFilter();
    EXPECT_EQ (r.visible(), "");

    // Reset enables all again and clears the lists; a dismissed menu does nothing.
    t.viewSettings.pinnedEntries.add ("counter");
    // 0 is what a JUCE popup menu returns when it is closed without a choice.
    t.performSettingsMenuResult (0);
    EXPECT_EQ (t.viewSettings.pinnedEntries.size(), 1);
    t.performSettingsMenuResult (ScriptWatchTable::resetSettingsId);
    EXPECT_TRUE (t.viewSettings.pinnedEntries.isEmpty());
    // The rows are back without another call, so the reset filters them again itself.
    EXPECT_EQ (r.visible(), "ns|counter");

    const auto menu = t.createSettingsMenu();

    for (const auto* text : { "Refresh Rate", "Displayed Data Types", "Load / Save Configuration" })
    {
        bool found = false;

        // Here the iterator stays out of submenus, so the section headers must stand in the menu's
        // top level.
        for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
            found = found || (it.getItem().isSectionHeader && it.getItem().text == text);

        EXPECT_TRUE (found) << text;
    }

    // findItem() searches the submenus too, so these texts are found at whichever level the items
    // stand.
    for (const auto& c : { std::pair<int, const char*> { 4, "Reset view settings" }, { 1, "Export view settings" },
                          { 2, "Import view settings" }, { 49, "Only on compilation" }, { 10001, "10 seconds" }, { 80000, "Toggle all" } })
        EXPECT_EQ (findItem (menu, c.first)->text, c.second);
}

//==============================================================================
struct WatchTableSettingsFiles : public ::testing::Test
{
    WatchTableSettingsFiles()
    {
        // A folder of this process alone: a test running beside it never deletes it.
        folder = test::createUniqueTemporaryFolder ("watch-table-settings");
    }

    // Runs after a failed assertion or a skipped test as well, so no files are left behind.
    ~WatchTableSettingsFiles() override { folder.deleteRecursively(); }

    // Gives every exported key a value of its own. The leading space in " ns.a" belongs to the
    // name: a row is listed with one space per level of nesting, and the pinned list has to hold
    // it in the same form.
    void setSettings()
    {
        auto& vs = r.table.viewSettings;
        vs.root = "ns";
        vs.debugEntries.add ("counter");
        vs.pinnedEntries.addArray ({ " ns.a", "counter" });
        vs.expandedEntries.add ("ns");
        // One type on and one off, so that the export shows which of them it writes: only the
        // names of the enabled ones.
        vs.dataTypes.add ({ 0, "reg", true });
        vs.dataTypes.add ({ 4, "Namespace", false });
        // The lists were written directly, so the rows follow them only after this call.
        r.table.rebuildAll();
    }

    juce::File folder;
    ShownRig r;
};

// Follows the settings out and back: export to a file, a look at it with a foreign reader, import
// into a second table, and then the same two ways through the menu with a chooser that answers at
// once.
TEST_F (WatchTableSettingsFiles, ExportIsJsonInKeyOrderAndImportsBack)
{
    setSettings();
    const auto file = folder.getChildFile ("view.json");
    ASSERT_TRUE (r.table.exportSettings (file).wasOk());

    const auto text = file.loadFileAsString();
    // The line ends are the same on each platform, so an exported file doesn't depend on where it
    // was written.
    EXPECT_FALSE (text.contains ("\r"));
    EXPECT_GT (juce::StringArray::fromLines (text).size(), 5) << "multi-line text";

    // Python's json reader: the keys in order and their values.
    if (! test::isProgramAvailable ({ "python3", "--version" }))
        GTEST_SKIP() << "needs python3";

    // GTEST_SKIP() leaves the test body, so everything from here on, the import included, runs
    // only where python3 is available.
    juce::String out;
    // The hook hands over the pairs as they stand in the file, so the first line printed has the
    // keys in written order and would show a repeated one twice. Only then is it turned into a
    // dict for the lookups.
    const auto script = "import json,sys\n"
                        "d = json.load(open(sys.argv[1]), object_pairs_hook=lambda p: p)\n"
                        "print('|'.join(k for k, v in d))\n"
                        "d = dict(d)\n"
                        "print(d['Root'], d['DebugEntries'], d['PinnedEntries'], d['ExpandedEntries'], d['DataTypes'])\n";
    ASSERT_EQ (test::runProgram ({ "python3", "-c", script, file.getFullPathName() }, &out, 20000), 0) << out;
    // The trim takes off the line end of the last print, which would otherwise count as a third,
    // empty line.
    const auto lines = juce::StringArray::fromLines (out.trim());
    ASSERT_EQ (lines.size(), 2) << out;
    EXPECT_EQ (lines[0], "Root|DebugEntries|PinnedEntries|ExpandedEntries|DataTypes");
    EXPECT_EQ (lines[1], "ns ['counter'] [' ns.a', 'counter'] ['ns'] ['reg']");

    // Back into another table through the menu's import: the same settings, rebuilt.
    ShownRig other;
    // The file holds only the names of enabled types, so the importing table must know its types
    // beforehand. Namespace starts enabled here, and the import has to switch it off because its
    // name isn't in the file.
    other.table.viewSettings.dataTypes.add ({ 0, "reg", true });
    other.table.viewSettings.dataTypes.add ({ 4, "Namespace", true });
    other.table.fileChooser = [&] (bool forExport) { EXPECT_FALSE (forExport); return file; };
    other.table.performSettingsMenuResult (ScriptWatchTable::importSettingsId);
    EXPECT_EQ (juce::JSON::toString (other.table.viewSettings.toJSON(), true), juce::JSON::toString (r.table.viewSettings.toJSON(), true));
    // The pinned " ns.a" comes first and then again in its place. "ns" itself is hidden by its
    // type, but its expanded members still show. The pinned counter lies outside the root "ns" and
    // gets no row.
    EXPECT_EQ (other.visible(), " ns.a| ns.a| ns.b");

    // The menu's export writes the chosen file; a dismissed chooser does nothing.
    const auto viaMenu = folder.getChildFile ("menu.json");
    r.table.fileChooser = [&] (bool forExport) { EXPECT_TRUE (forExport); return viaMenu; };
    r.table.performSettingsMenuResult (ScriptWatchTable::exportSettingsId);
    // The same text as the direct export above: importing into the other table left this one as it
    // was.
    EXPECT_EQ (viaMenu.loadFileAsString(), text);

    r.table.fileChooser = [] (bool) { return juce::File(); };
    int reports = 0;
    r.table.errorReporter = [&reports] (const juce::String&, const juce::String&) { ++reports; };
    r.table.performSettingsMenuResult (ScriptWatchTable::exportSettingsId);
    r.table.performSettingsMenuResult (ScriptWatchTable::importSettingsId);
    // An empty file from the chooser counts as a choice not to go on, not as an error.
    EXPECT_EQ (reports, 0);
}

// The rule under test is that an import takes over everything or nothing: a refused file leaves
// the settings as they were.
TEST_F (WatchTableSettingsFiles, BadFilesAreRefusedWithAReasonAndTheSettingsStay)
{
    setSettings();
    // The settings are compared as text, which covers all the exported keys at once.
    const auto before = juce::JSON::toString (r.table.viewSettings.toJSON(), true);

    // Writes raw bytes without any text conversion, so the block that isn't UTF-8 reaches the disk
    // unchanged.
    const auto write = [this] (const char* name, const juce::MemoryBlock& bytes)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    };

    // The byte count leaves out the string's terminating zero, so the file has none at its end.
    const auto textBlock = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };

    auto big = folder.getChildFile ("big.json");
    big.replaceWithText ("{}");
    // Grows the small file to 52,428,800 bytes without building such a text in memory. Its size
    // alone is what gets it refused.
    std::filesystem::resize_file (big.getFullPathName().toStdString(), 50u * 1024u * 1024u);

    const unsigned char latin1[] = { '{', '"', 'R', 'o', 'o', 't', '"', ':', '"', 0xe9, '"', '}' };

    // The reason is a part of the message, not the whole of it.
    struct Case { const char* name; juce::File file; const char* reason; };
    // The order counts further down, where cases[3], the file with a number as its root, is used
    // again. The deeply nested file has matching brackets; its depth is what makes it refused. The
    // last file is never written.
    const Case cases[] = {
        { "50 MB", big, "larger than" },
        { "nested 10000 deep", write ("deep.json", textBlock (juce::String::repeatedString ("[", 10000) + juce::String::repeatedString ("]", 10000))), "no valid JSON" },
        { "not UTF-8", write ("latin1.json", juce::MemoryBlock (latin1, sizeof (latin1))), "no UTF-8" },
        { "Root a number", write ("root.json", textBlock ("{\"Root\": 5}")), "\"Root\" is no text" },
        { "pinned a text", write ("pinned.json", textBlock ("{\"PinnedEntries\": \"counter\"}")), "\"PinnedEntries\" is no array" },
        { "types of numbers", write ("types.json", textBlock ("{\"DataTypes\": [1, 2]}")), "\"DataTypes\" holds something" },
        { "an array", write ("array.json", textBlock ("[1, 2]")), "no JSON object" },
        { "no JSON", write ("text.json", textBlock ("Root = ns")), "no valid JSON" },
        { "missing", folder.getChildFile ("missing.json"), "There is no file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = r.table.importSettings (c.file);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
        // Checked after each file, so a reader that changed some settings before it met the bad
        // one would be caught at that case.
        EXPECT_EQ (juce::JSON::toString (r.table.viewSettings.toJSON(), true), before);
    }

    // Through the menu the reason is reported.
    juce::StringArray reports;
    r.table.errorReporter = [&reports] (const juce::String& title, const juce::String& message) { reports.add (title + ": " + message); };
    // The menu's import takes the same file as the fourth case, so the reported text is the title
    // followed by that reason.
    r.table.fileChooser = [&] (bool) { return cases[3].file; };
    r.table.performSettingsMenuResult (ScriptWatchTable::importSettingsId);
    EXPECT_EQ (reports.joinIntoString ("|"), "Import failed: \"Root\" is no text");

    // A write error of the export is reported too, with the file and the reason: the target
    // is a folder.
    r.table.fileChooser = [this] (bool) { return folder; };
    r.table.performSettingsMenuResult (ScriptWatchTable::exportSettingsId);
    // The first report is still the import's. The count is asserted because the next line reads
    // index 1.
    ASSERT_EQ (reports.size(), 2);
    EXPECT_EQ (reports[1], "Export failed: Can't write " + folder.getFullPathName() + ": it is a folder");
    // The failed export neither removed nor replaced its target.
    EXPECT_TRUE (folder.isDirectory());
}

//==============================================================================
TEST (ScriptWatchTableView, CellTextsForPinnedLoggedAndNestedRows)
{
    ShownRig r;
    auto* ns = dynamic_cast<WatchRowEntry*> (r.holder.provider.entries[0].get());
    auto* b = dynamic_cast<WatchRowEntry*> (ns->childEntries[1].get());
    // Replaces "deep" by a child whose name refers to its parent. "%PARENT%" is filled in level by
    // level: "ns", then "ns.b", then "ns.b.c", which with two spaces for its depth is listed as "
    // ns.b.c".
    b->childEntries.clear();
    b->addChild ("%PARENT%.c");
    // Expanded entries are kept by their indented names too, so " ns.b" needs its space to match.
    r.table.viewSettings.expandedEntries.addArray ({ "ns", " ns.b" });
    r.table.viewSettings.debugEntries.add ("counter");
    r.table.rebuildAll();
    ASSERT_EQ (r.visible(), "ns| ns.a| ns.b|  ns.b.c|counter");

    using C = ScriptWatchTable::ColumnId;
    struct Case { int row; int column; bool tooltip; const char* text; };
    // The star after a value marks a logged row and is left out of the tooltip. Row 9 doesn't
    // exist and gives an empty text.
    const Case unpinned[] = {
        { 3, C::nameColumn, false, "  c" },      // two dots: the indent and the last part
        { 3, C::nameColumn, true, "ns.b.c" },    // the tooltip shows the whole name
        { 1, C::nameColumn, false, " a" },
        { 0, C::nameColumn, false, "ns" },
        { 4, C::valueColumn, false, "counter-value*" },
        { 4, C::valueColumn, true, "counter-value" },
        { 4, C::dataTypeColumn, false, "reg" },
        { 0, C::dataTypeColumn, false, "Namespace" },
        { 9, C::nameColumn, false, "" },
    };

    for (const auto& c : unpinned)
        EXPECT_EQ (r.table.getTextForColumn (c.column, c.row, c.tooltip), c.text) << c.row << " " << c.column;

    // Pinning puts a copy of the row on top, so the others move down by one: the nested row goes
    // from 3 to 4 and the counter from 4 to 5. Both copies now show the name in full and without
    // indent.
    r.table.viewSettings.pinnedEntries.add ("  ns.b.c");
    r.table.applyFilter();
    EXPECT_EQ (r.table.getTextForColumn (C::nameColumn, 0, false), "ns.b.c") << "pinned: the whole name";
    EXPECT_EQ (r.table.getTextForColumn (C::nameColumn, 4, false), "ns.b.c");

    // Tooltips come from the cells only when asked for.
    EXPECT_EQ (r.table.getCellTooltip (0, C::nameColumn), "");
    r.table.useTableTooltips = true;
    EXPECT_EQ (r.table.getCellTooltip (5, C::valueColumn), "counter-value");
}

TEST (ScriptWatchTableView, ToolBarColumnsAndEmptyTexts)
{
    ShownRig r;
    auto& header = r.table.getTable().getHeader();
    EXPECT_EQ (header.getColumnName (ScriptWatchTable::typeColumn), "Type");
    EXPECT_EQ (header.getColumnName (ScriptWatchTable::dataTypeColumn), "Data Type");
    EXPECT_EQ (header.getColumnName (ScriptWatchTable::nameColumn), "Name");
    EXPECT_EQ (header.getColumnName (ScriptWatchTable::valueColumn), "Value");
    EXPECT_EQ (header.getColumnName (ScriptWatchTable::expandColumn), "");
    EXPECT_NEAR (header.getTotalWidth(), 500, 1) << "the columns fit the width";

    // From the right: menu, expand, pinned, refresh, 24 px slots inset by 3.
    const char* order[] = { "menu", "expand", "pinned", "refresh" };

    // The first slot starts at 500 - 24 = 476, so its button lies at x 479, 18 wide and 17 high.
    // The fourth, "refresh", lies at 407.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (r.table.getButton (order[i]).getBounds(), juce::Rectangle<int> (500 - 24 * (i + 1) + 3, 3, 18, 17)) << order[i];

    // Starts after 24 pixels on the left and is 380 wide, so it ends at 404, where the slot of the
    // leftmost button begins.
    EXPECT_EQ (r.table.getSearchBox().getBounds(), juce::Rectangle<int> (24, 0, 500 - 24 - 4 * 24, 23));
    EXPECT_EQ (r.table.getTable().getBounds(), juce::Rectangle<int> (0, 24, 500, 276));
    EXPECT_EQ (r.table.getButton ("refresh").getTooltip(), "Rebuild all list items");
    EXPECT_EQ (r.table.getButton ("pinned").getTooltip(), "Show only pinned values");
    EXPECT_EQ (r.table.getButton ("expand").getTooltip(), "Expand all values");

    // The buttons: expand flips expand-all, pinned shows only pinned rows, refresh rebuilds.
    r.table.getButton ("expand").triggerClick();
    // triggerClick() only posts a message, so the effect comes when the message loop runs. The
    // test waits for the state the click sets, and the next click is made only after that.
    ASSERT_TRUE (test::pumpUntil ([&] { return r.table.viewSettings.expandAll; }, 5000));
    EXPECT_EQ (r.visible(), "ns| ns.a| ns.b|  deep|counter");
    r.holder.provider.entries.add (new WatchRowEntry ("added"));
    r.table.getButton ("refresh").triggerClick();
    // Five rows from the expansion plus the new entry make six.
    ASSERT_TRUE (test::pumpUntil ([&] { return r.table.getNumRows() == 6; }, 5000));
    r.table.getButton ("pinned").triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return r.table.viewSettings.showOnlyPinned; }, 5000));

    // The empty texts.
    EXPECT_EQ (r.table.getEmptyText(), "No pinned values");
    // Takes the pinned filter away first, so that the search alone empties the list.
    r.table.viewSettings.setShowOnlyPinned (false);
    r.table.setSearchText ("nothing like this");
    EXPECT_EQ (r.table.getNumRows(), 0);
    EXPECT_EQ (r.table.getEmptyText(), "No matching search results");
    r.table.setSearchText ({});
    // These three types cover the entries the provider holds, the one just added included, so no
    // row passes the filter.
    r.table.viewSettings.dataTypes.add ({ 1, "var", false });
    r.table.viewSettings.dataTypes.add ({ 4, "Namespace", false });
    r.table.viewSettings.dataTypes.add ({ 0, "reg", false });
    r.table.applyFilter();
    EXPECT_EQ (r.table.getEmptyText(), "No data");
    // "No data" above was for entries that are all filtered out. Without a provider there is
    // nothing to filter, and the text is a different one.
    r.holder.withProvider = false;
    r.table.rebuildAll();
    EXPECT_EQ (r.table.getEmptyText(), "No data values");
}

TEST (ScriptWatchTableView, ClicksWheelAndKeys)
{
    ShownRig r;
    auto& t = r.table.getTable();
    // The middle of a row in the table's own coordinates, below its header. It holds while the
    // table isn't scrolled, and also for rows past the last, where it gives a point in the empty
    // area.
    const auto rowY = [&t] (int row) { return (float) (t.getHeaderHeight() + row * t.getRowHeight() + t.getRowHeight() / 2); };

    // A click left of x = 30 flips the row and records it, also on a row without children.
    r.table.mouseDown (mouseAt (t, { 10.0f, rowY (0) }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (r.visible(), "ns| ns.a| ns.b|counter");
    EXPECT_TRUE (r.table.viewSettings.expandedEntries.contains ("ns"));
    r.table.mouseDown (mouseAt (t, { 10.0f, rowY (1) }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (r.table.getRow (1)->expanded);
    EXPECT_TRUE (r.table.viewSettings.expandedEntries.contains (" ns.a"));
    // Closing the namespace takes its members out of the list, the one marked as expanded
    // included.
    r.table.mouseDown (mouseAt (t, { 10.0f, rowY (0) }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (r.visible(), "ns|counter");

    // The header and the tool bar are no rows.
    r.table.mouseDown (mouseAt (t, { 10.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    r.table.mouseDown (mouseAt (t.getHeader(), { 10.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    // This position is relative to the whole component: y 40 lies 16 below the top of the inner
    // table, which starts at 24.
    r.table.mouseDown (mouseAt (r.table, { 10.0f, 40.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (r.visible(), "ns|counter");

    // A click below the last row deselects; Escape without modifiers deselects.
    t.selectRow (1);
    // There are two rows, so row 5 is empty space. x is 100 to stay out of the zone left of 30
    // that flips a row.
    r.table.mouseDown (mouseAt (t, { 100.0f, rowY (5) }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (t.getNumSelectedRows(), 0);

    struct Key { juce::ModifierKeys mods; bool deselects; };
    for (const auto k : { Key { {}, true }, Key { juce::ModifierKeys::shiftModifier, false }, Key { juce::ModifierKeys::ctrlModifier, false },
                          Key { juce::ModifierKeys::altModifier, false } })
    {
        // Selected anew for each key, since the plain Escape takes the selection away.
        t.selectRow (0);
        // The result is false even when the key deselects, so Escape still reaches the components
        // further up.
        EXPECT_FALSE (r.table.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, k.mods, 0)));
        EXPECT_EQ (t.getNumSelectedRows() == 0, k.deselects) << k.mods.getRawFlags();
    }

    // Ctrl+wheel changes the row height by one, within 24..60; without Ctrl nothing.
    struct Wheel { int start; float delta; bool ctrl; int result; };
    // Only the direction of the wheel counts, not how far it moved: 0.2 adds one and -0.5 takes
    // one off. The limits apply after the step, so 60 stays 60, and 22 becomes 23 and is then
    // raised to 24.
    const Wheel wheels[] = { { 30, 0.2f, true, 31 }, { 30, -0.2f, true, 29 }, { 24, -0.5f, true, 24 }, { 60, 0.5f, true, 60 },
                             { 30, 0.2f, false, 30 }, { 22, 0.1f, true, 24 } };

    for (const auto& w : wheels)
    {
        t.setRowHeight (w.start);
        juce::MouseWheelDetails d {};
        d.deltaY = w.delta;
        r.table.mouseWheelMove (mouseAt (t, { 50.0f, 50.0f }, w.ctrl ? juce::ModifierKeys::ctrlModifier : juce::ModifierKeys()), d);
        EXPECT_EQ (t.getRowHeight(), w.result) << w.start << " " << w.delta;
    }
}

/** An entry over a plain value, recording double-clicks. */
struct ValueEntry : public DebugInformation
{
    // The popup isn't overridden here, so the JSON views in the test below come from the base
    // class.
    ValueEntry (const juce::String& n, const juce::var& v) : DebugInformation (Variables), name (n), value (v) {}
    juce::var getVariantCopy() const override { return value; }
    juce::String getTextForName() const override { return name; }
    // Formats the value with the base class's function, so the text isn't made up by the test.
    juce::String getTextForValue() const override { return getValueText (value); }
    void doubleClickCallback (const juce::MouseEvent&, juce::Component* c) override { notified.add (c); }

    juce::String name;
    juce::var value;
    juce::Array<juce::Component*> notified;
};

// Walks through the context menu's results in one run. The steps depend on one another: rows
// pinned early on shift the row numbers used later, and the list is back to its first state only
// after both lists are cleared.
TEST (ScriptWatchTableView, ContextMenuDoubleClickAndJsonPopups)
{
    WatchTableRig r;
    juce::Array<juce::var> list { 1, 2, 3 };
    // Reference counted: the var made from it below takes hold of it, and the entry keeps it
    // alive.
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("a", 1);
    // The provider owns the entry. The plain pointer stays good because the entries aren't changed
    // after this setup.
    auto* arrayEntry = new ValueEntry ("list", list);
    r.holder.provider.entries.add (arrayEntry);
    r.holder.provider.entries.add (new ValueEntry ("obj", juce::var (obj)));
    r.holder.provider.entries.add (new ValueEntry ("number", 5));
    r.table.setSize (500, 300);
    r.table.rebuildAll();
    ASSERT_EQ (r.visible(), "ns|counter|list|obj|number");

    // The JSON views of an array and of an object; a number has none.
    const juce::MouseEvent e = mouseAt (r.table, { 1.0f, 1.0f }, {});
    // The caller owns the component, hence the unique_ptr. The array's view is later moved into
    // the popup result.
    std::unique_ptr<juce::Component> arrayView (r.table.getEntryForRow (2)->createPopupComponent (e, &r.table));
    std::unique_ptr<juce::Component> objectView (r.table.getEntryForRow (3)->createPopupComponent (e, &r.table));
    ASSERT_NE (arrayView, nullptr);
    ASSERT_NE (objectView, nullptr);
    EXPECT_EQ (arrayView->getName(), "Show Array: list");
    EXPECT_EQ (objectView->getName(), "Show Object: obj");
    EXPECT_EQ (arrayView->getBounds(), juce::Rectangle<int> (0, 0, 500, 500));
    // Parses the editor's text again, so the check doesn't depend on how the JSON is laid out.
    EXPECT_EQ (juce::JSON::parse (dynamic_cast<JSONEditor*> (objectView.get())->getText())["a"], juce::var (1));
    EXPECT_EQ (r.table.getEntryForRow (4)->createPopupComponent (e, &r.table), nullptr);

    // The context menu: nothing selected.
    auto& t = r.table.getTable();
    struct Expect { int id; bool enabled, ticked; };
    const auto check = [] (const juce::PopupMenu& m, std::initializer_list<Expect> items)
    {
        for (const auto& x : items)
        {
            const auto s = stateOf (m, x.id);
            EXPECT_TRUE (s.found) << x.id;
            EXPECT_EQ (s.enabled, x.enabled) << x.id;
            EXPECT_EQ (s.ticked, x.ticked) << x.id;
        }
    };

    // Without a selection and with both lists empty there is nothing to act on, so the items are
    // there but disabled.
    check (r.table.createContextMenu (false), { { 10000, false, false }, { 10001, false, false }, { 1010, false, false },
                                                { 1011, false, false }, { 1000, false, false }, { 1001, false, false } });

    // Pin and log the selected rows: they are deselected and the lists hold them.
    t.selectRow (1);
    // The last argument keeps the row already selected, so that two rows are pinned with one
    // result.
    t.selectRow (4, false, false);
    r.table.performContextMenuResult (ScriptWatchTable::pinValueId, nullptr, 0.0f);
    EXPECT_EQ (t.getNumSelectedRows(), 0);
    EXPECT_EQ (r.table.viewSettings.pinnedEntries.joinIntoString ("|"), "counter|number");
    // A pinned row is shown on top and again at its old place, so counter and number appear twice
    // and "ns" is now row 2.
    EXPECT_EQ (r.visible(), "counter|number|ns|counter|list|obj|number");

    t.selectRow (0);
    // Row 0 is the pinned copy of the counter: 1010 is ticked because it is pinned, and 1011
    // enabled because the pinned list has something to clear. 1001 stays disabled until a value is
    // logged.
    check (r.table.createContextMenu (true), { { 10000, true, false }, { 10001, true, false }, { 1010, true, true },
                                               { 1011, true, false }, { 1000, true, false }, { 1001, false, false } });
    r.table.performContextMenuResult (ScriptWatchTable::logValueId, nullptr, 0.0f);
    EXPECT_EQ (r.table.viewSettings.debugEntries, juce::StringArray ("counter"));
    // The result before has deselected the row, so it has to be selected again before its menu is
    // looked at.
    t.selectRow (0);
    check (r.table.createContextMenu (false), { { 1000, true, true }, { 1001, true, false } });

    // Root of the first selected row, and off again.
    t.selectRow (2);
    r.table.performContextMenuResult (ScriptWatchTable::setAsRootId, nullptr, 0.0f);
    EXPECT_EQ (r.table.viewSettings.root, "ns");
    // The pinned counter and number aren't below the new root, so they disappear from the top as
    // well.
    EXPECT_EQ (r.visible(), "ns");
    t.selectRow (0);
    check (r.table.createContextMenu (false), { { 10001, true, true } });
    // The same result on the row that is the root already takes the root away.
    r.table.performContextMenuResult (ScriptWatchTable::setAsRootId, nullptr, 0.0f);
    EXPECT_EQ (r.table.viewSettings.root, "");

    // "View in popup" hands the component over at half the width, 16 below the mouse.
    juce::Component* shown = nullptr;
    juce::Point<int> where;
    // The callback receives a plain pointer and owns the component from then on, which is why the
    // test deletes it at the end.
    r.table.popupCallback = [&] (juce::Component* c, juce::Component* over, juce::Point<int> p)
    {
        shown = c;
        where = p;
        EXPECT_EQ (over, &t);
    };
    // The address is kept before the move, because arrayView is empty after it.
    auto* view = arrayView.get();
    r.table.performContextMenuResult (ScriptWatchTable::viewInPopupId, std::move (arrayView), 40.6f);
    EXPECT_EQ (shown, view);
    // Half of 500 is 250, and 40.6 + 16 = 56.6 is rounded to 57.
    EXPECT_EQ (where, juce::Point<int> (250, 57));
    delete shown;

    // Clearing a list deselects and rebuilds.
    t.selectRow (1);
    r.table.performContextMenuResult (ScriptWatchTable::clearPinnedId, nullptr, 0.0f);
    r.table.performContextMenuResult (ScriptWatchTable::clearLoggedId, nullptr, 0.0f);
    EXPECT_TRUE (r.table.viewSettings.pinnedEntries.isEmpty());
    EXPECT_TRUE (r.table.viewSettings.debugEntries.isEmpty());
    EXPECT_EQ (t.getNumSelectedRows(), 0);
    EXPECT_EQ (r.visible(), "ns|counter|list|obj|number");

    // A double-click goes to the first selected row's entry with the table.
    t.selectRow (2);
    // The selection decides, not the mouse: the position stays the same in both double-clicks, and
    // without a selection the second reaches no entry.
    r.table.mouseDoubleClick (mouseAt (t, { 50.0f, 50.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    ASSERT_EQ (arrayEntry->notified.size(), 1);
    EXPECT_EQ (arrayEntry->notified[0], &r.table);
    t.deselectAllRows();
    r.table.mouseDoubleClick (mouseAt (t, { 50.0f, 50.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_EQ (arrayEntry->notified.size(), 1);
}

TEST (ScriptWatchTableView, ALongCellGetsAHoverBoxAfterItsDelay)
{
    WatchTableRig r;
    auto* longEntry = new WatchRowEntry ("long");
    // 300 characters, far more than the value column can show.
    longEntry->value = juce::String::repeatedString ("0123456789", 30);
    r.holder.provider.entries.add (longEntry);
    r.table.setSize (500, 300);
    r.table.rebuildAll();
    ASSERT_EQ (r.visible(), "ns|counter|long");

    auto& t = r.table.getTable();
    // Goes through the cell's position, so the points stay right if the column widths change.
    const auto centreOf = [&t] (int row, int column) { return t.getCellPosition (column, row, true).getCentre().toFloat(); };

    // A text that fits gets no box; the long value gets one, shown after 800 ms.
    r.table.mouseMove (mouseAt (t, centreOf (1, ScriptWatchTable::valueColumn), {}));
    EXPECT_EQ (r.table.getTooltipInfo(), nullptr);
    r.table.mouseMove (mouseAt (t, centreOf (2, ScriptWatchTable::valueColumn), {}));
    ASSERT_NE (r.table.getTooltipInfo(), nullptr);
    EXPECT_EQ (r.table.getTooltipInfo()->text, longEntry->value);
    // The area is in the whole component's coordinates, although the mouse event came in those of
    // the inner table.
    EXPECT_EQ (r.table.getTooltipInfo()->area, r.table.getLocalArea (&t, t.getCellPosition (ScriptWatchTable::valueColumn, 2, true)));
    EXPECT_FALSE (r.table.getTooltipInfo()->visible);
    // The box exists from the first move and only becomes visible later, so the message loop has
    // to run for its timer.
    ASSERT_TRUE (test::pumpUntil ([&] { return r.table.getTooltipInfo()->visible; }, 10000));

    // The same cell keeps it, another cell drops it, leaving the table drops it.
    const auto* box = r.table.getTooltipInfo();
    // Three pixels further in the same cell. The box is the same object, so small moves don't
    // start the delay anew.
    r.table.mouseMove (mouseAt (t, centreOf (2, ScriptWatchTable::valueColumn).translated (3.0f, 0.0f), {}));
    EXPECT_EQ (r.table.getTooltipInfo(), box);
    r.table.mouseMove (mouseAt (t, centreOf (1, ScriptWatchTable::nameColumn), {}));
    EXPECT_EQ (r.table.getTooltipInfo(), nullptr);
    r.table.mouseMove (mouseAt (t, centreOf (2, ScriptWatchTable::valueColumn), {}));
    ASSERT_NE (r.table.getTooltipInfo(), nullptr);
    // This box is new and hasn't been shown yet. Leaving has to drop it as well, or it would
    // appear after the mouse has gone.
    r.table.mouseExit (mouseAt (r.table, { 600.0f, 10.0f }, {}));
    EXPECT_EQ (r.table.getTooltipInfo(), nullptr);

    // With the table's own tooltips there is no box.
    r.table.useTableTooltips = true;
    r.table.mouseMove (mouseAt (t, centreOf (2, ScriptWatchTable::valueColumn), {}));
    EXPECT_EQ (r.table.getTooltipInfo(), nullptr);
}


// Counts reads on 20,000 entries to show that the cost of a tick follows the visible rows and not
// the length of the list.
TEST (ScriptWatchTableComponent, ATickReadsOnlyTheRowsOnScreenAndTheLoggedOnes)
{
    // An entry that counts how often its value is read.
    struct CountingEntry : public WatchRowEntry
    {
        explicit CountingEntry (const juce::String& n, std::atomic<int>& c) : WatchRowEntry (n), reads (c) {}
        juce::String getTextForValue() const override { ++reads; return value; }
        // A reference, so the const method above can count and the entries share one counter.
        std::atomic<int>& reads;
    };

    // Declared before the rig, so it outlives the entries that refer to it.
    std::atomic<int> reads { 0 };
    WatchTableRig r;
    r.holder.provider.entries.clear();

    // The numbers are padded to five digits, so the names have the same order as text and as
    // numbers. With the rig's own entries cleared, row and entry index are the same.
    for (int i = 0; i < 20000; ++i)
        r.holder.provider.entries.add (new CountingEntry ("v" + juce::String (i).paddedLeft ('0', 5), reads));

    r.table.setSize (500, 300);
    r.table.rebuildAll();
    // A list of this length may still be in the making when rebuildAll() returns, so the message
    // loop runs until it is done. Otherwise its reads would mix with those counted below.
    ASSERT_TRUE (test::pumpUntil ([&] { return ! r.table.isRebuildRunning(); }, 60000));
    ASSERT_EQ (r.table.getNumRows(), 20000);

    juce::StringArray log;
    r.table.valueLogger = [&log] (const juce::String& line) { log.add (line); };
    r.table.viewSettings.debugEntries.add ("v19999");

    const auto onScreen = r.table.getRowsOnScreen();
    ASSERT_GT (onScreen.getLength(), 0);
    ASSERT_LT (onScreen.getLength(), 40);

    // Forgets the reads made by the rebuild.
    reads = 0;
    r.table.refreshValues();
    // The one added is the logged row off screen, and up to two reads per row are allowed: ten
    // rows on screen would permit 22. The same refresh gives those rows the first value that later
    // ones are compared with.
    EXPECT_LE (reads.load(), 2 * (onScreen.getLength() + 1)) << "a tick reads the rows on screen, not all 20,000";

    // A row on screen and the logged row far below it still show their changes.
    entryOf (r, onScreen.getStart()).value = "changed";
    entryOf (r, 19999).value = "logged";
    r.table.refreshValues();
    EXPECT_TRUE (r.table.isRowChanged (onScreen.getStart()));
    // The changed row on screen isn't in the log, since only v19999 is on the list.
    EXPECT_EQ (log.joinIntoString ("|"), "v19999: logged");

    // Scrolled to the end, the last rows are the ones read.
    r.table.getTable().getViewport()->setViewPosition (0, 1 << 30);
    // The viewport holds the far too large position back to its last possible one. The range's end
    // is one past the last row, so 20000 means that row 19999 is on screen.
    const auto atEnd = r.table.getRowsOnScreen();
    EXPECT_EQ (atEnd.getEnd(), 20000);
    r.table.refreshValues(); // the first read of a row marks nothing
    entryOf (r, 19990).value = "near the end";
    r.table.refreshValues();
    EXPECT_TRUE (r.table.isRowChanged (19990));
}

// Checks that an entry looks its property up by name at each read, so it can outlive changes to
// the object's property list.
TEST (ScriptWatchTableComponent, AnObjectsPropertyEntryReadsItsOwnValueAfterTheObjectChangesShape)
{
    juce::DynamicObject::Ptr object = new juce::DynamicObject();

    for (int i = 0; i < 1000; ++i)
        object->setProperty ("p" + juce::String (i), i);

    DynamicObjectDebugInformation entry (object, "p500", DebugInformation::Globals);
    EXPECT_EQ (entry.getTextForValue(), "500");

    // Properties before it removed and added: the entry follows its name, not its old place.
    for (int i = 0; i < 10; ++i)
        object->removeProperty ("p" + juce::String (i));

    // With p0 to p9 gone, p500 has moved from place 500 to 490. An entry that remembered its place
    // would now read p510.
    object->setProperty ("p500", "moved");
    EXPECT_EQ (entry.getTextForValue(), "moved");
    object->removeProperty ("p500");
    // An entry for a name the object never had supplies the expected text, so the test doesn't
    // spell out what a missing value looks like.
    const DynamicObjectDebugInformation neverThere (object, "never", DebugInformation::Globals);
    EXPECT_EQ (entry.getTextForValue(), neverThere.getTextForValue());
    // Added again, the property goes to the end of the list, and the same entry finds it there.
    object->setProperty ("p500", 7);
    EXPECT_EQ (entry.getTextForValue(), "7");
}

} // namespace quor::script_watch_table_row_tests
