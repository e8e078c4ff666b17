#pragma once

#include "scripting/content/ScriptComponent.h"

namespace quor
{

/** The script label ("ScriptLabel", made by Content.addLabel): its value is its text, which
    restores keep as text. Not saved in presets by default, never a host parameter.

    Properties 27 to 33 follow the base ids. Threads: as ScriptComponent.
*/
class ScriptLabel : public NamedScriptComponent<ScriptLabel>
{
public:
    enum Properties
    {
        fontName = numBaseProperties, fontSize, fontStyle, alignment, editable, multiline, updateEachKey,
        numLabelProperties
    };

    ScriptLabel (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                 const juce::Identifier& name, int x, int y);

    static constexpr const char* typeName = "ScriptLabel";

    void hideUnusedProperties() override;
    bool canBeClicked() const override { return ScriptComponent::canBeClicked() && (bool) getPropertyValueAt (editable); }

    /** The text is the value: getValue reads "text"; setValue accepts only texts (others are
        ignored) and stores them without notification. */
    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;
    void restoreDefaultValue() override { setValue (juce::String()); }

    void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                               juce::NotificationType notification) override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& controlTree) override;
};

} // namespace quor
