/*
 * Lets a script hold a single engine event by value and change it through methods bound in the
 * constructor. The setters narrow script integers to the width of the event's fields, and the
 * event's type decides how the number and velocity bytes are read. For a pitch bend the two bytes
 * together form one 14-bit value, so the type has to be set before the controller value. Other
 * objects exchange whole events with the holder through setMessage and getMessageCopy.
 */
#include "scripting/api_objects/ScriptingMessageHolder.h"

#include "scripting/api_objects/ApiMethodWrapper.h"

namespace quor::ScriptingObjects
{

using api_wrapper::add;
using T = QuorEvent::Type;

ScriptingMessageHolder::ScriptingMessageHolder (ProcessorWithScriptingContent* owner)
    : ConstScriptingObject (owner, 14)
{
    // The constant's value is the type's integer, which is the number setType accepts.
    for (int t = 0; t < (int) T::numTypes; ++t)
        addConstant (QuorEvent::getTypeAsString ((T) t), t);

    using H = ScriptingMessageHolder;
    add<&H::setNoteNumber> (*this, "setNoteNumber");
    add<&H::setVelocity> (*this, "setVelocity");
    add<&H::setControllerNumber> (*this, "setControllerNumber");
    add<&H::setControllerValue> (*this, "setControllerValue");
    add<&H::setChannel> (*this, "setChannel");
    add<&H::setGain> (*this, "setGain");
    add<&H::setType> (*this, "setType");
    add<&H::setTransposeAmount> (*this, "setTransposeAmount");
    add<&H::setFineDetune> (*this, "setFineDetune");
    add<&H::setCoarseDetune> (*this, "setCoarseDetune");
    add<&H::setTimestamp> (*this, "setTimestamp");
    add<&H::setStartOffset> (*this, "setStartOffset");
    add<&H::getControllerNumber> (*this, "getControllerNumber");
    add<&H::getControllerValue> (*this, "getControllerValue");
    add<&H::getNoteNumber> (*this, "getNoteNumber");
    add<&H::getVelocity> (*this, "getVelocity");
    add<&H::ignoreEvent> (*this, "ignoreEvent");
    add<&H::getEventId> (*this, "getEventId");
    add<&H::getChannel> (*this, "getChannel");
    add<&H::getGain> (*this, "getGain");
    add<&H::isMonophonicAfterTouch> (*this, "isMonophonicAfterTouch");
    // Aftertouch has no storage of its own: its pressure is the velocity byte and its note is the
    // note number. Several script names therefore share one method, and changing such a method
    // changes all its aliases.
    add<&H::getVelocity> (*this, "getMonophonicAftertouchPressure");
    add<&H::setVelocity> (*this, "setMonophonicAfterTouchPressure");
    add<&H::isMonophonicAfterTouch> (*this, "isPolyAftertouch");
    add<&H::getNoteNumber> (*this, "getPolyAfterTouchNoteNumber");
    add<&H::getVelocity> (*this, "getPolyAfterTouchPressureValue");
    add<&H::setPolyAfterTouchNoteNumberAndPressureValue> (*this, "setPolyAfterTouchNoteNumberAndPressureValue");
    add<&H::getTransposeAmount> (*this, "getTransposeAmount");
    add<&H::getCoarseDetune> (*this, "getCoarseDetune");
    add<&H::getFineDetune> (*this, "getFineDetune");
    add<&H::getTimestamp> (*this, "getTimestamp");
    add<&H::isNoteOn> (*this, "isNoteOn");
    add<&H::isNoteOff> (*this, "isNoteOff");
    add<&H::isController> (*this, "isController");
    add<&H::clone> (*this, "clone");
    add<&H::dump> (*this, "dump");
}

ScriptingMessageHolder::~ScriptingMessageHolder()
{
    // Weak references to this holder read null from here on, before its members are destroyed.
    masterReference.clear();
}

// Only the low eight bits are kept and nothing is clamped: 300 becomes 44 and -1 becomes 255.
void ScriptingMessageHolder::setNoteNumber (int n) { event.setNoteNumber (n & 0xff); }
void ScriptingMessageHolder::setVelocity (int v) { event.setVelocity ((uint8_t) (v & 0xff)); }

void ScriptingMessageHolder::setControllerNumber (int n)
{
    // The pitch wheel and aftertouch have no controller number: 128 and 129 pick the type.
    if (n == QuorEvent::aftertouchControllerNumber)
        setType ((int) T::Aftertouch);
    else if (n == QuorEvent::pitchWheelControllerNumber)
        setType ((int) T::PitchBend);
    else
        event.setNumberByte (n & 0xff);
}

void ScriptingMessageHolder::setControllerValue (int v)
{
    // A pitch bend is split into seven low bits in the number byte and seven high bits in the
    // velocity byte: 8192 is stored as 0 and 64, 10000 as 16 and 78. Setting the type only
    // afterwards would leave the value in the wrong layout.
    if (event.getType() == T::PitchBend)
    {
        event.setNumberByte (v & 0x7f);
        event.setVelocity ((uint8_t) ((v >> 7) & 0x7f));
    }
    else
    {
        event.setVelocity ((uint8_t) (v & 0xff));
    }
}

void ScriptingMessageHolder::setChannel (int c) { event.setChannel (c & 0xff); }
void ScriptingMessageHolder::setGain (int decibels) { event.setGain (juce::jlimit (QuorEvent::minGain, QuorEvent::maxGain, decibels)); }

void ScriptingMessageHolder::setType (int type)
{
    // The check has to precede the cast to the enum. A rejected number leaves the event's type as
    // it was.
    if (! juce::isPositiveAndBelow (type, (int) T::numTypes))
    {
        reportSoftError (ScriptSoftError::Id::unknownType, type);
        return;
    }

    event.setType ((T) type);
}

// Mask and cast keep small negative values intact: -12 becomes 244 and then -12 again. Outside
// -128 ... 127 the value wraps, so 200 becomes -56.
void ScriptingMessageHolder::setTransposeAmount (int t) { event.setTransposeAmount ((int8_t) (t & 0xff)); }
void ScriptingMessageHolder::setFineDetune (int cents) { event.setFineDetune ((int8_t) (cents & 0xff)); }
void ScriptingMessageHolder::setCoarseDetune (int semitones) { event.setCoarseDetune ((int8_t) (semitones & 0xff)); }
void ScriptingMessageHolder::setTimestamp (int timestampSamples) { event.setTimestamp (timestampSamples); }
// Keeps the low 16 bits, so 65546 is stored as 10.
void ScriptingMessageHolder::setStartOffset (int offset) { event.setStartOffset (offset & 0xffff); }

int ScriptingMessageHolder::getControllerNumber() const { return event.getControllerNumber(); }

int ScriptingMessageHolder::getControllerValue() const
{
    // The counterpart of setControllerValue: a pitch bend is put together from both bytes, any
    // other type has its value in the velocity byte.
    return event.getType() == T::PitchBend ? event.getPitchWheelValue() : event.getVelocity();
}

void ScriptingMessageHolder::setPolyAfterTouchNoteNumberAndPressureValue (int noteNumber, int amount)
{
    // Writes the two data bytes and leaves the type alone, so the event has to be made an
    // aftertouch separately.
    event.setNumberByte (noteNumber & 0xff);
    event.setVelocity ((uint8_t) (amount & 0xff));
}

bool ScriptingMessageHolder::isController() const
{
    // Pitch bend and aftertouch count as controllers, in line with setControllerNumber, which
    // reaches both through a controller number.
    const auto t = event.getType();
    return t == T::Controller || t == T::PitchBend || t == T::Aftertouch;
}

juce::var ScriptingMessageHolder::clone() const
{
    // The returned var shares ownership of the new holder. The event is copied by value, so later
    // edits to either holder do not show in the other.
    auto* copy = new ScriptingMessageHolder (getOwnerProcessor());
    copy->setMessage (event);
    return juce::var (copy);
}

juce::String ScriptingMessageHolder::dump() const
{
    const auto type = event.getType();

    juce::String s;
    s << "Type: " << event.getTypeAsString() << ", Channel: " << event.getChannel() << ", ";

    // The number byte of a pitch bend is only the low half of its value, so it is not shown as a
    // number of its own.
    if (type == T::PitchBend)
        s << "Value: " << event.getPitchWheelValue() << ", ";
    else
        s << "Number: " << event.getNoteNumber() << ", Value: " << event.getVelocity() << ", EventId: " << event.getEventId() << ", ";

    s << "Timestamp: " << event.getTimestamp() << ", ";
    return s;
}

} // namespace quor::ScriptingObjects
