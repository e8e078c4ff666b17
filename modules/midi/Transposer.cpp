/*
 * Adds a semitone offset to note events and remembers it per channel and note, so the note-off is
 * shifted by what its note-on got.
 */
#include "modules/midi/Transposer.h"

#include <cmath>

namespace quor
{

Transposer::Transposer (MainController* mc, const juce::String& id) : WithNumericAttributeState (mc, id)
{
    parameterNames.add ("TransposeAmount");
    updateParameterSlots();
}

float Transposer::getAttribute (int index) const
{
    return index == TransposeAmount ? (float) amount.load() : 0.0f;
}

void Transposer::setAttributeDirect (int index, float value)
{
    if (index != TransposeAmount || ! std::isfinite (value))
        return;

    // Limiting comes before the cast, which cuts toward zero: 30.7 gives 24 and -3.9 gives -3.
    amount.store ((int) juce::jlimit ((float) -maxAmount, (float) maxAmount, value));
}

void Transposer::processQuorEvent (QuorEvent& e)
{
    if (e.isNoteOn())
    {
        const int a = amount.load();
        heldAmounts[(size_t) slotOf (e)] = (int8_t) a;
        e.setTransposeAmount (juce::jlimit (-127, 127, e.getTransposeAmount() + a));
    }
    else if (e.isNoteOff())
    {
        auto& held = heldAmounts[(size_t) slotOf (e)];
        e.setTransposeAmount (juce::jlimit (-127, 127, e.getTransposeAmount() + held));
        // Clearing the slot makes a repeated note-off add 0.
        held = 0;
    }
}

} // namespace quor
