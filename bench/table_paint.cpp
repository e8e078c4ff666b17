// Paint cost of a script table viewport: a table of 10,000 rows against one of 100 rows, the
// same size on screen (400 pixels, 20 rows visible), painted whole. The table draws only the
// rows that meet the view, so the ratio stays near 1; drawing every row would show ~100.

#include "bench/PairedRatio.h"
#include "bench/ScriptTableRows.h"
#include "scripting/table/ScriptTableListModel.h"

#include <iostream>

namespace
{
struct TableView
{
    explicit TableView (int numRows) : model (new quor::ScriptTableListModel (nullptr, juce::JSON::parse ("{\"Sortable\": true}")))
    {
        model->setTableColumns (juce::JSON::parse (R"([{"ID":"name","Width":120},{"ID":"gain","Width":80},{"ID":"mode","Width":80}])"));
        model->setRowData (quor::bench::scriptTableRows (numRows));
        model->setLookAndFeelColours (juce::Colours::white, juce::Colours::black, juce::Colours::grey, juce::Colours::darkgrey);
        model->setup (table);
        table.setBounds (0, 0, 300, 24 + 400);
        table.updateContent();
    }

    ~TableView() { table.setLookAndFeel (nullptr); }

    void paint()
    {
        juce::Graphics g (image);
        table.paintEntireComponent (g, true);
    }

    quor::ScriptTableListModel::Ptr model;
    juce::TableListBox table;
    juce::Image image { juce::Image::ARGB, 300, 424, true };
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;

    TableView small (100), large (10000);
    constexpr int paintsPerRun = 20;

    const auto ratio = quor::bench::medianPairedRatio (9,
        [&] { for (int i = 0; i < paintsPerRun; ++i) small.paint(); },
        [&] { for (int i = 0; i < paintsPerRun; ++i) large.paint(); });

    std::cout << "100-row table, visible rows painted: baseline 1.0\n";
    std::cout << "10,000-row table, visible rows painted: " << ratio << " x (target at most 1.5)\n";
    return 0;
}
