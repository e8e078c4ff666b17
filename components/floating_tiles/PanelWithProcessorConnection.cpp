/*
 * Connects a panel to a processor, and for some panels to one of its indexes, and replaces the
 * content component when either changes. Restored layout data, the selectors, sibling panels and
 * the deletion of a processor lead to connectWithUndo(), which wraps the change in a
 * ProcessorConnection; its perform() and undo() set the state and call rebuildContent().
 * connectedProcessor is what the content is built for, while selectedProcessor is the choice in
 * the selector and can run ahead of it for a moment. An index of -1 stands for none throughout.
 */
#include "components/floating_tiles/PanelWithProcessorConnection.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTileContainer.h"
#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ProcessorTree.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

namespace
{
// A combo box uses id 0 for "nothing selected", so real items start at 1. List position i has id i
// + 2, which makes index -1 fall on the "Disconnect" item.
constexpr int disconnectItemId = 1;
constexpr int firstListItemId = 2;

// The array has to keep the order of the enum values from ProcessorId on. There is no range check
// here; the caller makes it.
const juce::Identifier& specialPropertyId (int index)
{
    static const juce::Identifier ids[] = { "ProcessorId", "Index", "FollowWorkspace" };
    return ids[index - PanelWithProcessorConnection::ProcessorId];
}

/** The stored index as an int: a value that is no whole number from 0 below 1e9 stands for none. */
int indexFromVar (const juce::var& v)
{
    const auto d = parser_text::toDouble (v);
    const bool usable = (v.isInt() || v.isInt64() || v.isDouble()) && std::isfinite (d) && d >= 0.0 && d < 1.0e9;
    return usable ? (int) d : -1;
}

// The box refers to the look and feel without owning it, so the panel's destructor has to detach
// it again.
void setUpSelector (juce::ComboBox& box, juce::LookAndFeel& laf, juce::ComboBox::Listener* listener)
{
    box.setTextWhenNothingSelected ("Disconnected");
    box.addListener (listener);
    box.setLookAndFeel (&laf);
    box.setWantsKeyboardFocus (false);

    for (const int colourId : { 0xff123533, 0xff123534, 0xff123535 })
        box.setColour (colourId, juce::Colours::transparentBlack);
}
} // namespace

const juce::Identifier PanelWithProcessorConnection::showConnectionBar ("showConnectionBar");

juce::Path PanelWithProcessorConnection::Factory::createPath (const juce::String& id)
{
    juce::Path p;

    if (sanitiseId (id) == "workspace")
    {
        // A window frame with a title strip: the workspace the patch browser switches.
        p.addRoundedRectangle (0.0f, 0.0f, 20.0f, 16.0f, 2.0f);
        // With the even-odd rule the inner rectangle becomes a hole. It starts at y = 5 and ends
        // at 14 of 16, which leaves a title strip 5 high and borders 2 wide.
        p.setUsingNonZeroWinding (false);
        p.addRectangle (2.0f, 5.0f, 16.0f, 9.0f);
    }

    return p;
}

//==============================================================================
PanelWithProcessorConnection::ProcessorConnection::ProcessorConnection (PanelWithProcessorConnection* p, Processor* newP,
                                                                        int newI, const juce::var& context)
    : panel (p), oldProcessor (p != nullptr ? p->getConnectedProcessor() : nullptr), newProcessor (newP),
      oldIndex (p != nullptr ? p->getCurrentIndex() : -1), newIndex (newI), undoContext (context)
{
}

bool PanelWithProcessorConnection::ProcessorConnection::perform()
{
    auto* p = panel.getComponent();

    if (p == nullptr)
        return false;

    // The processor is set before the index list is rebuilt, so listIndexes() already finds the
    // new one in place.
    p->setConnectedProcessor (newProcessor.get());
    p->rebuildIndexSelector();

    // A new index of -1 keeps the current one. Callers that want no index have to reset
    // currentIndex themselves, as processorDeleted() and comboBoxChanged() do.
    if (newIndex != -1)
        p->currentIndex = newIndex;

    p->rebuildContent();
    return true;
}

bool PanelWithProcessorConnection::ProcessorConnection::undo()
{
    auto* p = panel.getComponent();

    // Without an old processor, or when it has been deleted since, there is nothing to go back to
    // and the state stays as it is.
    if (p == nullptr || oldProcessor.get() == nullptr)
        return false;

    // Unlike perform(), this also restores an index of -1.
    p->currentIndex = oldIndex;
    p->setConnectedProcessor (oldProcessor.get());
    p->rebuildContent();
    p->restoreUndoContext (undoContext);
    return true;
}

//==============================================================================
PanelWithProcessorConnection::PanelWithProcessorConnection (FloatingTile* parent) : FloatingTileContent (parent)
{
    workspaceButton.setTooltip ("Enables updating the content when a workspace button is clicked in the patch browser");
    workspaceButton.setWantsKeyboardFocus (false);
    workspaceButton.addSelfAsListener();
    addChildComponent (workspaceButton);

    setUpSelector (processorSelector, selectorLookAndFeel, this);
    setUpSelector (indexSelector, selectorLookAndFeel, this);
    indexSelector.setUseGroupedPopup (true);
    addAndMakeVisible (processorSelector);
    addAndMakeVisible (indexSelector);

    if (auto* mc = getMainController())
        mc->getProcessorChangeHandler().addProcessorChangeListener (this);
}

PanelWithProcessorConnection::~PanelWithProcessorConnection()
{
    if (auto* mc = getMainController())
        mc->getProcessorChangeHandler().removeProcessorChangeListener (this);

    // The processor may outlive the panel and must not keep a listener that is gone.
    if (auto* p = connectedProcessor.get())
        p->removeDeleteListener (this);

    content = nullptr;
    // Letting go here keeps the selectors from still using selectorLookAndFeel when the members
    // are destroyed.
    processorSelector.setLookAndFeel (nullptr);
    indexSelector.setLookAndFeel (nullptr);
}

juce::var PanelWithProcessorConnection::getDefaultProperty (int index) const
{
    switch (index)
    {
        case ProcessorId:     return juce::String();
        case Index:           return -1;
        case FollowWorkspace: return false;
        default:              return FloatingTileContent::getDefaultProperty (index);
    }
}

juce::Identifier PanelWithProcessorConnection::getDefaultablePropertyId (int index) const
{
    // Only this class's own range is answered here; other indexes belong to the base class. The
    // test also keeps specialPropertyId() inside its array.
    if (index >= ProcessorId && index < numSpecialPanelIds)
        return specialPropertyId (index);

    return FloatingTileContent::getDefaultablePropertyId (index);
}

juce::var PanelWithProcessorConnection::toDynamicObject() const
{
    auto o = FloatingTileContent::toDynamicObject();
    // The id of the selected processor is stored, or an empty text for none, which
    // fromDynamicObject() takes as no connection to make.
    auto* p = selectedProcessor.get();
    setDefaultValue (o, ProcessorId, p != nullptr ? p->getId() : juce::String(), juce::String());
    setDefaultValue (o, Index, currentIndex, -1);
    setDefaultValue (o, FollowWorkspace, workspaceButton.getToggleState(), false);
    return o;
}

int PanelWithProcessorConnection::fromDynamicObject (const juce::var& object)
{
    FloatingTileContent::fromDynamicObject (object);

    const auto id = getDefaultValue (object, ProcessorId).toString();
    const int index = indexFromVar (getDefaultValue (object, Index));

    // An empty or unknown id leaves the present connection as it is rather than disconnecting.
    if (id.isNotEmpty())
    {
        if (auto* root = getRootProcessor())
            if (auto* p = findProcessorWithId (root, id))
                connectWithUndo (p, index);
    }

    const bool follow = (bool) getDefaultValue (object, FollowWorkspace);

    if (follow != workspaceButton.getToggleState())
        workspaceButton.setToggleStateAndUpdateIcon (follow);

    return numSpecialPanelIds;
}

Processor* PanelWithProcessorConnection::getRootProcessor() const
{
    auto* mc = getMainController();
    return mc != nullptr ? mc->getMainSynthChain() : nullptr;
}

bool PanelWithProcessorConnection::isFollowingWorkspace (const juce::Identifier& typeId) const
{
    return workspaceButton.getToggleState() && typeId == getProcessorTypeId();
}

//==============================================================================
void PanelWithProcessorConnection::connectWithUndo (Processor* p, int index)
{
    // A request that arrives while a connection is being made, for instance from content under
    // construction, is dropped and not queued.
    if (changing)
        return;

    rebuildIndexSelector();

    const juce::ScopedValueSetter<bool> svs (changing, true);
    // The action records the old processor and index when it is constructed, so it has to be
    // created before anything is changed.
    auto action = std::make_unique<ProcessorConnection> (this, p, index, getUndoContext());
    auto* mc = getMainController();
    auto* um = mc != nullptr ? mc->getControlUndoManager() : nullptr;

    // During an undo or redo the change is carried out directly, since recording a new action
    // would alter the history being replayed. Otherwise the undo manager takes over ownership of
    // the action.
    if (um == nullptr || um->isPerformingUndoRedo())
        action->perform();
    else
        um->perform (action.release());

    if (index != -1)
        selectIndexItem (index);
}

// Only unregisters from the old processor. rebuildContent(), which the callers run afterwards,
// registers with the new one when it builds content.
void PanelWithProcessorConnection::setConnectedProcessor (Processor* p)
{
    if (auto* old = connectedProcessor.get(); old != nullptr && old != p)
        old->removeDeleteListener (this);

    connectedProcessor = p;
    selectedProcessor = p;
}

void PanelWithProcessorConnection::selectIndexItem (int index)
{
    // Index 0 selects id 2, and -1 selects id 1, "Disconnect". No notification is sent, as it
    // would start another connection through comboBoxChanged().
    indexSelector.setSelectedId (index + firstListItemId, juce::dontSendNotification);
    indexSelector.refreshTickState();
}

void PanelWithProcessorConnection::rebuildContent()
{
    if (processorSelector.getNumItems() == 0)
        rebuildProcessorSelector();

    if (auto* p = selectedProcessor.get())
    {
        // Stays 0, which selects nothing, when the processor's id is not in the list.
        int itemId = 0;

        for (int i = 0; i < processorSelector.getNumItems(); ++i)
            if (processorSelector.getItemText (i) == p->getId())
                itemId = processorSelector.getItemId (i);

        processorSelector.setSelectedId (itemId, juce::dontSendNotification);
    }
    else
    {
        processorSelector.setSelectedId (disconnectItemId, juce::dontSendNotification);
    }

    selectIndexItem (currentIndex);

    auto* p = connectedProcessor.get();

    // A panel that uses an index stays empty until it has one, even with a processor connected.
    if (p == nullptr || (usesIndex() && currentIndex == -1))
    {
        content = nullptr;
    }
    else
    {
        p->addDeleteListener (this);
        // The old content is deleted before its successor is created, so the two never exist side
        // by side.
        content = nullptr;
        content.reset (createContentFor (currentIndex));

        if (content != nullptr)
            addAndMakeVisible (*content);
    }

    // This also gives the new content its bounds, because updateDisplayedTitle() calls resized().
    updateDisplayedTitle();
    onContentChanged();
}

void PanelWithProcessorConnection::updateDisplayedTitle()
{
    const auto custom = getCustomTitle();
    auto text = custom.isNotEmpty() ? custom : FloatingTileContent::getTitle();

    // A custom title is shown alone. The default title gets the processor's id appended, in the
    // form "title: id".
    if (connectedProcessor.get() != nullptr && custom.isEmpty())
        if (auto* selected = selectedProcessor.get())
            text << ": " << selected->getId();

    setDisplayedTitle (text);
    resized();
    repaint();
}

void PanelWithProcessorConnection::rebuildIndexSelector()
{
    // The selection is kept by text, not by number: an entry that moves from position 1 to 0 is
    // found again and selected as id 2 instead of 3. If the text is gone, nothing is selected;
    // currentIndex is not touched either way.
    const auto shownText = indexSelector.getText();
    indexSelector.clear (juce::dontSendNotification);

    juce::StringArray entries;
    listIndexes (entries);

    indexSelector.addItem ("Disconnect", disconnectItemId);

    for (int i = 0; i < entries.size(); ++i)
        indexSelector.addItem (entries[i], firstListItemId + i);

    indexSelector.rebuildPopupMenu();

    if (const int found = entries.indexOf (shownText); found >= 0)
        indexSelector.setSelectedId (found + firstListItemId, juce::dontSendNotification);

    indexSelector.refreshTickState();
}

void PanelWithProcessorConnection::rebuildProcessorSelector()
{
    juce::Component::SafePointer<PanelWithProcessorConnection> safeThis (this);

    if (safeThis == nullptr)
        return;

    // Read before clear() wipes it, so that the same id can be selected again in the new list.
    const auto shownText = processorSelector.getText();
    processorSelector.clear (juce::dontSendNotification);
    processorSelector.addItem ("Disconnect", disconnectItemId);

    juce::StringArray ids;
    listConnectableProcessors (ids);

    for (int i = 0; i < ids.size(); ++i)
        processorSelector.addItem (ids[i], firstListItemId + i);

    if (const int found = ids.indexOf (shownText); found >= 0)
        processorSelector.setSelectedId (found + firstListItemId, juce::dontSendNotification);
}

void PanelWithProcessorConnection::propagateToSiblings (const juce::Identifier& typeId)
{
    auto* tile = getParentTile();
    auto* container = tile != nullptr ? tile->getParentContainer() : nullptr;

    if (container == nullptr)
        return;

    // The search starts at the tile that holds the container, so it covers panels at any depth
    // below it, not just direct neighbours.
    auto* holder = container->getParentTile();

    if (holder == nullptr)
        return;

    // Collected first and connected afterwards: connecting replaces content components, which must
    // not happen while their parents' child lists are being walked. A panel deleted in between
    // turns into a null pointer and is skipped.
    juce::Array<juce::Component::SafePointer<PanelWithProcessorConnection>> panels;

    std::function<void (juce::Component*)> collect = [&] (juce::Component* c)
    {
        for (auto* child : c->getChildren())
        {
            if (auto* panel = dynamic_cast<PanelWithProcessorConnection*> (child); panel != nullptr && panel != this)
                if (panel->getProcessorTypeId() == typeId)
                    panels.add (panel);

            collect (child);
        }
    };

    collect (holder);

    // A sibling keeps its own index, and one that had none (-1) gets 0, the first entry.
    for (auto& panel : panels)
        if (panel != nullptr)
            panel->connectWithUndo (connectedProcessor.get(), juce::jmax (0, panel->getCurrentIndex()));
}

//==============================================================================
void PanelWithProcessorConnection::processorDeleted (Processor* deletedProcessor)
{
    if (deletedProcessor == connectedProcessor.get())
    {
        deletedProcessor->removeDeleteListener (this);

        // The processor has left the tree already: the selector no longer offers it.
        rebuildProcessorSelector();
        connectWithUndo (nullptr, -1);

        // The action keeps the index when the new one is -1; a deleted processor leaves none.
        currentIndex = -1;
        selectIndexItem (currentIndex);
    }
}

void PanelWithProcessorConnection::resized()
{
    // Selectors and button take no room, so the content fills the whole panel. They still carry
    // state: the selected items and the toggle that getDefaultProperty()'s counterpart in
    // toDynamicObject() stores.
    processorSelector.setVisible (false);
    indexSelector.setVisible (false);
    workspaceButton.setVisible (false);

    if (content != nullptr)
    {
        content->setVisible (true);
        content->setBounds (getLocalBounds());
    }
}

void PanelWithProcessorConnection::comboBoxChanged (juce::ComboBox* box)
{
    selectorChanged (box);

    if (box == &processorSelector)
    {
        // The listed indexes belong to the previous processor, so list and index are dropped
        // before the new choice is handled.
        indexSelector.clear (juce::dontSendNotification);
        currentIndex = -1;

        if (box->getSelectedId() == disconnectItemId)
        {
            // Choosing "Disconnect" acts directly and creates no undo action.
            setConnectedProcessor (nullptr);
            rebuildContent();
            return;
        }

        auto* root = getRootProcessor();
        // Only the selection changes here; connectedProcessor follows when the action is
        // performed.
        selectedProcessor = root != nullptr ? findProcessorWithId (root, box->getText()) : nullptr;
        int index = -1;

        if (usesIndex())
        {
            rebuildIndexSelector();
            // A panel with indexes starts at the first entry of the new processor; others pass on
            // -1.
            index = 0;
        }

        connectWithUndo (selectedProcessor.get(), index);
    }
    else if (box == &indexSelector)
    {
        if (box->getSelectedId() == disconnectItemId)
        {
            // Drops only the index. The processor stays connected, so another index can be chosen
            // at once.
            currentIndex = -1;
            rebuildContent();
        }
        else
        {
            // Turns the item id back into a list position: id 5 is index 3.
            connectWithUndo (selectedProcessor.get(), box->getSelectedId() - firstListItemId);
        }

        indexSelector.refreshTickState();
    }
}

} // namespace quor
