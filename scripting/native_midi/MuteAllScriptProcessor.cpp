/*
 * Swallows note events while the ignore switch is on and keeps a set of held keys, updated whether
 * or not the events pass. A note-off consults that set to decide whether it may go through.
 */
#include "scripting/native_midi/MuteAllScriptProcessor.h"

#include "scripting/content/ScriptButton.h"

namespace quor
{

MuteAllScriptProcessor::MuteAllScriptProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth)
    : HardcodedScriptProcessor (mc, id, ownerSynth)
{
}

void MuteAllScriptProcessor::onInit()
{
    ignoreButton = addButton ("ignoreButton", 10, 0);
    setProperty (ignoreButton, "text", "Ignore all events");

    fixStuckNotesButton = addButton ("fixStuckNotes", 140, 0);
    setProperty (fixStuckNotesButton, "text", "Fix stuck notes");

    ignore.store (false);
    fixStuckNotes.store (false);

    for (auto& word : pressedNotes)
        word.store (0);
}

bool MuteAllScriptProcessor::isPressed (int note) const noexcept
{
    if (! juce::isPositiveAndBelow (note, 128))
        return false;

    // The shift picks the word and the mask picks the bit: note 100 is bit 36 of word 1.
    return (pressedNotes[(size_t) (note >> 6)].load() & (juce::uint64 (1) << (note & 63))) != 0;
}

void MuteAllScriptProcessor::setPressed (int note, bool pressed) noexcept
{
    if (! juce::isPositiveAndBelow (note, 128))
        return;

    const auto bit = juce::uint64 (1) << (note & 63);
    auto& word = pressedNotes[(size_t) (note >> 6)];

    if (pressed)
        word.fetch_or (bit);
    else
        word.fetch_and (~bit);
}

void MuteAllScriptProcessor::onNoteOn()
{
    if (ignore.load())
        Message->ignoreEvent (true);

    // Recorded even when the event is ignored: the set follows the keys, not the notes that got
    // through.
    setPressed (Message->getNoteNumber(), true);
}

void MuteAllScriptProcessor::onNoteOff()
{
    const int note = Message->getNoteNumber();

    if (ignore.load())
    {
        // The note-off of a key pressed before goes through: its note would hang otherwise.
        if (! (fixStuckNotes.load() && isPressed (note)))
            Message->ignoreEvent (true);
    }

    // Cleared last, since the test above needs the key's state from before this note-off.
    setPressed (note, false);
}

void MuteAllScriptProcessor::onControl (ScriptComponent* component, const juce::var& value)
{
    // A value that is not finite counts as 0.0 and so as off; exactly 0.5 is off too.
    const bool on = toBoundedDouble (value, 0.0, 1.0, 0.0) > 0.5;

    if (component == ignoreButton)
        ignore.store (on);
    else if (component == fixStuckNotesButton)
        fixStuckNotes.store (on);
}

} // namespace quor
