#pragma once

#include "components/node_graph/GraphCableSources.h"
#include "node_network/editors/DataEditors.h"
#include "node_network/routing/SendReceive.h"
#include "tools/complex_data/VuMeter.h"

namespace nodeflow::cable
{

/** The editor of a send or receive node, 100 x 18, shown in both boxes: a rounded outline, the
    cable icon (at the right end on a send, at the left on a receive) and, while unconnected,
    "Drag to receive" / "Drag to send"; while connected a stereo meter of the cable.

    - Dragging one editor onto a partner (exactly one of the two on a send) connects the
      receive to the send's cable: the send's "Connection" gains the receive's id (sorted, no
      duplicates, one undo step). While a drag runs the partners in the same canvas are
      highlighted, and the one under the mouse is framed (red when the two nodes' specs do not
      match, else green).
    - A right click or a double click on a connected receive disconnects it.
    - The pooled timer feeds the meter from the cable (times "Feedback" on a receive).

    The editor is a drop target for other cable editors only; the graph draws the cable from a
    send's editor to each connected receive's (LocalCableEditorEnd). Thread contract: the
    message thread; the node object is held weakly. */
class dynamic_editor : public NodeflowExtraComponent<routing::base>,
                       public LocalCableEditorEnd,
                       public juce::DragAndDropTarget
{
public:
    using Send = routing::send<dynamic>;
    using Receive = routing::receive<dynamic>;

    dynamic_editor (routing::base* node, quor::PooledUIUpdater* updater);
    ~dynamic_editor() override;

    Send* getSend() const { return dynamic_cast<Send*> (getObject()); }
    Receive* getReceive() const { return dynamic_cast<Receive*> (getObject()); }
    bool isOnSend() const { return getSend() != nullptr; }

    /** A send with a non-empty "Connection", a receive that listens to another cable. */
    bool isConnected() const;

    /** A different cable editor, exactly one of the two on a send. */
    static bool isValidPartner (const dynamic_editor& a, const juce::Component* other);

    /** Connects the receive of the pair to the send's cable; false when they are no pair. */
    static bool connectPair (dynamic_editor& a, dynamic_editor& b);

    /** The mismatch of the send's own specs and those recorded from its receivers (code 0:
        none). */
    Error getDragCheckResult (const dynamic_editor& partner) const;

    /** The meter shows while connected. */
    void refresh();

    juce::String getIdleText() const { return isOnSend() ? "Drag to receive" : "Drag to send"; }
    juce::Rectangle<float> getIconArea() const;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    static juce::Component* createSendEditor (void* object, quor::PooledUIUpdater* updater);
    static juce::Component* createReceiveEditor (void* object, quor::PooledUIUpdater* updater);

    quor::VuMeter meter { 0.0f, 0.0f, quor::VuMeter::StereoHorizontal };
    juce::Path icon;
    bool dragOver = false;
    bool dragFailed = false;
    bool highlighted = false;

private:
    void disconnectReceive();
    void setPartnersHighlighted (bool on);
};

/** Registers the send and receive editors by factory path ("routing.send", "routing.receive"). */
void registerCableEditors();

} // namespace nodeflow::cable
