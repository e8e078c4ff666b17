/*
 * Turns a flat popup menu into a grouped one whose entries keep the flat menu's item ids.
 * createPopupMenu records each id under its menu text, has the base class build the menu from the
 * regrouped texts, and lets assignIds put the recorded ids back. The text is the only link between
 * the two menus, so menuTextFor has to be applied the same way on both sides.
 */
#include "components/widgets/IndexComboBox.h"

#include <map>

namespace quor
{

namespace
{
const juce::String disconnectText ("Disconnect");

juce::String menuTextFor (const juce::String& itemText)
{
    if (itemText.startsWith ("on"))
        return "Callbacks::" + itemText;

    return itemText.contains ("/") ? itemText.replace ("/", "::") : itemText;
}

/** Gives every item the id its full menu text (sub-menu names and the item, joined by
    "::") had in the flat list. */
void assignIds (juce::PopupMenu& menu, const juce::String& path, const std::map<juce::String, int>& ids)
{
    // The iterator stays on one level (false) because the recursion has to build up the path: item
    // "Gain" in sub-menu "Mixer" is looked up as "Mixer::Gain". An item with no recorded id keeps
    // the one it has.
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        auto& item = it.getItem();
        const auto fullText = path.isEmpty() ? item.text : path + "::" + item.text;

        if (item.subMenu != nullptr)
            assignIds (*item.subMenu, fullText, ids);
        else if (auto found = ids.find (fullText); found != ids.end())
            item.itemID = found->second;
    }
}
} // namespace

void IndexComboBox::setUseGroupedPopup (bool shouldUse)
{
    useGroupedPopup = shouldUse;
    setUseCustomPopup (shouldUse);
}

juce::StringArray IndexComboBox::getGroupedMenuTexts (const juce::StringArray& itemTexts)
{
    juce::StringArray callbacks, others;

    for (auto& t : itemTexts)
    {
        if (t.startsWith ("on"))
            callbacks.add (menuTextFor (t));
        else if (t != disconnectText)
            others.add (menuTextFor (t));
    }

    others.sort (true);

    juce::StringArray list { disconnectText };
    list.addArray (callbacks);
    list.addArray (others);
    return list;
}

void IndexComboBox::createPopupMenu (juce::PopupMenu& root, const juce::StringArray& items, const juce::Array<int>& ticked)
{
    if (! useGroupedPopup || items.size() < minItemsForGroups)
        return;

    // The flat list's ids by menu text, read before the menu is replaced.
    std::map<juce::String, int> ids;

    for (juce::PopupMenu::MenuItemIterator it (root, true); it.next();)
    {
        const auto& item = it.getItem();

        // Items without an id cannot be chosen and are left out; emplace keeps the first id when
        // two items share a text.
        if (item.subMenu == nullptr && item.itemID != 0)
            ids.emplace (menuTextFor (item.text), item.itemID);
    }

    const auto texts = getGroupedMenuTexts (items);
    juce::Array<int> tickedTexts;

    // Ticks arrive as indices into items, but regrouping changes the order, so each is found again
    // by its text.
    for (auto i : ticked)
        tickedTexts.add (texts.indexOf (menuTextFor (items[i])));

    SubmenuComboBox::createPopupMenu (root, texts, tickedTexts);
    assignIds (root, {}, ids);
}

} // namespace quor
