#pragma once

#include "components/widgets/QuComboBox.h"

namespace quor
{

/** The index selector of processor-connected panels: with at least minItemsForGroups items
    its popup menu groups the entries. "Disconnect" comes first; texts that start with "on"
    (script callbacks) go into a sub-menu "Callbacks"; the rest follow sorted ignoring case,
    a text "Group/Name" inside a sub-menu "Group". Every entry keeps the item id of the text
    it came from, so choosing in a sub-menu selects what the flat list would. Shorter lists
    keep the flat menu. Message thread only.
*/
class IndexComboBox : public SubmenuComboBox
{
public:
    static constexpr int minItemsForGroups = 8;

    explicit IndexComboBox (const juce::String& name) : SubmenuComboBox (name) {}

    /** Switches the grouped menu on or off (the connected panels switch it on). */
    void setUseGroupedPopup (bool shouldUse);
    bool usesGroupedPopup() const noexcept { return useGroupedPopup; }

    /** The list of menu texts for the item texts (see the class note); "::" marks a sub-menu. */
    static juce::StringArray getGroupedMenuTexts (const juce::StringArray& itemTexts);

    void createPopupMenu (juce::PopupMenu& root, const juce::StringArray& items, const juce::Array<int>& ticked) override;

private:
    bool useGroupedPopup = false;
};

} // namespace quor
