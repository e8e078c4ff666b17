#pragma once

#include "nodeflow/network/core/NodeBase.h"
#include "nodeflow/network/core/Parameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

/** The editor of one parameter's connections: for an ordinary node parameter the connection
    that arrives at it (with "Add connection" while it has none), for a container's macro
    parameter or a modulation source the connections that leave it. Each row can delete its
    connection or show its node in the graph. Message thread only. */
class MacroPropertyEditor : public juce::Component,
                            public juce::TextEditor::Listener,
                            public juce::Button::Listener
{
public:
    /** One source the menu offers: the container it was found in, the macro parameter's or
        modulation source node's ID, and which of the two it is. */
    struct MenuRecord
    {
        juce::String containerId;
        juce::String sourceId;
        bool isModulation = false;
    };

    /** One connection: delete (through the network's undo manager, posted) and show the node
        (posted: unfolds the way up, makes a locked container or the node's container the
        shown root when needed, selects and focuses the node). */
    class ConnectionEditor : public juce::Component,
                             public juce::Button::Listener
    {
    public:
        ConnectionEditor (NodeBase* node, const juce::ValueTree& connectionTree, bool isIncoming);
        ~ConnectionEditor() override;

        void buttonClicked (juce::Button*) override;
        void resized() override;

        /** The node "show target" goes to: the source keeping an incoming connection, else
            the node the connection's "NodeId" names (null when there is none). */
        NodeBase* getTargetNode() const;

        juce::WeakReference<NodeBase> node;
        juce::ValueTree data;
        const bool isIncoming;
        juce::TextButton deleteButton { "delete" };
        juce::TextButton gotoButton { "goto" };
        juce::Label text;
    };

    MacroPropertyEditor (NodeBase* node, const juce::ValueTree& parameterTree);
    ~MacroPropertyEditor() override;

    /** The containers from the parameter's node's parent up to the root: their modulation
        source children and their parameters, nearest container first. */
    static juce::Array<MenuRecord> collectSources (NodeBase* node);

    /** "Connect to Macro Parameter" (9000 + i, "container.parameter") and "Connect to
        Modulation" (12000 + i, "container.source"). */
    juce::PopupMenu createConnectionMenu() const;

    /** Connects the chosen source to the target parameter; false when nothing was chosen. */
    bool handleConnectionMenuResult (int result);

    void buttonClicked (juce::Button*) override;
    void resized() override;

    juce::WeakReference<NodeBase> node;
    juce::WeakReference<Parameter> targetParameter;
    juce::ValueTree parameterTree;
    std::unique_ptr<juce::TextButton> addButton;
    juce::OwnedArray<ConnectionEditor> connections;

    /** Shows the menu of "Add connection"; tests replace it. */
    std::function<void (juce::PopupMenu&, std::function<void (int)>)> showMenu;
};

/** Removes a connection tree from its parent through the undo manager, posted so that the
    clicked row finishes first; a tree already removed is left alone. */
void deleteConnectionLater (const juce::ValueTree& connection, juce::UndoManager* um);

/** Unfolds the node's ancestors (stopping at a locked container), closes the viewport's popup,
    shows the locked container (or, when the shown root does not hold the node, the node's
    container) as the graph's root, focuses and selects the node. */
void showConnectionTarget (juce::Component& inViewport, NodeBase* target);

} // namespace nodeflow
