/*
 * Checks two helpers against fixed expectations: turning a character index into a line and column,
 * and silencing stereo channels that hold NaN or infinity. The buffer function works in place and
 * returns how many channels it cleared, so the tests compare both that count and the samples left
 * behind.
 */
#include "tools/helpers/InvalidSampleCheck.h"
#include "tools/helpers/TextPosition.h"

#include <gtest/gtest.h>

#include <limits>

namespace quor
{
namespace
{

TEST (TextPosition, LinesAndColumnsCountFromOne)
{
    struct Case { const char* text; int position; int line; int column; };
    const Case cases[] = {
        { "", 0, 0, 0 },           // empty text
        { "", 5, 0, 0 },
        { "abc", 0, 1, 1 },        // the first character
        { "abc", 2, 1, 3 },
        { "ab\ncd", 3, 2, 1 },     // the first character of line 2
        { "ab\ncd", 4, 2, 2 },
        { "a\n\n\nb", 4, 4, 1 },   // empty lines count
        { "ab\ncd", 100, 2, 3 },   // past the end: the whole text
        { "ab", -3, 1, 1 },
    };

    for (const auto& c : cases)
    {
        // The returned point carries the line in x and the column in y. Position 3 in "ab\ncd" is
        // the c, so it gives (2, 1).
        const auto p = getLineAndColumnOfPosition (c.text, c.position);
        EXPECT_EQ (p.x, c.line) << c.text << " @ " << c.position;
        EXPECT_EQ (p.y, c.column) << c.text << " @ " << c.position;
    }

    // Characters, not bytes: two-byte letters advance the column by one each.
    const auto umlauts = juce::String (juce::CharPointer_UTF8 ("\xc3\xa4\xc3\xb6\n\xc3\xbc" "x"));
    // Index 2 is the line break itself, which still counts as column 3 of the line it ends.
    EXPECT_EQ (getLineAndColumnOfPosition (umlauts, 2), juce::Point<int> (1, 3));
    EXPECT_EQ (getLineAndColumnOfPosition (umlauts, 4), juce::Point<int> (2, 2));
}

TEST (InvalidSampleCheck, AnyNonFiniteSampleClearsOnlyItsChannel)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (auto badValue : bad)
    {
        for (int badChannel = 0; badChannel < 2; ++badChannel)
        {
            juce::AudioBuffer<float> b (2, 64);
            // Channel 0 holds 0.5 and channel 1 holds 1.0, so an untouched channel can't be
            // mistaken for a cleared one or for its neighbour.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    b.setSample (c, i, 0.5f * (float) (c + 1));

            b.setSample (badChannel, 37, badValue);
            EXPECT_EQ (clearChannelsWithInvalidSamples (b), 1);

            const int good = 1 - badChannel;
            for (int i = 0; i < 64; ++i)
            {
                EXPECT_EQ (b.getSample (badChannel, i), 0.0f);
                EXPECT_EQ (b.getSample (good, i), 0.5f * (float) (good + 1));
            }
        }
    }

    // Both broken: both cleared. Clean buffers and other channel counts stay as they are.
    juce::AudioBuffer<float> both (2, 8);
    both.clear();
    both.setSample (0, 0, bad[0]);
    // The last sample of the channel, so a scan that stopped early would miss it.
    both.setSample (1, 7, bad[1]);
    EXPECT_EQ (clearChannelsWithInvalidSamples (both), 2);
    EXPECT_EQ (both.getMagnitude (0, 8), 0.0f);

    juce::AudioBuffer<float> mono (1, 8);
    mono.clear();
    mono.setSample (0, 3, bad[0]);
    EXPECT_EQ (clearChannelsWithInvalidSamples (mono), 0);
    // NaN compares unequal even to itself, so EXPECT_EQ could not show that it was kept.
    EXPECT_TRUE (std::isnan (mono.getSample (0, 3)));

    juce::AudioBuffer<float> clean (2, 8);
    clean.clear();
    clean.setSample (1, 2, -1.0f);
    EXPECT_EQ (clearChannelsWithInvalidSamples (clean), 0);
    EXPECT_EQ (clean.getSample (1, 2), -1.0f);
}

} // namespace
} // namespace quor
