#pragma once

#include "scripting/content/ScriptComponent.h"

namespace quor
{

/** The script combo box ("ScriptComboBox", made by Content.addComboBox): its value is the
    1-based number of the chosen item of its "items" text (one item per line); "max" follows
    the item count, so its host parameter has one step per item.

    Properties 27 to 33 follow the base ids; "items" is applied before the others when
    properties come from an object. Threads: as ScriptComponent.
*/
class ScriptComboBox : public NamedScriptComponent<ScriptComboBox>
{
public:
    enum Properties
    {
        items = numBaseProperties, fontName, fontSize, fontStyle, enableMidiLearn, popupAlignment,
        useCustomPopup, numComboBoxProperties
    };

    ScriptComboBox (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                    const juce::Identifier& name, int x, int y);

    static constexpr const char* typeName = "ScriptComboBox";

    bool canBeHostParameter() const override { return true; }
    void hideUnusedProperties() override;
    ValueToTextConverter getValueToTextConverter() const override;
    void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                               juce::NotificationType notification) override;
    void restoreDefaultValue() override;

    /** The "items" text split at line feeds, blank entries removed. */
    juce::StringArray getItemList() const;

    /** Appends an item line (at most 128 characters); "min" becomes 1 and "max" the item count. */
    void addItem (const juce::String& itemName);

    /** The chosen item's text ("" for 0, "No options" out of range); custom-popup headers and
        separators are skipped and "group::name" entries give the name. */
    juce::String getItemText() const;

    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    juce::Array<std::pair<int, juce::var>> getLinkedPropertyDefaults() const override;
};

} // namespace quor
