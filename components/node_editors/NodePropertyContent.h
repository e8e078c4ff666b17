#pragma once

#include "PropertyEditor.h"
#include "components/node_graph/ParameterSlider.h"
#include "node_network/core/DspNetwork.h"
#include "tools/events/PooledUIUpdater.h"

namespace nodeflow
{

class DspNetworkGraph;

/** The property editors of the selected nodes ("ID", "FactoryPath" and "Bypassed" hidden),
    stacked in selection order in a scrolling list that follows the selection. Message thread
    only. */
class NodePropertyContent : public juce::Component,
                            public NetworkSelectionListener
{
public:
    explicit NodePropertyContent (DspNetwork* network);
    ~NodePropertyContent() override;

    void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selection) override;
    void resized() override;

    juce::WeakReference<DspNetwork> network;
    juce::Component content;
    juce::Viewport viewport;
    juce::OwnedArray<PropertyEditor> editors;
};

/** A row of knobs for the parameters of the network's root node (128 px each, 96 high, at
    least 256 wide), rebuilt when a parameter is added or removed, and repainted at the
    interface updater's rate; "No parameters available" without any (also once the network is
    gone). Message thread only. */
class ParameterPopup : public juce::Component,
                       public quor::PooledUIUpdater::SimpleTimer,
                       private juce::ValueTree::Listener,
                       private juce::AsyncUpdater
{
public:
    explicit ParameterPopup (DspNetwork* network);
    ~ParameterPopup() override;

    void rebuild();
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    juce::OwnedArray<ParameterSlider> sliders;
    juce::WeakReference<DspNetwork> network;

private:
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { rebuild(); }

    juce::ValueTree parameterTree;
};

/** The toolbar's "parameters" action: shows the network's ParameterPopup next to the
    "parameters" button (or the graph without one) at (12, 24), in the enclosing floating
    tile's root popup with the graph as its owner (closing it clears parameterPopupShown);
    a second call while it is shown closes it. Without a tile the graph's viewport popup is
    used. True when the graph has a network. */
bool showParameterPopup (DspNetworkGraph& g);

} // namespace nodeflow
