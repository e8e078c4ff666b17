// Typed values: their type codes, conversions and the display and literal texts.

#include "nodeflow/core/TypedValue.h"

#include <gtest/gtest.h>

#include <limits>

namespace sigex
{
namespace typed_value_tests
{

using quor::QuorEvent;

TEST (TypedValue, FloatsAndDoublesKeepTheirTypeAndShowItInTheText)
{
    struct Case { TypedValue v; int type; const char* text; double value; };
    // The text alone tells the two types apart: a float ends in "f", and a whole number keeps a
    // bare point, so 3.0f is "3.f" and 4.0 is "4.". Large values are written in full digits with
    // that point, while 1e-20 uses an exponent and gets no point.
    const Case cases[] = {
        { TypedValue (0.5f), TypedValue::Float, "0.5f", 0.5 },
        { TypedValue (4.0), TypedValue::Double, "4.", 4.0 },
        { TypedValue (3.0f), TypedValue::Float, "3.f", 3.0 },
        { TypedValue (0.25), TypedValue::Double, "0.25", 0.25 },
        { TypedValue (-12.5), TypedValue::Double, "-12.5", -12.5 },
        { TypedValue (100.0), TypedValue::Double, "100.", 100.0 },
        { TypedValue (1.0e-20), TypedValue::Double, "1e-20", 1.0e-20 },
        { TypedValue (1.0e20), TypedValue::Double, "100000000000000000000.", 1.0e20 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.v.getType(), c.type) << c.text;
        EXPECT_EQ (c.v.toDisplayText(), juce::String (c.text));
        EXPECT_DOUBLE_EQ (c.v.toDouble(), c.value) << c.text;
        EXPECT_TRUE (TypedValue::isFloatingPointType (c.v.getType())) << c.text;
    }

    // Pins the size at 16 bytes, so a new or wider field that enlarges the value fails here.
    EXPECT_EQ (sizeof (TypedValue), 16u);
}

TEST (TypedValue, AnEventIsStoredWholeAndReportsTheEventType)
{
    const QuorEvent noteOn (QuorEvent::Type::NoteOn, 60, 100, 1);
    const auto v = TypedValue::fromEvent (noteOn);

    EXPECT_EQ (v.getType(), TypedValue::Event);
    EXPECT_TRUE (v.toEvent() == noteOn);
    EXPECT_EQ (v.toDisplayText(), "QuorEvent(QuorEvent::TypeNoteOn,60,100,1)");
    // An event has no numeric meaning: the conversion gives 0 and does not pick the note number 60
    // or the velocity 100.
    EXPECT_DOUBLE_EQ (v.toDouble(), 0.0);

    const QuorEvent controller (QuorEvent::Type::Controller, 7, 64, 3);
    EXPECT_EQ (TypedValue::fromEvent (controller).toDisplayText(), "QuorEvent(QuorEvent::TypeController,7,64,3)");

    // Not an event: the empty event back.
    EXPECT_TRUE (TypedValue (2.0).toEvent() == QuorEvent());
    // An empty event is not stored as one: its type becomes Void, so code that switches on the
    // type never sees Event for it.
    EXPECT_EQ (TypedValue::fromEvent (QuorEvent()).getType(), TypedValue::Void);
}

TEST (TypedValue, BlocksPointersIntegersAndVoid)
{
    float samples[4] {};
    const auto block = TypedValue::fromBlock (samples, 4);
    EXPECT_EQ (block.getType(), TypedValue::Block);
    // The text shows neither the length nor the samples of the block.
    EXPECT_EQ (block.toDisplayText(), "block()");
    EXPECT_DOUBLE_EQ (block.toDouble(), 0.0);

    // The address is made up and is only printed and compared, never read through. It fits in 32
    // bits, so the cast loses nothing on platforms with narrow pointers.
    const auto pointer = TypedValue::fromPointer (reinterpret_cast<const void*> ((uintptr_t) 0x7f00ab12));
    EXPECT_EQ (pointer.getType(), TypedValue::Pointer);
    EXPECT_EQ (pointer.toDisplayText(), "p0x7f00ab12");
    EXPECT_DOUBLE_EQ (pointer.toDouble(), 0.0);
    EXPECT_EQ (TypedValue::fromPointer (nullptr).toDisplayText(), "p0x0");

    const auto integer = TypedValue::fromInteger (-42);
    EXPECT_EQ (integer.getType(), TypedValue::Integer);
    EXPECT_EQ (integer.toDisplayText(), "-42");
    EXPECT_DOUBLE_EQ (integer.toDouble(), -42.0);
    EXPECT_EQ (integer.toInt(), -42);
    EXPECT_FALSE (TypedValue::isFloatingPointType (integer.getType()));

    const TypedValue none;
    EXPECT_EQ (none.getType(), TypedValue::Void);
    EXPECT_EQ (none.toDisplayText(), "0");
    EXPECT_DOUBLE_EQ (none.toDouble(), 0.0);
}

TEST (TypedValue, LiteralTextsAreNumberLiteralsOfTheType)
{
    struct Case { double value; int type; const char* text; };
    // Integer literals cut the fraction instead of rounding, so 7.9 gives "7". For floating-point
    // types a tiny fraction is lost once the magnitude is above 10, for either sign: 12.0004 gives
    // "12.", but -12.7 keeps its .7.
    const Case cases[] = {
        { -12.7, TypedValue::Double, "-12.7" },
        { 12.0004, TypedValue::Double, "12." },
        { -12.0004, TypedValue::Double, "-12." },
        { 7.0, TypedValue::Integer, "7" },
        { 7.9, TypedValue::Integer, "7" },
        { 1.5, TypedValue::Float, "1.5f" },
        { 2.0, TypedValue::Double, "2." },
        { 2.0, TypedValue::Float, "2.f" },
        { 9.0004, TypedValue::Double, "9.0004" }, // at most 10: the fraction stays
        { 0.001, TypedValue::Double, "0.001" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TypedValue::toLiteralText (c.value, c.type), juce::String (c.text)) << c.value << " " << c.type;
}

// A value from a tree read from XML is text: one whose exponent an int cannot hold gives the
// literal of 0, as parser_text reads it, where JUCE's reader wrapped the exponent.
TEST (TypedValue, ALiteralOfANumberTextWithAnExponentBeyondAnIntIsTheLiteralOfZero)
{
    for (int type : { (int) TypedValue::Double, (int) TypedValue::Float })
    {
        // 4294967306 is 2 to the power of 32 plus 10, so an exponent wrapped to 32 bits would read
        // as 10 and give the literal of 1e10 instead of 0.
        EXPECT_EQ (TypedValue::toLiteralText ("1e4294967306", type), TypedValue::toLiteralText ("0", type)) << type;
        // An ordinary number text must match the literal of the number itself, which shows that
        // the zero above is not the result for every text.
        EXPECT_EQ (TypedValue::toLiteralText ("1.5", type), TypedValue::toLiteralText (1.5, type)) << type;
    }
}

} // namespace typed_value_tests
} // namespace sigex
