#pragma once

#include "tools/code_editor/CoallescatedCodeDocumentListener.h"

namespace mcl
{

/** Turns the text of a code document into a tree of named nodes on every insertion and
    deletion, and hands the new tree to its listeners. A language derives from it and builds
    the tree in createTree, which runs once per edit and so must be cheap.

    Message thread only (inside the code document's notifications). Listeners are held weakly:
    one destroyed without unregistering is skipped.
*/
class DocTreeBuilder : public CoallescatedCodeDocumentListener
{
public:
    struct Node : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Node>;

        explicit Node (const juce::String& n = {}) : name (n) {}

        /** Appends a child and makes this its parent. */
        Node* addChild (Ptr child)
        {
            child->parentNode = this;
            children.add (child);
            return child.get();
        }

        juce::String name;
        juce::ReferenceCountedArray<Node> children;
        juce::WeakReference<Node> parentNode;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Node)
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void treeWasRebuilt (Node::Ptr newRoot) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    explicit DocTreeBuilder (juce::CodeDocument& doc) : CoallescatedCodeDocumentListener (doc) {}
    ~DocTreeBuilder() override = default;

    /** Rebuilds the tree and tells every listener that still exists, in the order added. */
    void codeChanged (bool inserted, int startIndex, int endIndex) override;

    /** A new tree from the document's current text. */
    virtual Node::Ptr createTree() = 0;

    void addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l) { listeners.removeAllInstancesOf (l); }

    Node::Ptr getRoot() const { return root; }
    juce::CodeDocument& getDocument() const noexcept { return lambdaDoc; }

private:
    juce::Array<juce::WeakReference<Listener>> listeners;
    Node::Ptr root;
};

/** Shows the latest tree of its builder in a juce::TreeView: the root hidden, its children the
    top level, items open by default. Items below a node exist only while it is open; opening
    it again makes fresh items from the node's current children. Items open and close but do
    not move the editor. Message thread only.
*/
class DocTreeView : public juce::Component,
                    public DocTreeBuilder::Listener
{
public:
    struct DocTreeViewItem : public juce::TreeViewItem
    {
        explicit DocTreeViewItem (DocTreeBuilder::Node::Ptr n) : node (std::move (n)) {}

        bool mightContainSubItems() override { return ! node->children.isEmpty(); }

        /** The names from the root down to this node, joined with "::". */
        juce::String getUniqueName() const override;

        void itemOpennessChanged (bool isNowOpen) override;
        void paintItem (juce::Graphics& g, int width, int height) override;

        DocTreeBuilder::Node::Ptr node;
    };

    explicit DocTreeView (std::unique_ptr<DocTreeBuilder> b);
    ~DocTreeView() override;

    void treeWasRebuilt (DocTreeBuilder::Node::Ptr newRoot) override;
    void resized() override { tree.setBounds (getLocalBounds()); }

    DocTreeBuilder& getBuilder() const noexcept { return *builder; }
    juce::TreeView& getTreeView() noexcept { return tree; }
    DocTreeViewItem* getRootItem() const noexcept { return rootItem.get(); }

private:
    juce::TreeView tree;
    std::unique_ptr<DocTreeBuilder> builder;
    std::unique_ptr<DocTreeViewItem> rootItem;
};

} // namespace mcl
