#pragma once

#include "core/processors/MidiProcessor.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"

namespace quor
{

/** A MIDI processor with a script interface: the base of the script MIDI processor and of
    the natively written MIDI processors. Its attributes are the interface's controls, by
    index.

    getControlValue, setControlValue and getControlDefaultValue are virtual: the script
    processor answers from its content's component list; a processor without content
    answers 1.0 (value) and 0 (default) and ignores writes.

    Threads: currentEvent belongs to the audio thread (or the scripting thread in deferred
    mode); attributes follow the content holder's rules.
*/
class ScriptBaseMidiProcessor : public MidiProcessor,
                                public ProcessorWithScriptingContent
{
public:
    ScriptBaseMidiProcessor (MainController* mc, const juce::String& id) : MidiProcessor (mc, id) {}
    ~ScriptBaseMidiProcessor() override { masterReference.clear(); }

    float getAttribute (int index) const override { return getControlValue (index); }
    void setAttributeDirect (int index, float newValue) override { setControlValue (index, newValue); }
    float getDefaultValue (int index) const override { return getControlDefaultValue (index); }

    /** Attributes are named by their controls' names, so a stored MIDI automation or macro
        target ("Attribute" = "knbMix") finds its control again. */
    juce::Identifier getAttributeId (int index) const override { return getComponentNameForIndex (index); }
    int getAttributeIndex (const juce::Identifier& id) const override { return getComponentIndexForName (id); }

    /** The event being processed; null outside event processing. */
    const QuorEvent* getCurrentEvent() const noexcept { return currentEvent; }

    // Content hooks: the value of the control at the index of the content's component list.
    virtual float getControlValue (int /*index*/) const { return 1.0f; }
    virtual void setControlValue (int /*index*/, float /*value*/) {}
    virtual float getControlDefaultValue (int /*index*/) const { return 0.0f; }

protected:
    QuorEvent* currentEvent = nullptr;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptBaseMidiProcessor)
};

} // namespace quor
