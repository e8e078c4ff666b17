// The watch table's row tree: names with their parent and indent, watchable children only, the
// depth cut of cyclic trees, the walk over expanded or all rows, and the value change reports.
#include "ScriptWatchTableTestSupport.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <thread>

namespace quor::script_watch_table_row_tests
{
using Row = ScriptWatchTable::Info;

juce::StringArray watchRowNames (Row& top, bool includeCollapsed)
{
    juce::StringArray names;
    top.forEach ([&names] (Row& r) { names.add (r.name); return false; }, includeCollapsed);
    return names;
}

TEST (ScriptWatchTableRows, NamesFollowTheParentAndLevelAndOnlyWatchableChildrenBecomeRows)
{
    juce::ReferenceCountedObjectPtr<WatchRowEntry> obj (new WatchRowEntry ("  obj "));
    auto* x = obj->addChild ("%PARENT%.x");
    x->addChild ("%PARENT%.y");
    x->addChild ("deep");
    obj->addChild ("Libraries", false)->addChild ("never");
    obj->childEntries.add (nullptr);
    obj->addChild ("last");
    obj->type = 4;
    obj->typeName = "Namespace";

    Row top (obj, nullptr, 0);
    EXPECT_EQ (top.type, 4);
    EXPECT_EQ (top.typeName, "Namespace");
    EXPECT_EQ (top.level, 0);
    EXPECT_EQ (top.parent.get(), nullptr);
    EXPECT_EQ (top.source.get(), obj.get());
    EXPECT_FALSE (top.expanded);
    EXPECT_FALSE (top.valueRead);

    ASSERT_EQ (top.children.size(), 2); // not the unwatchable entry, not the null one
    EXPECT_EQ (top.children[0]->parent.get(), &top);
    EXPECT_EQ (top.children[1]->level, 1);
    EXPECT_EQ (top.children[0]->children[0]->parent.get(), top.children[0]);

    EXPECT_EQ (watchRowNames (top, true).joinIntoString ("|"), "obj| obj.x|  obj.x.y|  deep| last");
}

TEST (ScriptWatchTableRows, ACyclicTreeIsCutBelowLevelTen)
{
    juce::ReferenceCountedObjectPtr<WatchRowEntry> loop (new WatchRowEntry ("self"));
    loop->selfAsChild = true;

    Row top (loop, nullptr, 0);
    int rows = 0, deepest = -1;
    top.forEach ([&] (Row& r) { ++rows; deepest = juce::jmax (deepest, r.level); EXPECT_EQ (r.name.trimStart(), "self"); return false; }, true);
    EXPECT_EQ (rows, ScriptWatchTable::maxRowLevel + 1);
    EXPECT_EQ (deepest, 10);

    // A row made at the cut has no children at all.
    Row cut (loop, nullptr, 10);
    EXPECT_TRUE (cut.children.isEmpty());
    EXPECT_EQ (cut.name, juce::String::repeatedString (" ", 10) + "self");
}

TEST (ScriptWatchTableRows, DataThatRefersBackFromSeveralPlacesStopsAtTheRowBudget)
{
    // An entry that holds itself four times (as script objects whose children all link back
    // to their parent): cut only at level ten, its tree would hold 4^10 + ... rows.
    juce::ReferenceCountedObjectPtr<WatchRowEntry> loop (new WatchRowEntry ("node"));

    for (int i = 0; i < 4; ++i)
        loop->childEntries.add (loop.get());

    {
        Row top (loop, nullptr, 0);
        int rows = 0, deepest = -1;
        top.forEach ([&] (Row& r) { ++rows; deepest = juce::jmax (deepest, r.level); return false; }, true);
        EXPECT_LE (rows, ScriptWatchTable::maxRowsPerTree);
        EXPECT_GT (rows, ScriptWatchTable::maxRowsPerTree / 2);
        EXPECT_EQ (top.rowsInTree, rows);
        EXPECT_EQ (deepest, ScriptWatchTable::maxRowLevel) << "the first branch still reaches the level cut";
        EXPECT_EQ (top.children.size(), 1) << "the budget ran out inside the first branch";
    }

    loop->childEntries.clear(); // the entry held itself
}

TEST (ScriptWatchTableRows, TheWalkEntersCollapsedRowsOnlyWhenAskedAndStopsAtTheFirstTrue)
{
    juce::ReferenceCountedObjectPtr<WatchRowEntry> root (new WatchRowEntry ("a"));
    auto* b = root->addChild ("b");
    b->addChild ("c");
    root->addChild ("d")->addChild ("e");

    Row top (root, nullptr, 0);

    struct Case { bool topExpanded, bExpanded, includeCollapsed; const char* visited; };
    const Case cases[] = {
        { false, false, false, "a" },
        { true, false, false, "a| b| d" },
        { true, true, false, "a| b|  c| d" },
        { false, true, false, "a" },
        { false, false, true, "a| b|  c| d|  e" },
    };

    for (const auto& c : cases)
    {
        top.expanded = c.topExpanded;
        top.children[0]->expanded = c.bExpanded;
        EXPECT_EQ (watchRowNames (top, c.includeCollapsed).joinIntoString ("|"), c.visited)
            << c.topExpanded << c.bExpanded << c.includeCollapsed;
    }

    juce::StringArray seen;
    EXPECT_TRUE (top.forEach ([&seen] (Row& r) { seen.add (r.name); return r.name == "  c"; }, true));
    EXPECT_EQ (seen.joinIntoString ("|"), "a| b|  c");
    EXPECT_FALSE (top.forEach ([] (Row&) { return false; }, true));
}

TEST (ScriptWatchTableRows, AValueChangeIsReportedOnceAndNeverOnTheFirstRead)
{
    juce::ReferenceCountedObjectPtr<WatchRowEntry> entry (new WatchRowEntry ("counter"));
    entry->value = "1";

    Row first (entry, nullptr, 0);
    EXPECT_FALSE (first.refreshValue()); // the first read is no change
    EXPECT_TRUE (first.valueRead);
    EXPECT_EQ (first.value, "1");

    struct Step { const char* newValue; bool changed; };
    const Step steps[] = { { "1", false }, { "2", true }, { "2", false }, { "", true }, { "3", true } };

    for (const auto& s : steps)
    {
        entry->value = s.newValue;
        EXPECT_EQ (first.refreshValue(), s.changed) << s.newValue;
        EXPECT_EQ (first.getValue(), s.newValue);
    }

    // getValue reads once and then keeps the text until a refresh.
    Row second (entry, nullptr, 0);
    entry->value = "seen";
    EXPECT_EQ (second.getValue(), "seen");
    entry->value = "later";
    EXPECT_EQ (second.getValue(), "seen");
    EXPECT_TRUE (second.refreshValue());
    EXPECT_EQ (second.getValue(), "later");

    // Without an entry nothing is read.
    Row gone (entry, nullptr, 0);
    gone.source = nullptr;
    EXPECT_FALSE (gone.refreshValue());
    EXPECT_EQ (gone.getValue(), "");
}
} // namespace quor::script_watch_table_row_tests

namespace quor::script_watch_table_row_tests
{
TEST (ScriptWatchTableModel, TheFilterCombinesPinsSearchRootTypesAndExpansion)
{
    struct Case
    {
        const char* name;
        std::function<void (ScriptWatchTable&)> set;
        const char* visible;
    };

    const Case cases[] = {
        { "collapsed", [] (ScriptWatchTable&) {}, "ns|counter" },
        { "expanded from the list", [] (ScriptWatchTable& t) { t.viewSettings.expandedEntries.add ("ns"); }, "ns| ns.a| ns.b|counter" },
        { "search finds collapsed rows", [] (ScriptWatchTable& t) { t.setSearchText ("DEEP"); }, "  deep" },
        { "search by type text", [] (ScriptWatchTable& t) { t.setSearchText ("reg"); }, "counter" },
        { "expand all", [] (ScriptWatchTable& t) { t.viewSettings.toggleExpandAll(); }, "ns| ns.a| ns.b|  deep|counter" },
        { "pinned row shows twice, pinned first",
          [] (ScriptWatchTable& t) { t.viewSettings.pinnedEntries.add (" ns.b"); t.viewSettings.expandedEntries.add ("ns"); },
          " ns.b|ns| ns.a| ns.b|counter" },
        { "pinned inside a collapsed parent", [] (ScriptWatchTable& t) { t.viewSettings.pinnedEntries.add ("  deep"); }, "  deep|ns|counter" },
        { "only pinned, nothing pinned", [] (ScriptWatchTable& t) { t.viewSettings.setShowOnlyPinned (true); }, "" },
        { "only pinned", [] (ScriptWatchTable& t) { t.viewSettings.pinnedEntries.add ("counter"); t.viewSettings.setShowOnlyPinned (true); }, "counter" },
        { "root", [] (ScriptWatchTable& t) { t.viewSettings.expandedEntries.add ("ns"); t.viewSettings.root = "ns"; }, "ns| ns.a| ns.b" },
        { "type disabled",
          [] (ScriptWatchTable& t) { t.viewSettings.expandedEntries.add ("ns"); t.viewSettings.dataTypes.add ({ 4, "Namespace", false }); },
          " ns.a| ns.b|counter" },
        { "type enabled", [] (ScriptWatchTable& t) { t.viewSettings.dataTypes.add ({ 0, "reg", true }); }, "ns|counter" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WatchTableRig r;
        c.set (r.table);
        r.table.rebuildAll();
        EXPECT_EQ (r.visible(), c.visible);
        EXPECT_EQ (r.table.getAllEntries().size(), 2); // ns and counter only
    }

    WatchTableRig r;
    r.table.rebuildAll();
    EXPECT_EQ (r.table.getEntryForRow (1), r.holder.provider.entries[3]);
    EXPECT_EQ (r.table.getEntryForRow (2), nullptr);
    EXPECT_EQ (r.table.getEntryForRow (-1), nullptr);
}

TEST (ScriptWatchTableModel, SettingsSurviveARebuildAndAGoneRootIsDropped)
{
    WatchTableRig r;
    r.table.rebuildAll();
    auto& vs = r.table.viewSettings;

    // Toggling a list entry, the root and the flags.
    auto* ns = r.table.getRow (0);
    vs.toggleInList (*ns, ScriptWatchTable::ViewSettings::expandedList);
    EXPECT_TRUE (vs.isInList (*ns, ScriptWatchTable::ViewSettings::expandedList));
    r.table.rebuildAll(); // expansion comes back through the list
    EXPECT_EQ (r.visible(), "ns| ns.a| ns.b|counter");
    vs.toggleRoot (*r.table.getRow (0));
    EXPECT_EQ (vs.root, "ns");
    EXPECT_EQ (r.visible(), "ns| ns.a| ns.b");
    EXPECT_TRUE (vs.isUnderRoot (*r.table.getAllEntries()[0]->children[1]->children[0]));
    EXPECT_FALSE (vs.isUnderRoot (*r.table.getAllEntries()[1]));
    vs.toggleRoot (*r.table.getRow (0));
    EXPECT_EQ (vs.root, "");
    EXPECT_FALSE (vs.getFlag (0));
    vs.toggleExpandAll();
    EXPECT_TRUE (vs.getFlag (0));
    EXPECT_EQ (r.visible(), "ns| ns.a| ns.b|  deep|counter");
    vs.toggleExpandAll();

    // A root whose row went with the recompile is dropped; the list entries stay.
    vs.root = " ns.b";
    r.table.rebuildAll();
    EXPECT_EQ (vs.root, " ns.b");
    r.holder.provider.entries.remove (0);
    r.table.rebuildAll();
    EXPECT_EQ (vs.root, "");
    EXPECT_EQ (r.visible(), "counter");
    EXPECT_TRUE (vs.hasEntries (ScriptWatchTable::ViewSettings::expandedList));
    vs.clearList (ScriptWatchTable::ViewSettings::expandedList);
    EXPECT_FALSE (vs.hasEntries (ScriptWatchTable::ViewSettings::expandedList));

    // An emptied provider clears the rows at once; no provider gives no rows.
    r.table.providerEmptied();
    EXPECT_EQ (r.table.getNumRows(), 0);
    EXPECT_TRUE (r.table.getAllEntries().isEmpty());
    r.holder.withProvider = false;
    r.table.rebuildAll();
    EXPECT_EQ (r.table.getNumRows(), 0);

    // A compile's notification rebuilds the table.
    r.holder.withProvider = true;
    r.holder.notifyProviderRebuilt();
    EXPECT_EQ (r.visible(), "counter");
}

TEST (ScriptWatchTableModel, RowsAreKeptWhileTheScriptThreadRebuildsTheEntries)
{
    WatchTableRig r;
    r.table.rebuildAll();
    ASSERT_EQ (r.visible(), "ns|counter");

    // Inside the rebuild scope the entries are not read.
    {
        ApiProviderBase::Holder::RebuildScope scope (r.holder);
        r.holder.provider.entries.clear();
        r.table.rebuildAll();
        EXPECT_EQ (r.visible(), "ns|counter");
        r.holder.provider.entries.add (new WatchRowEntry ("fresh"));
    }

    // Another thread holding the write lock: the table does not wait and keeps its rows.
    juce::WaitableEvent locked, release;
    std::thread writer ([&]
                        {
                            const juce::ScopedWriteLock sl (r.holder.getDebugLock());
                            locked.signal();
                            release.wait (10000);
                        });
    ASSERT_TRUE (locked.wait (10000));
    r.table.rebuildAll();
    EXPECT_EQ (r.visible(), "ns|counter");
    release.signal();
    writer.join();

    r.table.rebuildAll();
    EXPECT_EQ (r.visible(), "fresh");
}
} // namespace quor::script_watch_table_row_tests

namespace quor::script_watch_table_row_tests
{
TEST (ScriptWatchTableModel, SettingsRoundTripAsJsonAndABrokenImportKeepsThem)
{
    WatchTableRig r;
    auto& vs = r.table.viewSettings;
    vs.dataTypes.add ({ 0, "reg", true });
    vs.dataTypes.add ({ 4, "Namespace", false });
    vs.root = "ns";
    vs.debugEntries.add ("counter");
    vs.pinnedEntries.addArray ({ " ns.a", "counter" });
    vs.expandedEntries.add ("ns");
    vs.expandAll = true;

    const auto json = juce::JSON::toString (vs.toJSON(), true);
    EXPECT_EQ (json, "{\"Root\": \"ns\", \"DebugEntries\": [\"counter\"], \"PinnedEntries\": [\" ns.a\", \"counter\"], "
                     "\"ExpandedEntries\": [\"ns\"], \"DataTypes\": [\"reg\"]}");

    // Back from the text: the same settings, the flags off, and the table rebuilt with them.
    WatchTableRig other;
    auto& back = other.table.viewSettings;
    back.dataTypes = vs.dataTypes;
    back.dataTypes.getReference (1).enabled = true;
    back.expandAll = true;
    EXPECT_TRUE (back.fromJSON (juce::JSON::parse (json)).wasOk());
    EXPECT_EQ (juce::JSON::toString (back.toJSON(), true), json);
    EXPECT_FALSE (back.expandAll);
    EXPECT_EQ (other.visible(), " ns.a| ns.a| ns.b"); // pinned, then the namespace's rows without its own type

    // DataTypes: an empty array disables every type, a missing key enables all; a key that
    // is no array adds nothing.
    EXPECT_TRUE (back.fromJSON (juce::JSON::parse ("{\"DataTypes\": [], \"PinnedEntries\": \"counter\"}")).wasOk());
    EXPECT_FALSE (back.dataTypes[0].enabled);
    EXPECT_FALSE (back.dataTypes[1].enabled);
    EXPECT_TRUE (back.pinnedEntries.isEmpty());
    EXPECT_TRUE (back.fromJSON (juce::JSON::parse ("{}")).wasOk());
    EXPECT_TRUE (back.dataTypes[0].enabled && back.dataTypes[1].enabled);

    // A text that is no object changes nothing and says why.
    back.pinnedEntries.add ("counter");
    for (const auto* text : { "[1, 2]", "42", "not json at all", "" })
    {
        SCOPED_TRACE (text);
        const auto result = back.fromJSON (juce::JSON::parse (juce::String (text)));
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), "The watch table settings are no JSON object");
        EXPECT_EQ (back.pinnedEntries, juce::StringArray ("counter"));
    }

    // Reset clears everything and enables all types.
    back.dataTypes.getReference (0).enabled = false;
    back.reset();
    EXPECT_TRUE (back.pinnedEntries.isEmpty());
    EXPECT_TRUE (back.dataTypes[0].enabled);
    EXPECT_EQ (other.visible(), "ns|counter");
}
} // namespace quor::script_watch_table_row_tests

namespace quor::script_watch_table_row_tests
{
int countRows (const ScriptWatchTable& table, int& moreRows)
{
    int rows = 0;
    moreRows = 0;

    for (auto* top : table.getAllEntries())
        top->forEach ([&] (Row& r) { r.isMoreRow() ? ++moreRows : ++rows; return false; }, true);

    return rows;
}

TEST (ScriptWatchTableModel, ASelfReferencingObjectInAHundredVariablesStaysUnderTheTableBudget)
{
    // One script object whose four members all refer back to it, held by 100 variables: each
    // variable's tree alone fills maxRowsPerTree rows.
    constexpr int variables = 100;
    juce::ReferenceCountedObjectPtr<WatchRowEntry> object (new WatchRowEntry ("object"));

    for (int i = 0; i < 4; ++i)
        object->childEntries.add (object.get());

    WatchTableHolder holder;
    holder.provider.entries.add (new WatchRowEntry ("before"));
    ScriptWatchTable table (&holder);
    table.viewSettings.dataTypes.clear();
    table.rebuildAll();
    ASSERT_EQ (table.getNumRows(), 1);
    EXPECT_FALSE (table.isCutByRowBudget());

    holder.provider.entries.clear();

    for (int i = 0; i < variables; ++i)
    {
        auto* v = new WatchRowEntry ("v" + juce::String (i));
        v->childEntries = object->childEntries;
        holder.provider.entries.add (v);
    }

    // The first slice stays within its time on the message thread; the old rows stay shown
    // until the rest follows on later messages.
    table.rebuildSliceMs = 5.0;
    const auto firstSlice = test::threadSecondsFor ([&] { table.rebuildAll(); });
    EXPECT_LT (firstSlice, 0.1);
    EXPECT_TRUE (table.isRebuildRunning());
    EXPECT_EQ (table.getNumRows(), 1);
    EXPECT_EQ (table.getRow (0)->name, "before");
    ASSERT_TRUE (test::pumpUntil ([&] { return ! table.isRebuildRunning(); }, (int) (60000 * test::sanitizerTimeFactor)));

    int more = 0;
    EXPECT_EQ (countRows (table, more), ScriptWatchTable::maxRowsPerTable);
    EXPECT_EQ (more, 1);
    ASSERT_FALSE (table.getAllEntries().isEmpty());
    EXPECT_TRUE (table.getAllEntries().getLast()->isMoreRow());
    EXPECT_TRUE (table.isCutByRowBudget());

    for (auto* top : table.getAllEntries())
        EXPECT_LE (top->rowsInTree, ScriptWatchTable::maxRowsPerTree);

    // The collapsed view lists the variables that fit, then the "more..." row.
    ASSERT_GT (table.getNumRows(), 1);
    EXPECT_EQ (table.getRow (0)->name, "v0");
    EXPECT_EQ (table.getRow (table.getNumRows() - 1)->name, ScriptWatchTable::getMoreRowName());
    EXPECT_EQ (table.getTextForColumn (ScriptWatchTable::valueColumn, table.getNumRows() - 1, false), "");

    // Return on the "more..." row builds one more budget of rows.
    table.getTable().selectRow (table.getNumRows() - 1);
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! table.isRebuildRunning(); }, (int) (60000 * test::sanitizerTimeFactor)));
    EXPECT_EQ (table.rowBudget, 2 * ScriptWatchTable::maxRowsPerTable);
    EXPECT_EQ (countRows (table, more), 2 * ScriptWatchTable::maxRowsPerTable);
    EXPECT_EQ (more, 1);

    EXPECT_TRUE (table.isCutByRowBudget());

    table.providerEmptied();
    EXPECT_FALSE (table.isCutByRowBudget());
    holder.provider.entries.clear();
    object->childEntries.clear(); // the entry held itself
}

TEST (ScriptWatchTableModel, ARebuildInSlicesEndsOnceWhateverRestartsIt)
{
    // A table whose rows all fit its budget gets no "more..." row; a provider emptied or
    // rebuilt during a sliced rebuild ends it or starts it again.
    juce::ReferenceCountedObjectPtr<WatchRowEntry> object (new WatchRowEntry ("object"));

    for (int i = 0; i < 4; ++i)
        object->childEntries.add (object.get());

    WatchTableHolder holder;

    for (int i = 0; i < 3; ++i)
    {
        auto* v = new WatchRowEntry ("v" + juce::String (i));
        v->childEntries = object->childEntries;
        holder.provider.entries.add (v);
    }

    struct Case { const char* name; int budget; std::function<void (ScriptWatchTable&)> during; int rows, more; };
    const Case cases[] = {
        { "the whole table fits", 4 * ScriptWatchTable::maxRowsPerTree, [] (ScriptWatchTable&) {}, 3 * ScriptWatchTable::maxRowsPerTree, 0 },
        { "emptied", ScriptWatchTable::maxRowsPerTable, [] (ScriptWatchTable& t) { t.providerEmptied(); }, 0, 0 },
        { "rebuilt", ScriptWatchTable::maxRowsPerTable, [&holder] (ScriptWatchTable&) { holder.notifyProviderRebuilt(); }, ScriptWatchTable::maxRowsPerTable, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptWatchTable table (&holder);
        table.stopTimer();
        table.viewSettings.dataTypes.clear();
        table.rowBudget = c.budget;
        table.rebuildSliceMs = 2.0;
        table.rebuildAll();
        EXPECT_TRUE (table.isRebuildRunning());
        c.during (table);
        ASSERT_TRUE (test::pumpUntil ([&] { return ! table.isRebuildRunning(); }, (int) (60000 * test::sanitizerTimeFactor)));
        int more = 0;
        EXPECT_EQ (countRows (table, more), c.rows);
        EXPECT_EQ (more, c.more);
    }

    holder.provider.entries.clear();
    object->childEntries.clear();
}
} // namespace quor::script_watch_table_row_tests

namespace quor::script_watch_table_row_tests
{
TEST (ScriptWatchTableModel, APinnedExpandedObjectOfManyMembersFiltersInLinearTime)
{
    // A pinned row shows its expanded children in the pinned section, each once: the check
    // whether a row was already there walked every row listed so far, and for an object of
    // 99,000 members every refilter (each key typed in the search box) held the message thread
    // for 1.7 seconds. Every way the table refilters, with the object pinned and expanded.
    constexpr int members = 99000;

    struct Case { const char* name; std::function<void (ScriptWatchTable&)> refilter; int rows; };
    const Case cases[] = {
        { "a search typed", [] (ScriptWatchTable& t) { t.setSearchText ("k"); }, (members + 1) + members },
        { "expand all", [] (ScriptWatchTable& t) { t.viewSettings.toggleExpandAll(); }, 2 * (members + 1) },
        { "only pinned", [] (ScriptWatchTable& t) { t.viewSettings.setShowOnlyPinned (true); }, members + 1 },
        { "the root set", [] (ScriptWatchTable& t) { t.viewSettings.root = "big"; t.applyFilter(); }, 2 * (members + 1) },
        { "a data type switched", [] (ScriptWatchTable& t) { t.performSettingsMenuResult (ScriptWatchTable::dataTypeBaseId + 2); }, 2 * (members + 1) },
        { "a rebuild", [] (ScriptWatchTable& t) { t.rebuildAll(); }, 2 * (members + 1) },
    };

    WatchTableHolder holder;
    auto* big = new WatchRowEntry ("big");

    for (int i = 0; i < members; ++i)
        big->addChild ("%PARENT%.k" + juce::String (i));

    holder.provider.entries.add (big);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptWatchTable table (&holder);
        table.stopTimer();
        table.rebuildSliceMs = 1.0e9;
        table.viewSettings.dataTypes.clear();
        table.viewSettings.pinnedEntries.add ("big");
        table.viewSettings.expandedEntries.add ("big");
        table.rebuildAll();
        ASSERT_FALSE (table.isRebuildRunning());
        ASSERT_EQ (table.getNumRows(), 2 * (members + 1)) << "the pinned section, then the tree";

        const auto seconds = test::threadSecondsFor ([&] { c.refilter (table); });

        EXPECT_LT (seconds, 0.25 * test::sanitizerTimeFactor);
        EXPECT_EQ (table.getNumRows(), c.rows);
        EXPECT_EQ (table.getRow (0)->name, "big");
        EXPECT_EQ (table.getRow (members)->name, " big.k" + juce::String (members - 1));
    }
}
} // namespace quor::script_watch_table_row_tests
