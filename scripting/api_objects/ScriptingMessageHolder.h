#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "tools/events/QuorEvent.h"

namespace quor::ScriptingObjects
{

/** "MessageHolder": one engine event held outside any event buffer, so that a script can
    build, store, copy and inspect events (Engine.createMessageHolder, Message.store) and hand
    them to the engine later (Synth.addMessageFromHolder).

    Setters cut their argument to the field's width (or clamp where the field has a range);
    only setType checks its argument and reports a value outside 0 ... 13 as a soft error.
    Other objects copy the event in with setMessage and take a copy with getMessageCopy.

    Threads: no lock. The methods run on the thread of the calling script (the audio thread
    in MIDI callbacks), and nothing there allocates except clone and dump; a holder shared
    between threads is read and written without synchronisation.
*/
class ScriptingMessageHolder : public ConstScriptingObject
{
public:
    explicit ScriptingMessageHolder (ProcessorWithScriptingContent* owner);
    ~ScriptingMessageHolder() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("MessageHolder"); return id; }
    juce::String getDebugValue() const override { return dump(); }

    bool targetExists() const override { return true; }

    /** Copies the whole event in. */
    void setMessage (const QuorEvent& e) noexcept { event = e; }
    QuorEvent getMessageCopy() const noexcept { return event; }

    void setNoteNumber (int n);
    void setVelocity (int v);
    void setControllerNumber (int n);
    void setControllerValue (int v);
    void setChannel (int c);
    void setGain (int decibels);
    void setType (int type);
    void setTransposeAmount (int t);
    void setFineDetune (int cents);
    void setCoarseDetune (int semitones);
    void setTimestamp (int timestampSamples);
    void setStartOffset (int offset);
    int getControllerNumber() const;
    int getControllerValue() const;
    int getNoteNumber() const { return event.getNoteNumber(); }
    int getVelocity() const { return event.getVelocity(); }
    void ignoreEvent (bool shouldBeIgnored) { event.ignoreEvent (shouldBeIgnored); }
    int getEventId() const { return event.getEventId(); }
    int getChannel() const { return event.getChannel(); }
    int getGain() const { return event.getGain(); }
    bool isMonophonicAfterTouch() const { return event.getType() == QuorEvent::Type::Aftertouch; }
    void setPolyAfterTouchNoteNumberAndPressureValue (int noteNumber, int amount);
    int getTransposeAmount() const { return event.getTransposeAmount(); }
    int getCoarseDetune() const { return event.getCoarseDetune(); }
    int getFineDetune() const { return event.getFineDetune(); }
    int getTimestamp() const { return event.getTimestamp(); }
    bool isNoteOn() const { return event.isNoteOn(); }
    bool isNoteOff() const { return event.isNoteOff(); }
    bool isController() const;
    juce::var clone() const;

    /** "Type: NoteOn, Channel: 1, Number: 60, Value: 127, EventId: 3, Timestamp: 0, " (a pitch
        bend shows one "Value" of 0 ... 16383 instead of number, value and id). */
    juce::String dump() const;

private:
    QuorEvent event;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptingMessageHolder)
};

} // namespace quor::ScriptingObjects
