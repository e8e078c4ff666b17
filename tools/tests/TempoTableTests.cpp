#include "tools/clock/TempoTable.h"

#include <gtest/gtest.h>

namespace tempo_table_tests
{
using namespace quor;

// A note value's length follows from its name alone: "1/N" lasts 4/N quarters,
// a dotted one half as long again, a triplet two thirds.
double quartersFromName (const juce::String& name)
{
    const auto denominator = name.fromFirstOccurrenceOf ("/", false, false).getIntValue();
    double q = 4.0 / denominator;

    if (name.endsWith ("D")) q *= 1.5;
    if (name.endsWith ("T")) q *= 2.0 / 3.0;

    return q;
}

TEST (TempoTable, EveryEntryLastsWhatItsNameSays)
{
    TempoTable::initTempoTable();
    const auto names = TempoTable::getTempoNames();
    ASSERT_EQ (names.size(), 19);
    EXPECT_EQ (names[0], "1/1");
    EXPECT_EQ (names[18], "1/64T");

    for (int i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        EXPECT_LE (names[i].length(), 5);
        EXPECT_EQ (TempoTable::getTempoName (i), names[i]);
        EXPECT_EQ (TempoTable::getTempoIndex (names[i]), i);
        EXPECT_FLOAT_EQ ((float) TempoTable::getTempoFactor (i), (float) quartersFromName (names[i]));

    }
}

// The lengths are held in double: a triplet's is its third to the last bit of a double (a float's
// was 3e-8 of itself off), and its samples at 120 bpm are whole where the exact ones are (a
// sixteenth triplet at 44.1 kHz is 3675, the float's 3675.0001). The milliseconds and rates the
// table works out in float stay those of the float lengths.
TEST (TempoTable, EveryLengthIsExactInDoubleAndTheFloatFiguresStay)
{
    TempoTable::initTempoTable();
    const auto names = TempoTable::getTempoNames();

    struct Case { const char* name; double rate, samples; };
    const Case cases[] { { "1/2T", 44100.0, 29400.0 }, { "1/4T", 48000.0, 16000.0 }, { "1/8T", 44100.0, 7350.0 },
                         { "1/16T", 44100.0, 3675.0 }, { "1/16T", 48000.0, 4000.0 }, { "1/32T", 96000.0, 4000.0 },
                         { "1/64T", 44100.0, 918.75 }, { "1/16D", 44100.0, 8268.75 }, { "1/1", 48000.0, 96000.0 } };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.name) + " at " + juce::String (k.rate));
        EXPECT_EQ (TempoTable::getTempoInSamples (120.0, k.rate, TempoTable::getTempoIndex (k.name)), k.samples);
    }

    for (int i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        const auto exact = quartersFromName (names[i]);
        EXPECT_EQ (TempoTable::getTempoFactor (i), exact);

        // The float figures, from the float nearest the length as before.
        const auto q = (float) exact;
        EXPECT_EQ (TempoTable::getTempoInMilliSeconds (120.0, i), 0.5f * q * 1000.0f);
        EXPECT_EQ (TempoTable::getTempoInMilliSeconds (133.0, i), 60.0f / 133.0f * q * 1000.0f);
        EXPECT_EQ (TempoTable::getTempoFrequency (90.0, i), 1.0f / (60.0f / 90.0f * q));
    }
}

TEST (TempoTable, IndexesOutsideTheTableStandForTheQuarterNote)
{
    for (int index : { 19, 100, -1, -5, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (TempoTable::getTempoFactor (index), 1.0f);
        EXPECT_EQ (TempoTable::getTempoName (index), "Invalid");
        EXPECT_FLOAT_EQ (TempoTable::getTempoInMilliSeconds (120.0, index), 500.0f);
        EXPECT_DOUBLE_EQ (TempoTable::getTempoInSamples (120.0, 44100.0, index), 22050.0);
    }
}

TEST (TempoTable, NameLookupIsExact)
{
    struct Case { const char* text; int index; };

    for (auto c : { Case { "1/3", 5 }, Case { "1/16T", 12 }, Case { "1/16t", 5 }, Case { " 1/8", 5 },
                    Case { "", 5 }, Case { "1/1", 0 }, Case { "1/64T", 18 } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (TempoTable::getTempoIndex (c.text), c.index);
    }
}

TEST (TempoTable, Conversions)
{
    EXPECT_DOUBLE_EQ (TempoTable::getTempoInSamples (120.0, 44100.0, 5), 22050.0);
    EXPECT_DOUBLE_EQ (TempoTable::getTempoInSamples (120.0, 44100.0, 11), 5512.5);
    EXPECT_DOUBLE_EQ (TempoTable::getTempoInSamples (90.0, 48000.0, 1.5f), 48000.0);
    EXPECT_FLOAT_EQ (TempoTable::getTempoFrequency (120.0, 8), 4.0f);
    EXPECT_FLOAT_EQ (TempoTable::getTempoFrequency (60.0, 0), 0.25f);
    EXPECT_FLOAT_EQ (TempoTable::getTempoInMilliSeconds (120.0, 0), 2000.0f);
    EXPECT_FLOAT_EQ (TempoTable::getTempoInMilliSeconds (100.0, 4), 900.0f);
}

TEST (TempoTable, ZeroBpmReadsAs120)
{
    for (int i = -1; i <= 19; ++i)
    {
        EXPECT_EQ (TempoTable::getTempoInMilliSeconds (0.0, i), TempoTable::getTempoInMilliSeconds (120.0, i));
        EXPECT_EQ (TempoTable::getTempoFrequency (0.0, i), TempoTable::getTempoFrequency (120.0, i));
        EXPECT_EQ (TempoTable::getTempoInSamples (0.0, 48000.0, i), TempoTable::getTempoInSamples (120.0, 48000.0, i));
    }

    EXPECT_EQ (TempoTable::getTempoIndexForTime (0.0, 250.0), TempoTable::getTempoIndexForTime (120.0, 250.0));
}

TEST (TempoTable, NearestNoteValueForATime)
{
    struct Case { double bpm, ms; int index; };

    for (auto c : { Case { 120.0, 500.0, 5 }, Case { 120.0, 250.0, 8 }, Case { 120.0, 2000.0, 0 },
                    Case { 120.0, 1.0, 18 }, Case { 60.0, 1000.0, 5 }, Case { 120.0, 10000.0, 0 },
                    // halfway between "1/4" (500 ms) and "1/8D" (375 ms): the lower index wins
                    Case { 120.0, 437.5, 5 },
                    // nothing within 200 seconds of this
                    Case { 120.0, 1.0e7, 5 } })
    {
        SCOPED_TRACE (c.ms);
        EXPECT_EQ (TempoTable::getTempoIndexForTime (c.bpm, c.ms), c.index);
    }
}

TEST (TempoTable, EntriesCanBeOverwrittenAndRestored)
{
    TempoTable::setTempoEntry (5, "Quarter", 1.25f);
    EXPECT_EQ (TempoTable::getTempoName (5), "Quart");
    EXPECT_EQ (TempoTable::getTempoFactor (5), 1.25f);
    EXPECT_EQ (TempoTable::getTempoFactor (-3), 1.25f); // the quarter slot stands for invalid indexes

    TempoTable::setTempoEntry (-1, "x", 9.0f);  // ignored, no write outside the table
    TempoTable::setTempoEntry (19, "x", 9.0f);

    TempoTable::initTempoTable();
    EXPECT_EQ (TempoTable::getTempoName (5), "1/4");
    EXPECT_EQ (TempoTable::getTempoFactor (5), 1.0f);
}

} // namespace tempo_table_tests
