// The watch table's value refresh:
// - one refresh of 5,000 watched rows (each entry's value text read and compared with the
//   last one, the changed rows marked), against reading the same 5,000 values directly.
//   Target: at most 3.
// - one refresh tick of a table of 100,000 top-level values against one of 100, both with
//   every value changing: at most 1,000, the ratio of the counts (no worse than linear).
// - one timer tick of the table (the refresh of the rows on screen) at 100,000 globals against
//   one at 100, every value changing at each tick without the provider touching them all:
//   at most 10 (the rows on screen are read through the references they hold, so the tick
//   does not grow with the number of globals).
// Each figure is a median of thread CPU time ratios measured back to back in this run.

#include "bench/PairedRatio.h"
#include "components/script_debug/ScriptWatchTable.h"
#include "scripting_base/debug/EngineDebugEntries.h"

#include <iostream>

namespace
{
/** A provider of numbered values, as a script's globals would be. */
struct ValueProvider : public quor::ApiProviderBase
{
    explicit ValueProvider (int n)
    {
        values.resize (n);

        for (int i = 0; i < n; ++i)
        {
            values.set (i, i * 0.5);
            entries.add (new quor::LambdaValueInformation ([this, i] { return (double) values[i] + generation; }, juce::Identifier ("value" + juce::String (i)), {},
                                                           quor::DebugInformation::Variables, {}));
        }
    }

    int getEntryCount() const override { return entries.size(); }
    quor::DebugInformationBase::Ptr getEntry (int index) override { return entries[index]; }

    void changeAll()
    {
        for (int i = 0; i < values.size(); ++i)
            values.set (i, (double) values[i] + 1.0);
    }

    /** Added to every value when read: a new generation changes them all at no cost. */
    double generation = 0.0;
    juce::Array<juce::var> values;
    juce::ReferenceCountedArray<quor::DebugInformationBase> entries;
};

struct Holder : public quor::ApiProviderBase::Holder
{
    explicit Holder (int n) : provider (n) {}
    quor::ApiProviderBase* getProvider() override { return &provider; }
    ValueProvider provider;
};

struct Table
{
    explicit Table (int n) : holder (n), table (&holder)
    {
        table.stopTimer();
        table.setSize (600, 400);
        table.rebuildAll();

        // A big provider's rows are built in slices on later messages: all of them are in
        // the table before anything is measured.
        while (table.isRebuildRunning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        table.refreshValues();
    }

    Holder holder;
    quor::ScriptWatchTable table;
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;

    Table watched (5000);
    juce::StringArray last;

    for (auto& e : watched.holder.provider.entries)
        last.add (e->getTextForValue());

    int changed = 0;
    const auto direct = [&]
    {
        watched.holder.provider.changeAll();

        for (int i = 0; i < last.size(); ++i)
        {
            auto text = watched.holder.provider.entries.getUnchecked (i)->getTextForValue();

            if (text != last[i])
            {
                last.set (i, text);
                ++changed;
            }
        }
    };

    const auto refresh = [&]
    {
        watched.holder.provider.changeAll();
        watched.table.refreshValues();
    };

    const auto refreshRatio = quor::bench::medianPairedRatio (15, direct, refresh);

    Table small (100), large (100000);
    const auto tick = [] (Table& t, int times)
    {
        return [&t, times]
        {
            for (int i = 0; i < times; ++i)
            {
                t.holder.provider.changeAll();
                t.table.timerCallback();
                t.table.refreshValues();
            }
        };
    };

    const auto scaleRatio = quor::bench::medianPairedRatio (7, tick (small, 20), tick (large, 20));

    // The tick as the timer runs it while the table shows: the rows on screen refreshed.
    const auto timerTicks = [] (Table& t, int times)
    {
        return [&t, times]
        {
            for (int i = 0; i < times; ++i)
            {
                t.holder.provider.generation += 1.0;
                t.table.timerCallback();
                t.table.refreshValues();
            }
        };
    };

    const auto tickRatio = quor::bench::medianPairedRatio (15, timerTicks (small, 200), timerTicks (large, 200));

    std::cout << "reading 5,000 values directly: baseline 1.0\n";
    std::cout << "refreshing 5,000 watched rows: " << refreshRatio << " x (target at most 3)\n";
    std::cout << "refresh tick with 100 values: baseline 1.0\n";
    std::cout << "refresh tick with 100,000 values: " << scaleRatio << " x (target at most 1000)\n";
    std::cout << "timer tick at 100 globals: baseline 1.0\n";
    std::cout << "timer tick at 100,000 globals: " << tickRatio << " x (target at most 10)\n";
    std::cout << "(" << watched.table.getNumRows() << " and " << large.table.getNumRows() << " rows shown, " << changed << " direct changes)\n";
    return 0;
}
