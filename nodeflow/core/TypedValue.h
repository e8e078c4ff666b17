#pragma once

#include "tools/events/QuorEvent.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace sigex
{

/** One value of the few machine types that compiled node code and its debugging displays
    pass around (a float, a double, an integer, a block of samples, a pointer or a whole
    event), with its type, in 16 bytes.

    Layout: byte 0 is the type code. An event is stored whole: its first byte is its event
    type (1 to 13), so any of those codes marks an event (reported as type 7). Every other
    type keeps its value in bytes 8..15 (a float in 8..11 with 12..15 zero); a block keeps
    its sample count in bytes 4..7 and its address in 8..15.

    Two text forms: the display text of debugging views, and the literal text a value has
    as a number literal in source code (a trailing "f" marks a float).

    Plain data, copied by value; no thread rules of its own.
*/
class TypedValue
{
public:
    /** The type codes: the first byte, except that every event reports Event. */
    enum Type : uint8_t
    {
        Void = 0,
        Event = 7,
        Float = 16,
        Double = 32,
        Integer = 64,
        Block = 128,
        Pointer = 143
    };

    /** A void value (all bytes zero). */
    TypedValue() noexcept;

    explicit TypedValue (double value) noexcept;
    explicit TypedValue (float value) noexcept;

    static TypedValue fromInteger (int64_t value) noexcept;

    /** The whole event; an empty event (type 0) gives a void value. */
    static TypedValue fromEvent (const quor::QuorEvent& e) noexcept;

    /** A block of samples: its address and length. */
    static TypedValue fromBlock (const float* data, int numSamples) noexcept;

    static TypedValue fromPointer (const void* address) noexcept;

    /** Void, Event for every event type, else the first byte. */
    int getType() const noexcept;

    /** The value of a double, float or integer; 0 for every other type. */
    double toDouble() const noexcept;

    /** The low 32 bits of bytes 8..11. */
    int32_t toInt() const noexcept;

    /** The stored event for the event types, else an empty (all zero) event. */
    quor::QuorEvent toEvent() const noexcept;

    /** True for Float and Double. */
    static bool isFloatingPointType (int type) noexcept;

    /** Floats and doubles: the integer part and "." for a whole number ("3.", "3.f"), else
        the decimal form with its trailing zeros removed ("0.25", "0.25f"); an event:
        "QuorEvent(QuorEvent::Type" + its type name + ",note,value,channel)"; a block:
        "block()"; a pointer: "p0x" + its address in lower-case hex; integers and void: the
        decimal text of toInt. */
    juce::String toDisplayText() const;

    /** The value as a number literal of the type: integers (any type but Float and Double)
        as decimal integers; floats and doubles as the integer part and "." when the value
        is whole, or when its magnitude is above 10 and its fraction below 0.001 ("12."
        for 12.0004), else the decimal form; trailing zeros removed, "f" for a float. */
    static juce::String toLiteralText (const juce::var& value, int type);

    bool operator== (const TypedValue& other) const noexcept;

private:
    uint8_t bytes[16];
};

static_assert (sizeof (TypedValue) == 16, "a typed value is 16 bytes");

} // namespace sigex
