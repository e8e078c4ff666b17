#pragma once

#include "components/widgets/MacroControlledObject.h"
#include "components/widgets/TouchAndHoldComponent.h"

namespace quor
{

/** A combo box whose popup can group items into sub-menus. With the custom popup on
    (setUseCustomPopup, the script's "useCustomPopup"), the item texts are read as the
    markup of createPopupMenuFromItems ("Group::Item", "**Header**", "___"), the menu is
    rebuilt from them, and every sub-menu that holds the selected item is shown ticked.
    Message thread only.
*/
class SubmenuComboBox : public juce::ComboBox,
                        public juce::ComboBox::Listener
{
public:
    explicit SubmenuComboBox (const juce::String& name);
    ~SubmenuComboBox() override;

    void setUseCustomPopup (bool shouldUse);
    bool usesRebuiltPopup() const noexcept { return useCustomPopup; }

    /** Rebuilds the menu from the texts of its items (only with the custom popup on). */
    void rebuildPopupMenu();

    /** Ticks every sub-menu entry that holds the selected id, at any depth. */
    void refreshTickState();

    /** Replaces the root menu with one built from the texts; ticked holds zero-based numbers. */
    virtual void createPopupMenu (juce::PopupMenu& root, const juce::StringArray& items, const juce::Array<int>& ticked);

    void comboBoxChanged (juce::ComboBox*) override;

private:
    bool useCustomPopup = false;
};

/** The combo box of script interfaces, bound to one processor attribute: the selected item
    id is the attribute value (rounded; a value that matches no item, or is not finite,
    leaves nothing selected). A selection writes the id as one undoable step and moves a
    controlling macro by the id's proportion in 1 .. number of items (0 for one item). A
    selection of id 0 is not written. A press with another than the left button only opens
    the (empty) learn menu. Message thread only.
*/
class QuComboBox : public SubmenuComboBox,
                   public MacroControlledObject,
                   public TouchAndHoldComponent
{
public:
    explicit QuComboBox (const juce::String& name);
    ~QuComboBox() override;

    void attachToProcessor (Processor* p, int attributeIndex, const juce::String& name) override;
    void refreshFromAttribute (juce::NotificationType n) override;
    juce::NormalisableRange<double> getAttributeRange() const override;
    ValueToTextConverter getTextConverter() const override;
    void onTouchAndHold (juce::Point<int>) override { openLearnMenu(); }

    void comboBoxChanged (juce::ComboBox*) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuComboBox)
};

} // namespace quor
