/*
 * Places a menu bar above a zoomable viewport and keeps its items in step with the content and the
 * bookmark tree. rebuildBar(), which the viewport's contentFunction calls, deletes the items, has
 * the subclass create them again through addBarItems() and lays them out. barItems owns the
 * bookmark box while bookmarkBox merely points to it, so the two are cleared together. A timer
 * polls the buttons that have a state function.
 */
#include "components/widgets/WrapperWithMenuBarBase.h"

namespace quor
{

WrapperWithMenuBarBase::WrapperWithMenuBarBase (juce::Component* contentComponent)
{
    viewport = std::make_unique<ZoomableViewport> (contentComponent);
    addAndMakeVisible (*viewport);
    viewport->addZoomListener (this);
    viewport->setMaxZoomFactor (1.5f);

    juce::Component::SafePointer<WrapperWithMenuBarBase> safeThis (this);
    viewport->contentFunction = [safeThis] (juce::Component*)
    {
        if (safeThis != nullptr)
            safeThis->rebuildBar();
    };

    startTimer (100);
}

WrapperWithMenuBarBase::~WrapperWithMenuBarBase()
{
    stopTimer();

    if (viewport != nullptr)
        viewport->removeZoomListener (this);

    bookmarkBox = nullptr;
    // Deletes the box while glaf still exists: glaf is declared after barItems, so it would
    // otherwise be destroyed before the box that uses it.
    barItems.clear();
    viewport = nullptr;
}

void WrapperWithMenuBarBase::addBarItem (juce::Component* c)
{
    barItems.add (c);
    addAndMakeVisible (c);
}

void WrapperWithMenuBarBase::addSpacer()
{
    addBarItem (new Spacer());
}

void WrapperWithMenuBarBase::addBookmarkBox()
{
    auto* box = new juce::ComboBox();
    box->setLookAndFeel (&glaf);
    GlobalQuorLookAndFeel::setDefaultColours (*box);
    box->addListener (this);
    bookmarkBox = box;

    juce::Component::SafePointer<WrapperWithMenuBarBase> safeThis (this);
    bookmarkListener.setCallback (getBookmarkTree(), valuetree::AsyncMode::Synchronously, [safeThis] (juce::ValueTree, bool)
    {
        if (safeThis != nullptr)
            safeThis->rebuildBookmarks();
    });

    rebuildBookmarks();
    box->setSize (100, barHeight);
    addBarItem (box);
}

void WrapperWithMenuBarBase::rebuildBar()
{
    if (bookmarkBox != nullptr)
        bookmarkBox->setLookAndFeel (nullptr);

    // Nulled before the box is deleted, so rebuildBookmarks() returns early until a new box is
    // set.
    bookmarkBox = nullptr;
    barItems.clear();
    addBarItems();
    resized();
}

void WrapperWithMenuBarBase::rebuildBookmarks()
{
    if (bookmarkBox == nullptr)
        return;

    auto tree = getBookmarkTree();
    const int selected = bookmarkBox->getSelectedId();
    bookmarkBox->clear (juce::dontSendNotification);

    // Ids start at 1 because a ComboBox keeps 0 for "nothing selected". Three bookmarks get 1 to 3
    // and the "Add new bookmark" entry gets 4, at the last index, which is how comboBoxChanged()
    // recognises it.
    int id = 1;

    for (const auto& child : tree)
        bookmarkBox->addItem (child["ID"].toString(), id++);

    bookmarkBox->addItem ("Add new bookmark", id);
    bookmarkBox->setSelectedId (selected, juce::dontSendNotification);
}

void WrapperWithMenuBarBase::comboBoxChanged (juce::ComboBox* box)
{
    if (box != bookmarkBox || box == nullptr)
        return;

    if (box->getSelectedItemIndex() == box->getNumItems() - 1)
    {
        const int position = addBookmark();

        // Without a new bookmark the selection is cleared, so picking the add entry again counts
        // as a change.
        if (position != -1)
            box->setSelectedItemIndex (position, juce::dontSendNotification);
        else
            box->setSelectedId (0, juce::dontSendNotification);

        return;
    }

    const auto name = box->getText();
    const auto bookmark = getBookmarkTree().getChildWithProperty ("ID", name);

    if (bookmark.isValid())
        recallBookmark (juce::StringArray::fromTokens (bookmark["Value"].toString(), ";", ""));
}

void WrapperWithMenuBarBase::resized()
{
    const int w = getWidth(), h = getHeight();
    const int bar = juce::jmin (h, barHeight);
    int x = 0;

    for (auto* item : barItems)
    {
        item->setTopLeftPosition (x, 0);
        // The step is cut to the space left: with a width of 100 and two items of 60, x goes 0,
        // 63, 100. Items keep their width, and later ones start at the right edge.
        x += juce::jmin (item->getWidth() + itemGap, juce::jmax (0, w - x));
    }

    viewport->setBounds (0, bar, w, h - bar);

    if (layoutCallback)
        layoutCallback (viewport->getContentComponent());
}

void WrapperWithMenuBarBase::paint (juce::Graphics& g)
{
    const auto bar = juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), barHeight)).toFloat();
    g.setColour (juce::Colour (0xff333333));
    g.fillRect (bar);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x06ffffff), 0.0f, 0.0f, juce::Colour (0x10000000), 0.0f, bar.getBottom(), false));
    g.fillRect (bar);
    g.setColour (juce::Colour (0x10ffffff));
    g.fillRect (bar.withHeight (1.0f));
    g.setColour (juce::Colour (0x58000000));
    g.fillRect (bar.withTop (bar.getBottom() - 1.0f));
}

void WrapperWithMenuBarBase::timerCallback()
{
    for (auto* item : barItems)
    {
        // Asked again before each item, so no state function runs once the subclass reports itself
        // invalid.
        if (! isValid())
            return;

        if (auto* b = dynamic_cast<ButtonWithStateFunction*> (item))
            if (b->hasChanged())
                item->repaint();
    }
}

} // namespace quor
