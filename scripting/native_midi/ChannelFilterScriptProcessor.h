#pragma once

#include "scripting/native_midi/HardcodedScriptProcessor.h"
#include "scripting/native_midi/MpeStateFollower.h"
#include "scripting/native_midi/NativeMidiTypes.h"

#include <atomic>

namespace quor
{

/** Lets through the notes and controllers of one channel and swallows those of the others;
    with MPE on, the channels of the MPE set pass instead. The set is 2 to 16 until "mpeStart"
    or "mpeEnd" changes (or a restore runs onControl); then it is mpeStart ... mpeEnd plus
    channel 1. Channels outside 1 ... 16 never pass. Other event types pass unchanged.

    Threads: onControl (any thread) stores the channel and the set (a 17-bit mask) in atomics
    that the audio thread reads; the MPE state comes from MpeStateFollower.
*/
class ChannelFilterScriptProcessor : public HardcodedScriptProcessor,
                                     public MpeStateFollower
{
public:
    ChannelFilterScriptProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth);

    QUOR_DECLARE_NATIVE_MIDI_TYPE (native_midi::TypeIndex::channelFilter)

    /** onInit, then the registration with the controller's MPE data (which reports the
        current state at once). */
    void initialise() override;

    /** Whether an event on the channel passes now. Any thread. */
    bool passes (int channel) const noexcept;

protected:
    void onInit() override;
    void onNoteOn() override { filterCurrentEvent(); }
    void onNoteOff() override { filterCurrentEvent(); }
    void onController() override { filterCurrentEvent(); }
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    void filterCurrentEvent();
    static juce::uint32 makeChannelMask (int first, int last) noexcept;

    ScriptComponent* channelKnob = nullptr;
    ScriptComponent* mpeStartKnob = nullptr;
    ScriptComponent* mpeEndKnob = nullptr;

    std::atomic<int> channel { 1 };
    std::atomic<juce::uint32> mpeChannels { 0 }; // bit n: channel n passes with MPE on
};

} // namespace quor
