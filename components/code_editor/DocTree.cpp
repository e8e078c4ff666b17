/*
 * Rebuilds a tree of named nodes after a document change and shows it in a tree view. The builder
 * replaces its root and passes it to the listeners; the view then swaps in a new root item, whose
 * sub-items are made as items open.
 */
#include "components/code_editor/DocTree.h"

namespace mcl
{

void DocTreeBuilder::codeChanged (bool, int, int)
{
    root = createTree();

    // Copied first: a listener may remove itself or others while it is told.
    const auto current = listeners;

    for (const auto& l : current)
        if (auto* listener = l.get())
            listener->treeWasRebuilt (root);
}

juce::String DocTreeView::DocTreeViewItem::getUniqueName() const
{
    juce::StringArray names;

    for (auto* n = node.get(); n != nullptr; n = n->parentNode.get())
        names.insert (0, n->name);

    return names.joinIntoString ("::");
}

// addSubItem takes ownership of the new items, and clearSubItems deletes them.
void DocTreeView::DocTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
    {
        for (auto* c : node->children)
            addSubItem (new DocTreeViewItem (c));
    }
    else
    {
        clearSubItems();
    }
}

void DocTreeView::DocTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 16.0f, juce::Font::plain));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.drawText (node->name, 0, 0, width, height, juce::Justification::centredLeft, true);
}

DocTreeView::DocTreeView (std::unique_ptr<DocTreeBuilder> b) : builder (std::move (b))
{
    addAndMakeVisible (tree);
    builder->addListener (this);

    // The builder may have made its tree before this view was listening.
    if (auto r = builder->getRoot())
        treeWasRebuilt (r);
}

DocTreeView::~DocTreeView()
{
    // The tree view does not own its root item, so it must let go of it before the item is
    // deleted.
    tree.setRootItem (nullptr);
    rootItem.reset();
    builder->removeListener (this);
    builder.reset();
}

void DocTreeView::treeWasRebuilt (DocTreeBuilder::Node::Ptr newRoot)
{
    // Detached first, because the assignment below deletes the old item. newRoot must not be null:
    // items use their node unchecked.
    if (tree.getRootItem() != nullptr)
        tree.setRootItem (nullptr);

    rootItem = std::make_unique<DocTreeViewItem> (std::move (newRoot));
    tree.setRootItem (rootItem.get());
    tree.setDefaultOpenness (true);
    tree.setRootItemVisible (false);
    resized();
}

} // namespace mcl
