/*
 * Shows a markdown page beside a contents tree and below a bar with buttons and a search field,
 * and keeps these parts in step. The renderer is the state they share: links from the page, the
 * tree, the search list and the bar end in it, and markdownWasParsed then sizes the page, selects
 * the tree entry and updates the back and forward buttons. The holder supplies the database and
 * the resolvers and can replace both, so they are taken again in its callbacks. The search list is
 * a temporary child of the preview, and destroying it also clears the marks it left in the page.
 */
#include "components/markdown/MarkdownPreview.h"

#include "components/look_and_feel/PopupLookAndFeel.h"
#include "components/markdown/MarkdownScriptTokeniser.h"

namespace quor
{

MarkdownPreview::MarkdownPreview (MarkdownDatabaseHolder& h)
    : MarkdownContentProcessor (h),
      renderer ({}, {}, &layoutCache)
{
    installMarkdownScriptTokeniser();
    // The order counts: the bar's constructor reads the style of internalComponent, so the page
    // has to exist first. The tree may come before both, because it builds its entries in a later
    // message.
    toc = std::make_unique<MarkdownDatabaseTreeview> (*this);
    viewport = std::make_unique<CustomViewport> (*this);
    internalComponent = std::make_unique<InternalComponent> (*this);
    topbar = std::make_unique<Topbar> (*this);

    rootDirectory = h.getRootDirectory();
    renderer.setDatabaseHolder (&h);

    setLookAndFeel (&laf);
    // The viewport does not own the page (false); the unique_ptr does, and the destructor takes
    // the page out before deleting it.
    viewport->setViewedComponent (internalComponent.get(), false);
    viewport->setScrollBarThickness (scrollBarThickness);
    viewport->setScrollBarsShown (true, false);
    fader.addScrollBarToAnimate (viewport->getVerticalScrollBar());
    viewport->addScrollListener (&renderer);

    addAndMakeVisible (*viewport);
    addAndMakeVisible (*toc);
    addAndMakeVisible (*topbar);
    setWantsKeyboardFocus (true);

    h.addContentProcessor (this);
    // A blank instead of an empty text: markdownWasParsed hides the viewport when the holder's
    // cache is missing and the text is empty.
    setNewText (" ", true);
}

MarkdownPreview::~MarkdownPreview()
{
    // The renderer is a member and outlives this body, so it is detached from the viewport and the
    // page before they go. The search results go before the bar and the page, because their
    // destructor reaches the page through the bar. The tree goes after the viewport, whose
    // visibleAreaChanged calls into it.
    viewport->removeScrollListener (&renderer);
    renderer.removeListener (internalComponent.get());
    renderer.setTargetComponent (nullptr);
    viewport->setViewedComponent (nullptr, false);
    currentSearchResults.reset();
    topbar.reset();
    internalComponent.reset();
    viewport.reset();
    toc.reset();
    // The look is a member too, so the component lets go of it before the members are destroyed.
    setLookAndFeel (nullptr);
    getHolder().removeContentProcessor (this);
}

void MarkdownPreview::setNewText (const juce::String& markdownText, bool scrollToTop)
{
    internalComponent->setNewText (markdownText, scrollToTop);
}

// Tree entries, search results and paths typed into the search field come through here; clicks in
// the page go to the renderer directly.
void MarkdownPreview::gotoLink (const MarkdownLink& link)
{
    renderer.followLink (link);
    topbar->updateNavigationButtons();
}

void MarkdownPreview::resolversUpdated()
{
    // The holder swaps in a new database with every build and then equips its processors.
    topbar->database = &getHolder().getDatabase();
    // InternalComponent::setNewText calls this for each new text, so the old set is cleared or the
    // resolvers would pile up. The renderer gets clones bound to itself, and the processor keeps
    // its own.
    renderer.clearResolvers();

    for (auto* r : getLinkResolvers())
        renderer.setLinkResolver (r->clone (&renderer));

    for (auto* p : getImageProviders())
        renderer.setImageProvider (p->clone (&renderer));

    // Web links and anchors, and the placeholder for pictures nobody has: unless the holder
    // gave its own of these kinds, the parser's defaults stay.
    renderer.setLinkResolver (new MarkdownParser::DefaultLinkResolver (&renderer));
    renderer.setImageProvider (new MarkdownParser::ImageProvider (&renderer));
}

void MarkdownPreview::databaseRebuilt()
{
    // Both are copies of the holder's state and go stale when it rebuilds; the search list reads
    // the database through the bar's pointer.
    rootDirectory = getHolder().getRootDirectory();
    topbar->database = &getHolder().getDatabase();
}

void MarkdownPreview::setViewOptions (juce::uint8 newOptions)
{
    // Stored first, because Topbar::resized, reached through resized() below, reads the options to
    // decide which buttons to show.
    viewOptions = newOptions;
    topbar->setVisible ((viewOptions & showTopbar) != 0);
    toc->setVisible ((viewOptions & showToc) != 0);
    resized();
}

// These ids are the ones performPopupMenuAction switches on. They stay clear of 1 and 2, which the
// page's own menu uses for Back and Forward.
void MarkdownPreview::addEditingMenuItems (juce::PopupMenu& m) const
{
    m.addItem (1002, "Copy link");

    if (editingEnabled)
    {
        m.addSectionHeader ("Editing Tools");
        m.addItem (1000, "Edit this page in new editor tab");
        m.addItem (1001, "Create markdown formatted link");
        m.addItem (1003, "Show file");
        m.addItem (1004, "Debug current content");
    }
}

// Returns whether the result was handled. A menu closed without a choice reports 0 and falls to
// the default.
bool MarkdownPreview::performPopupMenuAction (int result, const MarkdownLink& link)
{
    switch (result)
    {
        case 1000: editCurrentPage (link, false); return true;
        case 1001: juce::SystemClipboard::copyTextToClipboard (link.toString (MarkdownLink::MarkdownLinkText)); return true;
        case 1002: juce::SystemClipboard::copyTextToClipboard (link.toString (MarkdownLink::UrlWithExtra)); return true;
        case 1003:
        {
            // A link can stand for a folder or a page: the folder is tried first, then the
            // markdown source file. When neither exists nothing is shown and the result is false.
            const auto folder = link.toFile (MarkdownLink::PlainPath, rootDirectory);

            if (folder.isDirectory())
            {
                folder.revealToUser();
                return true;
            }

            const auto file = link.toFile (MarkdownLink::MarkdownSource, rootDirectory);

            if (file != juce::File() && file.existsAsFile())
            {
                file.revealToUser();
                return true;
            }

            return false;
        }
        case 1004: editCurrentPage ({}, true); return true;
        default: return false;
    }
}

void MarkdownPreview::resized()
{
    // Strips are cut off this rectangle in turn, bar, tree and margins, and the viewport gets the
    // rest. The jmin calls keep a strip from being larger than what is left in a tiny window.
    auto b = getLocalBounds();

    if ((viewOptions & showTopbar) != 0)
    {
        topbar->setBounds (b.removeFromTop (juce::jmin (b.getHeight(), topbarHeight)));
        // setBounds calls resized() only when the size changes, but the view options may have
        // changed at the same size, so the bar is laid out again explicitly.
        topbar->resized();
    }

    // The option bit alone is not enough: the TOC button hides the tree without touching
    // viewOptions, and a hidden tree must not take up width.
    if ((viewOptions & showToc) != 0 && toc->isVisible())
        toc->setBounds (b.removeFromLeft (juce::jmin (b.getWidth(), toc->getPreferredWidth())));

    renderer.updateCreatedComponents();

    b.removeFromLeft (juce::jmin (32, b.getWidth()));
    b.removeFromTop (juce::jmin (16, b.getHeight()));
    b.removeFromRight (juce::jmin (16, b.getWidth()));
    b.removeFromBottom (juce::jmin (16, b.getHeight()));
    viewport->setBounds (b);

    const auto oldWidth = internalComponent->getWidth();
    // The column grows with the zoom but stops at the viewport's width less the scroll bar, and
    // does not go below 0 in a very narrow window.
    const auto width = juce::jmax (0, juce::jmin (viewport->getWidth() - scrollBarThickness,
                                                  juce::roundToInt ((float) maxColumnWidth * internalComponent->getZoomFactor())));
    internalComponent->setSize (width, (int) renderer.getHeightForWidth ((float) (oldWidth > 0 ? oldWidth : width)));
}

void MarkdownPreview::paint (juce::Graphics& g)
{
    g.fillAll (internalComponent->styleData.bgColour);
}

bool MarkdownPreview::keyPressed (const juce::KeyPress& key)
{
    // Both shortcuts need the command modifier; other keys are left to the parents.
    if (! key.getModifiers().isCommandDown())
        return false;

    if (key.getKeyCode() == 'C' || key.getKeyCode() == 'c')
    {
        const auto text = renderer.getSelectedText();

        if (text.isNotEmpty())
            juce::SystemClipboard::copyTextToClipboard (text);

        // The key counts as handled even when nothing is selected; the clipboard then keeps its
        // content.
        return true;
    }

    if (key.getKeyCode() == 'F' || key.getKeyCode() == 'f')
    {
        topbar->searchBar.showEditor();
        return true;
    }

    return false;
}

MarkdownPreview::Topbar::SearchResults* MarkdownPreview::Topbar::getSearchResults() const noexcept
{
    // showSearchResults stores a SearchResults in this pointer, which is what makes the static
    // cast valid. It gives null while no list is open.
    return static_cast<SearchResults*> (parent.currentSearchResults.get());
}

void MarkdownPreview::closeSearchResults()
{
    // Deletes the list, and its destructor clears the highlight. Code running inside one of the
    // list's entries must delay this call, as ItemComponent::open does.
    currentSearchResults.reset();
}

void MarkdownPreview::mouseDown (const juce::MouseEvent& e)
{
    closeSearchResults();

    // A press that the renderer takes as navigation ends here and opens no menu.
    if (internalComponent->handleNavigation (e.mods))
        return;

    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu m;
        addEditingMenuItems (m);
        juce::Component::SafePointer<MarkdownPreview> self (this);
        // The menu answers later, when the preview may be gone, hence the SafePointer. The current
        // link is read at that time and not when the menu opens.
        m.showMenuAsync (juce::PopupMenu::Options(), [self] (int result)
        {
            if (self != nullptr)
                self->performPopupMenuAction (result, self->renderer.getCurrentLink());
        });
    }
}

//==============================================================================

MarkdownPreview::InternalComponent::InternalComponent (MarkdownPreview& p)
    : parent (p), renderer (p.renderer)
{
    // Starts with a real width, since setNewText and markdownWasParsed skip the layout while the
    // width is 0.
    setSize (maxColumnWidth, 10);
}

MarkdownPreview::InternalComponent::~InternalComponent()
{
    renderer.removeListener (this);
}

void MarkdownPreview::InternalComponent::setNewText (const juce::String& text, bool scrollToTop)
{
    searchHighlight = {};
    // Style, listener and resolvers are in place before the text is set, so that they already
    // apply when it is parsed and measured.
    renderer.setStyleData (styleData);
    renderer.addListener (this);
    parent.resolversUpdated();
    renderer.setNewText (text);

    const auto r = renderer.getParseResult();

    if (getWidth() > 0)
        renderer.getHeightForWidth ((float) getWidth(), true);

    // A non-empty message makes paint() show it in place of the page, so success has to clear the
    // message of an earlier text.
    errorMessage = r.failed() ? r.getErrorMessage() : juce::String();

    if (scrollToTop)
        scrollToAnchor (0.0f);

    repaint();
}

void MarkdownPreview::InternalComponent::markdownWasParsed (const juce::Result& r)
{
    parent.viewport->setVisible (! (parent.getHolder().isCacheMissing() && renderer.getCurrentText().isEmpty()));

    // Without a width there is nothing to lay out against, so the tree and the buttons are left
    // alone too.
    if (getWidth() == 0)
        return;

    if (r.failed())
    {
        // After a failure the page keeps its size and the tree its selection; only the message
        // changes.
        errorMessage = r.getErrorMessage();
    }
    else
    {
        errorMessage.clear();
        searchHighlight = {};
        parent.toc->setCurrentLink (renderer.getCurrentLink());
        const auto h = renderer.getHeightForWidth ((float) getWidth(), true);
        // The height is measured before the page becomes the renderer's target and is resized, and
        // the created components are updated last, when the page has its new size.
        renderer.setTargetComponent (this);
        setSize (getWidth(), (int) h);
        renderer.updateCreatedComponents();

        // A link without an anchor opens at the top. With one, the scroll position is not touched
        // here, so a jump to the headline is not undone.
        if (renderer.getCurrentLink().toString (MarkdownLink::HashAnchor).isEmpty())
            scrollToAnchor (0.0f);
    }

    parent.topbar->updateNavigationButtons();
    repaint();
}

void MarkdownPreview::InternalComponent::scrollToAnchor (float y)
{
    // setZoomFactor sets this flag while it changes the layout, so calls from inside that step do
    // not move the page.
    if (renderer.suppressScrolling)
        return;

    if (auto* vp = findParentComponentOfClass<juce::Viewport>())
        vp->setViewPosition (0, (int) y);
}

// The order keeps the reader's place: the line at the top edge is looked up in the old layout, the
// new size and style are applied with scrolling suppressed, and then the page scrolls to where
// that line now lies. A pixel position would not do, because the text wraps and scales differently
// afterwards.
void MarkdownPreview::InternalComponent::setZoomFactor (float newFactor)
{
    newFactor = juce::jlimit (minZoom, maxZoom, newFactor);

    // The comparison comes after the limiting, so turning the wheel further at either end costs no
    // new layout.
    if (newFactor == zoomFactor)
        return;

    const auto line = renderer.getLineNumberForY ((float) parent.viewport->getViewPositionY());
    zoomFactor = newFactor;
    // The size at factor 1 is 18, so a factor of 1.5 gives 27. The same 18 is used when the colour
    // scheme changes, and the two have to agree.
    styleData.fontSize = 18.0f * zoomFactor;

    {
        const juce::ScopedValueSetter<bool> suppressed (renderer.suppressScrolling, true);
        // The height is passed through unchanged; resized() then asks the renderer to update it.
        setSize (juce::jmin (juce::roundToInt ((float) maxColumnWidth * zoomFactor), parent.viewport->getWidth() - scrollBarThickness),
                 getHeight());
        renderer.setStyleData (styleData);
    }

    renderer.scrollToY (renderer.getYForLineNumber (line));
}

int MarkdownPreview::InternalComponent::getTextHeight()
{
    return (int) renderer.getHeightForWidth ((float) getWidth());
}

void MarkdownPreview::InternalComponent::scrollToSearchResult (juce::Rectangle<float> area)
{
    searchHighlight = area;
    // Leaves 32 above the match for context: a match at y = 500 scrolls to 468, one at y = 20 to
    // 0. An empty area, passed when there is no match, removes the highlight and goes to the top.
    scrollToAnchor (juce::jmax (area.getY() - 32.0f, 0.0f));
    repaint();
}

void MarkdownPreview::InternalComponent::paint (juce::Graphics& g)
{
    g.fillAll (styleData.bgColour);
    auto* vp = findParentComponentOfClass<CustomViewport>();
    // Passing the visible part spares the renderer a page that may be far taller than the window.
    // Without a viewport around it the whole component counts as visible.
    const auto visible = vp != nullptr ? vp->getViewArea() : getLocalBounds();

    if (errorMessage.isEmpty())
    {
        const auto h = renderer.getHeightForWidth ((float) getWidth());
        renderer.draw (g, { 0.0f, 0.0f, (float) getWidth(), h }, visible);

        // Drawn after the text, hence translucent; the search frame goes on top of both.
        if (! selectionArea.isEmpty())
        {
            g.setColour (styleData.headlineColour.withAlpha ((juce::uint8) 0x33));
            g.fillRect (selectionArea);
        }

        if (! searchHighlight.isEmpty())
        {
            g.setColour (juce::Colour (0xffff0000));
            g.drawRoundedRectangle (searchHighlight, 2.0f, 2.0f);
        }
    }
    else
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (14.0f));
        // Centred in the visible part and not in the page, so that the message is seen at any
        // scroll position.
        g.drawText (errorMessage, visible, juce::Justification::centred, true);
    }
}

void MarkdownPreview::InternalComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto link = renderer.findHyperLinkAt (e.position, getLocalBounds().toFloat());

    if (link.valid)
    {
        // A link without a tooltip of its own shows its address, anchor included.
        setTooltip (link.tooltip.isNotEmpty() ? link.tooltip : link.url.toString (MarkdownLink::UrlWithAnchor));
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    else
    {
        setTooltip ({});
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }
}

void MarkdownPreview::InternalComponent::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (selectMode ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::DraggingHandCursor);
}

void MarkdownPreview::InternalComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

// Shared by the mouseDown of the page and of the preview around it. True means the press was used
// up and the caller must stop.
bool MarkdownPreview::InternalComponent::handleNavigation (juce::ModifierKeys mods)
{
    if (! renderer.handleNavigationButtons (mods))
        return false;

    parent.topbar->updateNavigationButtons();
    repaint();
    return true;
}

void MarkdownPreview::InternalComponent::mouseDown (const juce::MouseEvent& e)
{
    parent.closeSearchResults();

    if (handleNavigation (e.mods))
        return;

    if (selectMode)
    {
        // An empty rectangle at the press point: paint() shows nothing until a drag opens it.
        // Giving the renderer an empty area drops the previous text selection.
        selectionArea = { e.x, e.y, 0, 0 };
        renderer.updateSelection ({});
        repaint();
    }

    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu m;
        m.addItem (1, "Back", renderer.canNavigate (true));
        m.addItem (2, "Forward", renderer.canNavigate (false));
        parent.addEditingMenuItems (m);

        // The link is fixed at the press, with the headline under the mouse as its anchor, because
        // the page may have scrolled or changed before the menu answers.
        const auto link = renderer.getCurrentLink().withAnchor (renderer.getHeadlineAnchorAt (e.y));
        juce::Component::SafePointer<InternalComponent> self (this);
        m.showMenuAsync (juce::PopupMenu::Options(), [self, link] (int result)
        {
            if (self == nullptr)
                return;

            // Ids 1 and 2 belong to this menu alone; other results, the 0 of a cancelled menu
            // included, go to the shared handler.
            if (result == 1 || result == 2)
            {
                self->renderer.navigate (result == 1);
                self->parent.topbar->updateNavigationButtons();
                self->repaint();
                return;
            }

            self->parent.performPopupMenuAction (result, link);
        });
    }
}

void MarkdownPreview::InternalComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! selectMode)
        return;

    const auto start = e.getMouseDownPosition();
    // Built from two corners, the rectangle comes out right whichever way the mouse is dragged, up
    // and left included.
    selectionArea = juce::Rectangle<int> (start, e.getPosition());
    renderer.updateSelection (selectionArea.toFloat());
    repaint();
}

void MarkdownPreview::InternalComponent::mouseUp (const juce::MouseEvent& e)
{
    // Only the frame goes. The renderer's selection is not reset here, so the text can still be
    // copied with the keyboard.
    selectionArea = {};

    // Only a move makes a drag: a slow click (a press held over 300 ms, as on a loaded machine)
    // still follows the link.
    if (e.mods.isLeftButtonDown() && ! e.source.hasMovedSignificantlySincePressed())
    {
        renderer.followLinkAt (e.position, getLocalBounds().toFloat());
        parent.topbar->updateNavigationButtons();
    }

    repaint();
}

void MarkdownPreview::InternalComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.mods.isCommandDown())
        setZoomFactor (wheel.deltaY * 0.2f + zoomFactor);
    else
        juce::Component::mouseWheelMove (e, wheel);
}

void MarkdownPreview::InternalComponent::mouseMagnify (const juce::MouseEvent&, float scale)
{
    // A pinch multiplies where the wheel adds: a scale of 1.1 takes a factor of 1.0 to 1.1.
    setZoomFactor (scale * zoomFactor);
}

void MarkdownPreview::InternalComponent::resized()
{
    renderer.updateCreatedComponents();
    renderer.updateHeight();
}

//==============================================================================

void MarkdownPreview::CustomViewport::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    // The tree follows the reading position: the anchor found at the upper edge of the visible
    // area selects the entry.
    const auto anchor = parent.renderer.getHeadlineAnchorAt (newVisibleArea.getY());
    parent.toc->scrollToAnchor (anchor);
    ViewportWithScrollCallback::visibleAreaChanged (newVisibleArea);
}

//==============================================================================

MarkdownPreview::MarkdownDatabaseTreeview::MarkdownDatabaseTreeview (MarkdownPreview& p)
    : parent (p)
{
    tree.setColour (juce::TreeView::backgroundColourId, bgColour);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colour (0x00000000));
    tree.setColour (juce::TreeView::linesColourId, juce::Colour (0xffff0000));
    tree.setRootItemVisible (false);
    tree.getViewport()->setScrollBarsShown (true, false, false, false);
    tree.getViewport()->setScrollBarThickness (scrollBarThickness);
    fader.addScrollBarToAnimate (tree.getViewport()->getVerticalScrollBar());

    parent.getHolder().addDatabaseListener (this);
    addAndMakeVisible (tree);
    // Called by hand to get the first tree. The work is posted, so the entries, which use the
    // preview's page, are made after the preview's constructor has finished.
    databaseRebuilt();
}

MarkdownPreview::MarkdownDatabaseTreeview::~MarkdownDatabaseTreeview()
{
    parent.getHolder().removeDatabaseListener (this);
    // A TreeView does not own its root item but keeps a pointer to it, so the pointer is cleared
    // before the item is deleted.
    tree.setRootItem (nullptr);
    rootItem.reset();
}

void MarkdownPreview::MarkdownDatabaseTreeview::paint (juce::Graphics& g)
{
    g.fillAll (bgColour);
}

void MarkdownPreview::MarkdownDatabaseTreeview::resized()
{
    tree.setBounds (getLocalBounds());
}

void MarkdownPreview::MarkdownDatabaseTreeview::setBgColour (juce::Colour c)
{
    bgColour = c;
    tree.setColour (juce::TreeView::backgroundColourId, c);
}

int MarkdownPreview::MarkdownDatabaseTreeview::getPreferredWidth() const
{
    // -1 stands for no fixed width. Otherwise the widest entry decides, with 300 as the least,
    // also while there is no tree yet.
    if (fixedWidth != -1)
        return fixedWidth;

    if (rootItem == nullptr)
        return 300;

    return juce::jmax (300, rootItem->getItemWidth());
}

void MarkdownPreview::MarkdownDatabaseTreeview::databaseRebuilt()
{
    // The tree may be deleted before the message arrives; the weak reference then turns the call
    // into nothing.
    juce::WeakReference<MarkdownDatabaseTreeview> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (auto* t = self.get())
            t->rebuildNow();
    });
}

void MarkdownPreview::MarkdownDatabaseTreeview::rebuildNow()
{
    // The view lets go of the old root first, because the assignment below deletes it.
    tree.setRootItem (nullptr);
    rootItem = std::make_unique<Item> (parent.getHolder().getDatabase().getRootItem(), parent);
    tree.setRootItem (rootItem.get());
    rootItem->setOpen (true);
    resized();

    // With a single top entry the tree would show one closed line. Closing it before opening makes
    // the opening a real change of state, so itemOpennessChanged runs and fills it.
    if (rootItem->getNumSubItems() == 1)
    {
        auto* only = rootItem->getSubItem (0);
        only->setOpen (false);
        only->setOpen (true);
    }

    if (pendingLink.getKind() != MarkdownLink::Invalid && pendingLink.toString (MarkdownLink::UrlWithAnchor) != "/")
    {
        // A copy is needed: setCurrentLink takes a reference and resets pendingLink after a hit,
        // yet the link is used again on the next line.
        const auto link = pendingLink;
        setCurrentLink (link);
        scrollToAnchor (link.toString (MarkdownLink::AnchorName));
        repaint();
    }
}

void MarkdownPreview::MarkdownDatabaseTreeview::setCurrentLink (const MarkdownLink& link)
{
    if (link.getKind() == MarkdownLink::Invalid)
        return;

    // Before the first build there is nothing to select. The link is kept, and rebuildNow picks it
    // up.
    if (rootItem == nullptr)
    {
        pendingLink = link;
        return;
    }

    // The search opens and closes branches on its way; a link in no branch gets the tree
    // back as it was (open branches, selection, scroll position).
    const auto before = tree.getOpennessState (true);
    bool found = false;

    for (int i = 0; i < rootItem->getNumSubItems(); ++i)
        if (auto* top = dynamic_cast<Item*> (rootItem->getSubItem (i)))
            found = top->openMatching (link) || found;

    if (! found)
    {
        if (before != nullptr)
            tree.restoreOpennessState (*before, true);

        return;
    }

    // findItem sees only entries that exist, and entries are made when their branch opens. That is
    // why openMatching has to run first.
    if (auto* match = rootItem->findItem (link))
    {
        match->setSelected (true, true);
        match->setOpen (true);
        tree.scrollToKeepItemVisible (match);
    }

    // A link found in no branch returns above without reaching this line, so a pending link is
    // tried again at the next rebuild.
    pendingLink = {};
}

void MarkdownPreview::MarkdownDatabaseTreeview::scrollToAnchor (const juce::String& anchor)
{
    if (rootItem == nullptr)
        return;

    const auto target = parent.renderer.getCurrentLink().withAnchor (anchor);

    // Unlike setCurrentLink this opens no branch: a headline whose entry is not there at the
    // moment leaves the selection as it is, which suits a call made while scrolling.
    if (auto* match = rootItem->findItem (target))
    {
        match->setSelected (true, true);
        tree.scrollToKeepItemVisible (match);
    }
}

//==============================================================================

MarkdownPreview::MarkdownDatabaseTreeview::Item::Item (const MarkdownDataBase::Item& i, MarkdownPreview& p)
    : item (i), parent (p)
{
}

bool MarkdownPreview::MarkdownDatabaseTreeview::Item::sameLink (const MarkdownLink& a, const MarkdownLink& b)
{
    // The anchor takes part in the comparison, so a page and the headlines inside it count as
    // different entries.
    return a.toString (MarkdownLink::UrlWithAnchor) == b.toString (MarkdownLink::UrlWithAnchor);
}

void MarkdownPreview::MarkdownDatabaseTreeview::Item::itemOpennessChanged (bool isNowOpen)
{
    if (item.isAlwaysOpen && ! isNowOpen)
        return; // closing an always-open entry keeps its entries

    // Entries are made on opening and dropped on closing, so the tree holds little more than what
    // is shown. Pointers to sub-entries do not survive either change.
    clearSubItems();

    if (! isNowOpen)
        return;

    const auto current = parent.renderer.getCurrentLink().toString (MarkdownLink::UrlOnly);

    for (const auto& child : item.children)
    {
        // Children without a contents title are left out together with everything below them.
        if (child.tocString.isEmpty())
            continue;

        auto* entry = new Item (child, parent);
        addSubItem (entry);
        const auto childUrl = child.url.toString (MarkdownLink::UrlOnly);
        // Opens the folders on the way to the current page: with "/docs/intro" showing, a folder
        // "/docs" opens. The page's own entry is not opened by this, and the length test leaves
        // out "/", which is the start of every absolute path.
        const auto leadsToCurrent = (child.url.getKind() == MarkdownLink::Folder || child.url.getKind() == MarkdownLink::FileOrFolder)
                                    && childUrl.length() > 1 && current.startsWith (childUrl) && current != childUrl;

        if (child.isAlwaysOpen || leadsToCurrent)
            entry->setOpen (true);
    }
}

int MarkdownPreview::MarkdownDatabaseTreeview::Item::getItemWidth() const
{
    const auto font = parent.internalComponent->styleData.getBoldFont().withHeight (16.0f);
    int depth = 0;

    // Counts the ancestors but not the hidden root, so a top entry has depth 0 and still gets one
    // indent.
    for (auto* p = getParentItem(); p != nullptr && p->getParentItem() != nullptr; p = p->getParentItem())
        ++depth;

    const auto indent = getOwnerView() != nullptr ? (depth + 1) * getOwnerView()->getIndentSize() : 0;
    // With an indent size of 24 and a text 120 wide, a top entry needs 24 + 120 + 30 = 174. The
    // loop below raises this to the widest entry inside, so the root's width covers the whole tree
    // as it is opened.
    auto w = indent + (int) std::ceil (font.getStringWidthFloat (item.tocString)) + 30;

    for (int i = 0; i < getNumSubItems(); ++i)
        w = juce::jmax (w, getSubItem (i)->getItemWidth());

    return w;
}

void MarkdownPreview::MarkdownDatabaseTreeview::Item::paintItem (juce::Graphics& g, int width, int height)
{
    if (isSelected())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (0, 0, width, height);
    }

    g.setColour (item.colour);
    g.fillRect (0, 1, juce::jmin (width, 3), height - 2);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (parent.internalComponent->styleData.getBoldFont().withHeight (16.0f));
    // The text starts after the 3 wide colour strip and a gap of 5, at x = 8. In a row narrower
    // than that the gap shrinks, which keeps the text's width from going negative.
    const auto x = 3 + juce::jmin (width - 3, 5);
    g.drawText (item.tocString, x, 0, width - x, height, juce::Justification::centredLeft, true);
}

void MarkdownPreview::MarkdownDatabaseTreeview::Item::itemClicked (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        juce::PopupMenu m;
        parent.addEditingMenuItems (m);
        juce::Component::SafePointer<MarkdownPreview> p (&parent);
        // Copied, because a rebuild or a closing branch may delete this entry before the menu
        // answers.
        const auto link = item.url;
        m.showMenuAsync (juce::PopupMenu::Options(), [p, link] (int result)
        {
            if (p != nullptr)
                p->performPopupMenuAction (result, link);
        });
        return;
    }

    setOpen (true);
    // Comes last: loading the page can lead back to setCurrentLink, which opens and closes
    // branches and may delete entries.
    gotoPage();
}

void MarkdownPreview::MarkdownDatabaseTreeview::Item::gotoPage()
{
    parent.gotoLink (item.url.withRoot (parent.getRootDirectory(), true));
}

// A depth-first search that has to open an entry to see its children. A branch without the link is
// closed again on the way back, while the path to a match stays open. The matching entry itself is
// not opened here.
bool MarkdownPreview::MarkdownDatabaseTreeview::Item::openMatching (const MarkdownLink& link)
{
    if (sameLink (item.url, link))
        return true;

    setOpen (true);

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<Item*> (getSubItem (i)); child != nullptr && child->openMatching (link))
            return true;

    setOpen (false);
    return false;
}

MarkdownPreview::MarkdownDatabaseTreeview::Item* MarkdownPreview::MarkdownDatabaseTreeview::Item::findItem (const MarkdownLink& link)
{
    // Tests itself before its children, so the entry nearest the root wins, and null means that no
    // existing entry has the link.
    if (sameLink (item.url, link))
        return this;

    for (int i = 0; i < getNumSubItems(); ++i)
        if (auto* child = dynamic_cast<Item*> (getSubItem (i)))
            if (auto* match = child->findItem (link))
                return match;

    return nullptr;
}

//==============================================================================

juce::Path MarkdownPreview::Topbar::TopbarPaths::createPath (const juce::String& name)
{
    // Names are matched without regard to case or outer spaces, so "TOC" finds "toc". The shapes
    // are drawn roughly in a unit square and scaled by their users; an unknown name gives an empty
    // path.
    const auto id = name.startsWith ("http") ? name : name.toLowerCase().trim();
    juce::Path p;

    if (id == "back")
        p.addTriangle (1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.5f);
    else if (id == "forward")
        p.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    else if (id == "toc" || id == "book")
    {
        // Three lines of a contents list, each with its bullet.
        for (int i = 0; i < 3; ++i)
        {
            // The lines start at 0, 0.4 and 0.8 and are 0.15 high, so the last one ends at 0.95.
            const auto y = (float) i * 0.4f;
            p.addRectangle (0.0f, y, 0.15f, 0.15f);
            p.addRectangle (0.25f, y, 0.75f, 0.15f);
        }
    }
    else if (id == "home")
    {
        p.addTriangle (0.5f, 0.0f, 1.0f, 0.5f, 0.0f, 0.5f);
        p.addRectangle (0.15f, 0.5f, 0.7f, 0.5f);
    }
    else if (id == "drag")
    {
        // A four-way arrow.
        p.addRectangle (0.45f, 0.15f, 0.1f, 0.7f);
        p.addRectangle (0.15f, 0.45f, 0.7f, 0.1f);
        p.addTriangle (0.5f, 0.0f, 0.65f, 0.15f, 0.35f, 0.15f);
        p.addTriangle (0.5f, 1.0f, 0.65f, 0.85f, 0.35f, 0.85f);
        p.addTriangle (0.0f, 0.5f, 0.15f, 0.35f, 0.15f, 0.65f);
        p.addTriangle (1.0f, 0.5f, 0.85f, 0.35f, 0.85f, 0.65f);
    }
    else if (id == "select")
    {
        // A text cursor.
        p.addRectangle (0.45f, 0.1f, 0.1f, 0.8f);
        p.addRectangle (0.25f, 0.0f, 0.5f, 0.1f);
        p.addRectangle (0.25f, 0.9f, 0.5f, 0.1f);
    }
    else if (id == "sun")
    {
        p.addEllipse (0.25f, 0.25f, 0.5f, 0.5f);

        for (int i = 0; i < 8; ++i)
        {
            juce::Path ray;
            ray.addRectangle (0.47f, 0.0f, 0.06f, 0.18f);
            // Eight copies of the upper ray, turned by 45 degrees each about the centre of the
            // disc.
            ray.applyTransform (juce::AffineTransform::rotation ((float) i * juce::MathConstants<float>::pi / 4.0f, 0.5f, 0.5f));
            p.addPath (ray);
        }
    }
    else if (id == "night")
    {
        // A crescent: a disc less an offset disc.
        p.addEllipse (0.0f, 0.0f, 1.0f, 1.0f);
        p.addEllipse (0.3f, -0.1f, 0.8f, 0.8f);
        p.setUsingNonZeroWinding (false);
    }
    else if (id == "rebuild")
    {
        // The arc covers 5 of about 6.28 radians and leaves a gap at the top for the arrow head.
        // It is stroked before the head is added, or the head would become an outline as well.
        p.addCentredArc (0.5f, 0.5f, 0.4f, 0.4f, 0.0f, 0.5f, 5.5f, true);
        juce::PathStrokeType (0.12f).createStrokedPath (p, p);
        p.addTriangle (0.15f, 0.0f, 0.45f, 0.15f, 0.15f, 0.35f);
    }
    else if (id == "edit")
    {
        // A pencil.
        juce::Path pencil;
        pencil.addRectangle (0.4f, 0.0f, 0.2f, 0.75f);
        pencil.addTriangle (0.4f, 0.78f, 0.6f, 0.78f, 0.5f, 1.0f);
        // Drawn upright with its tip at the bottom, then turned by 45 degrees clockwise, so the
        // tip points to the lower left.
        pencil.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4.0f, 0.5f, 0.5f));
        p.addPath (pencil);
    }
    else if (id == "lock")
    {
        p.addRectangle (0.1f, 0.45f, 0.8f, 0.55f);
        juce::Path shackle;
        // Half an ellipse over the top, from left to right. Its ends meet the upper edge of the
        // body at 0.45, and stroking gives the open line an area that can be filled.
        shackle.addCentredArc (0.5f, 0.45f, 0.25f, 0.3f, 0.0f, -juce::MathConstants<float>::halfPi,
                               juce::MathConstants<float>::halfPi, true);
        juce::PathStrokeType (0.1f).createStrokedPath (shackle, shackle);
        p.addPath (shackle);
    }
    else if (id == "search")
    {
        p.addEllipse (0.0f, 0.0f, 0.7f, 0.7f);
        p.addEllipse (0.1f, 0.1f, 0.5f, 0.5f);
        // Even-odd filling cuts the 0.5 disc out of the 0.7 disc and leaves a ring 0.1 wide as the
        // lens.
        p.setUsingNonZeroWinding (false);
        juce::Path handle;
        handle.startNewSubPath (0.6f, 0.6f);
        handle.lineTo (1.0f, 1.0f);
        juce::PathStrokeType (0.12f).createStrokedPath (handle, handle);
        p.addPath (handle);
    }

    return p;
}

MarkdownPreview::Topbar::Topbar (MarkdownPreview& p)
    : tocButton ("TOC", this, factory),
      homeButton ("Home", this, factory),
      backButton ("Back", this, factory),
      forwardButton ("Forward", this, factory),
      lightSchemeButton ("Sun", this, factory, "Night"),
      selectButton ("Select", this, factory, "Drag"),
      refreshButton ("Rebuild", this, factory),
      editButton ("Edit", this, factory, "Lock"),
      parent (p)
{
    // These three have a second icon name, and buttonClicked reads their toggle state; the other
    // buttons act without one.
    for (auto* b : { &lightSchemeButton, &selectButton, &editButton })
        b->addSelfAsListener();

    searchBar.setEditable (true);
    searchBar.setFont (parent.internalComponent->styleData.font.withHeight (parent.internalComponent->styleData.fontSize));
    searchBar.setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x22));
    searchBar.setColour (juce::Label::textColourId, juce::Colours::white);
    searchBar.setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    searchBar.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    searchBar.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    searchBar.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff90ffb1));
    searchBar.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    searchBar.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff90ffb1));
    searchBar.addListener (this);
    searchPath = factory.createPath ("Search");
    database = &parent.getHolder().getDatabase();

    for (auto* c : std::initializer_list<juce::Component*> { &tocButton, &homeButton, &backButton, &forwardButton, &lightSchemeButton,
                                                             &selectButton, &refreshButton, &editButton, &searchBar })
        addAndMakeVisible (c);

    updateNavigationButtons();
}

MarkdownPreview::Topbar::~Topbar()
{
    searchBar.removeListener (this);
}

void MarkdownPreview::Topbar::updateNavigationButtons()
{
    backButton.setEnabled (parent.renderer.canNavigate (true));
    forwardButton.setEnabled (parent.renderer.canNavigate (false));
}

void MarkdownPreview::Topbar::buttonClicked (juce::Button* b)
{
    if (b == &tocButton)
    {
        // Changes the component and not viewOptions; MarkdownPreview::resized checks both and
        // gives the freed width to the page.
        parent.toc->setVisible (! parent.toc->isVisible());
        parent.resized();
    }
    else if (b == &backButton || b == &forwardButton)
    {
        parent.renderer.navigate (b == &backButton);
        updateNavigationButtons();
        parent.internalComponent->repaint();
    }
    else if (b == &refreshButton)
    {
        parent.refreshAfterRebuild();
    }
    else if (b == &editButton)
    {
        parent.enableEditing (editButton.getToggleState());
    }
    else if (b == &lightSchemeButton)
    {
        auto& page = *parent.internalComponent;
        auto style = lightSchemeButton.getToggleState() ? MarkdownStyleData::createBrightStyle() : MarkdownStyleData();
        style.fontSize = 18.0f * page.getZoomFactor(); // the zoom stays
        // The style is kept in two places: the renderer uses it now, and the page hands its copy
        // to the renderer again with the next text. Setting only the renderer would lose the
        // scheme there.
        page.styleData = style;
        parent.renderer.setStyleData (style);
        parent.repaint();
        page.repaint();
    }
    else if (b == &selectButton)
    {
        const auto select = selectButton.getToggleState();
        // Selecting and drag scrolling use the same gesture, so the viewport must give up dragging
        // while text is being selected.
        parent.viewport->setScrollOnDragMode (select ? juce::Viewport::ScrollOnDragMode::never
                                                     : juce::Viewport::ScrollOnDragMode::all);
        parent.internalComponent->selectMode = select;
        parent.internalComponent->selectionArea = {};
    }
}

void MarkdownPreview::Topbar::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // Removing before adding leaves one registration, even when the field reports the same editor
    // again.
    editor.removeKeyListener (this);
    editor.addKeyListener (this);
    editor.removeListener (this);
    editor.addListener (this);
    showSearchResults();
}

void MarkdownPreview::Topbar::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    editor.removeKeyListener (this);
    editor.removeListener (this);
}

void MarkdownPreview::Topbar::textEditorTextChanged (juce::TextEditor& editor)
{
    if (parent.currentSearchResults != nullptr)
        getSearchResults()->setSearchText (editor.getText());
}

void MarkdownPreview::Topbar::labelTextChanged (juce::Label*)
{
    // Typing has already passed its text on. Comparing first keeps the end of an edit from
    // restarting the search and resetting the selected index.
    if (auto* results = getSearchResults(); results != nullptr && results->searchString != searchBar.getText())
        results->setSearchText (searchBar.getText());
}

void MarkdownPreview::Topbar::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    parent.closeSearchResults();
}

void MarkdownPreview::Topbar::showSearchResults()
{
    // The open list is kept, with its results and selection.
    if (parent.currentSearchResults != nullptr)
        return;

    parent.currentSearchResults = std::make_unique<SearchResults> (*this);
    auto& results = *getSearchResults();
    parent.addAndMakeVisible (results);
    const auto topLeft = parent.getLocalPoint (this, searchBar.getBounds().getBottomLeft());
    // The position and the width come before the search, because the entries are measured against
    // the list's width. The height of 24 is provisional, as timerCallback sets the real one.
    results.setBounds (topLeft.x, topLeft.y, searchBar.getWidth(), 24);

    const auto* editor = searchBar.getCurrentTextEditor();
    results.setSearchText (editor != nullptr ? editor->getText() : searchBar.getText());
    // Runs the search at once instead of after the delay started by setSearchText; the callback
    // stops that timer itself.
    results.timerCallback();
}

bool MarkdownPreview::Topbar::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    const auto mods = key.getModifiers();

    // Combinations with a modifier go on to the text editor, for instance to select text or paste.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    // The field hides (deletes) its editor when it loses the keyboard focus: only the editor it
    // shows now counts as the field, a stale origin is never looked into.
    auto* editor = searchBar.getCurrentTextEditor();

    if (origin == nullptr || origin != editor)
        editor = nullptr;

    auto* results = getSearchResults();

    if (key == juce::KeyPress::upKey || key == juce::KeyPress::downKey)
    {
        if (results != nullptr)
            results->selectNext (key == juce::KeyPress::downKey);

        // Up and down are consumed even without a list, so they do not move the caret in the
        // field.
        return true;
    }

    if (key == juce::KeyPress::returnKey && editor != nullptr)
    {
        const auto text = editor->getText();

        // A text starting with "/" is taken as a path and opened directly, without regard to the
        // selected result. Other text opens the selected entry, if there is one.
        if (text.startsWith ("/"))
        {
            parent.gotoLink (MarkdownLink (parent.getRootDirectory(), text));
            searchBar.hideEditor (false);
            searchBar.setText ({}, juce::dontSendNotification);
            parent.closeSearchResults();
        }
        else if (results != nullptr)
        {
            results->openSelected();
        }

        return true;
    }

    if (key == juce::KeyPress::tabKey)
    {
        if (results != nullptr)
        {
            juce::Component::SafePointer<SearchResults> safe (results);
            // Steps to the next match in the page after the key event has been dealt with,
            // provided the list still exists then. The key is consumed either way, so the focus
            // does not move on.
            juce::MessageManager::callAsync ([safe]
            {
                if (safe != nullptr)
                    safe->buttonClicked (&safe->nextButton);
            });
        }

        return true;
    }

    return false;
}

void MarkdownPreview::Topbar::resized()
{
    const auto h = getHeight();
    auto left = 0;
    auto right = getWidth();
    const auto options = parent.viewOptions;

    // Puts a button into the next square cell from the left, as wide as the bar is high: in a bar
    // 48 high, a 24 x 24 icon with 12 around it. A hidden button takes no cell, so the following
    // ones close up.
    const auto place = [&] (juce::Component& c, bool show)
    {
        c.setVisible (show);

        if (! show)
            return;

        const auto s = juce::jmin (right - left, h);
        c.setBounds (left + 12, 12, juce::jmax (0, s - 24), juce::jmax (0, h - 24));
        left += s;
    };

    homeButton.setVisible (false);

    for (auto* b : { &tocButton, &lightSchemeButton, &selectButton })
    {
        b->setColours (juce::Colours::white.withAlpha ((juce::uint8) 0xcc), juce::Colours::white, juce::Colours::white);
        b->offColour = juce::Colours::white.withAlpha ((juce::uint8) 0xcc);
    }

    place (tocButton, (options & showToc) != 0);
    place (refreshButton, (options & showEditing) != 0);
    place (backButton, (options & showBackAndForward) != 0);
    place (forwardButton, (options & showBackAndForward) != 0);
    // Either of the two bits is enough to show this button.
    place (lightSchemeButton, (options & (showColourScheme | showTopbar)) != 0);
    place (selectButton, true);

    editButton.setVisible ((options & showEditing) != 0);

    if (editButton.isVisible())
    {
        const auto s = juce::jmin (right - left, h);
        // Taken from the right end, so the search field below gets what lies between the two
        // groups.
        right -= s;
        editButton.setBounds (right + 12, 12, juce::jmax (0, s - 24), juce::jmax (0, h - 24));
    }

    if ((options & showSearch) != 0)
    {
        const auto s = juce::jmin (right - left, h);
        const auto cell = juce::Rectangle<int> (left, 0, s, h).reduced (12).toFloat();
        // Made anew on each layout, because the branch below may have emptied the path while the
        // search was switched off.
        searchPath = factory.createPath ("Search");
        searchPath.applyTransform (searchPath.getTransformToScaleToFit (cell, true));
        searchBar.setVisible (true);
        searchBar.setBounds (left + s + 5, 5, juce::jmax (0, right - left - s - 10), juce::jmax (0, h - 10));
    }
    else
    {
        searchBar.setVisible (false);
        searchPath.clear();
    }
}

void MarkdownPreview::Topbar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff444444));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.fillPath (searchPath);
}


//==============================================================================

MarkdownPreview::Topbar::SearchResults::SearchResults (Topbar& p)
    : shadower (juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 10, {})),
      nextButton ("Forward", this, factory),
      prevButton ("Back", this, factory),
      parent (p)
{
    viewport.setViewedComponent (&content, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    viewport.setScrollBarsShown (true, false);
    currentPageLabel.setEditable (false);
    currentPageLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xffff0000).withSaturation (0.3f));
    const auto& style = parent.parent.internalComponent->styleData;
    currentPageLabel.setFont (style.font.withHeight (style.fontSize));

    // Added hidden; resized() shows the row when the page has matches.
    addChildComponent (nextButton);
    addChildComponent (prevButton);
    addChildComponent (currentPageLabel);
    addAndMakeVisible (viewport);
    shadower.setOwner (this);
}

MarkdownPreview::Topbar::SearchResults::~SearchResults()
{
    // The marks live in the page and the renderer, not in this list, so they would stay after
    // closing. Searching for an empty text replaces the last search in the renderer.
    auto& page = *parent.parent.internalComponent;
    page.searchHighlight = {};
    parent.parent.renderer.getSearchResultAreas ({});
    page.repaint();
}

void MarkdownPreview::Topbar::SearchResults::setSearchText (const juce::String& text)
{
    searchString = text;
    // Starting a running timer sets it back, so the search begins 200 ms after the last key and
    // not with each letter.
    startTimer (200);
    selectedIndex = 0;
}

void MarkdownPreview::Topbar::SearchResults::updateCounter()
{
    if (pageMatches.isEmpty())
        currentPageLabel.setText ("No matches", juce::dontSendNotification);
    else
        currentPageLabel.setText ("Search in current page:" + juce::String (currentMatchIndex + 1) + "/"
                                      + juce::String (pageMatches.getNumRectangles()),
                                  juce::dontSendNotification);
}

void MarkdownPreview::Topbar::SearchResults::timerCallback()
{
    // Makes the timer fire once per change of the text.
    stopTimer();

    auto& preview = parent.parent;
    pageMatches = preview.renderer.getSearchResultAreas (searchString);
    // One before the first match, so that the first step forward lands on index 0.
    currentMatchIndex = -1;
    preview.internalComponent->searchHighlight = {};
    updateCounter();
    preview.repaint();
    preview.internalComponent->repaint();

    rebuildDatabaseResults();

    const auto listHeight = juce::jmin (maxListHeight, content.getHeight());
    setSize (getWidth(), listHeight + (pageMatches.isEmpty() ? 0 : rowHeight));
    // The row of buttons may appear or go while the total size stays the same, and setSize would
    // then not lay the list out again.
    resized();
}

void MarkdownPreview::Topbar::SearchResults::rebuildDatabaseResults()
{
    if (parent.database == nullptr)
        return;

    const auto width = viewport.getMaximumVisibleWidth();
    // The selection and exactMatches point to entries owned by items, and content has them as
    // children, so all three let go before the entries are deleted.
    selectedItem = nullptr;
    exactMatches.clearQuick();
    content.removeAllChildren();
    items.clear();

    if (searchString.isEmpty())
    {
        content.setSize (width, 20);
        return;
    }

    const auto& flat = parent.database->getFlatList();

    // A path looks for the one entry with exactly that link and stops at the first hit; other text
    // goes through the weighted search below.
    if (searchString.startsWith ("/"))
    {
        const MarkdownLink link (parent.parent.getRootDirectory(), searchString);

        for (const auto& item : flat)
            if (item.url == link)
            {
                items.add (new ItemComponent (item));
                break;
            }
    }
    else
    {
        std::vector<const MarkdownDataBase::Item*> sorted;
        sorted.reserve ((size_t) flat.size());

        for (const auto& item : flat)
            sorted.push_back (&item);

        // Sorts pointers, so the database's own list keeps its order, and entries of equal weight
        // stay in that order. The list is cut at maxResults after the sorting, so the heaviest
        // matches remain.
        std::stable_sort (sorted.begin(), sorted.end(), [] (const auto* a, const auto* b)
        {
            return a->getWeight() > b->getWeight();
        });

        for (const auto* item : sorted)
        {
            if (items.size() >= maxResults)
                break;

            if (item->matches (searchString))
                items.add (new ItemComponent (*item));
        }
    }

    content.setSize (width, 20);
    int y = 0;

    for (auto* c : items)
    {
        exactMatches.add (c);
        content.addAndMakeVisible (c);
        const auto h = c->calculateHeight (width);
        c->setBounds (0, y, width, h);

        // Entries are 2 apart: heights of 30 and 40 put the second at 32 and end at 74. An entry
        // without height adds no gap.
        if (h > 0)
            y += h + 2;
    }

    content.setSize (width, juce::jmax (items.isEmpty() ? 20 : 0, y));
}

void MarkdownPreview::Topbar::SearchResults::selectNext (bool forward)
{
    // Without a selection both directions start at the first entry. After that the index wraps:
    // with three entries, forward goes from 2 to 0 and back from 0 to 2.
    if (selectedItem == nullptr)
        selectedIndex = 0;
    else if (forward)
        selectedIndex = items.isEmpty() ? 0 : (selectedIndex + 1) % items.size();
    else
        selectedIndex = selectedIndex <= 0 ? juce::jmax (0, items.size() - 1) : selectedIndex - 1;

    // Indexing an empty list gives null here, so the selection is then simply cleared.
    selectedItem = items[selectedIndex];

    for (auto* c : items)
    {
        // The selection borrows the look of the hovered state, and the loop takes it off the other
        // entries.
        c->hover = (c == selectedItem.get());
        c->repaint();
    }

    if (auto* s = selectedItem.get())
    {
        const auto view = viewport.getViewArea();

        // The upper left corner decides. An entry starting below the view is aligned to its lower
        // edge and one starting above to its upper edge, so the list scrolls no further than it
        // has to.
        if (! view.contains (s->getPosition()))
        {
            if (s->getY() > view.getY())
                viewport.setViewPosition (0, s->getBottom() - view.getHeight());
            else
                viewport.setViewPosition (0, s->getY());
        }
    }
}

void MarkdownPreview::Topbar::SearchResults::openSelected()
{
    if (auto* s = selectedItem.get())
        s->open();
}

void MarkdownPreview::Topbar::SearchResults::resized()
{
    auto b = getLocalBounds();
    const auto showRow = ! pageMatches.isEmpty();
    nextButton.setVisible (showRow);
    prevButton.setVisible (showRow);
    currentPageLabel.setVisible (showRow);

    if (showRow)
    {
        const auto cell = juce::jmin (b.getWidth(), rowHeight);
        auto row = b.removeFromTop (juce::jmin (b.getHeight(), rowHeight));
        // The inset is 6 but at most half the size, so a very small cell shrinks to nothing
        // instead of going negative.
        const auto inset = [] (juce::Rectangle<int> r) { return r.reduced (juce::jmin (6, r.getWidth() / 2), juce::jmin (6, r.getHeight() / 2)); };
        nextButton.setBounds (inset (row.removeFromRight (cell)));
        prevButton.setBounds (inset (row.removeFromRight (juce::jmin (cell, row.getWidth()))));
        currentPageLabel.setBounds (row);
    }

    viewport.setBounds (b);
}

void MarkdownPreview::Topbar::SearchResults::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
}

void MarkdownPreview::Topbar::SearchResults::buttonClicked (juce::Button* b)
{
    const auto count = pageMatches.getNumRectangles();

    // Both directions wrap: with three matches, next goes from -1 to 0 and from 2 to 0, previous
    // from -1 or 0 to 2.
    if (b == &nextButton)
        currentMatchIndex = currentMatchIndex + 1 >= count ? 0 : currentMatchIndex + 1;
    else if (b == &prevButton)
        currentMatchIndex = currentMatchIndex <= 0 ? count - 1 : currentMatchIndex - 1;
    else
        return;

    // Folds the list down to the row of buttons, so it does not cover the match in the page. The
    // next search sets the full height again.
    setSize (getWidth(), rowHeight);
    auto& page = *parent.parent.internalComponent;
    // With no matches the index is 0 or -1, both out of range, and the empty rectangle removes the
    // highlight.
    const auto area = juce::isPositiveAndBelow (currentMatchIndex, count) ? pageMatches.getRectangle (currentMatchIndex)
                                                                          : juce::Rectangle<float>();
    page.scrollToSearchResult (area);
    parent.parent.repaint();
    updateCounter();
}

//==============================================================================

MarkdownPreview::Topbar::SearchResults::ItemComponent::ItemComponent (const MarkdownDataBase::Item& i)
    : renderer (i.description), item (i)
{
    // Parsed right away, because calculateHeight needs the laid-out text before the first
    // painting.
    renderer.parse();
}

int MarkdownPreview::Topbar::SearchResults::ItemComponent::titleWidth() const
{
    return (int) std::ceil (juce::Font (14.0f).getStringWidthFloat (item.keywords[0])) + 20;
}

int MarkdownPreview::Topbar::SearchResults::ItemComponent::calculateHeight (int width)
{
    const auto tw = titleWidth();

    // The width has to agree with the text area in paint(): an entry 400 wide with a title of 100
    // leaves 290, drawn from x = 105. The height is kept, and since a new search makes new entries
    // it is measured afresh then.
    if (cachedHeight == 0)
        cachedHeight = (int) renderer.getHeightForWidth ((float) juce::jmax (0, width - 10 - tw));

    titleArea = { 0.0f, 0.0f, (float) tw, (float) cachedHeight };
    iconArea = { 0.0f, 0.0f, 0.0f, (float) cachedHeight };
    return cachedHeight;
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::paint (juce::Graphics& g)
{
    // A pressed entry is drawn strongest, then a hovered or selected one, then the rest.
    g.fillAll (juce::Colour (0xff808080).withAlpha (down ? 0.6f : (hover ? 0.3f : 0.1f)));
    g.setColour (item.colour);
    g.fillRect (0, 0, 3, getHeight());
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (titleArea);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText (item.keywords[0], titleArea, juce::Justification::centred, true);

    const auto tw = (float) titleWidth();
    renderer.draw (g, { tw + 5.0f, 0.0f, juce::jmax (0.0f, (float) getWidth() - tw - 10.0f),
                        juce::jmax (0.0f, (float) getHeight() - 10.0f) });
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    repaint();
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::mouseDown (const juce::MouseEvent& e)
{
    down = true;
    repaint();

    if (e.mods.isRightButtonDown())
    {
        if (auto* preview = findParentComponentOfClass<MarkdownPreview>())
        {
            juce::PopupMenu m;
            preview->addEditingMenuItems (m);
            juce::Component::SafePointer<MarkdownPreview> safe (preview);
            // Copied, because a new search may delete this entry while the menu is open.
            const auto link = item.url;
            m.showMenuAsync (juce::PopupMenu::Options(), [safe, link] (int result)
            {
                if (safe != nullptr)
                    safe->performPopupMenuAction (result, link);
            });
        }
    }
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::mouseUp (const juce::MouseEvent& e)
{
    down = false;
    repaint();

    // Dragging scrolls the list, so a press that moved is not taken as a click.
    if (! e.mods.isRightButtonDown() && ! e.source.hasMovedSignificantlySincePressed())
        open();
}

void MarkdownPreview::Topbar::SearchResults::ItemComponent::open()
{
    auto* preview = findParentComponentOfClass<MarkdownPreview>();

    if (preview == nullptr)
        return;

    // Closing deletes this item: done after the current event, by a preview that may be gone then.
    juce::Component::SafePointer<MarkdownPreview> safe (preview);
    // Completed here, while this entry and its preview are known to exist; the callback below uses
    // neither the link nor the entry.
    const auto link = item.url.withRoot (preview->getRootDirectory(), true);
    preview->gotoLink (link);
    juce::MessageManager::callAsync ([safe]
    {
        if (safe == nullptr)
            return;

        safe->closeSearchResults();
        safe->topbar->searchBar.hideEditor (true);
        // Cleared without a notification, so that emptying the field does not start another
        // search.
        safe->topbar->searchBar.setText ({}, juce::dontSendNotification);
    });
}

} // namespace quor
