/*
 * Gives scripts access to the current MIDI event. Changes go through writable and most answers
 * come from readOnly; either can be null, in which case setters mostly do nothing and getters
 * return -1, false or undefined. Making an event artificial is the stateful part: a note-on gets a
 * fresh id that is kept in the event store and in a table by note number, and the matching
 * note-off later takes the id from there. lastRemovedNoteOn remembers the note-on just taken out,
 * so that ignoreEvent can undo this if called before the next makeArtificial.
 */
#include "scripting/api_objects/ScriptingApiMessage.h"

#include "core/main_controller/MainController.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/api_objects/ApiObjectOwner.h"
#include "scripting/api_objects/ScriptingMessageHolder.h"
#include "tools/events/EventIdHandler.h"
#include "tools/events/QuorEvent.h"

namespace quor::ScriptingApi
{

using api_wrapper::add;
using T = QuorEvent::Type;

Message::Message (ProcessorWithScriptingContent* owner)
    : ScriptingObject (owner),
      ApiClass (11),
      allNotesOffCallback (owner, this, juce::var(), 0)
{
    // These two match the numbers getControllerNumber returns for pitch bend and aftertouch
    // events, so a script can compare against them as if they were ordinary controllers.
    addConstant ("PITCH_BEND_CC", 128);
    addConstant ("AFTERTOUC_CC", 129);
    addConstant ("Empty ", 0);
    addConstant ("NoteOn", 1);
    addConstant ("NoteOff", 2);
    addConstant ("Controller", 3);
    addConstant ("PitchBend", 4);
    addConstant ("Aftertouch", 5);
    addConstant ("AllNotesOff", 6);
    addConstant ("VolumeFade", 10);
    addConstant ("PitchFade", 11);

    using M = Message;
    add<&M::setNoteNumber> (*this, "setNoteNumber");
    add<&M::setVelocity> (*this, "setVelocity");
    add<&M::setControllerNumber> (*this, "setControllerNumber");
    // setVelocity is registered under three names, here and for notes and monophonic aftertouch,
    // because the value goes into the same byte. getVelocity and isMonophonicAfterTouch also serve
    // two names each, so a change to one of these methods reaches all of its script names.
    add<&M::setVelocity> (*this, "setControllerValue");
    add<&M::delayEvent> (*this, "delayEvent");
    add<&M::setChannel> (*this, "setChannel");
    add<&M::setGain> (*this, "setGain");
    add<&M::setTransposeAmount> (*this, "setTransposeAmount");
    add<&M::setCoarseDetune> (*this, "setCoarseDetune");
    add<&M::setFineDetune> (*this, "setFineDetune");
    add<&M::setStartOffset> (*this, "setStartOffset");
    add<&M::store> (*this, "store");
    add<&M::setAllNotesOffCallback> (*this, "setAllNotesOffCallback");
    add<&M::getControllerNumber> (*this, "getControllerNumber");
    add<&M::getControllerValue> (*this, "getControllerValue");
    add<&M::isProgramChange> (*this, "isProgramChange");
    add<&M::getProgramChangeNumber> (*this, "getProgramChangeNumber");
    add<&M::getNoteNumber> (*this, "getNoteNumber");
    add<&M::getVelocity> (*this, "getVelocity");
    add<&M::ignoreEvent> (*this, "ignoreEvent");
    add<&M::getEventId> (*this, "getEventId");
    add<&M::getChannel> (*this, "getChannel");
    add<&M::isMonophonicAfterTouch> (*this, "isMonophonicAfterTouch");
    add<&M::getVelocity> (*this, "getMonophonicAftertouchPressure");
    add<&M::setVelocity> (*this, "setMonophonicAfterTouchPressure");
    add<&M::isMonophonicAfterTouch> (*this, "isPolyAftertouch");
    add<&M::getPolyAfterTouchNoteNumber> (*this, "getPolyAfterTouchNoteNumber");
    add<&M::getPolyAfterTouchPressureValue> (*this, "getPolyAfterTouchPressureValue");
    add<&M::setPolyAfterTouchNoteNumberAndPressureValue> (*this, "setPolyAfterTouchNoteNumberAndPressureValue");
    add<&M::getGain> (*this, "getGain");
    add<&M::getTransposeAmount> (*this, "getTransposeAmount");
    add<&M::getCoarseDetune> (*this, "getCoarseDetune");
    add<&M::getFineDetune> (*this, "getFineDetune");
    add<&M::getTimestamp> (*this, "getTimestamp");
    add<&M::getStartOffset> (*this, "getStartOffset");
    add<&M::makeArtificialNotLocal> (*this, "makeArtificial");
    add<&M::makeArtificialOrLocal> (*this, "makeArtificialOrLocal");
    add<&M::isArtificial> (*this, "isArtificial");
    add<&M::sendToMidiOut> (*this, "sendToMidiOut");
}

Message::~Message()
{
    writable = nullptr;
    readOnly = nullptr;
}

void Message::setAllNotesOffCallback (juce::var onAllNotesOffCallback)
{
    // Replaces any earlier callback. A value that is not a function is not refused here;
    // onAllNotesOff tests isCallable before it calls. The 0 is the number of arguments and has to
    // agree with the call there.
    allNotesOffCallback = WeakCallbackHolder (getOwnerProcessor(), this, onAllNotesOffCallback, 0);
    allNotesOffCallback.holdStrongReference();
}

void Message::onAllNotesOff()
{
    if (allNotesOffCallback.isCallable())
        allNotesOffCallback.callSync (nullptr, 0);
}

void Message::setNoteNumber (int n)
{
    if (writable == nullptr)
        return;

    if (! writable->isNoteOn() && ! writable->isNoteOff())
        reportIllegalCall ("setNoteNumber()", "noteOn / noteOff");

    // The low byte is taken first and then capped at 127: 60 stays 60, 200 becomes 127, 300 wraps
    // to 44, and -1 turns into 255 and ends as 127.
    writable->setNoteNumber (juce::jmin (127, n & 0xff));
}

// Keeps the low 8 bits without a cap at 127, so 300 is stored as 44 and 200 stays 200.
void Message::setVelocity (int v) { if (writable != nullptr) writable->setVelocity ((uint8_t) (v & 0xff)); }

void Message::setControllerNumber (int n)
{
    // 128 and 129 are stored as they are (the note-number setter would cap them at 127).
    if (writable != nullptr)
        writable->setNumberByte (n & 0xff);
}

// Relative to the event's current timestamp, so two calls with 100 and 50 ask for a shift of 150
// samples together.
void Message::delayEvent (int samplesToDelay) { if (writable != nullptr) writable->addToTimestamp (samplesToDelay); }
void Message::setChannel (int c) { if (writable != nullptr) writable->setChannel (c & 0xff); }
// Limited to the range and not wrapped, unlike the setters around it: 50 gives 36 and -120 gives
// -100.
void Message::setGain (int db) { if (writable != nullptr) writable->setGain (juce::jlimit (-100, 36, db)); }
// The low byte is read as a signed number, here and in the two detune setters. -12 survives the
// mask (244 read as signed is -12 again), but 200 arrives as -56.
void Message::setTransposeAmount (int t) { if (writable != nullptr) writable->setTransposeAmount ((int8_t) (t & 0xff)); }
void Message::setCoarseDetune (int s) { if (writable != nullptr) writable->setCoarseDetune ((int8_t) (s & 0xff)); }
void Message::setFineDetune (int c) { if (writable != nullptr) writable->setFineDetune ((int8_t) (c & 0xff)); }
// Only 16 bits are kept, so offsets run from 0 to 65535 and 70000 becomes 4464.
void Message::setStartOffset (int o) { if (writable != nullptr) writable->setStartOffset (o & 0xffff); }

int Message::getControllerNumber() const
{
    if (readOnly == nullptr)
        return -1;

    if (readOnly->getType() == T::PitchBend)
        return 128;

    if (readOnly->getType() == T::Aftertouch)
        return 129;

    // The type is not checked for the remaining events: a note-on for key 60 answers 60 here.
    return readOnly->getNoteNumber();
}

// Returns undefined, not -1, for a missing event and for types that carry no controller value, so
// a script can tell these apart from a number.
juce::var Message::getControllerValue() const
{
    if (readOnly == nullptr)
        return juce::var::undefined();

    switch (readOnly->getType())
    {
        case T::Controller:
        case T::Aftertouch: return readOnly->getControllerValue();
        case T::PitchBend:  return readOnly->getPitchWheelValue();
        default:            return juce::var::undefined();
    }
}

bool Message::isProgramChange() const { return readOnly != nullptr && readOnly->getType() == T::ProgramChange; }
// The program number travels in the event's note-number byte. -1 is returned for every other type
// of event.
int Message::getProgramChangeNumber() const { return isProgramChange() ? readOnly->getNoteNumber() : -1; }
int Message::getNoteNumber() const { return readOnly != nullptr ? readOnly->getNoteNumber() : -1; }
int Message::getVelocity() const { return readOnly != nullptr ? readOnly->getVelocity() : -1; }

void Message::ignoreEvent (bool shouldBeIgnored)
{
    if (writable == nullptr)
    {
        // Unlike the plain setters, this one reports a call made without a writable event.
        reportIllegalCall ("ignoreEvent()", "midi event");
        return;
    }

    // Ignoring the note-off that makeArtificial just closed a note-on with keeps the note on:
    // the note-on goes back into the store and the tables.
    if (shouldBeIgnored && writable->isArtificial() && writable->isNoteOff() && ! lastRemovedNoteOn.isEmpty()
        && writable->getEventId() == lastRemovedNoteOn.getEventId())
    {
        // makeArtificial has already taken the note-on out of the store. With its note-off dropped
        // the note goes on sounding, and a later note-off could not find it unless it is put back.
        // For example, when the note-off of key 60 carries id 501 and the removed note-on has 501
        // too, that note-on is stored again.
        if (auto* ids = getEventIdHandler())
            ids->storeArtificialEvent (lastRemovedNoteOn);

        setArtificialNoteOnId (lastRemovedNoteOn.getNoteNumber(), (uint16_t) lastRemovedNoteOn.getEventId());
    }

    writable->ignoreEvent (shouldBeIgnored);
}

int Message::getEventId() const { return readOnly != nullptr ? readOnly->getEventId() : -1; }
int Message::getChannel() const { return readOnly != nullptr ? readOnly->getChannel() : -1; }
bool Message::isMonophonicAfterTouch() const { return readOnly != nullptr && readOnly->getType() == T::Aftertouch; }
int Message::getPolyAfterTouchNoteNumber() const { return writable != nullptr ? writable->getNoteNumber() : -1; }
int Message::getPolyAfterTouchPressureValue() const { return writable != nullptr ? writable->getVelocity() : -1; }

// Works on aftertouch events only; for another type or a missing event the call is reported and
// nothing is written. The note number is capped at 127, while the pressure keeps its low 8 bits.
void Message::setPolyAfterTouchNoteNumberAndPressureValue (int noteNumber, int amount)
{
    if (writable == nullptr || writable->getType() != T::Aftertouch)
    {
        reportIllegalCall ("setPolyAfterTouchNoteNumberAndPressureValue()", "midi event");
        return;
    }

    writable->setNoteNumber (juce::jmin (127, noteNumber & 0xff));
    writable->setVelocity ((uint8_t) (amount & 0xff));
}

int Message::getGain() const { return readOnly != nullptr ? readOnly->getGain() : -1; }
int Message::getTransposeAmount() const { return readOnly != nullptr ? readOnly->getTransposeAmount() : -1; }
int Message::getCoarseDetune() const { return readOnly != nullptr ? readOnly->getCoarseDetune() : -1; }
int Message::getFineDetune() const { return readOnly != nullptr ? readOnly->getFineDetune() : -1; }
int Message::getTimestamp() const { return readOnly != nullptr ? readOnly->getTimestamp() : -1; }
int Message::getStartOffset() const { return readOnly != nullptr ? readOnly->getStartOffset() : -1; }
bool Message::isArtificial() const { return readOnly != nullptr && readOnly->isArtificial(); }

//==============================================================================
EventIdHandler* Message::getEventIdHandler() const
{
    auto* mc = api_owner::getMainController (getOwnerProcessor());
    // Null when the owner has no main controller. makeArtificial then still marks the event as
    // artificial but leaves its event id as it was.
    return mc != nullptr ? &mc->getEventIdHandler() : nullptr;
}

uint16_t Message::getArtificialNoteOnId (int noteNumber) const noexcept
{
    // A number outside the table answers 0, the same as a key with no artificial note-on, so
    // callers need just one test.
    return juce::isPositiveAndBelow (noteNumber, numNoteIds) ? artificialNoteOnIds[(size_t) noteNumber].load() : 0;
}

void Message::setArtificialNoteOnId (int noteNumber, uint16_t eventId) noexcept
{
    // A number set above 127 (through setControllerNumber) has no entry.
    if (juce::isPositiveAndBelow (noteNumber, numNoteIds))
        artificialNoteOnIds[(size_t) noteNumber].store (eventId);
}

// Returns the event's id, which a script can keep to address the note later. With orLocal false,
// an event that is already artificial keeps its id; with true it goes through the steps again, so
// a note-on gets a new one. Types other than note-on and note-off only receive the artificial
// mark.
int Message::makeArtificial (bool orLocal)
{
    // Cleared before any return, so that ignoreEvent can't bring back a note-on that belonged to
    // an earlier event.
    lastRemovedNoteOn = {};

    if (writable == nullptr)
        return 0;

    if (! orLocal && writable->isArtificial())
        return writable->getEventId();

    auto* ids = getEventIdHandler();
    // Changes are made on a copy and written back in one assignment at the end, after the store
    // and the table have been updated.
    auto e = *writable;
    e.setArtificial();

    if (ids != nullptr && e.isNoteOn())
    {
        e.setEventId (ids->reserveEventId());

        // Keys above 127 have no row in the tables: the note is only stored by its id.
        if (e.getNoteNumber() < numNoteIds)
            ids->storeArtificialEvent (e);
        else
            ids->storeArtificialEventOnly (e);

        // Lets the note-off find its partner. If key 60 is given id 501, the table holds 501 for
        // key 60, and the note-off for key 60 uses it to pop the note-on and then carries 501
        // itself.
        setArtificialNoteOnId (e.getNoteNumber(), (uint16_t) e.getEventId());
    }
    else if (ids != nullptr && e.isNoteOff())
    {
        // 0 is no id (the counter never hands it out): nothing to take out of the store.
        if (const auto noteOnId = getArtificialNoteOnId (e.getNoteNumber()); noteOnId != 0)
            lastRemovedNoteOn = ids->popArtificialEvent (noteOnId);

        // No artificial note-on is waiting for this key, for instance because an earlier note-off
        // has already taken it. The note-off is marked as ignored, and its table entry is cleared
        // so that the line after this block assigns 0 and not a used id.
        if (lastRemovedNoteOn.isEmpty())
        {
            e.ignoreEvent (true);
            setArtificialNoteOnId (e.getNoteNumber(), 0);
        }

        // Taking the note-on out of the store leaves the table entry in place, which is why the id
        // can still be read here.
        e.setEventId (getArtificialNoteOnId (e.getNoteNumber()));
    }

    *writable = e;
    return e.getEventId();
}

void Message::store (juce::var messageEventHolder)
{
    // An argument that is no message holder, or no object at all, gives null here, and the call
    // then does nothing.
    auto* holder = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*> (messageEventHolder.getObject());

    if (holder != nullptr && readOnly != nullptr)
        holder->setMessage (*readOnly);
}

void Message::sendToMidiOut()
{
    // Comes before sending so that a note-on goes out with its artificial id. With false, an event
    // that a script has already made artificial is not given a second id.
    makeArtificial (false);

    auto* mc = api_owner::getMainController (getOwnerProcessor());

    if (mc != nullptr && readOnly != nullptr)
        mc->addMidiOutputEvent (*readOnly);
}

} // namespace quor::ScriptingApi
