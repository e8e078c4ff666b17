#include "scripting/api_objects/ScriptingApiMessage.h"

#include "scripting/api_objects/ApiMethodWrapper.h"
#include "tools/events/QuorEvent.h"

namespace quor::ScriptingApi
{

using api_wrapper::add;
using api_wrapper::addFallback;
using api_wrapper::Fallback;
using T = QuorEvent::Type;

Message::Message (ProcessorWithScriptingContent* owner)
    : ScriptingObject (owner),
      ApiClass (11),
      allNotesOffCallback (owner, this, juce::var(), 0)
{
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
    add<&M::setVelocity> (*this, "setControllerValue");
    add<&M::delayEvent> (*this, "delayEvent");
    add<&M::setChannel> (*this, "setChannel");
    add<&M::setGain> (*this, "setGain");
    add<&M::setTransposeAmount> (*this, "setTransposeAmount");
    add<&M::setCoarseDetune> (*this, "setCoarseDetune");
    add<&M::setFineDetune> (*this, "setFineDetune");
    add<&M::setStartOffset> (*this, "setStartOffset");
    addFallback (*this, "store", 1, Fallback::undefinedValue);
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
    addFallback (*this, "makeArtificial", 0, Fallback::zero);
    addFallback (*this, "makeArtificialOrLocal", 0, Fallback::zero);
    add<&M::isArtificial> (*this, "isArtificial");
    addFallback (*this, "sendToMidiOut", 0, Fallback::undefinedValue);
}

Message::~Message()
{
    writable = nullptr;
    readOnly = nullptr;
}

void Message::setAllNotesOffCallback (juce::var onAllNotesOffCallback)
{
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

    writable->setNoteNumber (juce::jmin (127, n & 0xff));
}

void Message::setVelocity (int v) { if (writable != nullptr) writable->setVelocity ((uint8_t) (v & 0xff)); }

void Message::setControllerNumber (int n)
{
    // The event's number setter caps at 127, so 128 and 129 cannot be stored yet.
    if (writable != nullptr)
        writable->setNoteNumber (n & 0xff);
}

void Message::delayEvent (int samplesToDelay) { if (writable != nullptr) writable->addToTimestamp (samplesToDelay); }
void Message::setChannel (int c) { if (writable != nullptr) writable->setChannel (c & 0xff); }
void Message::setGain (int db) { if (writable != nullptr) writable->setGain (juce::jlimit (-100, 36, db)); }
void Message::setTransposeAmount (int t) { if (writable != nullptr) writable->setTransposeAmount ((int8_t) (t & 0xff)); }
void Message::setCoarseDetune (int s) { if (writable != nullptr) writable->setCoarseDetune ((int8_t) (s & 0xff)); }
void Message::setFineDetune (int c) { if (writable != nullptr) writable->setFineDetune ((int8_t) (c & 0xff)); }
void Message::setStartOffset (int o) { if (writable != nullptr) writable->setStartOffset (o & 0xffff); }

int Message::getControllerNumber() const
{
    if (readOnly == nullptr)
        return -1;

    if (readOnly->getType() == T::PitchBend)
        return 128;

    if (readOnly->getType() == T::Aftertouch)
        return 129;

    return readOnly->getNoteNumber();
}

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
int Message::getProgramChangeNumber() const { return isProgramChange() ? readOnly->getNoteNumber() : -1; }
int Message::getNoteNumber() const { return readOnly != nullptr ? readOnly->getNoteNumber() : -1; }
int Message::getVelocity() const { return readOnly != nullptr ? readOnly->getVelocity() : -1; }

void Message::ignoreEvent (bool shouldBeIgnored)
{
    if (writable == nullptr)
    {
        reportIllegalCall ("ignoreEvent()", "noteOn / noteOff / onController");
        return;
    }

    writable->ignoreEvent (shouldBeIgnored);
}

int Message::getEventId() const { return readOnly != nullptr ? readOnly->getEventId() : -1; }
int Message::getChannel() const { return readOnly != nullptr ? readOnly->getChannel() : -1; }
bool Message::isMonophonicAfterTouch() const { return readOnly != nullptr && readOnly->getType() == T::Aftertouch; }
int Message::getPolyAfterTouchNoteNumber() const { return writable != nullptr ? writable->getNoteNumber() : -1; }
int Message::getPolyAfterTouchPressureValue() const { return writable != nullptr ? writable->getVelocity() : -1; }

void Message::setPolyAfterTouchNoteNumberAndPressureValue (int noteNumber, int amount)
{
    if (writable == nullptr || writable->getType() != T::Aftertouch)
    {
        reportIllegalCall ("setPolyAfterTouchNoteNumberAndPressureValue()", "onController");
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

} // namespace quor::ScriptingApi
