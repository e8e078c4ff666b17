#pragma once

#include "PropertyEditor.h"
#include "components/look_and_feel/PathFactory.h"
#include "components/node_graph/NodeComponent.h"

namespace nodeflow
{

class DspNetworkGraph;

/** A small panel for one node: the wrap, surround and export buttons on top open the node's
    menus (W, S and E click them), below them the node's properties and, under the title "DSP
    Network Properties", the network's properties. A chosen id goes to the same handlers as the
    node's context menu and the graph's wrap menu; the menus offer only the ids this build can
    carry out, and a button whose menu would be empty is hidden. Message thread only. */
class NodeEditPopup : public juce::Component,
                      public juce::Button::Listener
{
public:
    enum MenuKind { Export = 0, Wrap = 1, Surround = 2 };

    /** The id of "Wrap into soft bypass". */
    static constexpr int softBypassId = 19;

    explicit NodeEditPopup (NodeComponent* nodeComponent);
    ~NodeEditPopup() override;

    /** The menu of a kind for the node (only the entries with an action). */
    juce::PopupMenu createMenu (MenuKind kind) const;

    /** Carries out a chosen id (0: dismissed, nothing happens) and closes the viewport's
        popup; false when nothing was done. */
    bool handleResult (int menuId);

    void buttonClicked (juce::Button*) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    struct Factory : public quor::PathFactory
    {
        juce::Path createPath (const juce::String& id) override;
    };

    juce::Rectangle<float> titleArea;
    juce::Component::SafePointer<NodeComponent> nodeComponent;
    Factory factory;
    PropertyEditor nodeEditor;
    PropertyEditor networkEditor;
    quor::QuorShapeButton exportButton;
    quor::QuorShapeButton wrapButton;
    quor::QuorShapeButton surroundButton;

    /** Shows the menu of a button (posted after the click); tests replace it. */
    std::function<void (juce::PopupMenu&, juce::Button&, std::function<void (int)>)> showMenu;
};

/** With one node selected: opens its NodeEditPopup over the graph as the viewport's popup.
    Without a selection: the network's properties ("Edit Network Properties", "ID" and
    "FactoryPath" hidden) as the viewport's popup over the canvas, and false (as without a
    viewport or network). The toolbar's "properties" button and the P key call it. */
bool editNodeProperties (DspNetworkGraph& g);

} // namespace nodeflow
