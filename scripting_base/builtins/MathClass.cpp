/*
 * Implements numeric functions that scripts call, written as free functions on juce::var which the
 * MathClass constructor registers by name. Values are read through num() for the double maths,
 * while some functions branch on integers first so that the result stays an integer. The range
 * conversions share one path: rangeFromVar turns a fixed object or a JSON object into a
 * ScriptRange, which then maps a number to or from 0..1. The functions keep no state of their own
 * besides the shared random generator.
 */
#include "scripting_base/builtins/MathClass.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/text/PooledIdentifier.h"

#include "scripting_base/builtins/fixobj/ObjectReference.h"

namespace quor
{

namespace math_class_detail
{
    using V = juce::var;

    // False as soon as one side is a double or a text, so min (1, 2.0) takes the double path and
    // answers 1.0.
    bool bothInts (const V& a, const V& b) { return a.isInt() && b.isInt(); }

    /** The range a script value describes; converts without clamping. */
    struct ScriptRange
    {
        // The defaults describe a plain 0..1 range: interval 0 means no steps, skew 1 means
        // linear.
        double start = 0.0, end = 1.0, interval = 0.0, skew = 1.0;
        bool inverted = false;

        // The skew branch computes v to the power 1 / skew and returns before the interval is
        // looked at, so a skewed range is not stepped. Nothing is clamped: 1.5 in a linear 0..10
        // range gives 15.
        double fromNormalised (double v) const
        {
            // Flipped before the curve is applied, because toNormalised flips after it; the two
            // directions undo each other only in this order.
            if (inverted)
                v = 1.0 - v;

            if (skew != 1.0)
                return start + (end - start) * std::exp (std::log (v) / skew);

            auto result = start + (end - start) * v;

            // Drops the remainder, so the steps are multiples of the interval counted from 0: 0.5
            // in 0..10 with interval 3 gives 5, then 3.
            if (interval != 0.0)
                result -= std::fmod (result, interval);

            return result;
        }

        double toNormalised (double v) const
        {
            double proportion;

            // The inverse of the curve in fromNormalised: with skew 0.5, the value 25 in 0..100
            // becomes 0.25 to the power 0.5, which is 0.5.
            if (skew != 1.0)
                proportion = std::pow ((v - start) / (end - start), skew);
            else
            {
                // Stepped before scaling, so 5 in 0..10 with interval 3 gives 0.3 and not 0.5.
                if (interval != 0.0)
                    v -= std::fmod (v, interval);

                proportion = (v - start) / (end - start);
            }

            return inverted ? 1.0 - proportion : proportion;
        }
    };

    // Solves ((centre - start) / (end - start)) ^ skew = 0.5 for the skew, so that the centre
    // lands on 0.5. For 0..100 with centre 25 this is log (0.5) / log (0.25) = 0.5; a centre
    // halfway gives 1, the linear case. The centre has to lie strictly between start and end for
    // the skew to be positive and finite.
    double skewForCentre (double start, double end, double centre)
    {
        return std::log (0.5) / std::log ((centre - start) / (end - start));
    }

    /** A fixed object is a range when its layout hash is one of the known range layouts,
        whose members are consecutive floats; any other layout is a script error. */
    ScriptRange rangeFromFixedObject (fixobj::ObjectReference& fixed)
    {
        enum KnownLayout : juce::uint32
        {
            startEndMiddleIntervalInverted = 0xAB6A7484u,
            startEndSkewIntervalInverted = 0xD35F0993u,
            startEndSkew = 0xDDB21FBBu,
            startEndInterval = 0xA2903FC5u,
            startEndIntervalOther = 0xBCDEF417u
        };

        const auto hash = (juce::uint32) fixed.getLayoutHash();
        const bool fiveFloats = hash == startEndMiddleIntervalInverted || hash == startEndSkewIntervalInverted;
        const bool threeFloats = hash == startEndSkew || hash == startEndInterval || hash == startEndIntervalOther;

        // The size test covers what value() reads below: five floats take 20 bytes, three take 12.
        // A known hash with too few bytes ends in the same throw as an unknown one.
        if ((! fiveFloats && ! threeFloats) || ! fixed.holdsBytes (0, fiveFloats ? 20 : 12))
        {
            juce::MemoryOutputStream json;
            fixed.writeAsJSON (json, 0, true, 15);
            // The thrown type is juce::String, so a handler has to catch that type.
            throw "unknown type layout " + json.toString();
        }

        const auto value = [&fixed] (int i)
        {
            float f;
            // Copied rather than read through a float pointer, which would depend on the alignment
            // and type of the bytes.
            std::memcpy (&f, fixed.data + 4 * i, sizeof (f));
            return (double) f;
        };

        ScriptRange r;
        r.start = value (0);
        r.end = value (1);

        // Start and end have to be set by now, as the skew is derived from them. The third float
        // is the middle, the skew or the interval, depending on the layout.
        if (hash == startEndMiddleIntervalInverted)
            r.skew = skewForCentre (r.start, r.end, value (2));
        else if (hash != startEndInterval && hash != startEndIntervalOther)
            r.skew = value (2);

        if (fiveFloats)
        {
            // The flag is stored as a float too, hence the threshold.
            r.interval = value (3);
            r.inverted = value (4) > 0.5;
        }
        else if (hash != startEndSkew)
        {
            // Only the two interval layouts get here; startEndSkew has used its third float as the
            // skew and keeps interval 0.
            r.interval = value (2);
        }

        return r;
    }

    // A value that is no object, or an object with none of the deciding keys below, gives a linear
    // 0..1 range without steps instead of an error.
    ScriptRange rangeFromVar (const V& value)
    {
        if (auto* fixed = fixobj::ObjectReference::fromVar (value))
            return rangeFromFixedObject (*fixed);

        ScriptRange r;
        auto* o = value.getDynamicObject();

        if (o == nullptr)
            return r;

        auto get = [o] (const char* id, double defaultValue)
        {
            return o->hasProperty (id) ? parser_text::toDouble (o->getProperty (id)) : defaultValue;
        };

        // Read for each naming scheme; a missing property is a void value, which converts to
        // false.
        r.inverted = (bool) o->getProperty ("Inverted");

        // One key alone picks the naming scheme, tested in the order MaxValue, max, Start, and
        // missing members take defaults: an object with only MaxValue = 10 reads as a linear
        // 0..10.
        if (o->hasProperty ("MaxValue"))
        {
            r.start = get ("MinValue", 0.0);
            r.end = get ("MaxValue", 1.0);
            r.interval = get ("StepSize", 0.0);
            r.skew = get ("SkewFactor", 1.0);
        }
        else if (o->hasProperty ("max"))
        {
            r.start = get ("min", 0.0);
            r.end = get ("max", 1.0);
            r.interval = get ("stepSize", 0.0);

            if (o->hasProperty ("middlePosition"))
                r.skew = skewForCentre (r.start, r.end, parser_text::toDouble (o->getProperty ("middlePosition")));
        }
        else if (o->hasProperty ("Start"))
        {
            r.start = get ("Start", 0.0);
            r.end = get ("End", 1.0);
            r.interval = get ("StepSize", 0.0);
            r.skew = get ("Skew", 1.0);
        }

        return r;
    }

    /** An argument as a number: a text is read through parser_text::toDouble (JUCE's reader
        sums an exponent's digits in an int); any other value converts as juce::var does. */
    double num (const V& v) { return parser_text::toDouble (v); }

    /** upper > lower as juce::var compares them, except that a text against a number compares
        as the number num() reads (JUCE's comparison reads the text with its own reader). */
    bool isAbove (const V& upper, const V& lower)
    {
        if (upper.isString() == lower.isString())
            return upper > lower;

        const auto& number = upper.isString() ? lower : upper;
        // Against a void or undefined value, an array or an object, a text is never above or
        // below: the answer is false.
        const bool comparable = number.isInt() || number.isInt64() || number.isDouble() || number.isBool();
        return comparable && num (upper) > num (lower);
    }

    V abs (ApiClass*, V x)     { return x.isInt() ? V (std::abs ((int) x)) : V (std::abs (num (x))); }
    // The 32 random bits are read as unsigned and divided by 2^32, so the result can be 0 but
    // never 1: nextInt() = -1 gives 4294967295 / 4294967296.
    V random (ApiClass*)       { return (double) (juce::uint32) MathClass::getRandom().nextInt() / 4294967296.0; }
    V toDegrees (ApiClass*, V x) { return num (x) * 57.29577951308232; }
    V toRadians (ApiClass*, V x) { return num (x) * 0.017453292519943295; }
    V pow (ApiClass*, V x, V y)  { return std::pow (num (x), num (y)); }
    V sqr (ApiClass*, V x)       { const double d = num (x); return d * d; }
    V sqrt (ApiClass*, V x)      { return std::sqrt (num (x)); }
    V ceil (ApiClass*, V x)      { return std::ceil (num (x)); }
    V floor (ApiClass*, V x)     { return std::floor (num (x)); }
    V fmod (ApiClass*, V x, V y) { return std::fmod (num (x), num (y)); }
    V isinf (ApiClass*, V x)     { return std::isinf (num (x)); }
    V isnan (ApiClass*, V x)     { return std::isnan (num (x)); }
    // isnormal is false for zero, subnormal numbers, infinities and NaN, so each of these becomes
    // 0.0.
    V sanitize (ApiClass*, V x)  { const double d = num (x); return std::isnormal (d) ? d : 0.0; }

    V round (ApiClass*, V x)
    {
        if (x.isInt())
            return x;

        // Halves go to the even neighbour (JUCE's rounding through the FPU's default mode).
        return juce::roundToInt (num (x));
    }

    // Scales 32 random bits to the span by multiplying and keeping the upper half: for 10 and 20,
    // a draw of 2^31 gives (2^31 * 10) >> 32 = 5, so 15. The high bound is excluded, and a high
    // bound at or below the low one always gives low. The 64-bit types matter: the span of two
    // ints can exceed an int, while the product of two 32-bit values still fits.
    V randInt (ApiClass*, V lowValue, V highValue)
    {
        const int low = lowValue, high = highValue;
        const auto next = (juce::uint64) (juce::uint32) MathClass::getRandom().nextInt();
        const auto span = (juce::int64) juce::jmax (high, low) - low;
        return (int) (low + (juce::int64) ((next * (juce::uint64) span) >> 32));
    }

    V min (ApiClass*, V a, V b)
    {
        if (bothInts (a, b))
            return juce::jmin ((int) a, (int) b);

        const double x = num (a), y = num (b);
        // A comparison with NaN is false, so if either side is NaN the first argument is returned;
        // max does the same.
        return y < x ? y : x;
    }

    V max (ApiClass*, V a, V b)
    {
        if (bothInts (a, b))
            return juce::jmax ((int) a, (int) b);

        const double x = num (a), y = num (b);
        return y > x ? y : x;
    }

    // The type of the value alone decides: with an int value the limits are converted to int as
    // well, so a limit of 2.7 acts as 2. The lower limit is tested first and wins for crossed
    // limits: range (5, 10, 0) gives 10.
    V range (ApiClass*, V value, V lower, V upper)
    {
        if (value.isInt())
        {
            const int v = value, lo = lower, hi = upper;
            return v < lo ? lo : (v > hi ? hi : v);
        }

        const double v = num (value), lo = num (lower), hi = num (upper);
        return v < lo ? lo : (v > hi ? hi : v);
    }

    V sign (ApiClass*, V x)
    {
        if (x.isInt())
        {
            const int i = x;
            return i > 0 ? 1 : (i < 0 ? -1 : 0);
        }

        // NaN fails both tests and gives 0.0.
        const double d = num (x);
        return d > 0.0 ? 1.0 : (d < 0.0 ? -1.0 : 0.0);
    }

    V smoothstep (ApiClass*, V input, V lower, V upper)
    {
        // Equal or reversed limits stop here, which keeps the division below from dividing by
        // zero.
        if (! isAbove (upper, lower))
            return 0.0;

        const double lo = num (lower), hi = num (upper);
        // For input 2.5 between 0 and 10, t is 0.25 and the result (3 - 0.5) * 0.0625 = 0.15625.
        const auto t = juce::jlimit (0.0, 1.0, (num (input) - lo) / (hi - lo));
        return juce::jlimit (0.0, 1.0, (3.0 - 2.0 * t) * t * t);
    }

    V wrap (ApiClass*, V valueVar, V limitVar)
    {
        double value = num (valueVar);
        const double limit = num (limitVar);

        // Written as a negated test so that NaN takes this branch too and stays NaN. For -1 and
        // limit 8 this gives 8 - 1 = 7; for -8 it gives 8 itself, which the final fmod brings back
        // to 0. A limit of 0 gives NaN.
        if (! (value >= 0.0))
            value = limit - std::fmod (-value, limit);

        return std::fmod (value, limit);
    }

    V from0To1 (ApiClass*, V value, V r) { return MathClass::from0To1 (num (value), r); }
    V to0To1 (ApiClass*, V value, V r)   { return MathClass::to0To1 (num (value), r); }

    V skew (ApiClass*, V start, V end, V centre)
    {
        return skewForCentre (num (start), num (end), num (centre));
    }

    // The maths function is a template argument, so each instantiation is an ordinary function
    // with the signature that addFunction1 is given elsewhere.
    template <double (*f) (double)>
    V unary (ApiClass*, V x) { return f (num (x)); }

    // Plain double versions to hand to unary. Arguments outside a function's domain are not
    // caught: asin (2) reaches the script as NaN.
    double cSin (double x) { return std::sin (x); }     double cAsin (double x) { return std::asin (x); }
    double cSinh (double x) { return std::sinh (x); }   double cAsinh (double x) { return std::asinh (x); }
    double cCos (double x) { return std::cos (x); }     double cAcos (double x) { return std::acos (x); }
    double cCosh (double x) { return std::cosh (x); }   double cAcosh (double x) { return std::acosh (x); }
    double cTan (double x) { return std::tan (x); }     double cAtan (double x) { return std::atan (x); }
    double cTanh (double x) { return std::tanh (x); }   double cAtanh (double x) { return std::atanh (x); }
    double cLog (double x) { return std::log (x); }     double cLog10 (double x) { return std::log10 (x); }
    double cExp (double x) { return std::exp (x); }
}

MathClass::MathClass() : ApiClass (8)
{
    using namespace math_class_detail;

    addConstant ("PI", 3.141592653589793);
    addConstant ("E", std::exp (1.0));
    addConstant ("SQRT2", std::sqrt (2.0));
    addConstant ("SQRT1_2", std::sqrt (0.5));
    addConstant ("LN2", std::log (2.0));
    addConstant ("LN10", std::log (10.0));
    addConstant ("LOG2E", std::log2 (std::exp (1.0)));
    addConstant ("LOG10E", std::log10 (std::exp (1.0)));

    // The digit in the call's name matches the number of script arguments, not counting the
    // ApiClass pointer; a function that gains an argument needs another call here.
    addFunction1 (pooledIdentifier ("abs"), abs);
    addFunction1 (pooledIdentifier ("round"), round);
    addFunction (pooledIdentifier ("random"), random);
    addFunction2 (pooledIdentifier ("randInt"), randInt);
    addFunction2 (pooledIdentifier ("min"), min);
    addFunction2 (pooledIdentifier ("max"), max);
    addFunction3 (pooledIdentifier ("range"), range);
    addFunction1 (pooledIdentifier ("sign"), sign);
    addFunction1 (pooledIdentifier ("toDegrees"), toDegrees);
    addFunction1 (pooledIdentifier ("toRadians"), toRadians);
    addFunction1 (pooledIdentifier ("sin"), unary<cSin>);
    addFunction1 (pooledIdentifier ("asin"), unary<cAsin>);
    addFunction1 (pooledIdentifier ("sinh"), unary<cSinh>);
    addFunction1 (pooledIdentifier ("asinh"), unary<cAsinh>);
    addFunction1 (pooledIdentifier ("cos"), unary<cCos>);
    addFunction1 (pooledIdentifier ("acos"), unary<cAcos>);
    addFunction1 (pooledIdentifier ("cosh"), unary<cCosh>);
    addFunction1 (pooledIdentifier ("acosh"), unary<cAcosh>);
    addFunction1 (pooledIdentifier ("tan"), unary<cTan>);
    addFunction1 (pooledIdentifier ("atan"), unary<cAtan>);
    addFunction1 (pooledIdentifier ("tanh"), unary<cTanh>);
    addFunction1 (pooledIdentifier ("atanh"), unary<cAtanh>);
    addFunction1 (pooledIdentifier ("log"), unary<cLog>);
    addFunction1 (pooledIdentifier ("log10"), unary<cLog10>);
    addFunction1 (pooledIdentifier ("exp"), unary<cExp>);
    addFunction2 (pooledIdentifier ("pow"), pow);
    addFunction1 (pooledIdentifier ("sqr"), sqr);
    addFunction1 (pooledIdentifier ("sqrt"), sqrt);
    addFunction1 (pooledIdentifier ("ceil"), ceil);
    addFunction1 (pooledIdentifier ("floor"), floor);
    addFunction2 (pooledIdentifier ("fmod"), fmod);
    addFunction3 (pooledIdentifier ("smoothstep"), smoothstep);
    addFunction2 (pooledIdentifier ("wrap"), wrap);
    // Qualified because inside a member function the plain name finds MathClass's own static
    // function first, which has another signature.
    addFunction2 (pooledIdentifier ("from0To1"), math_class_detail::from0To1);
    addFunction2 (pooledIdentifier ("to0To1"), math_class_detail::to0To1);
    addFunction3 (pooledIdentifier ("skew"), skew);
    addFunction1 (pooledIdentifier ("isinf"), isinf);
    addFunction1 (pooledIdentifier ("isnan"), isnan);
    addFunction1 (pooledIdentifier ("sanitize"), sanitize);

    // These names repeat the registered ones as text, so a renamed function has to be changed in
    // both places. "random" and "randInt" must stay out: folding such a call would freeze one draw
    // into the script.
    for (const auto* name : { "abs", "round", "min", "max", "range", "sign", "toDegrees", "toRadians",
                              "sin", "asin", "sinh", "asinh", "cos", "acos", "cosh", "acosh", "tan", "atan",
                              "tanh", "atanh", "log", "log10", "exp", "pow", "sqr", "sqrt", "ceil", "floor",
                              "fmod", "smoothstep", "wrap", "from0To1", "to0To1", "skew", "isinf", "isnan",
                              "sanitize" })
        constantMethods.add (juce::Identifier (name));
}

// The range is read again on each call, and a fixed object of unknown layout throws from here.
double MathClass::from0To1 (double normalisedValue, const juce::var& range)
{
    return math_class_detail::rangeFromVar (range).fromNormalised (normalisedValue);
}

double MathClass::to0To1 (double value, const juce::var& range)
{
    return math_class_detail::rangeFromVar (range).toNormalised (value);
}

juce::Random& MathClass::getRandom()
{
    // Created on the first call; every later draw advances the same sequence, whichever function
    // asks.
    static juce::Random random;
    return random;
}

} // namespace quor
