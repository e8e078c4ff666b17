/*
 * Builds the one-knob interface and turns each value the knob delivers into a whole channel number
 * for the event callbacks.
 */
#include "scripting/native_midi/ChannelSetterScriptProcessor.h"

#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptingApiContent.h"

namespace quor
{

ChannelSetterScriptProcessor::ChannelSetterScriptProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth)
    : HardcodedScriptProcessor (mc, id, ownerSynth)
{
}

void ChannelSetterScriptProcessor::onInit()
{
    content->setHeight (50);

    auto* knob = addKnob ("channelNumber", 0, 0);
    setProperty (knob, "text", "MIDI Channel");

    if (knob != nullptr)
        knob->setRange (1.0, 16.0, 1.0);

    // A restore runs this again and then delivers the knob's value, which replaces the 1.
    channel.store (1);
}

void ChannelSetterScriptProcessor::onControl (ScriptComponent*, const juce::var& value)
{
    channel.store (toBoundedInt (value, 1, 16, 1));
}

} // namespace quor
