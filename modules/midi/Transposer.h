#pragma once

#include "core/processors/MidiProcessor.h"
#include "modules/AttributeState.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace quor
{

/** "Transposer": a MIDI processor that moves every note by "TransposeAmount" semitones.

    It adds the amount to the event's transpose amount (the field the synths add to the note
    number when they choose sounds, compute the pitch and write MIDI out), so the note number
    itself and the event id stay as they were. The sum is limited to -127 ... 127.

    A note-off gets the amount its note-on got (per channel and note number), not the amount
    set now: turning the control while a key is held still ends the note that sounds.

    Attribute: 0 "TransposeAmount", whole semitones -24 ... 24 (truncated, limited; default 0;
    non-finite values are ignored).

    Thread contract: the amount is an atomic set on the message or scripting thread and read
    per event on the audio thread; the table of the held notes' amounts belongs to the audio
    thread (inside the MIDI chain's processing).
*/
class Transposer : public WithNumericAttributeState<Transposer, MidiProcessor, attribute_state::Missing::defaultValue>
{
public:
    static inline const juce::Identifier typeId { "Transposer" };
    static constexpr int maxAmount = 24;

    enum Parameters
    {
        TransposeAmount = 0,
        numParameters
    };

    Transposer (MainController* mc, const juce::String& id);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Transposer"; }
    juce::String getDescription() const override { return "Transposes every note by a number of semitones."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int) const override { return 0.0f; }
    void setAttributeDirect (int index, float value) override;

    void processQuorEvent (QuorEvent& e) override;

private:
    static int slotOf (const QuorEvent& e) noexcept { return ((e.getChannel() - 1) & 15) * 128 + (e.getNoteNumber() & 127); }

    std::atomic<int> amount { 0 };
    std::array<int8_t, 16 * 128> heldAmounts {}; // the amount each held note-on got
};

} // namespace quor
