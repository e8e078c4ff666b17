/*
 * Checks a parameter range that carries an inversion flag: how it is read from and written to
 * value trees and vars, how it maps values to 0..1 and back, and how it prints and compares. Most
 * tests walk a table whose rows hold an input and its expected result. The tree and var tests
 * choose among numbered sets of property ids, in which inversion is stored either as a flag or as
 * an exchange of the two ends. No state is carried from one test to another.
 */
#include "nodeflow/core/InvertibleParameterRange.h"

#include <cmath>
#include <gtest/gtest.h>

namespace nodeflow
{
namespace rangetests
{
using Range = InvertibleParameterRange;

// The values keep the var type written at the call, so a row can supply a number, a bool or text
// for the same property.
juce::ValueTree makeTree (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree t ("Parameter");

    for (const auto& p : properties)
        t.setProperty (p.first, p.second, nullptr);

    return t;
}

TEST (InvertibleParameterRangeTree, ReadsEndsStepAndSkewWithTheirLimits)
{
    // The set field picks the group of property ids to read; the fields after it are the expected
    // result.
    struct Case { const char* what; juce::ValueTree tree; int set; double start, end, interval, skew; bool inverted; };

    // The slider centre row works out to log (0.5) / log (0.25) = 0.5, the exponent that sends 25
    // of 0..100 to the middle, since 0.25 ^ 0.5 = 0.5. An end that reads as 0 equals the missing
    // start, so the rule for equal ends widens the span to 0.01. Set 0 sorts exchanged ends and
    // raises the flag, whereas set 2 leaves 10 and 0 as they stand.
    const Case cases[] = {
        { "ends exchanged mean inverted", makeTree ({ { "MinValue", 10 }, { "MaxValue", 0 } }), 0, 0, 10, 0, 1, true },
        { "equal ends get a small span", makeTree ({ { "MinValue", 5 }, { "MaxValue", 5 } }), 0, 5, 5.01, 0, 1, false },
        { "missing ends read 0..1", makeTree ({}), 0, 0, 1, 0, 1, false },
        { "a step above 1 reads as 1", makeTree ({ { "StepSize", 12 } }), 0, 0, 1, 1, 1, false },
        { "a negative step reads as 0", makeTree ({ { "StepSize", -2 } }), 0, 0, 1, 0, 1, false },
        { "skew 0 reads as 0.001", makeTree ({ { "SkewFactor", 0 } }), 0, 0, 1, 0, 0.001, false },
        { "skew 500 reads as 100", makeTree ({ { "SkewFactor", 500 } }), 0, 0, 1, 0, 100, false },
        { "slider centre 25 of 0..100", makeTree ({ { "min", 0 }, { "max", 100 }, { "middlePosition", 25 } }), 1, 0, 100, 0, std::log (0.5) / std::log (0.25), false },
        { "automation set keeps ends and reads Inverted", makeTree ({ { "Start", 10 }, { "End", 0 }, { "Inverted", true } }), 2, 10, 0, 0, 1, true },
        { "full automation set", makeTree ({ { "FullStart", -1 }, { "FullEnd", 1 }, { "Skew", 2 } }), 3, -1, 1, 0, 2, false },
        { "unknown set gives the default range", makeTree ({ { "MinValue", 10 }, { "MaxValue", 20 } }), 7, 0, 1, 0, 1, false },
        // XML gives every property as text; an exponent past what an int sums reads as 0.
        { "ends as text", makeTree ({ { "MinValue", "2.5" }, { "MaxValue", "10" } }), 0, 2.5, 10, 0, 1, false },
        { "a start as text with a huge exponent", makeTree ({ { "MinValue", "1e4294967306" }, { "MaxValue", 1 } }), 0, 0, 1, 0, 1, false },
        { "an end as text with a huge exponent", makeTree ({ { "MaxValue", "1e4294967306" } }), 0, 0, 0.01, 0, 1, false },
        { "a step as text with a huge exponent", makeTree ({ { "StepSize", "1e4294967306" } }), 0, 0, 1, 0, 1, false },
        { "a skew as text with a huge exponent", makeTree ({ { "SkewFactor", "1e4294967306" } }), 0, 0, 1, 0, 0.001, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = Range::fromTree (c.tree, c.set);
        // Compared within a few units in the last place, because results such as 5.01 come out of
        // floating-point arithmetic.
        EXPECT_DOUBLE_EQ (r.rng.start, c.start);
        EXPECT_DOUBLE_EQ (r.rng.end, c.end);
        EXPECT_DOUBLE_EQ (r.rng.interval, c.interval);
        EXPECT_DOUBLE_EQ (r.rng.skew, c.skew);
        EXPECT_EQ (r.inverted, c.inverted);
    }
}

TEST (InvertibleParameterRangeTree, SliderCentreOnAnEndGivesAUsableSkew)
{
    // The plain formula log (0.5) / log (proportion) fails on each of these: centre 0 needs log
    // (0) and ends at a skew of 0, centre 100 divides by log (1) = 0, and -5 takes the logarithm
    // of a negative number.
    for (double centre : { 0.0, 100.0, -5.0 })
    {
        const auto r = Range::fromTree (makeTree ({ { "min", 0 }, { "max", 100 }, { "middlePosition", centre } }), 1);
        EXPECT_TRUE (std::isfinite (r.rng.skew)) << centre;
        EXPECT_GE (r.rng.skew, 0.001) << centre;
        EXPECT_LE (r.rng.skew, 100.0) << centre;
    }
}

TEST (InvertibleParameterRangeTree, StoresInversionByExchangingTheEnds)
{
    Range r (0, 10, 0.5, 2.0, true);
    juce::ValueTree t ("Parameter");
    Range::storeInTree (r, t);

    // This set has no flag property, so 0..10 inverted is written as 10 to 0, and a reader
    // recognises it by the first end being the larger one.
    EXPECT_EQ ((double) t["MinValue"], 10.0);
    EXPECT_EQ ((double) t["MaxValue"], 0.0);
    EXPECT_EQ ((double) t["StepSize"], 0.5);
    EXPECT_EQ ((double) t["SkewFactor"], 2.0);
    EXPECT_TRUE (Range::isInvertedInTree (t));
    // An invalid tree has no ends to compare and counts as not inverted.
    EXPECT_FALSE (Range::isInvertedInTree ({}));
    EXPECT_EQ (Range::fromTree (t), r);

    t.setProperty ("Enabled", true, nullptr);
    t.setProperty ("ID", "Gain", nullptr);
    // Enabled goes together with the four range properties, so of the six set here just ID is
    // left.
    Range::removeRangeProperties (t);
    EXPECT_EQ (t.getNumProperties(), 1);
    EXPECT_TRUE (t.hasProperty ("ID"));
}

TEST (InvertibleParameterRangeVar, InversionSurvivesARoundTripInEverySetThatWrites)
{
    const Range inverted (0, 10, 0.1, 1.0, true);

    juce::var automation;
    Range::storeInVar (inverted, automation, Range::MidiAutomationIds);
    // With a flag of its own, this set keeps the ends in ascending order. The flag is what brings
    // the inversion back on reading.
    EXPECT_EQ ((double) automation["Start"], 0.0);
    EXPECT_EQ ((double) automation["End"], 10.0);
    EXPECT_TRUE ((bool) automation["Inverted"]);
    EXPECT_EQ (Range::fromVar (automation, Range::MidiAutomationIds), inverted);

    juce::var nodeTree;
    Range::storeInVar (inverted, nodeTree, Range::NodeTreeIds);
    EXPECT_EQ ((double) nodeTree["MinValue"], 10.0);
    EXPECT_EQ ((double) nodeTree["MaxValue"], 0.0);
    // Here the exchanged ends carry the inversion alone; a flag beside them would state it twice.
    EXPECT_FALSE (nodeTree.hasProperty ("Inverted"));
    EXPECT_EQ (Range::fromVar (nodeTree, Range::NodeTreeIds), inverted);

    juce::var full = 42; // not an object yet
    // The plain number gives way to an object that can hold properties.
    Range::storeInVar (Range (-1, 1, 0, 0.5), full, Range::MidiAutomationFullIds);
    EXPECT_EQ ((double) full["FullStart"], -1.0);
    EXPECT_EQ ((double) full["Skew"], 0.5);
}

TEST (InvertibleParameterRangeIds, NamingSetsListTheirIds)
{
    // Joining the ids into one string pins their order as well as their presence.
    auto names = [] (bool withValue, int set) {
        juce::StringArray s;
        for (auto& id : Range::getRangeIds (withValue, set))
            s.add (id.toString());
        return s.joinIntoString (",");
    };

    EXPECT_EQ (names (false, 0), "MinValue,MaxValue,StepSize,SkewFactor");
    EXPECT_EQ (names (true, 0), "MinValue,MaxValue,StepSize,SkewFactor,Value");
    EXPECT_EQ (names (false, 1), "min,max,stepSize,middlePosition");
    EXPECT_EQ (names (false, 2), "Start,End,Interval,Skew");
    EXPECT_EQ (names (true, 3), "FullStart,FullEnd,Interval,Skew,Value");
    // An unknown set gives an empty list even when the value id is asked for.
    EXPECT_EQ (names (true, 4), "");

    EXPECT_TRUE (Range::isRangeId ("StepSize"));
    // The value id can be listed with a set, yet it is not a range id itself. Ids of the slider
    // set, such as min, do not count either.
    EXPECT_FALSE (Range::isRangeId ("Value"));
    EXPECT_FALSE (Range::isRangeId ("min"));
}

TEST (InvertibleParameterRangeConversion, SnapsSkewsAndInvertsWithoutClamping)
{
    // The to0to1 field chooses the direction, so input is a value in the range when it is true and
    // a 0..1 position when it is false.
    struct Case { const char* what; Range range; bool to0to1; double input; bool applyInversion; double expected; };

    // With -10..10 in steps of 3, 0.3 lands on -4; -4 / 3 truncates to -1 step, hence -3. With
    // step 0.1, 0.5049 lands on 5.049, which is 50 whole steps, hence 5. Skew 0.5 turns 25 of 100
    // into 0.25 ^ 0.5 = 0.5, and the way back squares: 0.25 becomes 0.0625, so 6.25 although the
    // step is 1. Inversion takes the position from 1: 0.25 becomes 0.75, so 7.5.
    const Case cases[] = {
        { "step 1: 0.55 of 0..10 truncates to 5", Range (0, 10, 1), false, 0.55, true, 5.0 },
        { "step 1: 5.5 truncates to 5 = 0.5", Range (0, 10, 1), true, 5.5, true, 0.5 },
        { "truncation toward zero from 0, not from start", Range (-10, 10, 3), false, 0.3, true, -3.0 },
        { "a multiple of an inexact step stays", Range (0, 10, 0.1), false, 0.5, true, 5.0 },
        { "a negative multiple of an inexact step stays", Range (-12, 12, 0.1), false, 0.25, true, -6.0 },
        { "a value between steps still truncates", Range (0, 10, 0.1), false, 0.5049, true, 5.0 },
        { "to 0..1 snaps a multiple of an inexact step to itself", Range (-12, 12, 0.1), true, -6.0, true, 0.25 },
        { "inverted with inversion", Range (0, 10, 0, 1, true), true, 2.0, true, 0.8 },
        { "inverted without inversion", Range (0, 10, 0, 1, true), true, 2.0, false, 0.2 },
        { "inverted from 0..1", Range (0, 10, 0, 1, true), false, 0.25, true, 7.5 },
        { "no clamp above the end", Range (0, 10), true, 15.0, true, 1.5 },
        { "no clamp below 0", Range (0, 10), false, -0.5, true, -5.0 },
        { "skew 0.5: a quarter of the range is the middle", Range (0, 100, 0, 0.5), true, 25.0, true, 0.5 },
        { "skew 0.5 back", Range (0, 100, 0, 0.5), false, 0.5, true, 25.0 },
        { "skew ignores the step", Range (0, 100, 1, 0.5), false, 0.25, true, 6.25 },
        { "skew below the start mirrors instead of NaN", Range (0, 100, 0, 0.5), true, -25.0, true, -0.5 },
        { "skew below 0 back", Range (0, 100, 0, 0.5), false, -0.5, true, -25.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = c.to0to1 ? c.range.convertTo0to1 (c.input, c.applyInversion)
                                     : c.range.convertFrom0to1 (c.input, c.applyInversion);
        // The tolerance absorbs rounding from steps such as 0.1, which have no exact binary form,
        // and is far too small to hide a wrong step.
        EXPECT_NEAR (result, c.expected, 1e-12);
    }
}

TEST (InvertibleParameterRangeConversion, IdentityPassesValuesThroughOnceUpdated)
{
    Range r (0, 1, 0.5);
    EXPECT_TRUE (r.isIdentity()) << "the step does not matter";
    EXPECT_DOUBLE_EQ (r.convertFrom0to1 (0.7, true), 0.5) << "before the cache is updated the step applies";

    // The conversions read a cached answer, so a range that is changed or built as 0..1 keeps the
    // slower path until this call. Afterwards 0.7 stays 0.7 instead of snapping to 0.5.
    r.updateIdentity();

    // Values outside 0..1 are included because the shortcut must not clamp either.
    for (double v : { -3.0, 0.3, 0.7, 1.5 })
    {
        EXPECT_EQ (r.convertTo0to1 (v, true), v);
        EXPECT_EQ (r.convertFrom0to1 (v, true), v);
    }

    // Each of these differs from the plain 0..1 range in one respect: the flag, the skew, the end.
    EXPECT_FALSE (Range (0, 1, 0, 1, true).isIdentity());
    EXPECT_FALSE (Range (0, 1, 0, 2).isIdentity());
    EXPECT_FALSE (Range (0, 2).isIdentity());
}

TEST (InvertibleParameterRangeText, ChoosesDecimalsFromTheStepOrTheSpan)
{
    struct Case { Range range; const char* text; };

    // The text holds start, middle and end, and an inverted range prints from its upper end down.
    // Without a step the span decides: 2 gives two decimals, 10 and 19980 give one. With a step of
    // 0.1 the step decides and gives one.
    const Case cases[] = {
        { Range (0, 2), "[0.00 - 1.00 - 2.00]" },
        { Range (20, 20000), "[20.0 - 10010.0 - 20000.0]" },
        { Range (0, 10, 0, 1, true), "[10.0 - 5.0 - 0.0]" },
        { Range (0, 1, 0.25), "[0 - 0.5 - 1]" },
        { Range (0, 10, 0.1), "[0.0 - 5.0 - 10.0]" },
        { Range (0, 100, 1), "[0 - 50 - 100]" }, // no decimals: the stream's default form
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.range.toText(), c.text);
}

TEST (InvertibleParameterRangeEquality, ToleranceCoversEveryFieldButNotTheFlag)
{
    // The rows below change one field of this range at a time, so a field left out of the
    // comparison makes its row fail.
    const Range base (0, 10, 0.1, 1);

    struct Case { Range other; double tolerance; bool equal; };
    const Case cases[] = {
        { Range (0, 10, 0.1, 1), 0.0, true },
        { Range (0.001, 10, 0.1, 1), 0.01, true },
        { Range (0.1, 10, 0.1, 1), 0.01, false },
        { Range (0, 10.005, 0.1, 1), -0.01, true },  // the tolerance's magnitude counts
        { Range (0, 10, 0.1, 1.5), 0.01, false },
        { Range (0, 10, 0.2, 1), 0.01, false },
        { Range (0, 10, 0.1, 1, true), 1000.0, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (base.equalsWithTolerance (c.other, c.tolerance), c.equal) << c.other.toText() << " " << c.tolerance;

    // The operators take the flag into account too.
    EXPECT_TRUE (base == Range (0, 10, 0.1, 1));
    EXPECT_TRUE (base != Range (0, 10, 0.1, 1, true));
}

} // namespace rangetests
} // namespace nodeflow
