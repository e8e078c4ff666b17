#pragma once

#include "node_network/core/NodeBase.h"
#include "node_network/core/Parameter.h"
#include "node_network/core/NetworkIds.h"
#include "components/look_and_feel/BlackTextButtonLookAndFeel.h"
#include "components/node_editors/NodeEditorIcons.h"
#include "components/node_editors/PropertyEditor.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

/** The panel of one parameter's connections (or a modulation source's targets), opened by
    the graph in a popup: the parameter's (or node's) property editor at the top, then a
    scrolling list of connection rows under a "Connections" title and a search field, and for
    an ordinary parameter that nothing drives the "Add connection" button at the bottom.

    - List mode (a container's macro parameter, child type "Connections", or a modulation
      source's node tree, child type "ModulationTargets"): the rows are the children of that
      child tree when the panel opens; a child removed later leaves the list (an added one
      does not join it) and the rows are rebuilt.
    - An ordinary parameter: the connections of the enclosing containers' macro parameters
      that target it, and the tree that drives it while it is "Automated".
    - The search field filters the rows by their text, both sides in lower case.
    - Rows stand at y = 84 + 34 k in the list; the panel is as wide as its property editor
      plus a scroll bar and as high as the property editor plus the list area (10 when
      empty, else min(110 n + 100, 700)) plus 32 for the button when it is shown.

    Message thread only. */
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

    /** One connection row, 400 x 24: "goto" and "local" at the left, "delete" at the right,
        the text between (the source "node.parameter" of an incoming connection, else the
        target's), flanked by bars in the target node's colour. delete removes the connection
        (through the network's undo manager, posted); goto shows the node (posted: unfolds the
        way up, makes a locked container or the node's container the shown root when needed,
        selects and focuses it; hidden when there is no node); local posts the replacement of
        the connection by a pair of local cable nodes (hidden when the target already is one). */
    class ConnectionEditor : public juce::Component,
                             public juce::Button::Listener
    {
    public:
        ConnectionEditor (NodeBase* node, const juce::ValueTree& connectionTree, bool isIncoming);
        ~ConnectionEditor() override;

        void buttonClicked (juce::Button*) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        /** The node "show target" goes to: the source keeping an incoming connection, else
            the node the connection's "NodeId" names (null when there is none). */
        NodeBase* getTargetNode() const;

        juce::String getText() const { return getRowText (data, isIncoming); }

        juce::WeakReference<NodeBase> node;
        juce::ValueTree data;
        const bool isIncoming;
        juce::Colour colour;
        ConnectionIcons icons;
        quor::QuorShapeButton deleteButton { "delete", this, icons };
        quor::QuorShapeButton gotoButton { "goto", this, icons };
        quor::QuorShapeButton localButton { "local", this, icons };
    };

    /** The list's content: the title, the search icon and the "Search" field above the rows. */
    class Content : public juce::Component
    {
    public:
        explicit Content (MacroPropertyEditor& parent);

        void paint (juce::Graphics& g) override;
        void resized() override;

        MacroPropertyEditor& parent;
        juce::TextEditor searchField { "Search" };
        juce::Path searchIcon;
    };

    static constexpr int rowStart = 84;
    static constexpr int rowGap = 10;

    MacroPropertyEditor (NodeBase* node, const juce::ValueTree& data,
                         const juce::Identifier& childType = PropertyIds::Connections);
    ~MacroPropertyEditor() override;

    /** With fromSource the "ID" of the tree four levels up (the source node) and of the tree
        two levels up (its parameter), else the connection's "NodeId" and "ParameterId",
        joined by ".". */
    static juce::String getRowText (const juce::ValueTree& connection, bool fromSource);

    /** The containers from the parameter's node's parent up to the root: their modulation
        source children and their parameters, nearest container first. */
    static juce::Array<MenuRecord> collectSources (NodeBase* node);

    /** "Connect to Macro Parameter" (9000 + i, "container.parameter") and "Connect to
        Modulation" (12000 + i, "container.source"). */
    juce::PopupMenu createConnectionMenu() const;

    /** Connects the chosen source to the target parameter; false when nothing was chosen. */
    bool handleConnectionMenuResult (int result);

    /** Makes the rows of the listed trees that pass the search, in the content. */
    void rebuildRows();

    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;
    void resized() override;

    juce::String searchText;
    bool listMode = false;
    juce::WeakReference<NodeBase> node;
    juce::WeakReference<Parameter> targetParameter;
    juce::ValueTree parameterTree;
    juce::ValueTree listTree;
    quor::valuetree::ChildListener listListener;
    juce::Array<juce::ValueTree> connectionTrees;
    std::unique_ptr<PropertyEditor> propertyEditor;
    Content content { *this };
    juce::Viewport viewport;
    juce::OwnedArray<ConnectionEditor> connections;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent resizer { this, &constrainer };
    quor::BlackTextButtonLookAndFeel buttonLookAndFeel;
    std::unique_ptr<juce::TextButton> addButton;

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
