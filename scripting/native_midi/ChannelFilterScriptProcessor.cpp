#include "scripting/native_midi/ChannelFilterScriptProcessor.h"

#include "scripting/content/ScriptSlider.h"
#include "scripting/content/ScriptingApiContent.h"

namespace quor
{

ChannelFilterScriptProcessor::ChannelFilterScriptProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth)
    : HardcodedScriptProcessor (mc, id, ownerSynth)
{
}

void ChannelFilterScriptProcessor::initialise()
{
    HardcodedScriptProcessor::initialise();
    followMpeState (getMainController());
}

void ChannelFilterScriptProcessor::onInit()
{
    content->setHeight (50);

    channelKnob = addKnob ("channelNumber", 0, 0);
    setProperty (channelKnob, "text", "MIDI Channel");

    mpeStartKnob = addKnob ("mpeStart", 150, 0);
    setProperty (mpeStartKnob, "width", 170);
    setProperty (mpeStartKnob, "text", "MPE Start Channel");

    mpeEndKnob = addKnob ("mpeEnd", 340, 0);
    setProperty (mpeEndKnob, "width", 170);
    setProperty (mpeEndKnob, "text", "MPE End Channel");

    if (auto* k = dynamic_cast<ScriptSlider*> (channelKnob))
        k->setRange (1.0, 16.0, 1.0);

    for (auto* c : { mpeStartKnob, mpeEndKnob })
        if (auto* k = dynamic_cast<ScriptSlider*> (c))
            k->setRange (2.0, 16.0, 1.0);

    if (mpeEndKnob != nullptr)
        mpeEndKnob->setValue (16.0); // a number like every restored value

    channel.store (1);

    // Until a knob changes, the set is 2 to 16 without channel 1.
    mpeChannels.store (makeChannelMask (2, 16));
}

juce::uint32 ChannelFilterScriptProcessor::makeChannelMask (int first, int last) noexcept
{
    juce::uint32 mask = 0;

    for (int c = juce::jmax (1, first); c <= juce::jmin (16, last); ++c)
        mask |= (1u << c);

    return mask;
}

bool ChannelFilterScriptProcessor::passes (int eventChannel) const noexcept
{
    if (eventChannel < 1 || eventChannel > 16)
        return false;

    if (isMpeEnabled())
        return (mpeChannels.load() & (1u << eventChannel)) != 0;

    return eventChannel == channel.load();
}

void ChannelFilterScriptProcessor::filterCurrentEvent()
{
    if (! passes (Message->getChannel()))
        Message->ignoreEvent (true);
}

void ChannelFilterScriptProcessor::onControl (ScriptComponent* component, const juce::var& value)
{
    if (component == channelKnob)
    {
        channel.store (toBoundedInt (value, 1, 16, 1));
        return;
    }

    if (component != mpeStartKnob && component != mpeEndKnob)
        return;

    const int first = toBoundedInt (mpeStartKnob->getValue(), 1, 16, 2);
    const int last = toBoundedInt (mpeEndKnob->getValue(), 1, 16, 16);

    // An end below the start leaves channel 1 alone.
    mpeChannels.store (makeChannelMask (first, last) | makeChannelMask (1, 1));
}

} // namespace quor
