#pragma once

#include "scripting/content/ComplexDataScriptComponent.h"

namespace quor
{

class SliderPackData;

/** The script slider pack ("ScriptSliderPack", made by Content.addSliderPack): a row of
    sliders over a slider pack (data type 1): its own, a module's (processorId plus
    "SliderPackIndex"), or one chosen by registerAtParent or referToData.

    Properties after the base ids: 27 sliderAmount, 28 stepSize, 29 flashActive, 30
    showValueOverlay, 31 SliderPackIndex (the slot), 32 mouseUpCallback, 33
    stepSequencerMode. The range, step, default value, count and flags go to the bound
    pack first; parameterId is never stored.

    The component's stored value is the index of the slider that changed last (-1: all);
    getValue gives the bound pack's value buffer. A content change of the bound pack runs
    the control callback with that index from the content's next delivery tick (message
    thread): the pack delivers its events under its own locks, and the callback takes the
    script lock, which a compile holds while it makes data objects (calling it from the
    event would order the two locks both ways). changed() itself calls at once.

    Threads: as ComplexDataScriptComponent; the pack guards its values with its lock.
*/
class ScriptSliderPack : public NamedScriptComponent<ScriptSliderPack, ComplexDataScriptComponent>
{
public:
    enum Properties
    {
        sliderAmount = numBaseProperties, stepSize, flashActive, showValueOverlay, SliderPackIndex,
        mouseUpCallback, stepSequencerMode, numSliderPackProperties
    };

    ScriptSliderPack (ProcessorWithScriptingContent* owner, ScriptingApi::Content* content,
                      const juce::Identifier& name, int x, int y);
    ~ScriptSliderPack() override;

    static constexpr const char* typeName = "ScriptSliderPack";

    int getSlotPropertyIndex() const override { return SliderPackIndex; }

    SliderPackData* getSliderPackData() const;

    void handlePropertyChange (const juce::Identifier& id, const juce::var& newValue,
                               juce::NotificationType notification) override;
    juce::StringArray getPropertyOptions (const juce::Identifier& id) const override;

    void restoreDefaultValue() override;
    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

    /** The owning module's control callback at once, on the calling thread. */
    void changed() override;

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue) override;

    bool hasDeferredRequest() const override { return dataCallbackPending.load(); }
    void deliverDeferredRequest() override;

    void setSliderAtIndex (int index, double value);
    double getSliderValueAt (int index);
    void setAllValues (const juce::var& value);
    void setAllValuesWithUndo (const juce::var& value);
    int getNumSliders() const;
    void setWidthArray (const juce::var& widths);
    juce::var getWidthArray() const { return widthArray; }
    void setAllValueChangeCausesCallback (bool shouldCauseCallback) { allValueChangeCausesCallback = shouldCauseCallback; }

    /** The index of the slider that changed last (-1: all), or the last value set. */
    juce::var getStoredValue() const;

private:
    juce::var widthArray;
    bool allValueChangeCausesCallback = false;
    mutable juce::SpinLock storedLock;
    juce::var storedValue { 0 };
    std::atomic<bool> dataCallbackPending { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptSliderPack)
};

} // namespace quor
