// The documentation browser without real input: layout by view options, the column width,
// zoom limits, the history buttons, the search field's page addresses, the tree and the
// context-menu actions.

#include "PreviewTestSupport.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
/** Builds a preview of the folder and waits for its tree. */
struct Browser
{
    Browser()
    {
        preview.setSize (1100, 800);
        pumpUntil ([&] { return preview.getTreeview().getRootItem() != nullptr; }, 5000);
        preview.gotoLink (MarkdownLink (docs.docs, "/"));
    }

    PreviewDocs docs;
    MarkdownPreview preview { docs.holder };
};

juce::StringArray openEntries (juce::TreeViewItem* item)
{
    juce::StringArray names;

    for (int i = 0; i < item->getNumSubItems(); ++i)
    {
        auto* c = item->getSubItem (i);
        names.add (c->getUniqueName() + (c->isOpen() ? "+" : ""));
        names.addArray (openEntries (c));
    }

    return names;
}
} // namespace

TEST (MarkdownPreviewLayout, ViewOptionsTopbarTreeMarginsAndTheColumn)
{
    PreviewDocs docs;
    MarkdownPreview preview (docs.holder);

    struct Case
    {
        juce::uint8 options;
        int width, height;
        juce::Rectangle<int> viewport;
        int column;
    };

    const Case cases[] = {
        { 0, 1000, 700, { 32, 16, 1000 - 48, 700 - 32 }, 800 },
        { 0, 500, 400, { 32, 16, 500 - 48, 400 - 32 }, 500 - 48 - MarkdownPreview::scrollBarThickness },
        { MarkdownPreview::showTopbar, 1000, 700, { 32, 46 + 16, 1000 - 48, 700 - 46 - 32 }, 800 },
        { MarkdownPreview::showTopbar | MarkdownPreview::showToc, 1400, 700, { 300 + 32, 46 + 16, 1400 - 300 - 48, 700 - 46 - 32 }, 800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.options);
        preview.setViewOptions (c.options);
        preview.setSize (c.width, c.height);
        preview.resized();
        EXPECT_EQ (preview.getViewport().getBounds(), c.viewport);
        EXPECT_EQ (preview.getInternalComponent().getWidth(), c.column);
        EXPECT_EQ (preview.getTopbar().isVisible(), (c.options & MarkdownPreview::showTopbar) != 0);
    }

    // A tiny preview: the insets take what is left, nothing negative.
    preview.setViewOptions (0xff);
    preview.setSize (20, 10);
    preview.resized();
    EXPECT_GE (preview.getViewport().getWidth(), 0);
    EXPECT_GE (preview.getInternalComponent().getWidth(), 0);
}

TEST (MarkdownPreviewNavigation, HistoryButtonsLinksAndTheSearchField)
{
    Browser b;
    auto& bar = b.preview.getTopbar();
    auto& r = b.preview.getRenderer();

    EXPECT_EQ (currentPage (b.preview), "/");
    EXPECT_TRUE (r.getCurrentText().contains ("# Manual"));
    EXPECT_TRUE (bar.backButton.isEnabled()); // the first page was a step from the empty start

    // A click on a link of the page follows it.
    const auto where = findLinkOnPage (b.preview, "/other");
    ASSERT_GE (where.x, 0);
    EXPECT_TRUE (r.followLinkAt (where.toFloat(), b.preview.getInternalComponent().getLocalBounds().toFloat()));
    EXPECT_EQ (currentPage (b.preview), "/other");
    EXPECT_TRUE (r.getCurrentText().contains ("# Other"));

    bar.buttonClicked (&bar.backButton);
    EXPECT_EQ (currentPage (b.preview), "/");
    EXPECT_TRUE (bar.forwardButton.isEnabled());
    bar.buttonClicked (&bar.forwardButton);
    EXPECT_EQ (currentPage (b.preview), "/other");
    EXPECT_FALSE (bar.forwardButton.isEnabled());

    // "/guide" + Return in the search field opens the page and empties the field.
    bar.searchBar.showEditor();
    auto* editor = bar.searchBar.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("/guide");
    EXPECT_TRUE (bar.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), editor));
    EXPECT_EQ (currentPage (b.preview), "/guide");
    EXPECT_TRUE (bar.searchBar.getText().isEmpty());

    // Other text with Return opens nothing.
    bar.searchBar.showEditor();
    editor = bar.searchBar.getCurrentTextEditor();
    editor->setText ("guide");
    EXPECT_TRUE (bar.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), editor));
    EXPECT_EQ (currentPage (b.preview), "/guide");

    // The mouse's back button (raw flag) walks the history too.
    EXPECT_TRUE (b.preview.getInternalComponent().handleNavigation (juce::ModifierKeys (MarkdownRenderer::backButtonFlag)));
    EXPECT_EQ (currentPage (b.preview), "/other");
}

TEST (MarkdownPreviewNavigation, AFreshPreviewHasNoHistory)
{
    PreviewDocs docs;
    MarkdownPreview preview (docs.holder);
    EXPECT_FALSE (preview.getTopbar().backButton.isEnabled());
    EXPECT_FALSE (preview.getTopbar().forwardButton.isEnabled());
}

TEST (MarkdownPreviewTree, FollowsThePageAndOpensPagesWhenClicked)
{
    Browser b;
    auto& tree = b.preview.getTreeview();
    auto* root = tree.getRootItem();
    ASSERT_NE (root, nullptr);

    // The root's single child (the manual) is open with its pages.
    ASSERT_EQ (root->getNumSubItems(), 1);
    EXPECT_TRUE (root->getSubItem (0)->isOpen());
    const auto entries = openEntries (root);

    EXPECT_TRUE (entries.contains ("/other")) << entries.joinIntoString (" ").toStdString();
    EXPECT_TRUE (entries.contains ("/guide"));
    EXPECT_FALSE (entries.joinIntoString (" ").contains ("/untitled")); // no title, no entry

    // Showing a page selects its entry.
    b.preview.gotoLink (MarkdownLink (b.docs.docs, "/guide"));
    auto* selected = tree.getTree().getSelectedItem (0);
    ASSERT_NE (selected, nullptr);
    EXPECT_EQ (selected->getUniqueName(), "/guide");

    // A link that is in no branch changes nothing.
    const auto before = openEntries (root);
    tree.setCurrentLink (MarkdownLink (b.docs.docs, "/nowhere"));
    EXPECT_EQ (openEntries (root), before);
    ASSERT_NE (tree.getTree().getSelectedItem (0), nullptr);
    EXPECT_EQ (tree.getTree().getSelectedItem (0)->getUniqueName(), "/guide"); // entries made again, the same one selected

    // Opening an entry's page.
    for (int i = 0; i < root->getSubItem (0)->getNumSubItems(); ++i)
        if (auto* item = dynamic_cast<MarkdownPreview::MarkdownDatabaseTreeview::Item*> (root->getSubItem (0)->getSubItem (i));
            item != nullptr && item->getUniqueName() == "/other")
            item->gotoPage();

    EXPECT_EQ (currentPage (b.preview), "/other");
    EXPECT_GE (tree.getPreferredWidth(), 300);

    // The TOC button hides the tree and brings it back at its width.
    auto& bar = b.preview.getTopbar();
    const auto width = tree.getWidth();
    bar.buttonClicked (&bar.tocButton);
    EXPECT_FALSE (tree.isVisible());
    bar.buttonClicked (&bar.tocButton);
    EXPECT_TRUE (tree.isVisible());
    EXPECT_EQ (tree.getWidth(), width);
}

TEST (MarkdownPreviewZoom, LimitsAndTheColumn)
{
    Browser b;
    auto& page = b.preview.getInternalComponent();
    const std::pair<float, float> table[] = { { 1.5f, 1.5f }, { 5.0f, 3.0f }, { 0.1f, 0.5f }, { 1.0f, 1.0f } };

    for (const auto& [asked, expected] : table)
    {
        page.setZoomFactor (asked);
        EXPECT_FLOAT_EQ (page.getZoomFactor(), expected);
        EXPECT_FLOAT_EQ (page.styleData.fontSize, 18.0f * expected);
        EXPECT_LE (page.getWidth(), b.preview.getViewport().getWidth() - MarkdownPreview::scrollBarThickness);
        EXPECT_LE (page.getWidth(), juce::roundToInt (800.0f * expected));
    }
}

TEST (MarkdownPreviewMenu, EditingEntriesAndShowFile)
{
    Browser b;
    juce::PopupMenu m;
    b.preview.addEditingMenuItems (m);
    EXPECT_EQ (m.getNumItems(), 1); // "Copy link" only, editing off

    b.preview.editingEnabled = true;
    juce::PopupMenu editing;
    b.preview.addEditingMenuItems (editing);
    EXPECT_EQ (editing.getNumItems(), 6); // with the section header

    EXPECT_FALSE (b.preview.performPopupMenuAction (1003, MarkdownLink (b.docs.docs, "/missing/page")));
    EXPECT_FALSE (b.preview.performPopupMenuAction (77, MarkdownLink (b.docs.docs, "/")));
}
