#pragma once

#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "components/floating_tiles/PanelWithPropertyTable.h"
#include "tools/complex_data/FilterGraph.h"

namespace quor
{

/** "FilterDisplay": the response curve of a connected processor. A filter module shows one
    band that a 30 ms timer keeps up with its coefficients and bypass state; a curve EQ one
    band per EQ band, rebuilt when the band count changes and refreshed on every change of the
    EQ; a node-data holder the filter data at the panel's index.

    Properties 10 "ShowLines" (default false) and 11 "GainRange" (default 24) follow the
    connection's. Message thread only.
*/
class FilterGraph::Panel : public PanelWithPropertyTable<PanelWithProcessorConnection>,
                           private juce::Timer
{
public:
    enum SpecialPanelIds
    {
        ShowLines = PanelWithProcessorConnection::numSpecialPanelIds,
        GainRange,
        numPanelIds
    };

    explicit Panel (FloatingTile* parent);
    ~Panel() override;

    static juce::Identifier getPanelId() { return "FilterDisplay"; }
    juce::Identifier getPanelTypeId() const override { return getPanelId(); }
    juce::Identifier getProcessorTypeId() const override { return "PolyphonicFilter"; }

    juce::var toDynamicObject() const override;
    int fromDynamicObject (const juce::var& object) override;

    juce::Component* createContentFor (int index) override;
    void listConnectableProcessors (juce::StringArray& ids) override;

    static void registerWithFloatingTiles();

    FilterGraph* getGraph() const { return dynamic_cast<FilterGraph*> (getContent()); }

    /** Brings the graph up to date with the connected processor (the timer's and the EQ
        listener's step). */
    void refreshBands();

private:
    void timerCallback() override { refreshBands(); }
    static void refreshBandsOf (FilterGraph& g, Processor& p);
    void applySettings (FilterGraph& g);

    bool showLines = false;
    double gainRange = 24.0;
    struct EqWatcher : public Processor::OtherListener
    {
        EqWatcher (Processor& p, Panel& owner) : OtherListener (p, 4), panel (owner) {}
        void otherChange (Processor*) override { panel.refreshBands(); }
        Panel& panel;
    };

    std::unique_ptr<EqWatcher> eqWatcher;
};

} // namespace quor
