#pragma once

#include "nodeflow/network/core/DspNetwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

/** The "Create Node" popup: a one-line field over a list of candidates (the node on the
    clipboard first, then every node type of every family), filtered by the typed text.
    Up and Down move the selection (staying at the ends); Return, or a double click,
    inserts the selected entry into the container at the index through the network's undo
    manager, selects the new node and closes the popup (posted). With nothing selected
    Return inserts nothing.

    A row of tags (one per node family) filters by family: a click makes the tag the search
    term, a second click on it clears it. The right half shows a picture of the selected
    entry's box (made from a node outside the network) and its one-line description.

    The clipboard entry: a text "NodeFlow" + Base64 is read with the bounded reader, and
    is offered only when it holds a "Node" tree whose factory paths the network knows (no
    more than maxPastedNodes nodes); anything else is not offered and getClipboardError
    says why.

    Thread contract: the message thread only. */
class KeyboardPopup : public juce::Component,
                      private juce::KeyListener,
                      private juce::TextEditor::Listener,
                      private juce::ListBoxModel
{
public:
    static constexpr int rowHeight = 24;
    static constexpr int maxPastedNodes = 4096;

    struct Entry
    {
        juce::String path;         ///< "core.gain", or the pasted node's path
        juce::ValueTree pasteTree; ///< the clipboard's node tree for the clipboard entry
        bool isClipboard() const { return pasteTree.isValid(); }
    };

    KeyboardPopup (DspNetwork& network, NodeBase* container, int index);
    ~KeyboardPopup() override;

    /** Reads the clipboard text; an invalid tree (and the reason) when it is not a paste. */
    static juce::ValueTree readClipboardText (const juce::String& text, const DspNetwork& network, juce::String& error);

    /** Sets the field's text and filters (as typing does). */
    void setSearchText (const juce::String& text);

    /** The shown entries after the filter. */
    const juce::Array<Entry>& getShownEntries() const noexcept { return shown; }
    int getSelectedIndex() const noexcept { return selected; }
    void setSelectedIndex (int newIndex);

    /** Inserts the selected entry (see the class comment); the new node's tree, invalid when
        nothing was inserted. */
    juce::ValueTree insertSelected();

    /** The height of a list of n rows: n * 24. */
    static int getListHeight (int numRows) { return numRows * rowHeight; }

    const juce::String& getClipboardError() const noexcept { return clipboardError; }
    juce::TextEditor& getSearchField() noexcept { return field; }
    juce::ListBox& getList() noexcept { return list; }

    /** Called once the popup asks to be closed (the graph removes it). */
    std::function<void()> onClose;

    /** One family tag: its colour is hue k / n * 0.6 + 0.2 (saturation 0.3, brightness 1);
        filled while it is the current tag. */
    class Tag : public juce::Component
    {
    public:
        Tag (KeyboardPopup& owner, const juce::String& family, int index, int numTags);

        juce::Colour getColour() const;
        bool isActive() const noexcept { return alpha > 0.5f; }
        float alpha = 0.5f;

        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        KeyboardPopup& popup;
        const int index, numTags;
    };

    /** A click on the tag: it becomes the current one (or none when it already was). */
    void toggleTag (const juce::String& family);
    const juce::String& getCurrentTag() const noexcept { return currentTag; }
    const juce::OwnedArray<Tag>& getTags() const noexcept { return tags; }

    /** The picture of the selected entry (invalid with nothing selected or no node for it),
        the path it shows and the one-line description under it. */
    const juce::Image& getPreviewImage() const noexcept { return previewImage; }
    const juce::String& getPreviewPath() const noexcept { return previewPath; }
    const juce::String& getOneLiner() const noexcept { return oneLiner; }

    /** The right half below the tags, less the one-line row. */
    juce::Rectangle<int> getPreviewArea() const;

    bool keyPressed (const juce::KeyPress& k) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void updatePreview();
    void rebuildShown();
    void close();

    // The field's keys: Up, Down, Return and Escape reach the list before the field moves its caret.
    bool keyPressed (const juce::KeyPress& k, juce::Component*) override { return keyPressed (k); }
    using juce::Component::keyPressed;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override { insertSelected(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { close(); }

    int getNumRows() override { return shown.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;

    DspNetwork::Ptr network;
    juce::WeakReference<NodeBase> container;
    const int insertIndex;
    juce::Array<Entry> all, shown;
    int selected = -1;
    juce::String clipboardError;
    juce::TextEditor field;
    juce::ListBox list;
    juce::OwnedArray<Tag> tags;
    juce::String currentTag;
    juce::Image previewImage;
    juce::String previewPath, oneLiner;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KeyboardPopup)
};

} // namespace nodeflow
