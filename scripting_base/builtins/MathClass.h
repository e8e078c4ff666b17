#pragma once

#include "scripting_base/api/ApiClass.h"

namespace quor
{

/** The script language's "Math" object: numeric functions and the constants PI, E,
    SQRT2, SQRT1_2, LN2, LN10, LOG2E and LOG10E.

    It is an API class, so calls resolve once to a table slot; every function except
    "random" and "randInt" is listed as a constant method, so a call with constant
    arguments can be folded by the parser. Integer arguments keep integer results where
    the function says so ("abs", "round", "min", "max", "range", "sign").

    Threads: "random" and "randInt" share one engine-wide juce::Random without a lock,
    as scripts of one engine run on one thread at a time; the rest is stateless.
*/
class MathClass : public ApiClass
{
public:
    MathClass();

    juce::Identifier getObjectName() const override { return "Math"; }

    /** A normalised value in a range given as a script value (a JSON range object). */
    static double from0To1 (double normalisedValue, const juce::var& range);
    static double to0To1 (double value, const juce::var& range);

    /** The engine-wide generator behind "random" and "randInt". */
    static juce::Random& getRandom();
};

} // namespace quor
