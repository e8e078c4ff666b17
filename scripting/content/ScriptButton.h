#pragma once

#include "scripting/content/PooledImageSlot.h"
#include "scripting/content/ScriptComponent.h"

namespace quor
{

/** The script switch ("ScriptButton", made by Content.addButton): value 0 or 1, an optional
    radio group (setting one button of a group clears the others, see the content holder)
    and "Off"/"On" texts for its host parameter.

    Properties 27 to 35 follow the base ids. Threads: as ScriptComponent; the radio group is
    mirrored into an atomic for host and audio threads.
*/
class ScriptButton : public NamedScriptComponent<ScriptButton>
{
public:
    enum Properties
    {
        filmstripImage = numBaseProperties, numStrips, isVertical, scaleFactor, radioGroup, isMomentary,
        enableMidiLearn, setValueOnClick, mouseCursor, numButtonProperties
    };

    ScriptButton (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                  const juce::Identifier& name, int x, int y);

    static constexpr const char* typeName = "ScriptButton";

    bool canBeHostParameter() const override { return true; }
    void hideUnusedProperties() override;
    ValueToTextConverter getValueToTextConverter() const override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;
    void restoreDefaultValue() override;
    void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                               juce::NotificationType notification) override;

    juce::var getPopupData() const { return popupData; }
    juce::Rectangle<int> getPopupPosition() const { return popupPosition; }

    /** The skin filmstripImage names, loaded from the image pool (null: the default look).
        Any thread. */
    juce::Image getFilmstripImage() const { return filmstrip.get(); }

private:
    PooledImageSlot filmstrip;
    juce::var popupData;
    juce::Rectangle<int> popupPosition;
};

} // namespace quor
