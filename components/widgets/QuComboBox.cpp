/*
 * Implements a combo box that can regroup its items into sub-menus, and the version of it that is
 * bound to one processor attribute. The box listens to itself, so a selection arrives in
 * comboBoxChanged: the base part refreshes the sub-menu ticks, then the bound part drives a macro
 * and writes the id. Values from the processor come in through refreshFromAttribute, which selects
 * the id without a notification, so nothing is written back. Ids double as attribute values, so
 * the macro proportion and the text list rely on ids that run from 1 without gaps.
 */
#include "QuComboBox.h"

#include "components/look_and_feel/WidgetColourIds.h"
#include "core/processors/Processor.h"
#include "tools/helpers/PopupMenuFromItems.h"

#include <cmath>

namespace quor
{
namespace
{
bool containsId (const juce::PopupMenu& m, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        const auto& item = it.getItem();

        if (item.subMenu != nullptr ? containsId (*item.subMenu, id) : item.itemID == id)
            return true;
    }

    return false;
}

void tickSubMenus (juce::PopupMenu& m, int selectedId)
{
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
    {
        auto& item = it.getItem();

        if (item.subMenu != nullptr)
        {
            // Assigned for each sub-menu entry, so a tick left from the previous selection is
            // cleared too.
            item.isTicked = containsId (*item.subMenu, selectedId);
            tickSubMenus (*item.subMenu, selectedId);
        }
    }
}
} // namespace

SubmenuComboBox::SubmenuComboBox (const juce::String& name) : juce::ComboBox (name)
{
    addListener (this);
}

SubmenuComboBox::~SubmenuComboBox()
{
    removeListener (this);
}

void SubmenuComboBox::setUseCustomPopup (bool shouldUse)
{
    if (shouldUse == useCustomPopup)
        return;

    useCustomPopup = shouldUse;
    rebuildPopupMenu();
}

void SubmenuComboBox::rebuildPopupMenu()
{
    if (! useCustomPopup)
        return;

    juce::StringArray texts;
    juce::Array<int> ticked;
    const auto selected = getSelectedId();

    for (juce::PopupMenu::MenuItemIterator it (*getRootMenu(), true); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader || item.isSeparator || item.subMenu != nullptr || item.itemID == 0)
            continue;

        // The size before the add is the zero-based number of this item: with two texts collected,
        // the third is recorded as 2.
        if (item.itemID == selected)
            ticked.add (texts.size());

        texts.add (item.text);
    }

    createPopupMenu (*getRootMenu(), texts, ticked);

    // The label shows the item's new text ("Snare" for "Drums::Snare"), so the selection is
    // set again for the box to recognise it.
    if (selected != 0)
        setSelectedId (selected, juce::dontSendNotification);

    refreshTickState();
}

void SubmenuComboBox::createPopupMenu (juce::PopupMenu& root, const juce::StringArray& items, const juce::Array<int>& ticked)
{
    juce::LookAndFeel* laf = nullptr;

    // Climbs from this box to the first component whose look-and-feel is not the JUCE default; laf
    // stays null when there is none.
    for (juce::Component* c = this; c != nullptr && laf == nullptr; c = c->getParentComponent())
        laf = &c->getLookAndFeel() == &juce::LookAndFeel::getDefaultLookAndFeel() ? nullptr : &c->getLookAndFeel();

    root = createPopupMenuFromItems (items, ticked, laf);
}

void SubmenuComboBox::refreshTickState()
{
    tickSubMenus (*getRootMenu(), getSelectedId());
}

void SubmenuComboBox::comboBoxChanged (juce::ComboBox*)
{
    // A change may be reported off the message thread, and the box may be gone by the time the
    // posted call runs; the SafePointer then reads as null.
    juce::Component::SafePointer<SubmenuComboBox> safe (this);
    auto refresh = [safe]
    {
        if (safe != nullptr && safe->usesRebuiltPopup())
            safe->refreshTickState();
    };

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        refresh();
    else
        juce::MessageManager::callAsync (refresh);
}

//==============================================================================
QuComboBox::QuComboBox (const juce::String& nameToUse) : SubmenuComboBox (nameToUse)
{
    addNumberTagTo (*this);
    setWantsKeyboardFocus (false);

    setColour (itemColour1Id, juce::Colour (0x66333333));
    setColour (itemColour2Id, juce::Colour (0xFB111111));
    setColour (itemColour3Id, juce::Colour (0x4CFFFFFF));
    setColour (textColourId, juce::Colour (0xFFFFFFFF));
}

QuComboBox::~QuComboBox()
{
    abortTouch();
    setLookAndFeel (nullptr);
}

void QuComboBox::attachToProcessor (Processor* p, int index, const juce::String& nameToUse)
{
    MacroControlledObject::attachToProcessor (p, index, nameToUse);
    applyGlobalLookAndFeel (*this);
}

void QuComboBox::refreshFromAttribute (juce::NotificationType)
{
    auto* p = getProcessor();

    if (p == nullptr)
        return;

    setEnabled (! isLocked());

    const auto v = p->getAttribute (getAttributeIndex());
    // Set silently, so comboBoxChanged does not write the value back. 2.6 selects id 3; a value
    // that is not finite becomes 0, which clears the selection.
    setSelectedId (std::isfinite (v) ? juce::roundToInt (v) : 0, juce::dontSendNotification);
}

juce::NormalisableRange<double> QuComboBox::getAttributeRange() const
{
    juce::NormalisableRange<double> r;
    r.start = 1.0;
    // An empty box gives an end of 0, below the start, so callers must compare both before
    // dividing.
    r.end = (double) getNumItems();
    r.interval = 1.0;
    return r;
}

ValueToTextConverter QuComboBox::getTextConverter() const
{
    ValueToTextConverter c;
    c.active = true;
    // Takes index 0, so that the item with id 1 is found at index 1.
    c.itemList.add ("Nothing");

    for (juce::PopupMenu::MenuItemIterator it (*const_cast<QuComboBox*> (this)->getRootMenu(), true); it.next();)
        if (it.getItem().itemID != 0)
            c.itemList.add (it.getItem().text);

    return c;
}

void QuComboBox::comboBoxChanged (juce::ComboBox* b)
{
    SubmenuComboBox::comboBoxChanged (b);

    const auto id = getSelectedId();

    if (id == 0)
        return;

    // With five items, id 2 gives (2 - 1) / (5 - 1) = 0.25. With one item the range has no width,
    // and 0 is used instead of dividing by zero.
    const auto r = getAttributeRange();
    driveMacro (r.end > r.start ? ((double) id - r.start) / (r.end - r.start) : 0.0);

    if (! connectToLearningMacro())
        setAttributeUndoable ((float) id);
}

void QuComboBox::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
    {
        openLearnMenu();
        return;
    }

    connectToLearningMacro();
    startTouch (e.getPosition());
    SubmenuComboBox::mouseDown (e);
}

void QuComboBox::mouseUp (const juce::MouseEvent& e)
{
    abortTouch();
    SubmenuComboBox::mouseUp (e);
}

void QuComboBox::resized()
{
    if (getWidth() > 0 && getHeight() > 0)
        SubmenuComboBox::resized();

    updateNumberTagBounds();
}

} // namespace quor
