#pragma once

#include "components/look_and_feel/PathFactory.h"
#include "components/node_graph/NodeComponent.h"
#include "components/node_graph/NodeComponentFactory.h"
#include "node_network/core/DspNetwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

/** The "Create Node" popup: a one-line field over a list of candidates (the node on the
    clipboard first, then the network's unused nodes, then every node type of every family),
    filtered by the typed text: an entry is shown when its text (the pasted node's id, the
    unused node's id, the node type's path) holds the typed text in any case. The popup opens
    with nothing selected; after each change of the text the entry whose text is the typed
    one is selected, else the first shown entry (an emptied field too), and the preview shows
    the selected entry. An unused node's row has a delete button that removes the
    node from the network; choosing the row puts that node (the same object) back.
    Up and Down move the selection (Up stays on the first entry; Down past the last selects
    none, a further Down the first again) and show the entry's path in the field without
    filtering again; Return, or a double click on an item, inserts the selected entry into
    the container at the index through the network's undo manager, selects the new node and
    closes the popup (posted). With nothing selected Return inserts nothing; Escape inserts
    nothing, closes and is passed on.

    The list (PopupList) is a column of items in a viewport: each item draws its kind's icon
    (clipboard, unused node, new node) and its text, lit while selected or under the mouse,
    and takes the keys itself once it has the focus.

    A row of tags (one per node family) filters by family: a click makes the tag the search
    term, a second click on it clears it. The tags wrap onto further rows of 32 pixels to stay
    inside the popup's width, and the popup grows by as many rows (getHeightForWidth). The right half shows a picture of the selected
    entry's box (ImagePreviewCreator: made from a node outside the network, drawn on a later
    timer tick) and its one-line description under it (OneLiner).

    The help button (and F1 in the field) opens the documentation page of the selected
    node type: the documentation server, then "nodeflow/list/<family>/<name>.html".

    The clipboard entry: a text "NodeFlow" + Base64 is read with the bounded reader, and
    is offered only when it holds a "Node" tree whose factory paths the network knows (no
    more than maxPastedNodes nodes); anything else is not offered and getClipboardError
    says why.

    Thread contract: the message thread only. */
class KeyboardPopup : public juce::Component,
                      private juce::KeyListener,
                      private juce::Button::Listener,
                      private juce::TextEditor::Listener
{
public:
    static constexpr int rowHeight = 24;
    static constexpr int maxPastedNodes = 4096;
    static constexpr int scrollBarThickness = 14;
    static constexpr int defaultWidth = 640;
    static constexpr int fieldRowHeight = 42, tagRowHeight = 32, tagGap = 10, listAreaHeight = 240;

    /** One candidate: the clipboard's node, a node of the network that is not in its tree
        (an "unused" node: one that was removed, kept for undo), or a node type. */
    struct Entry
    {
        juce::String path;         ///< "core.gain", the unused node's id, or the pasted node's path
        juce::ValueTree pasteTree; ///< the clipboard's node tree for the clipboard entry
        bool unusedNode = false;   ///< the path is the id of an unused node of the network
        bool isClipboard() const { return pasteTree.isValid(); }
        bool isUnusedNode() const { return unusedNode; }

        enum Kind { clipboard = 0, unused = 1, nodeType = 2 };
        int getKind() const { return isClipboard() ? clipboard : (isUnusedNode() ? unused : nodeType); }

        /** The text the item shows: the pasted node's id, the unused node's id, the path. */
        juce::String getDisplay() const;
    };

    /** The candidates as items stacked in entry order, 24 pixels each, as wide as the widest
        text (plus 20) and at least the width given. */
    class PopupList : public juce::Component
    {
    public:
        class Item : public juce::Component,
                     private juce::Button::Listener
        {
        public:
            Item (PopupList& owner, const Entry& entry, bool isSelected);
            ~Item() override;

            const int kind;
            const juce::String path, display;
            bool selected = false;

            /** The kind's icon ("clipboard", "oldnode", "newnode" of the node factory). */
            const juce::Path& getIcon() const noexcept { return icon; }

            /** The delete button of an unused node's item; null for the other kinds. */
            juce::Button* getDeleteButton() noexcept { return deleteButton.get(); }

            void paint (juce::Graphics& g) override;
            void resized() override;
            void mouseDown (const juce::MouseEvent& e) override;
            void mouseDoubleClick (const juce::MouseEvent& e) override;
            bool keyPressed (const juce::KeyPress& k) override;

        private:
            void buttonClicked (juce::Button*) override;

            PopupList& list;
            juce::Path icon;
            NodeComponentFactory factory;
            std::unique_ptr<quor::QuorShapeButton> deleteButton;
        };

        explicit PopupList (KeyboardPopup& owner);

        /** Makes the items of the popup's shown entries for the width. */
        void rebuild (int width);

        /** Places the items for the width (the widest text plus 20 when more). */
        void layout (int width);

        /** Selects the item (none for null): a new preview and one-line row for it, or none.
            Nothing happens when it is selected already, unless forced. */
        void setSelected (Item* item, bool force);

        /** The path of the selected item, empty when none is. */
        juce::String getSelectedPath() const;

        int getSelectedIndex() const noexcept { return selectedIndex; }
        int getNumItems() const noexcept { return items.size(); }
        Item* getItem (int index) const noexcept { return items[index]; }

        /** The neighbour of the selected item as the keys choose it: Up stays on the first,
            Down past the last gives none (-1). */
        int getNeighbourIndex (bool down) const noexcept;

        KeyboardPopup& popup;

    private:
        int selectedIndex = -1;
        juce::OwnedArray<Item> items;
    };

    /** The one-line description under the preview. */
    class OneLiner : public juce::Component
    {
    public:
        explicit OneLiner (const juce::String& description);
        const juce::String text;
        void paint (juce::Graphics& g) override;
    };

    /** Draws the picture of one entry's box: the constructor makes the node (for a node
        type a new one outside the network, with random parameter values; for an unused
        node the network's own) and its box; the first timer tick (60 ms) renders the box
        scaled into the preview area, hands the picture to the popup and drops the box. */
    class ImagePreviewCreator : private juce::Timer
    {
    public:
        ImagePreviewCreator (KeyboardPopup& popup, const juce::String& path);
        ~ImagePreviewCreator() override;

        NodeBase* getPreviewNode() const noexcept { return node.get(); }
        const juce::String path;

        /** Renders at once (the timer's work), for callers that cannot wait. */
        void renderNow() { timerCallback(); }

    private:
        void timerCallback() override;

        KeyboardPopup& popup;
        DspNetwork::Ptr network;
        juce::WeakReference<NodeBase> node;
        struct PreviewHolder : public NodeBase::Holder {} holder; // owns a node made for the picture
        std::unique_ptr<NodeComponent> component;                 // goes before the node it shows
    };

    KeyboardPopup (DspNetwork& network, NodeBase* container, int index);
    ~KeyboardPopup() override;

    /** Reads the clipboard text; an invalid tree (and the reason) when it is not a paste. */
    static juce::ValueTree readClipboardText (const juce::String& text, const DspNetwork& network, juce::String& error);

    /** Sets the field's text and filters (as typing does). */
    void setSearchText (const juce::String& text);

    /** The shown entries after the filter. */
    const juce::Array<Entry>& getShownEntries() const noexcept { return shown; }
    int getSelectedIndex() const noexcept { return list.getSelectedIndex(); }
    void setSelectedIndex (int newIndex);

    /** Inserts the selected entry (see the class comment); the new node's tree, invalid when
        nothing was inserted. A node the network would refuse (its node cap, its nesting cap)
        is not added: the tree stays as it was and the popup stays open with the reason shown
        (getCreationError) in place of the description. */
    juce::ValueTree insertSelected();

    /** Why the last insertion was refused; empty after one that went in. */
    const juce::String& getCreationError() const noexcept { return creationError; }

    /** The height the popup needs at a width: the field's row, a row for each line of family
        tags, a gap and the list's area. resized() grows a popup lower than that to it. */
    int getHeightForWidth (int width) const;

    /** The height of a list of n rows: n * 24. */
    static int getListHeight (int numRows) { return numRows * rowHeight; }

    const juce::String& getClipboardError() const noexcept { return clipboardError; }
    juce::TextEditor& getSearchField() noexcept { return field; }
    PopupList& getList() noexcept { return list; }
    juce::Viewport& getListViewport() noexcept { return viewport; }

    /** Called once the popup asks to be closed (the graph removes it). */
    std::function<void()> onClose;

    /** The help page of the entry's display text: the family is the text before the first
        "." (all of it without one), the name the text after it; the page is
        base + "nodeflow/list/" + family + "/" + name + ".html". */
    static juce::URL getHelpUrl (const juce::URL& base, const juce::String& display);

    /** The help button's action: opens the help page of the selected entry (none selected:
        of an empty text) through openUrl. */
    void showHelp();

    /** Where showHelp opens its page (default: the system's browser) and the documentation
        server (default: the documentation updater's default server). */
    std::function<void (const juce::URL&)> openUrl;
    juce::URL documentationServer;

    juce::Button& getHelpButton() noexcept { return helpButton; }

    /** Removes the unused node of the entry from the network (a row's delete button), then
        rebuilds the list (posted: the row goes with it). False when it is no unused node. */
    bool deleteUnusedNode (const juce::String& id);

    /** One family tag: its colour is hue k / n * 0.6 + 0.2 (saturation 0.3, brightness 1);
        filled while it is the current tag. */
    class Tag : public juce::Component
    {
    public:
        Tag (KeyboardPopup& owner, const juce::String& family, int index, int numTags);

        juce::Colour getColour() const;
        bool isActive() const noexcept { return alpha > 0.5f; }

        /** The width of its text plus 25: what it takes where the row has room. */
        int getNaturalWidth() const noexcept { return naturalWidth; }
        float alpha = 0.5f;

        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        KeyboardPopup& popup;
        const int index, numTags, naturalWidth;
    };

    /** A click on the tag: it becomes the current one (or none when it already was). */
    void toggleTag (const juce::String& family);
    const juce::String& getCurrentTag() const noexcept { return currentTag; }
    const juce::OwnedArray<Tag>& getTags() const noexcept { return tags; }

    /** The picture of the selected entry (invalid with nothing selected, no node for it, or
        before the preview's timer drew it), the path it shows and the one-line description
        under it. */
    const juce::Image& getPreviewImage() const noexcept { return previewImage; }
    const juce::String& getPreviewPath() const noexcept { return previewPath; }
    juce::String getOneLiner() const { return oneLiner != nullptr ? oneLiner->text : juce::String(); }
    OneLiner* getOneLinerComponent() const noexcept { return oneLiner.get(); }
    ImagePreviewCreator* getPreviewCreator() const noexcept { return previewCreator.get(); }

    /** The right half below the tags, less the one-line row. */
    juce::Rectangle<int> getPreviewArea() const;

    /** The one-line row under the preview (at most 32 pixels high). */
    juce::Rectangle<int> getOneLinerArea() const;

    bool keyPressed (const juce::KeyPress& k) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend class PopupList;
    /** Filters the entries by the field's text; with selectAnEntry the exact match, else the
        first shown entry, becomes the selection (without: none). */
    void rebuildShown (bool selectAnEntry);
    void fillEntries();
    void buttonClicked (juce::Button*) override { showHelp(); }
    void close();
    void showPreviewFor (const juce::String& path);
    void scrollToIndex (int index);
    void insertAndClose();

    // The field's keys: Up, Down, Return and Escape reach the list before the field moves its caret.
    bool keyPressed (const juce::KeyPress& k, juce::Component*) override { return keyPressed (k); }
    using juce::Component::keyPressed;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override { insertSelected(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { close(); }

    DspNetwork::Ptr network;
    juce::WeakReference<NodeBase> container;
    const int insertIndex;
    juce::Array<Entry> all, shown;
    juce::String clipboardError, creationError;
    juce::TextEditor field;
    juce::Viewport viewport;
    PopupList list { *this };

    /** The "help" icon (a question mark in a ring) and the title's arrow. */
    struct Factory : public quor::PathFactory
    {
        juce::String getId() const override { return "Create Node"; }
        juce::Path createPath (const juce::String& name) override;
    } factory;
    quor::QuorShapeButton helpButton { "help", nullptr, factory };
    juce::OwnedArray<Tag> tags;
    juce::String currentTag;
    juce::Image previewImage;
    juce::String previewPath;
    std::unique_ptr<OneLiner> oneLiner;
    std::unique_ptr<ImagePreviewCreator> previewCreator;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KeyboardPopup)
};

} // namespace nodeflow
