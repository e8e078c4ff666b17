#pragma once

#include "components/look_and_feel/PathFactory.h"
#include "components/node_editors/NodeEditorIcons.h"
#include "node_network/data/DynamicParameterList.h"
#include "node_network/editors/DataEditors.h"
#include "node_network/editors/MultiOutputDragSource.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <functional>
#include <vector>

namespace nodeflow::parameter::ui
{

/** The colour of output index of a list of numOutputs: hue index / numOutputs x 0.6 + 0.2,
    saturation 0.3, brightness 1 at the given alpha; transparent black without outputs. */
juce::Colour getOutputColour (int index, int numOutputs, float alpha);

/** One connection of a list output, 400 x 24: a mark in the output's colour, the target's
    "NodeId.ParameterId", "local" (replace it with a pair of local cable nodes; hidden when
    the target already is a local cable node) and "delete" (through the network's undo
    manager). Message thread only. */
class ConnectionEditor : public juce::Component,
                         public juce::Button::Listener
{
public:
    /** target: the node the connection's "NodeId" names (null when none); the output editor
        looks the targets of all its rows up at once. */
    ConnectionEditor (NodeBase* owner, const juce::ValueTree& connection, int outputIndex, int numOutputs, NodeBase* target);
    ~ConnectionEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;

    juce::String getText() const;
    juce::Colour getColour() const { return getOutputColour (outputIndex, numOutputs, 0x66 / 255.0f); }

    const int outputIndex;
    const int numOutputs;
    juce::WeakReference<NodeBase> node;
    juce::ValueTree data;
    Factory icons;
    quor::QuorShapeButton deleteButton { "delete", this, icons };
    quor::QuorShapeButton localButton { "local", this, icons };
};

/** The rows of one output's "Connections" (created when missing), rebuilt on the message
    thread after a child is added or removed there; 400 wide, as high as its rows. */
class OutputEditor : public juce::Component
{
public:
    OutputEditor (NodeBase* owner, const juce::ValueTree& switchTarget, int outputIndex, int numOutputs);

    void rebuild();

    juce::WeakReference<NodeBase> node;
    juce::ValueTree slot;
    const int outputIndex;
    const int numOutputs;
    juce::OwnedArray<ConnectionEditor> rows;
    quor::valuetree::ChildListener listener;
};

/** One output named "Output <n>" (n counted from 1): its OutputEditor in a viewport, 416
    wide and at most 500 high. hasConnections is fixed when it is made. */
class WrappedOutputEditor : public juce::Component
{
public:
    WrappedOutputEditor (NodeBase* owner, const juce::ValueTree& switchTarget);

    void resized() override;
    OutputEditor& getOutputEditor() { return *editor; }

    int outputIndex = -1;
    juce::Viewport viewport;
    OutputEditor* editor = nullptr; // owned by the viewport
    bool hasConnections = false;
};

/** The editor of a dynamic parameter list inside its node's box: "add", "delete" and "edit"
    above one drag handle per output.

    - add / delete set "NumParameters" to the count plus one (at most 8) or minus one (at
      least 0); the handles follow on the next timer call.
    - edit opens "Edit Connections" (the outputs with connections side by side) in the
      graph's popup.
    - A handle dragged onto a knob connects that output there ({"ID", "ParameterId" = index,
      "SwitchTarget" = true}); a right click shows that output's connections.

    Thread contract: message thread only; the list is held weakly. */
class dynamic_list_editor : public NodeflowExtraComponent<dynamic_list>,
                            public juce::Button::Listener
{
public:
    static constexpr int maxOutputsFromEditor = 8;

    class DragComponent : public juce::Component,
                          public MultiOutputDragSource
    {
    public:
        DragComponent (dynamic_list* list, int index);

        NodeBase* getNode() const override;
        int getOutputIndex() const override { return outputIndex; }
        int getNumOutputs() const override;
        bool isConnectedTo (const Parameter* p) const override;
        juce::ValueTree getConnectionsTree() const override;

        /** {"ID": the node's id, "ParameterId": the index, "SwitchTarget": true}. */
        juce::var createDragDescription() const;
        juce::String getOutputName() const { return textFunction (outputIndex); }

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        juce::WeakReference<dynamic_list> list;
        juce::WeakReference<NodeBase> sourceNode;
        const int outputIndex;
        std::function<juce::String (int)> textFunction;
        juce::Path icon;
        juce::Rectangle<float> iconArea, textArea;
        bool dragging = false;
    };

    class MultiConnectionEditor : public juce::Component
    {
    public:
        explicit MultiConnectionEditor (dynamic_list* list);

        juce::OwnedArray<WrappedOutputEditor> editors;
    };

    dynamic_list_editor (dynamic_list* list, quor::PooledUIUpdater* updater);
    ~dynamic_list_editor() override;

    static juce::Component* createExtraComponent (void* list, quor::PooledUIUpdater* updater);

    /** The handles follow the list's output count, then get their text functions. */
    void timerCallback() override;
    void buttonClicked (juce::Button* b) override;
    void resized() override;

    void setTextFunction (int outputIndex, std::function<juce::String (int)> f);

    Factory icons;
    quor::QuorShapeButton addButton { "add", this, icons };
    quor::QuorShapeButton deleteButton { "delete", this, icons };
    quor::QuorShapeButton editButton { "edit", this, icons };
    juce::OwnedArray<DragComponent> dragComponents;
    std::vector<std::function<juce::String (int)>> textFunctions;
    bool showButtons = true;

    /** Follows the outputs tree as well, so the handles update without a pooled updater
        (a graph outside a running engine). */
    quor::valuetree::ChildListener outputsListener;
};

/** Shows the component in the popup of the zoomable viewport around anchor, placed at it;
    false (and the component deleted) when there is none. */
bool showInGraphPopup (juce::Component& anchor, std::unique_ptr<juce::Component> content);

/** Adds the list editor for the control nodes with several outputs whose path has no editor. */
void registerParameterListEditors();

} // namespace nodeflow::parameter::ui
