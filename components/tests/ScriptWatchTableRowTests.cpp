// The watch table's row tree: names with their parent and indent, watchable children only, the
// depth cut of cyclic trees, the walk over expanded or all rows, and the value change reports.
#include "components/script_debug/ScriptWatchTable.h"

#include <gtest/gtest.h>

namespace quor::script_watch_table_row_tests
{
using Row = ScriptWatchTable::Info;

/** An entry with settable texts and child entries (a null child stands for a gone object). */
struct WatchRowEntry : public SettableDebugInfo
{
    explicit WatchRowEntry (const juce::String& n, bool isWatchable = true)
    {
        name = n;
        typeName = "var";
        type = 1;
        value = n + "-value";
        watchable = isWatchable;
    }

    WatchRowEntry* addChild (const juce::String& n, bool isWatchable = true)
    {
        auto* c = new WatchRowEntry (n, isWatchable);
        childEntries.add (c);
        return c;
    }

    int getNumChildElements() const override { return childEntries.size() + (selfAsChild ? 1 : 0); }

    Ptr getChildElement (int index) override
    {
        if (selfAsChild && index == childEntries.size())
            return this;

        return childEntries[index];
    }

    juce::ReferenceCountedArray<DebugInformationBase> childEntries;
    bool selfAsChild = false;
};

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
