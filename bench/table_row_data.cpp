// Cost of handing a script table its rows: the table model's setRowData with 10,000 row
// objects (a deep copy of the rows, the row-change broadcast and, with a sort column, the
// stable sort) against building the same array of row objects alone. Target: at most 3.

#include "bench/PairedRatio.h"
#include "bench/ScriptTableRows.h"
#include "scripting/table/ScriptTableListModel.h"

#include <iostream>

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr int numRows = 10000;

    quor::ScriptTableListModel::Ptr plain (new quor::ScriptTableListModel (nullptr, juce::JSON::parse ("{}")));
    quor::ScriptTableListModel::Ptr sorted (new quor::ScriptTableListModel (nullptr, juce::JSON::parse ("{\"Sortable\": true}")));

    for (auto* m : { plain.get(), sorted.get() })
        m->setTableColumns (juce::JSON::parse (R"([{"ID":"name"},{"ID":"gain"},{"ID":"mode"}])"));

    // The sorted table re-sorts every new row list by "gain".
    sorted->setRowData (quor::bench::scriptTableRows (10, true));
    (void) sorted->sortRows (2, true);

    const auto rows = quor::bench::scriptTableRows (numRows, true);
    juce::var built;

    const auto plainRatio = quor::bench::medianPairedRatio (9, [&] { built = quor::bench::scriptTableRows (numRows, true); },
                                                            [&] { (void) plain->setRowData (rows); });
    const auto sortedRatio = quor::bench::medianPairedRatio (9, [&] { built = quor::bench::scriptTableRows (numRows, true); },
                                                             [&] { (void) sorted->setRowData (rows); });

    std::cout << "building 10,000 row objects: baseline 1.0\n";
    std::cout << "setRowData with 10,000 rows: " << plainRatio << " x (target at most 3)\n";
    std::cout << "setRowData with 10,000 rows, sorted by a column: " << sortedRatio << " x (target at most 3)\n";
    return plainRatio <= 3.0 && sortedRatio <= 3.0 ? 0 : 1;
}
