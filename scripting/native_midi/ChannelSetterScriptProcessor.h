#pragma once

#include "scripting/native_midi/HardcodedScriptProcessor.h"
#include "scripting/native_midi/NativeMidiTypes.h"

#include <atomic>

namespace quor
{

/** Moves every note and controller event to the channel of its "channelNumber" knob
    (1 ... 16). Other event types pass unchanged.

    Threads: onControl (any thread) stores the channel in an atomic that the audio thread
    reads.
*/
class ChannelSetterScriptProcessor : public HardcodedScriptProcessor
{
public:
    ChannelSetterScriptProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth);

    QUOR_DECLARE_NATIVE_MIDI_TYPE (native_midi::TypeIndex::channelSetter)

protected:
    void onInit() override;
    void onNoteOn() override { Message->setChannel (channel.load()); }
    void onNoteOff() override { Message->setChannel (channel.load()); }
    void onController() override { Message->setChannel (channel.load()); }
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    std::atomic<int> channel { 1 };
};

} // namespace quor
