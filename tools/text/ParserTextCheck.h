#pragma once

#include <juce_core/juce_core.h>

#include "tools/text/DistinctNames.h"

#include <string_view>

namespace quor
{

/** The one check that text from outside passes before it reaches JUCE's JSON and number
    readers, which trust what they read: juce::JSON's reader recurses once per nesting level
    (a deep text ends the process on the stack) and accumulates the digits of an integer in an
    int64, and CharacterFunctions::readDoubleValue (behind String::getDoubleValue) those of an
    exponent in an int, both without an overflow check.

    JSON text is walked with the lexer rules of JUCE's reader, so no text can hide nesting
    from the count: strings open with a double or a single quote and end at the same quote,
    a backslash escapes the character after it, and the depth never drops below zero (closers
    with nothing open are no credit for later openers). Every number outside the strings must
    be one JUCE reads safely: an integer part whose value fits an int64, at most maxDigits
    digits before the exponent and at most maxExponentDigits significant ones in it, and a
    '-' followed by digits (JUCE takes the character after a '-' as a digit, whatever it is).
    No string may hold the escape "\u0000": a juce::String cannot hold a NUL, and JUCE's
    reader stops there with "Unexpected EOF in string constant", which names no NUL. The
    objects' property names (the double-quoted strings where the reader expects one: after
    '{' or after ',' inside an object), each of which the reader makes an Identifier, may be
    at most maxDistinctNames distinct ones (see defaultMaxDistinctNames). A name counts as
    it is written: one spelled two ways (once with an escape) counts twice, so the count is
    never below the number of Identifiers the reader makes.

    A text that passes reads as JUCE reads it; one that does not is refused whole with the
    place of the fault. Every reader that hands outside text to juce::JSON or to a number
    conversion calls this first, rather than keeping a check of its own.

    Thread contract: none; every function works on its arguments only.
*/
namespace parser_text
{
struct JsonObjectMaker;

/** The most digits of a number before its exponent (integer and fraction part together). */
constexpr int maxDigits = 64;

/** The most significant digits of an exponent (JUCE's reader skips its leading zeros). */
constexpr int maxExponentDigits = 6;

/** What a check found. */
struct Outcome
{
    enum class Fault { none, tooDeep, badNumber, nulCharacter, tooManyNames };

    Fault fault = Fault::none;
    juce::String message; ///< e.g. "nested deeper than 256 levels (line 3)"; empty when ok

    bool wasOk() const noexcept { return fault == Fault::none; }
    juce::Result toResult() const { return wasOk() ? juce::Result::ok() : juce::Result::fail (message); }
};

/** Checks JSON text for juce::JSON: nesting at most maxDepth levels, numbers and names as
    above. */
Outcome checkJson (const juce::String& text, int maxDepth, int maxDistinctNames = defaultMaxDistinctNames);

/** checkJson, then readCheckedJson (JsonTextReader.h): the value juce::JSON::parse gives,
    except that each number's value is the one readDouble gives, on success, else the check's
    or the reader's reason (result is left untouched then). The objects are the maker's, or
    juce::DynamicObjects without one. */
juce::Result parseJson (const juce::String& text, int maxDepth, juce::var& result, const JsonObjectMaker* objects = nullptr,
                        int maxDistinctNames = defaultMaxDistinctNames);

/** Checks the number at the start of the text (after blanks and a sign) the way
    String::getDoubleValue would read it: its digits and its exponent's digits bounded as
    above. A text that holds no number passes (the readers give 0 for it). */
Outcome checkNumber (std::string_view text);

/** A value from outside as a number, as juce::var converts it, except that a text is read by
    readNumber (0 for an exponent of more than maxExponentDigits significant digits). It
    allocates nothing, whatever the value holds. */
double toDouble (const juce::var& value);

/** The number at the start of a text from outside, as String::getDoubleValue reads it,
    except that a text with an exponent of more than maxExponentDigits significant digits
    gives 0 (that reader sums them in an int) and that the value is the one readDouble gives.
    Its other digits are not bounded. It allocates nothing. */
double readNumber (const juce::String& text);

/** The number at text, read with the grammar of CharacterFunctions::readDoubleValue (blanks,
    a sign, "nan" or "inf", digits with at most one point, an exponent) and text moved past it
    as that reader moves it, but the value is the double nearest to the decimal number
    written, as std::strtod rounds it. JUCE's reader keeps the first 18 digits, zeros after
    the point among them, and gives 0 for a written exponent below -308 and infinity for one
    above 309 whatever the digits: it read the subnormals (5e-324, 1e-310) and numbers such
    as 0.0000000000000000001 or 1000e-310 as 0. An exponent beyond maxExponentDigits digits
    reads as an infinitely large one (callers refuse such a text first). It allocates
    nothing and does not depend on the C locale. */
double readDouble (juce::String::CharPointerType& text) noexcept;

/** a == b as juce::var compares them, except that a text is read as a number by readNumber.
    juce::var asks the left value's type: a double on the left reads a text on the right with
    JUCE's double reader (the other kinds read a text with the integer readers, which are safe,
    or compare it as text), and two arrays compare element by element, the right one's element
    on the left. So a double against a text from outside compares as toDouble reads the text
    (0 for an exponent JUCE cannot read), and every other pair gives juce::var's own answer.
    A double against a text allocates nothing; a text on the left against a number writes the
    number as text, as juce::var does. */
bool equals (const juce::var& a, const juce::var& b);

/** equals, asking shouldStop after every few thousand element pairs of nested arrays: once it
    answers true the comparison ends and answers false. Arrays that share their parts, as
    [d, d] nested 60 levels, take 2^60 pairs: their comparison ends with the run that asked
    for it. shouldStop may throw; the comparison allocates nothing of its own. */
bool equals (const juce::var& a, const juce::var& b, bool (*shouldStop)());

/** The index of the first element of values that equals (value, element) holds for, as
    juce::Array::indexOf finds it (the value sought on the left), or -1. */
int indexOf (const juce::Array<juce::var>& values, const juce::var& value);
} // namespace parser_text

} // namespace quor
