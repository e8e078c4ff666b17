#pragma once

#include "NodeComponentFactory.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/HelpManager.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "node_network/core/NodeBase.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace nodeflow
{

/** The box that shows one node of a network in the graph editor: a 24-pixel title bar (the
    Header) on top and, below it, what the node kind shows (knobs, child nodes). The base
    paints the box, its outline and the overlays for selection and errors, opens the rename
    field on F2, follows the network's selection and offers the node's context menu.

    Thread contract: the message thread only. Tree changes made on other threads reach the
    box through asynchronous listeners. The box keeps its node alive (a reference-counted
    pointer), so a node removed from the network while its box is shown is only drawn until
    the owner drops the box. */
class NodeComponent : public juce::Component,
                      public DspNetwork::SelectionListener,
                      public HelpManager::Listener,
                      public juce::Button::Listener,
                      public NodeBoxInterface
{
public:
    static constexpr int headerHeight = 24;

    /** The title bar: the node's name, its bypass and delete buttons, the tooltip, a click
        that selects the node, a double click that folds it and the rename field (F2;
        Return keeps the typed name, Escape and losing focus keep the old one).
        While a modulation source drives the node's bypass the power button is hidden (the
        graph draws the source's cable to it instead), and a double click on its place
        removes that connection (one undo step) instead of folding the node. */
    class Header : public juce::Component,
                   public juce::Button::Listener,
                   public juce::SettableTooltipClient,
                   public juce::DragAndDropTarget
    {
    public:
        explicit Header (NodeComponent& owner);
        ~Header() override;

        /** Opens (true) or closes without renaming (false) the rename field. */
        void setShowRenameLabel (bool shouldShow);
        juce::TextEditor* getRenameEditor() const noexcept { return renameEditor.get(); }

        /** "Gain, Type: core.gain" when the id equals the name, else
            "Gain, ID: g2, Type: core.gain". */
        static juce::String createTooltip (const juce::ValueTree& nodeTree);

        void buttonClicked (juce::Button* b) override;
        void mouseDown (const juce::MouseEvent& e) override;

        /** Past 26 pixels from the press the graph canvas carries the box (Alt: a copy);
            the release drops it where the canvas shows the marker. */
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        /** While the bypass is modulated, on the power button's place (its bounds grown by 2
            pixels): removes the connection that drives the node's bypass, as one undo step,
            and repaints the graph; elsewhere, and anywhere while nothing drives the bypass:
            folds or unfolds the node (not the root). */
        void mouseDoubleClick (const juce::MouseEvent& e) override;

        /** Whether a modulation source drives the node's bypass; the graph sets it for every
            header after a change of the network's connections (DspNetworkGraph::
            refreshBypassSources). The power button is shown only while it is false. */
        void setBypassModulated (bool isModulated);
        bool isBypassModulated() const noexcept { return bypassModulated; }

        bool keyPressed (const juce::KeyPress& k) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::Colour colour { 0x00000000 };
        bool isDragging = false;

        quor::QuorShapeButton& getPowerButton() noexcept { return powerButton; }

        /** Modulation and parameter drags: released over the power button they connect the
            source to the node's bypass (NodeBase::connectToBypass); elsewhere on the header
            nothing happens. */
        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragEnter (const SourceDetails& details) override;
        void itemDragMove (const SourceDetails& details) override;
        void itemDragExit (const SourceDetails& details) override;
        void itemDropped (const SourceDetails& details) override;
        bool isDropOnBypass() const noexcept { return dropOnBypass; }

    private:
        void commitRename();
        void refreshFromTree();

        void updateDropOnBypass (juce::Point<int> position);

        std::unique_ptr<juce::TextEditor> renameEditor;
        bool dropOnBypass = false, bypassModulated = false;
        juce::ComponentDragger boxDragger;
        NodeComponent& parent;
        NodeComponentFactory f;
        quor::valuetree::PropertyListener bypassListener;
        quor::valuetree::PropertyListener colourListener;
        quor::QuorShapeButton powerButton;
        quor::QuorShapeButton deleteButton;
    };

    /** The strip under the header of a box whose node embeds another network (NodeBoxExtras.h). */
    class EmbeddedNetworkBar;

    explicit NodeComponent (NodeBase* n);
    ~NodeComponent() override;

    /** The embedded-network bar (24 high under the header) while the node embeds a network. */
    EmbeddedNetworkBar* getEmbeddedNetworkBar() const noexcept { return embeddedBar.get(); }

    //==============================================================================
    /** Ids of the node's context menu. */
    enum MenuId
    {
        exportSnippetId = 3,
        exportTemplateId = 4,
        editPropertiesId = 6,
        wrapChainId = 11,
        wrapSplitId = 12,
        wrapMultiId = 13,
        wrapFrameId = 14,
        wrapOversampleId = 20,
        surroundFeedbackId = 21,
        surroundMidSideId = 22
    };

    /** "Export as snippet" (3), "Export as template" (4), "Edit Properties" (6), the section
        "Wrap into container" with "Chain" (11), "Split" (12), "Multi" (13), "Frame" (14) and
        "Oversample(4x)" (20), and the section "Surround with nodes" with "send / receive" (21)
        and "ms_encode / ms_decode" (22). */
    virtual void fillContextMenu (juce::PopupMenu& m);

    /** Runs the action of a menu id: 3 copies the node as a snippet; 4 writes its tree as XML
        to the file templateFileChooser gives; 6, the wraps and the surrounds select the node
        and run the canvas's edit-properties, wrap and surround commands. False (and nothing
        done) for other ids, a dismissed choice, or without a canvas where one is needed. */
    virtual bool handlePopupMenuResult (int menuId);

    /** Asks for the file of "Export as template" (a file that is no file: dismissed); by
        default a synchronous save dialog "Export node as template" for "*.xml". */
    std::function<juce::File (const juce::String& suggestedName)> templateFileChooser;

    /** Root: the owning processor's colour (0xff808080 without one); an error: 0xffff0000;
        the node colour; while the header drags 0x88444444; else 0xff555555. */
    virtual juce::Colour getOutlineColour() const;

    /** The header's colour when it has an alpha, else white. */
    juce::Colour getDisplayColour() const;

    /** The documentation link of the node kind: "nodeflow/list/core/gain/" for core.gain. */
    juce::String getLink() const;

    bool isRoot() const;
    bool isSelected() const;
    bool isFolded() const;

    /** Fills the area (cut to at most size pixels high) with black of the alpha at the top
        fading to transparent at the bottom. */
    static void drawTopBodyGradient (juce::Graphics& g, juce::Rectangle<float> area, float alpha, float size);

    /** "NodeColour" as a colour: a text starting with "#" or "0x" is hexadecimal, anything
        else is read as an integer (a text that is no number gives 0, no colour). The one
        reading of the property for every box. */
    static juce::Colour parseNodeColour (const juce::var& value);

    /** The id menu result 3 puts on the clipboard: "NodeFlow" + the Base64 of the GZIP'd node tree. */
    static juce::String createCopyText (const juce::ValueTree& nodeTree);

    NodeBase* getNode() const noexcept { return node.get(); }
    NodeBase* getNodeShownInBox() const override { return node.get(); }
    juce::ValueTree getValueTree() const { return dataReference; }
    Header& getHeader() noexcept { return header; }

    /** The box without the help area (NodeBase::getBoundsWithoutHelp of the local bounds). */
    juce::Rectangle<int> getContentArea() const;

    /** The help area: right of the content, or below it beside a side-by-side serial parent. */
    juce::Rectangle<int> getHelpArea() const;

    /** Shows the "comment" button while the help is collapsed (the network's "ShowComments"
        false) and the node has a comment; removes it otherwise. */
    void initCommentButton();

    /** The "comment" button while the node has one (its tooltip is the first line of the
        comment; a click shows the whole help). */
    quor::QuorShapeButton* getCommentButton() const noexcept { return commentButton.get(); }

    /** Lays out the outermost box this box is part of again (after a size change of the
        help): that box takes its getBoxSize when no node box holds it. */
    void relayoutOutermostBox();

    /** Sizes this box to ContainerComponent::getBoxSize when no node box holds it, then lays
        it out again. */
    void relayout();

    void helpChanged (float newWidth, float newHeight) override;
    void repaintHelp() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& k) override;
    void resized() override;
    void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selection) override;

protected:
    /** Draws the help panel into the help area (nothing while collapsed or without text). */
    void paintHelp (juce::Graphics& g);

    /** The area below the header (and the embedded-network bar when there is one), inside the content area. */
    juce::Rectangle<int> getBodyArea() const;

    bool selected = false;
    juce::ValueTree dataReference;
    NodeBase::Ptr node;
    Header header;

    /** The comment button's click: shows the whole help. */
    void buttonClicked (juce::Button* b) override;

private:

    juce::WeakReference<DspNetwork> network;
    quor::valuetree::PropertyListener repaintListener;
    NodeComponentFactory commentIconFactory;
    std::unique_ptr<quor::QuorShapeButton> commentButton;
    std::unique_ptr<EmbeddedNetworkBar> embeddedBar;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeComponent)
};

} // namespace nodeflow
