#pragma once

#include "components/look_and_feel/PathFactory.h"
#include "tools/helpers/ScrollbarFader.h"
#include "tools/markdown/MarkdownDatabaseHolder.h"
#include "tools/markdown/MarkdownRenderer.h"

namespace quor
{

/** The documentation browser: a page of a documentation database rendered by a
    MarkdownRenderer inside a scrolling column, a table-of-contents tree on the left and a top
    bar with the contents, back and forward buttons and a search field that opens a page by
    its address ("/page" + Return). Links on the page are followed with a click; the mouse's
    back and forward buttons and the bar's buttons walk the renderer's history; Ctrl + wheel
    zooms between 0.5 and 3 and keeps the source line at the top of the view.

    The preview is a content processor of its holder: the holder equips it with link resolvers
    and image providers, and every page gets fresh copies of them.

    Thread contract: message thread only.
*/
class MarkdownPreview : public juce::Component,
                        public MarkdownContentProcessor
{
public:
    /** The bits of viewOptions: which parts are shown. */
    enum ViewOptions : juce::uint8
    {
        showTopbar = 0x80,
        showToc = 0x40,
        showColourScheme = 0x10,
        showEditing = 0x08,
        showSearch = 0x04,
        showBackAndForward = 0x02
    };

    class InternalComponent;
    class CustomViewport;
    class MarkdownDatabaseTreeview;
    class Topbar;

    explicit MarkdownPreview (MarkdownDatabaseHolder& holder);
    ~MarkdownPreview() override;

    void setNewText (const juce::String& markdownText, bool scrollToTop);

    /** Shows the page of the link (recorded in the history). */
    void gotoLink (const MarkdownLink& link);

    void resolversUpdated() override;
    void databaseRebuilt() override;

    virtual void editCurrentPage (const MarkdownLink&, bool /*showExactContent*/) {}
    virtual void refreshAfterRebuild() {}
    virtual void enableEditing (bool) {}

    void setViewOptions (juce::uint8 newOptions);
    juce::uint8 getViewOptions() const noexcept { return viewOptions; }

    void addEditingMenuItems (juce::PopupMenu& m) const;

    /** Runs a context-menu entry for the link: 1002 "Copy link" copies its full text, 1001 its
        markdown link text; 1003 "Show file" reveals its folder or file (false when neither
        exists); 1000 and 1004 open the editor. False for other ids. */
    bool performPopupMenuAction (int result, const MarkdownLink& link);

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;

    MarkdownRenderer& getRenderer() noexcept { return renderer; }
    InternalComponent& getInternalComponent() noexcept { return *internalComponent; }
    MarkdownDatabaseTreeview& getTreeview() noexcept { return *toc; }
    Topbar& getTopbar() noexcept { return *topbar; }
    CustomViewport& getViewport() noexcept { return *viewport; }
    juce::File getRootDirectory() const { return rootDirectory; }

    static constexpr int topbarHeight = 46;
    static constexpr int maxColumnWidth = 800;
    static constexpr int scrollBarThickness = 13;

    bool editingEnabled = false;

    /** Deletes the open search results (if any). */
    void closeSearchResults();

    /** The open search results; owned here (declared as a Component: the class is nested in
        Topbar, defined below). */
    std::unique_ptr<juce::Component> currentSearchResults;

private:
    juce::LookAndFeel_V3 laf;
    MarkdownRenderer::LayoutCache layoutCache;
    MarkdownRenderer renderer;
    std::unique_ptr<MarkdownDatabaseTreeview> toc;
    std::unique_ptr<CustomViewport> viewport;
    ScrollbarFader fader;
    std::unique_ptr<InternalComponent> internalComponent;
    std::unique_ptr<Topbar> topbar;
    juce::File rootDirectory;
    juce::uint8 viewOptions = 0xff;

    JUCE_DECLARE_NON_COPYABLE (MarkdownPreview)
};

/** The page surface inside the viewport: draws the page (or the parse error), follows links,
    handles the history buttons, zoom, drag selection and the search highlight. */
class MarkdownPreview::InternalComponent : public juce::Component,
                                           public MarkdownRenderer::Listener,
                                           public juce::SettableTooltipClient
{
public:
    explicit InternalComponent (MarkdownPreview& parent);
    ~InternalComponent() override;

    void setNewText (const juce::String& text, bool scrollToTop);
    void markdownWasParsed (const juce::Result& r) override;
    void scrollToPosition (float y) override { scrollToAnchor (y); }

    void scrollToAnchor (float y);
    void setZoomFactor (float newFactor);
    float getZoomFactor() const noexcept { return zoomFactor; }
    int getTextHeight();
    void scrollToSearchResult (juce::Rectangle<float> area);

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scale) override;
    void resized() override;

    /** Back and forward by the mouse's extra buttons (raw flags, as MarkdownRenderer names them). */
    bool handleNavigation (juce::ModifierKeys mods);

    juce::String errorMessage;
    MarkdownStyleData styleData;
    juce::Rectangle<float> searchHighlight;
    juce::Rectangle<int> selectionArea;
    bool selectMode = false;

    static constexpr float minZoom = 0.5f, maxZoom = 3.0f;

private:
    MarkdownPreview& parent;
    MarkdownRenderer& renderer;
    float zoomFactor = 1.0f;
};

/** The viewport around the page: tells the tree which headline is at the top. */
class MarkdownPreview::CustomViewport : public ViewportWithScrollCallback
{
public:
    explicit CustomViewport (MarkdownPreview& p) : parent (p) {}
    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

private:
    MarkdownPreview& parent;
};

/** The table of contents: the database's item tree, entries made when their branch opens; a
    click opens the entry's page; the branch of the current page is opened and its entry
    selected, and while the page scrolls the entry of the headline at the top is selected. */
class MarkdownPreview::MarkdownDatabaseTreeview : public juce::Component,
                                                  public MarkdownDatabaseHolder::DatabaseListener
{
public:
    class Item;

    explicit MarkdownDatabaseTreeview (MarkdownPreview& parent);
    ~MarkdownDatabaseTreeview() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void databaseRebuilt() override;

    void setBgColour (juce::Colour c);
    int getPreferredWidth() const;

    /** Opens exactly the branches that lead to the link and selects its entry; a link in no
        branch leaves the tree as it is. Before the first build the link waits. */
    void setCurrentLink (const MarkdownLink& link);

    /** Selects the entry of the current page with that anchor, opening nothing. */
    void scrollToAnchor (const juce::String& anchor);

    juce::TreeView& getTree() noexcept { return tree; }
    Item* getRootItem() const noexcept { return rootItem.get(); }

    int fixedWidth = -1;

private:
    friend class Item;
    void rebuildNow();

    juce::Colour bgColour { 0xff222222 };
    juce::TreeView tree;
    std::unique_ptr<Item> rootItem;
    MarkdownPreview& parent;
    MarkdownLink pendingLink;
    ScrollbarFader fader;
    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownDatabaseTreeview)
};

class MarkdownPreview::MarkdownDatabaseTreeview::Item : public juce::TreeViewItem
{
public:
    Item (const MarkdownDataBase::Item& item, MarkdownPreview& parent);

    bool mightContainSubItems() override { return ! item.children.empty(); }
    juce::String getUniqueName() const override { return item.url.toString (MarkdownLink::UrlWithAnchor); }
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemWidth() const override;
    int getItemHeight() const override { return 26; }
    bool canBeSelected() const override { return true; }
    void paintItem (juce::Graphics& g, int width, int height) override;
    void itemClicked (const juce::MouseEvent& e) override;
    void itemSelectionChanged (bool) override {}

    void gotoPage();

    /** Opens the branches that lead to the link; true when this entry or one below is it. */
    bool openMatching (const MarkdownLink& link);
    Item* findItem (const MarkdownLink& link);

    static bool sameLink (const MarkdownLink& a, const MarkdownLink& b);

    MarkdownDataBase::Item item;

private:
    MarkdownPreview& parent;
};

/** The bar across the top: contents, rebuild, back and forward, colour scheme and select/drag
    buttons, the edit/lock button at the right end and the search field with its results. */
class MarkdownPreview::Topbar : public juce::Component,
                                public juce::Button::Listener,
                                public juce::Label::Listener,
                                public juce::TextEditor::Listener,
                                public juce::KeyListener
{
public:
    class SearchResults;

    /** The bar's icons ("Markdown Preview"). */
    struct TopbarPaths : public PathFactory
    {
        juce::String getId() const override { return "Markdown Preview"; }
        juce::Path createPath (const juce::String& name) override;
    };

    explicit Topbar (MarkdownPreview& parent);
    ~Topbar() override;

    void buttonClicked (juce::Button* b) override;
    /** The field keeps its editor's text when the editor closes (it lost the keyboard focus),
        which can be before the editor told its listeners of the last change: open results
        then search the field's text. */
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor& editor) override;
    void editorHidden (juce::Label*, juce::TextEditor& editor) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;
    using juce::Component::keyPressed; // the component's own key handler stays in view
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    /** Enables Back and Forward as the history allows. */
    void updateNavigationButtons();

    /** The preview's open search results, or null. */
    SearchResults* getSearchResults() const noexcept;

    /** Opens the drop-down of results below the search field (once) and searches at once. */
    void showSearchResults();

    /** The holder's database; the search finds nothing without one. */
    MarkdownDataBase* database = nullptr;

    TopbarPaths factory;
    QuorShapeButton tocButton, homeButton, backButton, forwardButton;
    QuorShapeButton lightSchemeButton;   ///< on: the bright style ("Sun"), off: the dark one ("Night")
    QuorShapeButton selectButton;        ///< on: drag selects text ("Select"), off: drag scrolls ("Drag")
    QuorShapeButton refreshButton;       ///< rebuilds the documentation
    QuorShapeButton editButton;          ///< on: editing ("Edit"), off: locked ("Lock")
    juce::Label searchBar;
    juce::Path searchPath;

private:
    friend class SearchResults;
    MarkdownPreview& parent;
};

/** The drop-down below the search field: the occurrences of the text in the current page (a
    counter and Forward/Back buttons that scroll to each) and up to 50 matching pages of the
    database, greatest weight first, each with its title and rendered description. A text
    starting with "/" lists only the page of that address. Every text change searches again
    after a 200 ms pause. */
class MarkdownPreview::Topbar::SearchResults : public juce::Component,
                                               public juce::Timer,
                                               public juce::Button::Listener
{
public:
    class ItemComponent;

    explicit SearchResults (Topbar& parent);
    ~SearchResults() override;

    void setSearchText (const juce::String& text);
    void timerCallback() override;

    /** Moves the keyboard selection of the database results, wrapping at both ends. */
    void selectNext (bool forward);

    /** Opens the selected database result while it exists. */
    void openSelected();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* b) override;

    /** The counter text: "Search in current page:" + index/count, or "No matches". */
    juce::String getCounterText() const { return currentPageLabel.getText(); }

    static constexpr int maxResults = 50;
    static constexpr int rowHeight = 32;
    static constexpr int maxListHeight = 350;

    juce::String searchString;
    juce::OwnedArray<ItemComponent> items;
    juce::Array<ItemComponent*> exactMatches;
    juce::Viewport viewport;
    juce::Component content;
    juce::DropShadower shadower;
    TopbarPaths factory;
    QuorShapeButton nextButton, prevButton;
    juce::Label currentPageLabel;
    int currentMatchIndex = -1;
    int selectedIndex = 0;
    juce::WeakReference<ItemComponent> selectedItem;
    juce::RectangleList<float> pageMatches;

private:
    void rebuildDatabaseResults();
    void updateCounter();

    Topbar& parent;
};

/** One database result: a coloured strip, the title box and the item's description rendered. */
class MarkdownPreview::Topbar::SearchResults::ItemComponent : public juce::Component
{
public:
    explicit ItemComponent (const MarkdownDataBase::Item& item);

    int calculateHeight (int width);
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Opens the item's page in the enclosing preview, then closes the results. */
    void open();

    bool hover = false, down = false;
    juce::Rectangle<float> titleArea, iconArea;
    MarkdownRenderer renderer;
    int cachedHeight = 0;
    MarkdownDataBase::Item item;

private:
    int titleWidth() const;
    JUCE_DECLARE_WEAK_REFERENCEABLE (ItemComponent)
};

} // namespace quor
