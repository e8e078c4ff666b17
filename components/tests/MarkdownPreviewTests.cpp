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

    // Other text with Return and no result selected opens nothing.
    bar.searchBar.showEditor();
    editor = bar.searchBar.getCurrentTextEditor();
    editor->setText ("guide");
    EXPECT_TRUE (bar.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), editor));
    EXPECT_EQ (currentPage (b.preview), "/guide");
    b.preview.closeSearchResults();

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

namespace
{
/** A browser over the small folder plus pages for the search: "three" with three occurrences
    of a word, two pages sharing a word at weights 150 and 100, and sixty more pages. */
struct SearchBrowser
{
    SearchBrowser()
    {
        docs.write ("three.md", "---\nkeywords: Three\n---\n# Three\n\nA zebra here.\n\nAnother zebra there.\n\nThe last zebra.\n");
        docs.write ("heavy.md", "---\nkeywords: Heavy\nsummary: a common word\nweight: 150!\n---\n# Heavy\n\nText.\n");
        docs.write ("light.md", "---\nkeywords: Light\nsummary: a common word\nweight: 100!\n---\n# Light\n\nText.\n");

        for (int i = 0; i < 60; ++i)
            docs.write ("many/p" + juce::String (i).paddedLeft ('0', 2) + ".md",
                        "---\nkeywords: Page" + juce::String (i) + "\n---\n# Page " + juce::String (i) + "\n\nText.\n");

        docs.holder.rebuildDatabase();
        preview.setSize (1100, 800);
        // On the desktop, so that the search field's editor can take the focus; placed outside the
        // screen so that it never covers the windows other test programs read back from the screen.
        preview.setTopLeftPosition (-3000, -3000);
        preview.addToDesktop (0);
        preview.setVisible (true);
        pumpUntil ([&] { return preview.getTreeview().getRootItem() != nullptr; }, 5000);
        preview.gotoLink (MarkdownLink (docs.docs, "/three"));
    }

    /** The search field's editor, shown again when it is gone. Test programs share one display:
        another program's window can take the keyboard focus whenever events are pumped, and the
        field then hides (deletes) its editor. Fetch it right before each use and keep it across
        no step that pumps events. */
    juce::TextEditor* field()
    {
        auto& bar = preview.getTopbar();

        if (bar.searchBar.getCurrentTextEditor() == nullptr)
            bar.searchBar.showEditor();

        return bar.searchBar.getCurrentTextEditor();
    }

    /** Opens the field's editor and its results, types the text and waits for the search; gives
        the open results (null when they closed). The text is typed again when the editor was
        hidden before it told its listeners. */
    MarkdownPreview::Topbar::SearchResults* search (const juce::String& text)
    {
        using Results = MarkdownPreview::Topbar::SearchResults;
        juce::Component::SafePointer<juce::TextEditor> editor (field());
        juce::Component::SafePointer<Results> results (preview.getTopbar().getSearchResults());
        const auto done = [&results, text] { return results != nullptr && results->searchString == text && ! results->isTimerRunning(); };

        for (int attempt = 0; attempt < 10 && results != nullptr && ! done(); ++attempt)
        {
            // The editor can be hidden again as it opens (its focus taken by another window
            // on a display the suite's tests share): it is opened again until it stays.
            editor = field();

            if (editor == nullptr)
                pumpUntil ([&] { return (editor = field()) != nullptr; }, 3000);

            if (editor == nullptr)
                break;

            editor->setText (text, true);
            // The editor tells its listeners after the event; the search runs after its pause.
            pumpUntil ([&] { return results == nullptr || done() || (editor == nullptr && results->searchString != text); }, 3000);
        }

        EXPECT_TRUE (done()) << text;
        return results.getComponent();
    }

    /** Presses the key in the field's editor (which acts on it after the event) until the
        condition holds, pressing again when the editor was hidden before it acted. */
    bool pressInField (const juce::KeyPress& key, std::function<bool()> condition)
    {
        for (int attempt = 0; attempt < 10 && ! condition(); ++attempt)
        {
            juce::Component::SafePointer<juce::TextEditor> editor (field());

            if (editor == nullptr)
                pumpUntil ([&] { return (editor = field()) != nullptr; }, 3000);

            if (editor == nullptr)
                return false;

            editor->keyPressed (key);
            pumpUntil ([&] { return condition() || editor == nullptr; }, 3000);
        }

        return condition();
    }

    juce::StringArray titles (MarkdownPreview::Topbar::SearchResults& r) const
    {
        juce::StringArray t;

        for (auto* i : r.items)
            t.add (i->item.keywords[0]);

        return t;
    }

    ~SearchBrowser() { preview.removeFromDesktop(); }

    PreviewDocs docs;
    MarkdownPreview preview { docs.holder };
};
} // namespace

TEST (MarkdownPreviewSearch, PageMatchesCounterStepsAndHighlight)
{
    SearchBrowser b;
    ASSERT_EQ (currentPage (b.preview), "/three");
    auto* r = b.search ("zebra");
    ASSERT_NE (r, nullptr);

    ASSERT_EQ (r->pageMatches.getNumRectangles(), 3);
    EXPECT_EQ (r->getCounterText(), "Search in current page:0/3");
    EXPECT_TRUE (r->nextButton.isVisible());
    EXPECT_TRUE (r->currentPageLabel.isVisible());

    // Forward 1/3, 2/3, 3/3, then back to 1/3; Back from 1/3 goes to 3/3.
    const char* forward[] = { "1/3", "2/3", "3/3", "1/3" };

    for (auto* expected : forward)
    {
        r->buttonClicked (&r->nextButton);
        EXPECT_EQ (r->getCounterText(), juce::String ("Search in current page:") + expected);
        EXPECT_EQ (b.preview.getInternalComponent().searchHighlight, r->pageMatches.getRectangle (r->currentMatchIndex));
        EXPECT_EQ (r->getHeight(), MarkdownPreview::Topbar::SearchResults::rowHeight);
    }

    r->buttonClicked (&r->prevButton);
    EXPECT_EQ (r->getCounterText(), "Search in current page:3/3");

    // Tab in the field steps forward too (after the key's event).
    auto& bar = b.preview.getTopbar();
    auto* editor = b.field();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (bar.keyPressed (juce::KeyPress (juce::KeyPress::tabKey), editor));
    EXPECT_TRUE (pumpUntil ([&bar]
    {
        auto* open = bar.getSearchResults();
        return open != nullptr && open->getCounterText() == "Search in current page:1/3";
    }, 3000));

    // A word the page does not have: "No matches" and the counter row hidden.
    r = b.search ("quagga");
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->getCounterText(), "No matches");
    EXPECT_FALSE (r->nextButton.isVisible());
    EXPECT_FALSE (r->prevButton.isVisible());
    EXPECT_FALSE (r->currentPageLabel.isVisible());
    EXPECT_EQ (r->viewport.getBounds(), r->getLocalBounds());
}

TEST (MarkdownPreviewSearch, TheResultsFollowTheFieldsTextWhenItsEditorClosesBeforeItTellsThem)
{
    // The field's editor tells its listeners of a change after the event; when it closes first
    // (it loses the keyboard focus to another window), the field keeps the text it had. The
    // open results then search that text, and they still do when the editor opens on it again
    // (setting the same text again tells nobody).
    SearchBrowser b;
    using Results = MarkdownPreview::Topbar::SearchResults;
    auto& bar = b.preview.getTopbar();
    juce::Component::SafePointer<Results> r (b.search ("common word"));
    ASSERT_NE (r, nullptr);
    ASSERT_EQ (r->items.size(), 2);

    const auto searched = [&r] (const juce::String& text) { return r != nullptr && r->searchString == text && ! r->isTimerRunning(); };

    const std::pair<juce::String, int> rows[] = { { "  **", Results::maxResults }, { "common word", 2 }, { "  **", Results::maxResults } };

    for (const auto& [text, items] : rows)
    {
        SCOPED_TRACE (text);
        auto* editor = b.field();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, true);
        bar.searchBar.hideEditor (false); // before the editor's change message is delivered
        EXPECT_EQ (bar.searchBar.getText(), text);
        EXPECT_TRUE (pumpUntil ([&] { return searched (text); }, 5000)) << (r != nullptr ? r->searchString : "closed");
        ASSERT_NE (r, nullptr);
        EXPECT_EQ (r->items.size(), items);

        editor = b.field();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getText(), text);
        EXPECT_TRUE (searched (text));
    }
}

TEST (MarkdownPreviewSearch, DatabaseResultsWeightsLimitAndAddresses)
{
    SearchBrowser b;

    // Both pages of the shared word, the heavier first.
    auto* r = b.search ("common word");
    ASSERT_NE (r, nullptr);
    auto t = b.titles (*r);
    EXPECT_TRUE (t.contains ("Heavy")) << t.joinIntoString (",").toStdString();
    EXPECT_TRUE (t.contains ("Light"));
    EXPECT_LT (t.indexOf ("Heavy"), t.indexOf ("Light"));

    // Blanks and asterisks only: every item matches, at most 50 listed, weights never rising.
    r = b.search ("  **");
    ASSERT_NE (r, nullptr);
    ASSERT_EQ (r->items.size(), MarkdownPreview::Topbar::SearchResults::maxResults);

    for (int i = 1; i < r->items.size(); ++i)
        EXPECT_GE (r->items[i - 1]->item.getWeight(), r->items[i]->item.getWeight()) << i;

    // The results are laid out one below the other in the content.
    for (int i = 1; i < r->items.size(); ++i)
        if (r->items[i - 1]->getHeight() > 0)
        {
            EXPECT_EQ (r->items[i]->getY(), r->items[i - 1]->getBottom() + 2) << i;
        }

    // An address lists only its page; an unknown address nothing; no text nothing.
    r = b.search ("/guide");
    ASSERT_NE (r, nullptr);
    ASSERT_EQ (r->items.size(), 1);
    EXPECT_EQ (r->items[0]->item.url.toString (MarkdownLink::UrlOnly), "/guide");
    r = b.search ("/no/such/page");
    ASSERT_NE (r, nullptr);
    EXPECT_TRUE (r->items.isEmpty());
    r = b.search ("");
    ASSERT_NE (r, nullptr);
    EXPECT_TRUE (r->items.isEmpty());
    EXPECT_EQ (r->content.getHeight(), 20);
}

TEST (MarkdownPreviewSearch, KeysSelectOpenAndEscapeCloses)
{
    SearchBrowser b;
    auto& bar = b.preview.getTopbar();
    auto* r = b.search ("common word");
    ASSERT_NE (r, nullptr);
    ASSERT_GE (r->items.size(), 2);

    // No events are pumped from here to Return: the editor and the results stay.
    auto* editor = b.field();
    ASSERT_NE (editor, nullptr);

    const auto down = juce::KeyPress (juce::KeyPress::downKey), up = juce::KeyPress (juce::KeyPress::upKey);
    const auto hovered = [r]
    {
        juce::Array<int> h;

        for (int i = 0; i < r->items.size(); ++i)
            if (r->items[i]->hover)
                h.add (i);

        return h;
    };

    EXPECT_TRUE (bar.keyPressed (down, editor)); // nothing selected yet: the first
    EXPECT_EQ (r->selectedItem.get(), r->items[0]);
    EXPECT_EQ (hovered(), juce::Array<int> ({ 0 }));
    EXPECT_TRUE (bar.keyPressed (down, editor));
    EXPECT_EQ (r->selectedItem.get(), r->items[1]);
    EXPECT_TRUE (bar.keyPressed (up, editor));
    EXPECT_TRUE (bar.keyPressed (up, editor)); // from the first to the last
    EXPECT_EQ (r->selectedItem.get(), r->items.getLast());
    EXPECT_EQ (hovered(), juce::Array<int> ({ r->items.size() - 1 }));

    // Return opens the selected page; the results close and the field empties afterwards.
    const auto target = r->items.getLast()->item.url.toString (MarkdownLink::UrlOnly);
    EXPECT_TRUE (bar.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), editor));
    EXPECT_EQ (currentPage (b.preview), target);
    r = nullptr; // closed after the key's event
    EXPECT_TRUE (pumpUntil ([&] { return bar.getSearchResults() == nullptr; }, 3000));
    EXPECT_TRUE (bar.searchBar.getText().isEmpty());

    // Escape in the field's editor closes the results (told after the key's event) and leaves the page.
    ASSERT_NE (b.search ("zebra"), nullptr);
    EXPECT_TRUE (b.pressInField (juce::KeyPress (juce::KeyPress::escapeKey), [&] { return bar.getSearchResults() == nullptr; }));
    EXPECT_EQ (currentPage (b.preview), target);

    // A "/" address with Return goes there and closes the results; a press on the page closes them too.
    ASSERT_NE (b.search ("/guide"), nullptr);
    editor = b.field();
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (bar.keyPressed (juce::KeyPress (juce::KeyPress::returnKey), editor));
    EXPECT_EQ (currentPage (b.preview), "/guide");
    EXPECT_EQ (bar.getSearchResults(), nullptr);
    ASSERT_NE (b.search ("zebra"), nullptr);
    b.preview.closeSearchResults();
    EXPECT_EQ (bar.getSearchResults(), nullptr);
}

namespace
{
/** Records what the bar's Rebuild and Edit/Lock buttons ask of the preview. */
struct RecordingPreview : public MarkdownPreview
{
    using MarkdownPreview::MarkdownPreview;
    void refreshAfterRebuild() override { ++rebuilds; }
    void enableEditing (bool on) override { editing.add (on); }
    int rebuilds = 0;
    juce::Array<bool> editing;
};

/** Clicks the button as a user would (the click arrives after the event) and waits for it. */
void click (juce::Button& b)
{
    bool done = false;
    auto previous = b.onClick;
    b.onClick = [&done] { done = true; };
    b.triggerClick();
    EXPECT_TRUE (pumpUntil ([&done] { return done; }, 3000)) << b.getName();
    b.onClick = previous;
}
} // namespace

TEST (MarkdownPreviewTopbar, ButtonsByViewOptions)
{
    PreviewDocs docs;
    MarkdownPreview preview (docs.holder);
    preview.setSize (1000, 600);
    auto& bar = preview.getTopbar();
    const auto cell = [] (int i) { return juce::Rectangle<int> (i * 46 + 12, 12, 22, 22); };

    // Only the bar: the colour scheme and select buttons in the first two cells, no search.
    preview.setViewOptions (MarkdownPreview::showTopbar);
    preview.resized();
    bar.resized();
    EXPECT_TRUE (bar.lightSchemeButton.isVisible());
    EXPECT_EQ (bar.lightSchemeButton.getBounds(), cell (0));
    EXPECT_EQ (bar.selectButton.getBounds(), cell (1));

    for (auto* c : std::initializer_list<juce::Component*> { &bar.tocButton, &bar.homeButton, &bar.refreshButton, &bar.backButton,
                                                             &bar.forwardButton, &bar.editButton, &bar.searchBar })
        EXPECT_FALSE (c->isVisible()) << c->getName();

    // Everything: contents, rebuild, back, forward, scheme, select; edit/lock at the right end.
    preview.setViewOptions (0xff);
    preview.resized();
    bar.resized();
    const std::pair<juce::Component*, int> order[] = { { &bar.tocButton, 0 }, { &bar.refreshButton, 1 }, { &bar.backButton, 2 },
                                                       { &bar.forwardButton, 3 }, { &bar.lightSchemeButton, 4 }, { &bar.selectButton, 5 } };

    for (const auto& [c, i] : order)
    {
        EXPECT_TRUE (c->isVisible()) << c->getName();
        EXPECT_EQ (c->getBounds(), cell (i)) << c->getName();
    }

    EXPECT_FALSE (bar.homeButton.isVisible());
    EXPECT_TRUE (bar.editButton.isVisible());
    EXPECT_EQ (bar.editButton.getBounds(), juce::Rectangle<int> (1000 - 46 + 12, 12, 22, 22));
    EXPECT_TRUE (bar.searchBar.isVisible());
    EXPECT_EQ (bar.searchBar.getX(), 7 * 46 + 5);
    EXPECT_EQ (bar.searchBar.getRight(), 1000 - 46 - 5);
}

TEST (MarkdownPreviewTopbar, SchemeSelectRebuildAndEditButtonsActOnThePage)
{
    PreviewDocs docs;
    RecordingPreview preview (docs.holder);
    preview.setSize (1000, 600);
    pumpUntil ([&] { return preview.getTreeview().getRootItem() != nullptr; }, 5000);
    preview.gotoLink (MarkdownLink (docs.docs, "/"));
    auto& bar = preview.getTopbar();
    auto& page = preview.getInternalComponent();
    page.setZoomFactor (1.5f);

    const auto bright = MarkdownStyleData::createBrightStyle();
    const auto dark = MarkdownStyleData();
    ASSERT_NE (bright.bgColour, dark.bgColour);

    // Sun: the bright style on the page and in the renderer, the zoom kept; again: dark.
    EXPECT_FALSE (bar.lightSchemeButton.getToggleState());
    click (bar.lightSchemeButton);
    EXPECT_TRUE (bar.lightSchemeButton.getToggleState());
    EXPECT_EQ (page.styleData.bgColour, bright.bgColour);
    EXPECT_EQ (preview.getRenderer().getStyleData().textColour, bright.textColour);
    EXPECT_FLOAT_EQ (preview.getRenderer().getStyleData().fontSize, 18.0f * 1.5f);
    click (bar.lightSchemeButton);
    EXPECT_FALSE (bar.lightSchemeButton.getToggleState());
    EXPECT_EQ (page.styleData.bgColour, dark.bgColour);

    // Select: dragging selects instead of scrolling; Drag: back to scrolling.
    click (bar.selectButton);
    EXPECT_TRUE (page.selectMode);
    EXPECT_EQ (preview.getViewport().getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);
    click (bar.selectButton);
    EXPECT_FALSE (page.selectMode);
    EXPECT_EQ (preview.getViewport().getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::all);

    // Rebuild asks the preview once per click; Edit/Lock passes the new state.
    click (bar.refreshButton);
    EXPECT_EQ (preview.rebuilds, 1);
    click (bar.editButton);
    click (bar.editButton);
    EXPECT_EQ (preview.editing, juce::Array<bool> ({ true, false }));
}
