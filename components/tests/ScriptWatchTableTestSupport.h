#pragma once

// The watch table tests' fake provider: entries with settable texts and children, a holder
// around them, and a table over a namespace, an unwatchable and a null entry and a reg variable.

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

struct WatchTableProvider : public ApiProviderBase
{
    int getEntryCount() const override { return entries.size(); }
    DebugInformationBase::Ptr getEntry (int index) override { return entries[index]; }

    juce::ReferenceCountedArray<DebugInformationBase> entries;
};

struct WatchTableHolder : public ApiProviderBase::Holder
{
    ApiProviderBase* getProvider() override { return withProvider ? &provider : nullptr; }

    WatchTableProvider provider;
    bool withProvider = true;
};

/** A namespace with two members (one with a child), an unwatchable and a null entry, and a
    register variable. */
struct WatchTableRig
{
    WatchTableRig()
    {
        auto* ns = new WatchRowEntry ("ns");
        ns->type = 4;
        ns->typeName = "Namespace";
        ns->addChild ("%PARENT%.a");
        ns->addChild ("%PARENT%.b")->addChild ("deep");
        holder.provider.entries.add (ns);
        holder.provider.entries.add (new WatchRowEntry ("Libraries", false));
        holder.provider.entries.add (nullptr);
        auto* counter = new WatchRowEntry ("counter");
        counter->type = 0;
        counter->typeName = "reg";
        holder.provider.entries.add (counter);

        // The model tests give the data types they filter by themselves.
        table.viewSettings.dataTypes.clear();
    }

    juce::String visible() const
    {
        juce::StringArray names;

        for (int i = 0; i < table.getNumRows(); ++i)
            names.add (table.getRow (i)->name);

        return names.joinIntoString ("|");
    }

    WatchTableHolder holder;
    ScriptWatchTable table { &holder };
};

} // namespace quor::script_watch_table_row_tests
