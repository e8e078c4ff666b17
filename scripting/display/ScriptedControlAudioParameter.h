#pragma once

#include "scripting/content/ScriptComponent.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/events/LockfreeAsyncUpdater.h"
#include "tools/text/ValueTextReading.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quor
{

/** The host parameter of one script control marked isPluginParameter.

    Identity: parameter ID is the component's name; the name is its "pluginParameterName",
    or the name when that is empty. The range (min, max, step, skew from "middlePosition"),
    the type, the value texts, items and meta flag are taken once, at creation. A slider
    with a few whole steps whose script set a value popup function (a selector) reads the
    function's text at each step then, and the host shows those words; other sliders show
    numbers.

    Host to script: setValue snaps the host's value into the range and sets the control
    through the content holder (setComponentValue), with the holder's applyingHostValue flag
    set for that call so the change is not sent back, then sends the change message of the
    control's attribute through the script processor's dispatch source (asynchronous). The snapped value is remembered: the same value
    again (the host echoing a change we sent) is not applied a second time.

    Script to host: the holder calls updateHostValue; on the audio thread or inside a
    script's changed() the value is kept as pending and a lock-free trigger sends it from
    the message thread (the last pending pair wins); elsewhere it is sent at once as a
    begin/set/end gesture. The value that will come back is recorded before the host is
    told.

    Threads: setValue and getValue on any host thread; updateHostValue from any thread
    (audio included: atomics and one atomic store only); construction on the message thread.
*/
class ScriptedControlAudioParameter : public juce::AudioProcessorParameterWithID,
                                      public ValueTextReading,
                                      private LockfreeAsyncUpdater
{
public:
    enum class Type { Slider = 0, Button, ComboBox, Panel, Other };

    ScriptedControlAudioParameter (ScriptComponent& component, juce::AudioProcessor* plugin,
                                   ProcessorWithScriptingContent* holder, int index);
    ~ScriptedControlAudioParameter() override;

    /** Why the component cannot be a host parameter (min >= max, non-finite range, wrong
        type); ok when it can. */
    static juce::Result checkComponent (ScriptComponent& component);

    float getValue() const override;
    void setValue (float newValue) override;
    /** With a default user preset: the value it holds for the control (0 when none);
        otherwise the control's "defaultValue" at creation. Normalised to 0..1. */
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    /** A slider's suffix, where no value converter writes the unit into the text itself; empty
        for the converter modes and every other type. */
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override { return false; }
    bool isBoolean() const override { return false; }
    bool isOrientationInverted() const override { return false; }
    bool isAutomatable() const override { return true; }
    bool isMetaParameter() const override { return metaParameter; }
    Category getCategory() const override { return genericParameter; }
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    /** readValueFromText's value; the current value for text it cannot read. */
    float getValueForText (const juce::String& text) const override;

    /** The value the whole text names: one of the words the parameter shows (a selector's, a
        button's On and Off, an item) or a number, optionally followed by the slider's suffix, with
        nothing else around it but blanks. A number outside the range is clamped. Nothing for any
        other text ("nan", "3,5", "12 dB dB", ""). With a value converter, the converter reads
        only the texts it shows (ValueToTextConverter::readShownText), the suffix as a unit. */
    std::optional<float> readValueFromText (const juce::String& text) const override;

    /** A gesture (begin, set, end) for the host index with the plain value. */
    void setParameterNotifyingHost (int hostIndex, float plainValue);

    /** Sends the plain value to the host now, or later from the message thread. */
    void updateHostValue (int hostIndex, float plainValue, bool deferred);

    /** A user's gesture on the control's widget (a knob drag): the changes it sends reach the
        host inside one gesture, begun by the first begin and ended by the matching end.
        Message thread. */
    void beginUserGesture();
    void endUserGesture();
    bool isInUserGesture() const noexcept { return userGestureDepth.load() > 0; }

    /** The plug-in's parameter of the named control, or null. */
    static ScriptedControlAudioParameter* findFor (juce::AudioProcessor* plugin, const juce::Identifier& componentName);

    const juce::Identifier& getComponentName() const noexcept { return componentName; }
    Type getType() const noexcept { return type; }
    const juce::NormalisableRange<float>& getRange() const noexcept { return range; }
    int getComponentIndex() const noexcept { return componentIndex; }

private:
    void handleAsyncUpdate() override;
    float snapped (float normalisedValue) const;
    int stepIndexOf (float plainValue) const;

    const juce::Identifier componentName;
    ValueToTextConverter converter;
    juce::NormalisableRange<float> range;
    Type type = Type::Other;
    juce::AudioProcessor* const plugin;
    juce::WeakReference<ProcessorWithScriptingContent> holder;
    const int componentIndex;
    juce::String suffix;
    juce::StringArray items;
    juce::StringArray stepTexts; // a selector's words, one per step (empty for other controls)
    bool metaParameter = false;
    float defaultNormalised = 0.0f;
    double panScale = 1.0;

    std::atomic<float> pendingValue { 0.0f };
    std::atomic<int> pendingHostIndex { -1 };
    std::atomic<float> lastAppliedValue { -1.0f };
    std::atomic<bool> hasAppliedValue { false };
    std::atomic<int> userGestureDepth { 0 };
};

/** Makes one parameter per control of the holder's content whose isPluginParameter is set
    and whose type can be a host parameter, in component order, and adds them to the
    plug-in; the holder then reports control changes to the plug-in. Controls whose range
    cannot be one (see checkComponent) get no parameter; their errors come back. */
juce::StringArray addParametersForContent (juce::AudioProcessor& plugin, ProcessorWithScriptingContent& holder);

} // namespace quor
