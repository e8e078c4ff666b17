#include "nodeflow/core/TypedValue.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace sigex
{

namespace
{
constexpr int valueOffset = 8;
constexpr int blockSizeOffset = 4;
constexpr int firstEventType = 1;
constexpr int lastEventType = 13;

bool isEventCode (int code) noexcept
{
    return code >= firstEventType && code <= lastEventType;
}

/** The whole number as decimal text followed by "." (the zero of ".0" is a trailing zero
    the callers remove anyway). Exact for every whole double, 1e308 included. */
juce::String wholeNumberText (double x)
{
    char buffer[352];
    std::snprintf (buffer, sizeof (buffer), "%.0f.", std::trunc (x));
    return buffer;
}

/** Trailing zeros of a decimal fraction go; an exponent ("1e-20") keeps its digits. */
juce::String withoutTrailingZeros (const juce::String& text)
{
    if (! text.containsChar ('.') || text.containsAnyOf ("eE"))
        return text;

    return text.trimCharactersAtEnd ("0");
}

juce::String floatingPointText (double x, bool isWhole, bool isFloat)
{
    auto text = withoutTrailingZeros (isWhole ? wholeNumberText (x) : juce::String (x));
    return isFloat ? text + "f" : text;
}
} // namespace

TypedValue::TypedValue() noexcept
{
    std::memset (bytes, 0, sizeof (bytes));
}

TypedValue::TypedValue (double value) noexcept : TypedValue()
{
    bytes[0] = Double;
    std::memcpy (bytes + valueOffset, &value, sizeof (value));
}

TypedValue::TypedValue (float value) noexcept : TypedValue()
{
    bytes[0] = Float;
    std::memcpy (bytes + valueOffset, &value, sizeof (value));
}

TypedValue TypedValue::fromInteger (int64_t value) noexcept
{
    TypedValue v;
    v.bytes[0] = Integer;
    std::memcpy (v.bytes + valueOffset, &value, sizeof (value));
    return v;
}

TypedValue TypedValue::fromEvent (const quor::QuorEvent& e) noexcept
{
    static_assert (sizeof (quor::QuorEvent) == sizeof (TypedValue), "an event fills a typed value");

    TypedValue v;
    std::memcpy (v.bytes, &e, sizeof (e));

    if (! isEventCode (v.bytes[0]))
        return {};

    return v;
}

TypedValue TypedValue::fromBlock (const float* data, int numSamples) noexcept
{
    TypedValue v;
    v.bytes[0] = Block;
    const auto address = (uint64_t) reinterpret_cast<uintptr_t> (data);
    const auto size = (int32_t) numSamples;
    std::memcpy (v.bytes + blockSizeOffset, &size, sizeof (size));
    std::memcpy (v.bytes + valueOffset, &address, sizeof (address));
    return v;
}

TypedValue TypedValue::fromPointer (const void* address) noexcept
{
    TypedValue v;
    v.bytes[0] = Pointer;
    const auto a = (uint64_t) reinterpret_cast<uintptr_t> (address);
    std::memcpy (v.bytes + valueOffset, &a, sizeof (a));
    return v;
}

int TypedValue::getType() const noexcept
{
    return isEventCode (bytes[0]) ? (int) Event : (int) bytes[0];
}

double TypedValue::toDouble() const noexcept
{
    switch (bytes[0])
    {
        case Double:  { double d; std::memcpy (&d, bytes + valueOffset, sizeof (d)); return d; }
        case Float:   { float f; std::memcpy (&f, bytes + valueOffset, sizeof (f)); return (double) f; }
        case Integer: { int64_t i; std::memcpy (&i, bytes + valueOffset, sizeof (i)); return (double) i; }
        default:      return 0.0;
    }
}

int32_t TypedValue::toInt() const noexcept
{
    int32_t i;
    std::memcpy (&i, bytes + valueOffset, sizeof (i));
    return i;
}

quor::QuorEvent TypedValue::toEvent() const noexcept
{
    quor::QuorEvent e;

    if (isEventCode (bytes[0]))
        std::memcpy (&e, bytes, sizeof (e));

    return e;
}

bool TypedValue::isFloatingPointType (int type) noexcept
{
    return type == Float || type == Double;
}

juce::String TypedValue::toDisplayText() const
{
    const auto type = getType();

    if (isFloatingPointType (type))
    {
        const auto x = toDouble();
        return floatingPointText (x, std::fmod (x, 1.0) == 0.0, type == Float);
    }

    if (type == Event)
    {
        const auto e = toEvent();
        return juce::String ("QuorEvent(QuorEvent::Type") + e.getTypeAsString() + "," + juce::String (e.getNoteNumber()) + ","
               + juce::String (e.getVelocity()) + "," + juce::String (e.getChannel()) + ")";
    }

    if (type == Block)
        return "block()";

    if (type == Pointer)
    {
        uint64_t a;
        std::memcpy (&a, bytes + valueOffset, sizeof (a));
        return "p0x" + juce::String::toHexString ((juce::int64) a);
    }

    return juce::String (toInt());
}

juce::String TypedValue::toLiteralText (const juce::var& value, int type)
{
    if (! isFloatingPointType (type))
        return juce::String ((juce::int64) value);

    const auto b = quor::parser_text::toDouble (value);
    const auto fraction = std::fmod (b, 1.0);
    const bool isWhole = fraction == 0.0 || (std::abs (b) > 10.0 && std::abs (fraction) < 0.001);
    return floatingPointText (b, isWhole, type == Float);
}

bool TypedValue::operator== (const TypedValue& other) const noexcept
{
    return std::memcmp (bytes, other.bytes, sizeof (bytes)) == 0;
}

} // namespace sigex
