/*
 * Shows the tiles of a container as tabs, with buttons to add and close them, a context menu and
 * mouse-button switching. Two ordered lists describe the same tiles, the container's children and
 * the tab bar's tabs, and tileAdded, tileRemoved and moveTab keep them in step. The container owns
 * the tiles; a tab only refers to one. Adding or removing a tile selects the last tab and lays
 * everything out again, unless restoringTiles is set. Layout also refreshes the tab names from the
 * panels' titles.
 */
#include "components/floating_tiles/FloatingTabComponent.h"

#include "components/floating_tiles/PanelWithProcessorConnection.h"
#include "core/main_controller/PresetHandler.h"
#include "tools/platform/ClipboardText.h"

namespace quor
{

namespace floating_tab_detail
{
juce::Path plusIcon()
{
    // Two bars, each 10 long and 2 thick, cross in the middle of a 10 x 10 square (4 + 2 + 4).
    juce::Path p;
    p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f);
    p.addRectangle (4.0f, 0.0f, 2.0f, 10.0f);
    return p;
}

/** The nearest panel at or above the component (the tab bar's colours come from it). */
const FloatingTileContent* findPanelAbove (const juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* p = dynamic_cast<const FloatingTileContent*> (c))
            return p;

    return nullptr;
}

juce::Font tabFont()
{
    return juce::Font (14.0f);
}
} // namespace floating_tab_detail

// ==== close button =============================================================

FloatingTabComponent::CloseButton::CloseButton()
    : juce::ShapeButton ("Close", juce::Colour (0x33ffffff), juce::Colour (0xccffffff), juce::Colours::white)
{
    setShape (FloatingTile::createCloseIcon(), false, true, true);
    // The button listens to itself, so it needs no pointer to the tab component, which is looked
    // up on each click.
    addListener (this);
}

void FloatingTabComponent::CloseButton::buttonClicked (juce::Button*)
{
    auto* tabs = findParentComponentOfClass<FloatingTabComponent>();
    auto* barButton = findParentComponentOfClass<juce::TabBarButton>();

    // The index is asked for at the click, since tabs may have moved since this button was made.
    // Closing can delete this button along with its tab, so nothing may follow the call.
    if (tabs != nullptr && barButton != nullptr)
        tabs->closeTab (barButton->getIndex());
}

// ==== look-and-feel ============================================================

juce::Path FloatingTabComponent::LookAndFeel::getTabShape (juce::Rectangle<float> r)
{
    juce::Path p;
    // A rectangle whose two upper corners are cut off, 3 pixels across and 3 down, with its top
    // edge 1 pixel below the given area.
    p.startNewSubPath (r.getX(), r.getY() + 4.0f);
    p.lineTo (r.getX() + 3.0f, r.getY() + 1.0f);
    p.lineTo (r.getRight() - 3.0f, r.getY() + 1.0f);
    p.lineTo (r.getRight(), r.getY() + 4.0f);
    p.lineTo (r.getRight(), r.getBottom());
    p.lineTo (r.getX(), r.getBottom());
    p.closeSubPath();
    return p;
}

int FloatingTabComponent::LookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    // The 48 extra pixels leave room for the text inset and the close button. A 52 pixel name
    // gives a 100 pixel tab: the text runs from 5 to 57 and the close button starts at 82.
    return (int) (floating_tab_detail::tabFont().getStringWidthFloat (button.getButtonText()) + 48.0f);
}

juce::Rectangle<int> FloatingTabComponent::LookAndFeel::getTabButtonExtraComponentBounds (const juce::TabBarButton& button,
                                                                                         juce::Rectangle<int>&, juce::Component&)
{
    // The close button ends 2 pixels before the right edge: in a 100 pixel tab it covers 82 to 98.
    return { button.getWidth() - 18, 2, 16, 16 };
}

void FloatingTabComponent::LookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    if (isMouseOver)
    {
        g.setColour (juce::Colour (0x13ffffff));
        // The highlight is 20 pixels high because the strip that paint draws across the bar starts
        // at y = 20.
        g.fillPath (getTabShape ({ 0.0f, 0.0f, (float) button.getWidth(), 20.0f }));
    }

    const auto* panel = floating_tab_detail::findPanelAbove (&button);
    g.setColour (panel != nullptr ? panel->getColour (ColourHolder::textColour) : juce::Colours::white);
    g.setFont (floating_tab_detail::tabFont());
    g.drawText (button.getButtonText(), juce::Rectangle<int> (5, 2, button.getWidth() - 10, button.getHeight() - 4),
                juce::Justification::centredLeft, true);
}

void FloatingTabComponent::LookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int, int)
{
    auto* front = bar.getTabButton (bar.getCurrentTabIndex());

    // With no tab selected the index is -1 and the bar returns no button.
    if (front == nullptr)
        return;

    auto area = front->getBounds().toFloat();

    // getBounds leaves a component's transform out, so it is applied here to keep the shape behind
    // the button as it appears on screen.
    if (front->isTransformed())
        area = area.transformedBy (front->getTransform());

    const auto* panel = floating_tab_detail::findPanelAbove (&bar);
    g.setColour (panel != nullptr ? panel->getColour (ColourHolder::itemColour1) : juce::Colour (0xff666666));
    g.fillPath (getTabShape (area));
}

// ==== tab container ============================================================

FloatingTabComponent::FloatingTabComponent (FloatingTile* parent)
    : FloatingTileContainer (parent),
      juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff515151));
    setDefaultColour (ColourHolder::textColour, juce::Colours::white);
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xff666666));

    setIsDynamic (true);
    setTabBarDepth (tabBarDepth);
    setOutline (0);
    setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    // The bar only points to this member, so the destructor has to detach it again.
    getTabbedButtonBar().setLookAndFeel (&tabLookAndFeel);

    // The cycle key hands the focus here, so that the next press reaches the tile tree from
    // inside the tabs (a panel that takes no keys passes its focus up to here as well).
    setWantsKeyboardFocus (true);

    addButton = std::make_unique<juce::ShapeButton> ("Add Column", juce::Colour (0xb2ffffff), juce::Colours::white, juce::Colours::white);
    addButton->setShape (floating_tab_detail::plusIcon(), false, false, true);
    addButton->setWantsKeyboardFocus (false);
    addButton->addListener (this);
    addAndMakeVisible (*addButton);

    // A new tab component starts with one empty tile. The add button is created before it because
    // the layout that follows an added tile uses that button.
    appendTile (new FloatingTile (parent != nullptr ? parent->getMainController() : nullptr, this, {}));
}

FloatingTabComponent::~FloatingTabComponent()
{
    // The flag keeps the removals below from selecting tabs and laying out a component that is
    // being destroyed.
    restoringTiles = true;

    for (int i = getNumTiles(); --i >= 0;)
        getTile (i)->removeMouseListener (this);

    // The tabs go before the tiles, so the tab bar holds no content that is then deleted. Clearing
    // the tabs deletes no tile, since they were added without ownership.
    clearTabs();
    removeAllTiles();
    getTabbedButtonBar().setLookAndFeel (nullptr);
}

juce::var FloatingTabComponent::getDefaultProperty (int index) const
{
    if (index == CurrentTab)
        return -1;

    if (index == CycleKeyPress)
        return "";

    return FloatingTileContainer::getDefaultProperty (index);
}

juce::Identifier FloatingTabComponent::getDefaultablePropertyId (int index) const
{
    if (index == CurrentTab)
        return "CurrentTab";

    if (index == CycleKeyPress)
        return "CycleKeyPress";

    return FloatingTileContainer::getDefaultablePropertyId (index);
}

juce::var FloatingTabComponent::toDynamicObject() const
{
    auto o = FloatingTileContainer::toDynamicObject();

    if (auto* d = o.getDynamicObject())
    {
        d->setProperty ("CurrentTab", getCurrentTabIndex());
        d->setProperty ("CycleKeyPress", cycleKeyPress.toString());
    }

    return o;
}

int FloatingTabComponent::fromDynamicObject (const juce::var& object)
{
    // The old tiles and tabs are dropped under the flag, so emptying the container does not select
    // and lay out after each removal. The second call clears any tab that is still left.
    restoringTiles = true;
    removeAllTiles();
    clearTabs();
    restoringTiles = false;

    FloatingTileContainer::fromDynamicObject (object);

    const auto key = getDefaultValue (object, CycleKeyPress).toString();

    // An empty text keeps the present key, as a juce::Identifier must not be made from an empty
    // string.
    if (key.isNotEmpty())
        cycleKeyPress = juce::Identifier (key);

    // Tabs never start folded.
    for (int i = 0; i < getNumTiles(); ++i)
        getTile (i)->getLayoutData().setFoldState (0);

    // A number that is no index (or none at all) selects no tab, as the tab bar does for -1.
    const auto current = getDefaultValue (object, CurrentTab);
    // Only real numbers count: a text such as "1" or a missing value becomes -1.
    const auto value = current.isInt() || current.isInt64() || current.isDouble() ? (double) current : -1.0;
    // The range is checked on the double, before the cast, because converting a NaN or an
    // out-of-range value to int is undefined. With three tabs, 2.7 selects tab 2, while 3 and -0.5
    // select none.
    const auto index = std::isfinite (value) && value >= 0.0 && value < (double) getNumTabs() ? (int) value : -1;
    setCurrentTabIndex (index, true);
    return numTabPropertyIds;
}

juce::Rectangle<int> FloatingTabComponent::getTileArea() const
{
    // A component lower than the tab bar gets an area of height 0 instead of a negative one.
    return { 0, getTabBarDepth(), getWidth(), juce::jmax (0, getHeight() - getTabBarDepth()) };
}

void FloatingTabComponent::refreshContainer()
{
    FloatingTileContainer::refreshContainer();

    if (auto* c = getCurrentContentComponent())
        c->resized();

    // The base class's layout is called directly, so this pass leaves the tab names and the add
    // button as they are.
    juce::TabbedComponent::resized();
}

juce::String FloatingTabComponent::getTabNameFor (const FloatingTile& tile)
{
    // The panel's best title: the one it shows while it runs (a connected module's name),
    // else its custom title, else its type's (a container's first child's).
    if (auto* p = tile.getCurrentFloatingPanel())
        if (auto name = p->getDisplayTitle(); name.isNotEmpty())
            return name;

    return "Untitled";
}

int FloatingTabComponent::getTabIndexOf (const FloatingTile* tile) const
{
    for (int i = 0; i < getNumTabs(); ++i)
        if (getTabContentComponent (i) == tile)
            return i;

    return -1;
}

FloatingTile* FloatingTabComponent::getTileOfTab (int tabIndex) const
{
    // The result is null for an index outside the tabs, such as -1, so callers can pass an index
    // unchecked and test the tile.
    return dynamic_cast<FloatingTile*> (getTabContentComponent (tabIndex));
}

void FloatingTabComponent::tileAdded (FloatingTile* t)
{
    // The last argument leaves the tile's ownership with the container, so removing a tab does not
    // delete it. The tab is appended, which makes its index the last one.
    addTab (t->getName(), juce::Colours::transparentBlack, t, false);
    const auto index = getNumTabs() - 1;

    // The tab button takes ownership of the close button. Close buttons are handed out only here;
    // resized can only take them away.
    if (auto* b = getTabbedButtonBar().getTabButton (index); b != nullptr && showsLayoutTools())
        b->setExtraComponent (new CloseButton(), juce::TabBarButton::afterText);

    setTabName (index, getTabNameFor (*t));
    // With true, clicks on components nested inside the tile are reported too, so the side mouse
    // buttons switch tabs from anywhere within a panel.
    t->addMouseListener (this, true);
    showLastTabAfterChange();
}

void FloatingTabComponent::tileRemoved (FloatingTile* t)
{
    const auto index = getTabIndexOf (t);

    // The tab may already be gone when the tabs were cleared first, as in the destructor; the
    // index is then -1.
    if (index >= 0)
        removeTab (index);

    t->removeMouseListener (this);
    showLastTabAfterChange();
}

void FloatingTabComponent::showLastTabAfterChange()
{
    // A restore lays the tabs out once at its end.
    if (restoringTiles)
        return;

    // The last tab is selected after a removal as well, whichever tab was removed. With no tabs
    // left the index is -1, which selects nothing.
    setCurrentTabIndex (getNumTabs() - 1, true);
    notifyChildrenOfChange();
    resized();
    repaint();
}

void FloatingTabComponent::currentTabChanged (int newCurrentTabIndex, const juce::String&)
{
    // The panel of the shown tab takes the keys a little later, once it is on screen.
    juce::Component::SafePointer<juce::Component> content (getTabContentComponent (newCurrentTabIndex));

    juce::Timer::callAfterDelay (100, [content]
    {
        // Within the 100 ms the tile may have been deleted, which makes the pointer null, or
        // another tab chosen, in which case its content is not showing. Neither may take the
        // focus.
        if (auto* tile = dynamic_cast<FloatingTile*> (content.getComponent()))
            if (auto* c = tile->getContentComponent(); c != nullptr && c->isShowing())
                c->grabKeyboardFocus();
    });
}

void FloatingTabComponent::mouseDown (const juce::MouseEvent& e)
{
    if (getNumTabs() < 2)
        return;

    const auto mods = e.mods.getRawFlags();

    // If both side buttons are down, forward wins.
    if ((mods & forwardButtonFlag) != 0)
        selectTabStep (1);
    else if ((mods & backButtonFlag) != 0)
        selectTabStep (-1);
}

void FloatingTabComponent::selectTabStep (int delta)
{
    const auto n = getNumTabs();

    if (n == 0)
        return;

    const auto current = juce::jmax (-1, getCurrentTabIndex());
    const auto from = current < 0 && delta > 0 ? -1 : current;
    // The remainder of a negative number is negative in C++, so n is added before the second
    // remainder. With three tabs, going back from 0 gives -1, then 2; going forward from 2 gives
    // 3, then 0. With none selected, forward gives 0.
    setCurrentTabIndex ((((from + delta) % n) + n) % n, true);
}

void FloatingTabComponent::paint (juce::Graphics& g)
{
    g.setColour (getColour (ColourHolder::bgColour));
    g.fillRect (0, 0, getWidth(), tabBarDepth);
    g.setColour (getColour (ColourHolder::itemColour1));
    g.fillRect (0, 20, getWidth(), 4);
}

void FloatingTabComponent::resized()
{
    auto* own = getParentTile();

    // Base class setters call this during construction, when the add button does not exist yet.
    // There is no parent component at that time, so the method leaves before using it.
    if (getParentComponent() == nullptr || own == nullptr || own->getCurrentFloatingPanel() == nullptr)
        return;

    juce::TabbedComponent::resized();

    auto& bar = getTabbedButtonBar();

    // The counts differ while a tile is being added or removed; the names wait until both lists
    // match again.
    if (getNumTabs() == getNumTiles())
    {
        const auto names = bar.getTabNames();

        for (int i = 0; i < getNumTabs(); ++i)
        {
            auto* tile = getTileOfTab (i);

            if (tile == nullptr)
                continue;

            const auto name = getTabNameFor (*tile);

            // Titles can change while a panel runs, so every layout compares them and writes only
            // those that differ.
            if (names[i] != name)
                setTabName (i, name);

            // The close button goes away once a tile is locked or the tabs become part of a script
            // interface.
            if (tile->locked || ! showsLayoutTools())
                if (auto* b = bar.getTabButton (i))
                    b->setExtraComponent (nullptr, juce::TabBarButton::afterText);
        }
    }

    addButton->setVisible (showsLayoutTools());

    const int offset = own->isFoldButtonShown() ? 16 : 0;

    // The bar makes room for the fold button. The base layout above has just set its bounds anew,
    // so the shift does not add up over repeated calls.
    if (offset != 0)
        bar.setBounds (bar.getBounds().translated (offset, 0));

    auto* last = bar.getTabButton (getNumTabs() - 1);
    // The tab's position is relative to the bar, so the bar's own shift is added: with the fold
    // button shown and a last tab ending at 200, x is 16 + 200 + 4 = 220. Without tabs the button
    // sits 2 pixels after the offset.
    const int x = last != nullptr ? offset + last->getBounds().getRight() + 4 : offset + 2;
    addButton->setBounds (x, 2, 16, 16);
}

bool FloatingTabComponent::isPartOfScriptInterface() const
{
    auto* own = getParentTile();
    return own != nullptr && own->isInScriptInterface();
}

bool FloatingTabComponent::showsLayoutTools() const
{
    return isDynamic() && ! isPartOfScriptInterface();
}

void FloatingTabComponent::buttonClicked (juce::Button* b)
{
    if (b == addButton.get() && showsLayoutTools())
        appendTile (new FloatingTile (getMainController(), this, {}));
}

void FloatingTabComponent::closeTab (int tabIndex)
{
    auto* tile = getTileOfTab (tabIndex);

    if (tile == nullptr)
        return;

    // A tile with content is deleted only after the user agrees; an empty one goes at once.
    if (! tile->isEmpty())
    {
        const auto* panel = tile->getCurrentFloatingPanel();
        const auto title = panel != nullptr ? panel->getDisplayTitle() : juce::String();

        if (! PresetHandler::showYesNoWindow ("Delete tab", "Do you want to delete the tab " + title))
            return;
    }

    removeTile (tile);
}

juce::PopupMenu FloatingTabComponent::createTabMenu (int tabIndex) const
{
    auto* tile = getTileOfTab (tabIndex);
    const bool unlocked = tile != nullptr && ! tile->locked;

    juce::PopupMenu m;
    // The menu takes a non-const pointer, while this method is const and the look-and-feel is a
    // member, hence the cast.
    m.setLookAndFeel (const_cast<PopupLookAndFeel*> (&popupLookAndFeel));
    m.addItem (renameTab, "Rename Tab", unlocked);
    m.addSeparator();
    m.addItem (exportTab, "Export Tab as JSON", unlocked);
    m.addItem (replaceTab, "Replace Tab with JSON in clipboard", unlocked);
    m.addItem (closeAllTabs, "Close all tabs", getNumTabs() > 0);
    m.addItem (closeOtherTabs, "Close other tabs", getNumTabs() > 1);
    // This entry is ticked when the tab is already the first; choosing it then changes nothing,
    // since moveTab ignores equal positions.
    m.addItem (moveToFront, "Move to front", tile != nullptr, tabIndex == 0);
    m.addItem (sortTabs, "Sort tabs");
    return m;
}

void FloatingTabComponent::popupMenuClickOnTab (int tabIndex, const juce::String&)
{
    if (isPartOfScriptInterface())
        return;

    juce::Component::SafePointer<FloatingTabComponent> safeThis (this);

    createTabMenu (tabIndex).showMenuAsync (juce::PopupMenu::Options(), [safeThis, tabIndex] (int result)
    {
        // The menu outlives this call, so the component may be gone by the time the user chooses.
        // A result of 0 means the menu was dismissed.
        if (safeThis != nullptr && result != 0)
            safeThis->performTabMenuItem (tabIndex, result);
    });
}

void FloatingTabComponent::performTabMenuItem (int tabIndex, int item)
{
    // The tile is looked up again and its lock tested below, because the tabs may have changed
    // while the menu was open and the greyed-out entries only reflect the moment it was built.
    auto* tile = getTileOfTab (tabIndex);

    switch (item)
    {
        case renameTab:
            if (tile != nullptr && ! tile->locked)
                if (auto* panel = tile->getCurrentFloatingPanel())
                {
                    panel->setTitleText (PresetHandler::getCustomName ("Tab", "Enter the tab name"));
                    getTabbedButtonBar().repaint();
                    // Layout is what carries the panel's new title over to the tab's name.
                    resized();
                }
            break;

        case exportTab:
            if (tile != nullptr && ! tile->locked)
                juce::SystemClipboard::copyTextToClipboard (tile->exportAsJSON());
            break;

        case replaceTab:
            if (tile != nullptr && ! tile->locked)
            {
                // Text that is no layout changes nothing; the user learns why.
                const auto r = tile->loadFromJSON (outside_data::readClipboardText());

                if (r.failed())
                    PresetHandler::showMessageWindow ("Invalid JSON", "The clipboard holds no tile layout: " + r.getErrorMessage(), 1);
                else
                    resized();
            }
            break;

        case closeAllTabs:
            // Each removal moves the next tile to index 0, so the loop ends when none is left.
            // Unlike closeTab, it asks no question and removes locked tiles too.
            while (getNumTiles() > 0)
                removeTile (getTile (0));
            break;

        case closeOtherTabs:
            if (getNumTabs() > 1 && tile != nullptr)
            {
                // The kept tab goes to the front first, so everything from index 1 on can be
                // removed. Keeping C of A, B, C gives C, A, B; then A and B go in turn, without a
                // question.
                moveTab (tabIndex, 0, false);

                while (getNumTiles() > 1)
                    removeTile (getTile (1));
            }
            break;

        case moveToFront:
            if (tile != nullptr)
                moveTab (tabIndex, 0, true);
            break;

        case sortTabs:
            sortTabsByConnection();
            break;

        default:
            break;
    }
}

void FloatingTabComponent::moveTab (int from, int to, bool animate)
{
    if (from == to || ! juce::isPositiveAndBelow (from, getNumTabs()))
        return;

    // The tab bar and the container's children keep one order.
    const auto tileIndex = indexOf (getTileOfTab (from));
    // The tile's index was taken before this line because afterwards a different tab stands at the
    // old position. Both lists must move, or the tab numbers would no longer match the container's
    // children.
    juce::TabbedComponent::moveTab (from, to, animate);
    moveTile (tileIndex, to);
}

void FloatingTabComponent::sortTabsByConnection()
{
    auto connectionIndexOf = [this] (int tab)
    {
        auto* tile = getTileOfTab (tab);
        auto* panel = tile != nullptr ? dynamic_cast<PanelWithProcessorConnection*> (tile->getCurrentFloatingPanel()) : nullptr;
        // Panels without a processor connection, and tiles without a panel, get the largest int
        // and so end up behind the connected ones.
        return panel != nullptr ? panel->getCurrentIndex() : std::numeric_limits<int>::max();
    };

    // A selection sort: each pass brings the smallest remaining index to position p. The tab is
    // moved rather than swapped and the comparison is strict, so equal tabs keep their order.
    // Indexes 2, none, 0, 1 become 0, 2, none, 1 and then 0, 1, 2, none.
    for (int p = 0; p < getNumTabs(); ++p)
    {
        int best = -1, bestIndex = std::numeric_limits<int>::max();

        for (int i = p; i < getNumTabs(); ++i)
        {
            const auto c = connectionIndexOf (i);

            if (c < bestIndex)
                best = i, bestIndex = c;
        }

        // When only unconnected tabs remain, none is below the starting maximum, so best stays -1
        // and nothing moves.
        if (best > p)
            moveTab (best, p, true);
    }
}

} // namespace quor
