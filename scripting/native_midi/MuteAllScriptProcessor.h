#pragma once

#include "scripting/native_midi/HardcodedScriptProcessor.h"
#include "scripting/native_midi/NativeMidiTypes.h"

#include <array>
#include <atomic>

namespace quor
{

/** The note-on muter ("MidiMuter"): with "ignoreButton" on, note-ons are swallowed; note-offs
    too, except (with "fixStuckNotes" on) the note-off of a key that was pressed before: that
    one passes, so no note hangs. Controllers and all other events always pass.

    Threads: onControl (any thread) stores the two switches in atomics; the set of pressed
    keys (128 bits, 0 ... 127; higher numbers are never pressed) is written by the audio
    thread only, with atomic words so that onInit may clear it.
*/
class MuteAllScriptProcessor : public HardcodedScriptProcessor
{
public:
    MuteAllScriptProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth);

    QUOR_DECLARE_NATIVE_MIDI_TYPE (native_midi::TypeIndex::midiMuter)

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onControl (ScriptComponent* component, const juce::var& value) override;

private:
    bool isPressed (int note) const noexcept;
    void setPressed (int note, bool pressed) noexcept;

    ScriptComponent* ignoreButton = nullptr;
    ScriptComponent* fixStuckNotesButton = nullptr;
    std::atomic<bool> ignore { false }, fixStuckNotes { false };
    std::array<std::atomic<juce::uint64>, 2> pressedNotes {};
};

} // namespace quor
