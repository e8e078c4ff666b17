#pragma once

#include "scripting/content/ScriptComponent.h"

namespace quor
{

/** The script label ("ScriptLabel", made by Content.addLabel): its value is its text, which
    restores keep as text. Not saved in presets by default, never a host parameter.

    Properties 27 to 33 follow the base ids. Threads: as ScriptComponent.
*/
class ScriptLabel : public ScriptComponent
{
public:
    enum Properties
    {
        fontName = numBaseProperties, fontSize, fontStyle, alignment, editable, multiline, updateEachKey,
        numLabelProperties
    };

    ScriptLabel (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                 const juce::Identifier& name, int x, int y);

    static const juce::Identifier& getStaticObjectName();
    juce::Identifier getObjectName() const override { return getStaticObjectName(); }

    void hideUnusedProperties() override;
    bool canBeClicked() const override { return ScriptComponent::canBeClicked() && (bool) getPropertyValueAt (editable); }

    /** The text is the value: getValue reads "text", setValue stores it. */
    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;
    void restoreDefaultValue() override { setValue (getName().toString()); }
};

} // namespace quor
