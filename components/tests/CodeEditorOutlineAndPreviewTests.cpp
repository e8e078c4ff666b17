#include "CodeEditorTestSupport.h"

#include "components/code_editor/DocTree.h"
#include "components/code_editor/FullEditor.h"

namespace mcl::test
{
namespace
{
/** One node per line "A/B/C" (a path of names), nodes of equal names shared. */
struct PathTreeBuilder : public DocTreeBuilder
{
    using DocTreeBuilder::DocTreeBuilder;

    Node::Ptr createTree() override
    {
        ++builds;
        Node::Ptr root (new Node ("root"));
        const auto text = getDocument().getAllContent();

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            auto* parent = root.get();

            for (const auto& name : juce::StringArray::fromTokens (line, "/", {}))
            {
                Node* found = nullptr;

                for (auto* c : parent->children)
                    if (c->name == name)
                        found = c;

                parent = found != nullptr ? found : parent->addChild (new Node (name));
            }
        }

        return root;
    }

    int builds = 0;
};

struct RecordingListener : public DocTreeBuilder::Listener
{
    void treeWasRebuilt (DocTreeBuilder::Node::Ptr r) override { roots.add (r); }
    juce::ReferenceCountedArray<DocTreeBuilder::Node> roots;
};

juce::StringArray shownNames (juce::TreeViewItem& item, const juce::String& indent = {})
{
    juce::StringArray names;

    for (int i = 0; i < item.getNumSubItems(); ++i)
    {
        auto* sub = dynamic_cast<DocTreeView::DocTreeViewItem*> (item.getSubItem (i));
        names.add (indent + sub->node->name);
        names.addArray (shownNames (*sub, indent + " "));
    }

    return names;
}
} // namespace

TEST (CodeEditorOutline, RebuildsOnEveryEditSkipsDeadListenersAndShowsFreshItemsWhenReopened)
{
    juce::CodeDocument code;
    code.replaceAllContent ("A/B/C\nA/D\nE");

    // A change while nobody listens still rebuilds; a listener gone without unregistering is skipped.
    PathTreeBuilder builder (code);
    code.insertText (code.getNumCharacters(), "\n");
    ASSERT_NE (builder.getRoot(), nullptr);
    EXPECT_EQ (builder.getRoot()->children.size(), 2);

    RecordingListener kept;
    auto gone = std::make_unique<RecordingListener>();
    builder.addListener (gone.get());
    builder.addListener (&kept);
    gone.reset();
    code.insertText (code.getNumCharacters(), "F");
    EXPECT_EQ (kept.roots.size(), 1);
    EXPECT_EQ (kept.roots[0], builder.getRoot().get());
    EXPECT_EQ (builder.getRoot()->children.size(), 3);
    builder.removeListener (&kept);
    code.deleteSection (code.getNumCharacters() - 1, code.getNumCharacters()); // a deletion rebuilds too
    EXPECT_EQ (kept.roots.size(), 1);
    EXPECT_EQ (builder.getRoot()->children.size(), 2);

    // The view: the root hidden, everything open, unique names down from the root.
    auto owned = std::make_unique<PathTreeBuilder> (code);
    auto* b = owned.get();
    DocTreeView view (std::move (owned));
    view.setBounds (0, 0, 300, 400);
    code.insertText (0, "");
    code.insertText (code.getNumCharacters(), "\nA/B/G");
    EXPECT_EQ (view.getTreeView().getBounds(), view.getLocalBounds());
    ASSERT_NE (view.getRootItem(), nullptr);
    EXPECT_FALSE (view.getTreeView().isRootItemVisible());
    EXPECT_EQ (shownNames (*view.getRootItem()), juce::StringArray ({ "A", " B", "  C", "  G", " D", "E" }));

    auto* a = view.getRootItem()->getSubItem (0);
    auto* bItem = a->getSubItem (0);
    EXPECT_EQ (bItem->getSubItem (0)->getUniqueName(), "root::A::B::C");
    EXPECT_TRUE (bItem->mightContainSubItems());
    EXPECT_FALSE (bItem->getSubItem (0)->mightContainSubItems());

    // Closing drops the items below; opening again makes them from the node's current children.
    auto* bNode = dynamic_cast<DocTreeView::DocTreeViewItem*> (bItem)->node.get();
    bItem->setOpen (false);
    EXPECT_EQ (bItem->getNumSubItems(), 0);
    bNode->addChild (new DocTreeBuilder::Node ("H"));
    bItem->setOpen (true);
    EXPECT_EQ (shownNames (*bItem), juce::StringArray ({ "C", "G", "H" }));
    EXPECT_GT (b->builds, 0);

    // The item's name painted in the item's row.
    juce::Image image (juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g (image);
        dynamic_cast<juce::TreeViewItem*> (a)->paintItem (g, 200, 20);
    }
    EXPECT_GT (countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 100; }), 5);
}

namespace
{
struct PreviewRig
{
    explicit PreviewRig (const juce::String& text, int width = 900, int height = 600)
    {
        code.replaceAllContent (text);
        doc = std::make_unique<TextDocument> (code, &selectionUndo);
        doc->setFont (quor::FrameworkFonts::getSourceCodeProRegular (15.0f));
        frame = std::make_unique<FullEditor> (*doc);
        frame->setTokeniser (std::make_unique<juce::CPlusPlusCodeTokeniser>());
        frame->setLanguageManager (std::make_unique<LanguageManager>());
        frame->setBounds (0, 0, width, height);
        frame->applySetting ("EnableMap", true);
    }

    ~PreviewRig() { frame.reset(); }

    juce::CodeDocument code;
    juce::UndoManager selectionUndo;
    std::unique_ptr<TextDocument> doc;
    std::unique_ptr<FullEditor> frame;
};

juce::String previewLines (int n)
{
    juce::StringArray lines;

    for (int i = 0; i < n; ++i)
        lines.add (i == 40 ? "void folded()" : i == 41 ? "{" : i == 44 ? "}" : "int value" + juce::String (i) + " = " + juce::String (i) + ";");

    return lines.joinIntoString ("\n");
}
} // namespace

TEST (CodeEditorHoverPreview, LinesAroundTheMouseBoundsBesideTheMapAndTextFromTheFoldStart)
{
    PreviewRig rig (previewLines (200));
    auto& map = rig.frame->codeMap;
    ASSERT_TRUE (map.isVisible());

    // Twenty font heights high, centred on line 3: the pair -7 and 13 moves down to 0 and 20.
    CodeMap::HoverPreview preview (map, 0);
    preview.setSize (200, juce::roundToInt (rig.doc->getFontHeight() * 20.0f));
    preview.setCentreLine (3);
    EXPECT_EQ (preview.firstLine, 0);
    EXPECT_EQ (preview.lastLine, 20);
    preview.setCentreLine (100);
    EXPECT_EQ (preview.firstLine, 90);
    EXPECT_EQ (preview.lastLine, 110);

    // Bounds: a third of an editor narrower than 1800 pixels, of the editor's proportions,
    // touching the map's left edge, sliding from the top (mouse at the map's top) to the
    // bottom (at its bottom), halfway at the middle.
    EXPECT_EQ (map.getPreviewBounds (0.0f), juce::Rectangle<int> (900 - 150 - 300, 0, 300, 200));
    EXPECT_EQ (map.getPreviewBounds ((float) map.getHeight()), juce::Rectangle<int> (450, 400, 300, 200));
    EXPECT_EQ (map.getPreviewBounds ((float) map.getHeight() * 0.5f), juce::Rectangle<int> (450, 200, 300, 200));

    // Wide editors cap it at 600; a map as wide as the editor leaves it no width.
    PreviewRig wide (previewLines (50), 2400, 600);
    EXPECT_EQ (wide.frame->codeMap.getPreviewBounds (0.0f).getWidth(), 600);
    wide.frame->applySetting ("MapWidth", 2400);
    EXPECT_EQ (wide.frame->codeMap.getPreviewBounds (0.0f).getWidth(), 0);

    // A hover over a folded range: tokens from the range's first line, folded lines not drawn.
    auto& tree = rig.doc->getFoldableLineRangeTree();
    ASSERT_TRUE (tree.getRangeStartingAt (40) != nullptr);
    tree.toggleFoldAt (40);
    ASSERT_TRUE (tree.isLineHidden (42));

    preview.setSize (300, juce::roundToInt (rig.doc->getFontHeight() * 4.0f));
    preview.setCentreLine (43);
    EXPECT_EQ (preview.firstLine, 41);
    rig.frame->addChildComponent (preview);
    juce::Image image (juce::Image::ARGB, preview.getWidth(), preview.getHeight(), true);
    {
        juce::Graphics g (image);
        preview.paint (g);
    }

    // The keyword "void" of line 40 (outside the lines shown but where tokenising starts) is
    // coloured, so line 41's brace and everything after it read as code, not as text.
    EXPECT_TRUE (rig.doc->getLineStore().hasToken (40, juce::CPlusPlusCodeTokeniser::tokenType_keyword));
    const auto frameColour = juce::Colour (0xee333333);
    int textPixels = 0;

    for (int y = 3; y < image.getHeight() - 3; ++y)
        for (int x = 3; x < image.getWidth() - 3; ++x)
            if (image.getPixelAt (x, y).getBrightness() > frameColour.getBrightness() + 0.15f)
                ++textPixels;

    EXPECT_GT (textPixels, 20);
    rig.frame->removeChildComponent (&preview);
}

} // namespace mcl::test
