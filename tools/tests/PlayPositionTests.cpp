// A play position moved on by a number of samples against a host that keeps its promise: a
// transport counting whole samples, looping at its cycle's end by what its block went past it,
// sending each block its position (quarter note and bar from the sample count). A block of such
// a host's blocks, run in parts, must give each part the position the host's block starting
// there carries. Beside it, the rules one by one in numbers worked out by hand.

#include "tools/audio/PlayPosition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace play_position_tests_testfile
{

using quor::PlayPosition;

/** A host's transport in whole samples; the cycle's points are samples too. */
struct CarefulHost
{
    double rate = 48000.0, bpm = 120.0;
    int numerator = 4, denominator = 4;
    int64_t sample = 0, cycleStart = 0, cycleEnd = 0;
    bool playing = true, looping = true, withLoopPoints = true;
    std::optional<std::pair<double, double>> pointsSent; // points no host counts in (it plays on)
    int64_t continuous = 0, samplesPlayed = 0;
    static constexpr int64_t clockAtFirstBlock = 5'000'000'000;

    double quarters (int64_t s) const { return (double) s / (rate * 60.0 / bpm); }

    PlayPosition position() const
    {
        PlayPosition p;
        p.sampleRate = rate;
        p.playing = playing;
        p.samples = sample;
        p.seconds = (double) sample / rate;
        p.continuousSamples = continuous;
        p.hasClock = true;
        p.clockNanoseconds = clockAtFirstBlock + (int64_t) ((double) samplesPlayed / rate * 1.0e9);
        p.hasTempo = true;
        p.tempo = bpm;
        p.hasQuarters = true;
        p.quarters = quarters (sample);
        const auto barLength = 4.0 * numerator / denominator;
        p.hasBarStart = true;
        p.barStart = std::floor (p.quarters / barLength) * barLength;
        p.hasTimeSignature = true;
        p.numerator = numerator;
        p.denominator = denominator;
        p.cycleActive = looping;
        p.hasCycle = withLoopPoints || pointsSent.has_value();
        p.cycleStart = pointsSent ? pointsSent->first : quarters (cycleStart);
        p.cycleEnd = pointsSent ? pointsSent->second : quarters (cycleEnd);
        return p;
    }

    void advance (int64_t n)
    {
        samplesPlayed += n;

        if (! playing)
            return;

        continuous += n;
        const auto wraps = looping && withLoopPoints && ! pointsSent && cycleEnd > cycleStart && sample < cycleEnd;
        sample += n;

        if (wraps && sample >= cycleEnd)
            sample = cycleStart + (sample - cycleEnd) % (cycleEnd - cycleStart);
    }
};

void expectSame (const PlayPosition& got, const PlayPosition& want, const std::string& where)
{
    EXPECT_EQ (got.playing, want.playing) << where;
    EXPECT_EQ (got.samples, want.samples) << where;
    EXPECT_NEAR (got.seconds, want.seconds, 1.0e-9) << where;
    EXPECT_EQ (got.continuousSamples, want.continuousSamples) << where;
    EXPECT_EQ (got.hasClock, want.hasClock) << where;
    EXPECT_NEAR ((double) got.clockNanoseconds, (double) want.clockNanoseconds, 1000.0) << where;
    EXPECT_EQ (got.tempo, want.tempo) << where;
    EXPECT_NEAR (got.quarters, want.quarters, 1.0e-9) << where;
    EXPECT_NEAR (got.barStart, want.barStart, 1.0e-9) << where;
    EXPECT_EQ (got.numerator, want.numerator) << where;
    EXPECT_EQ (got.denominator, want.denominator) << where;
    EXPECT_EQ (got.cycleActive, want.cycleActive) << where;
    EXPECT_EQ (got.hasCycle, want.hasCycle) << where;

    // The same infinity or not-a-number is the same point.
    for (const auto& [g, w] : { std::pair { got.cycleStart, want.cycleStart }, std::pair { got.cycleEnd, want.cycleEnd } })
    {
        if (! (std::isnan (g) && std::isnan (w)) && g != w)
        {
            EXPECT_NEAR (g, w, 1.0e-9) << where;
        }
    }
}

// Long blocks from a host, each moved on to the start of each part of the announced size, against
// the same host sending blocks of that size: inside the cycle, passing its end once, twice (a
// cycle shorter than the block), by a part starting on the end, from before the cycle's start,
// back into an earlier bar, in blocks of varied length; no loop without the cycle flag, without
// points, with the end before the start, with points no host counts in, or from a block starting
// after the end; a stopped transport, its clock alone running on.
TEST (PlayPosition, EachPartOfALongBlockHasThePositionOfTheHostsBlockStartingThere)
{
    struct Case
    {
        const char* name;
        int announced;
        std::vector<int> blocks; // the long blocks' lengths, in turn, for 16384 samples
        int64_t start, cycleStart, cycleEnd;
        int loops; // the host's blocks of the announced size that start back in the cycle
        bool looping = true, withLoopPoints = true;
        int numerator = 4, denominator = 4;
        double bpm = 120.0;
        std::optional<std::pair<double, double>> pointsSent = {};
        bool playing = true;
        double rate = 48000.0;
    };

    const auto inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();

    // At 120 bpm and 48 kHz a quarter note is 24000 samples.
    const std::vector<Case> cases {
        { "inside the cycle", 512, { 4096 }, 30000, 0, 192000, 0 },
        { "passing the cycle's end once", 512, { 4096 }, 192000 - 2500, 96000, 192000, 1 },
        { "passing the end twice in a block, a cycle shorter than it", 512, { 4096 }, 97000, 96000, 97800, 9 },
        { "a part starting on the cycle's end, at 100 bpm", 512, { 4096 }, 192000 - 2560, 96000, 192000, 1, true, true, 4, 4, 100.0 },
        { "a block ending on the cycle's end", 512, { 4096 }, 192000 - 4096, 96000, 192000, 1 },
        { "from before the cycle's start past its end", 512, { 4096 }, 95000, 96000, 97800, 8 },
        { "back into an earlier bar, in 3/4", 512, { 4096 }, 84000 - 2500, 60000, 84000, 1, true, true, 3, 4 },
        { "blocks of varied length, at 93 bpm", 256, { 1000, 7, 256, 4097, 1 }, 123000, 122000, 125000, 5, true, true, 4, 4, 93.0 },
        { "engine chunks of 512 in blocks of 2048, in 6/8 at 44.1 kHz", 512, { 2048 }, 88200 - 1000, 44100, 88200, 1, true, true, 6, 8, 120.0, {}, true, 44100.0 },
        { "the cycle flag off", 512, { 4096 }, 192000 - 2500, 96000, 192000, 0, false },
        { "looping without loop points", 512, { 4096 }, 192000 - 2500, 96000, 192000, 0, true, false },
        { "loop points with the end before the start", 512, { 4096 }, 192000 - 2500, 192000, 96000, 0 },
        { "a block starting after the cycle's end", 512, { 4096 }, 200000, 96000, 192000, 0 },
        { "an endless cycle", 512, { 4096 }, 192000 - 2500, 0, 0, 0, true, true, 4, 4, 120.0, std::pair { 4.0, inf } },
        { "a cycle from minus infinity", 512, { 4096 }, 192000 - 2500, 0, 0, 0, true, true, 4, 4, 120.0, std::pair { -inf, 8.0 } },
        { "cycle points that are no numbers", 512, { 4096 }, 192000 - 2500, 0, 0, 0, true, true, 4, 4, 120.0, std::pair { nan, nan } },
        { "the transport stopped", 512, { 4096 }, 30000, 0, 0, 0, false, false, 4, 4, 120.0, {}, false },
        { "the transport stopped before the cycle's end", 512, { 4096 }, 192000 - 2500, 96000, 192000, 0, true, true, 4, 4, 120.0, {}, false },
        { "the transport stopped, in blocks of varied length", 256, { 1000, 7, 256, 4097, 1 }, 123000, 0, 0, 0, false, false, 3, 4, 93.0, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CarefulHost careful;
        careful.rate = c.rate;
        careful.bpm = c.bpm;
        careful.numerator = c.numerator;
        careful.denominator = c.denominator;
        careful.sample = c.start;
        careful.cycleStart = c.cycleStart;
        careful.cycleEnd = c.cycleEnd;
        careful.looping = c.looping;
        careful.withLoopPoints = c.withLoopPoints;
        careful.pointsSent = c.pointsSent;
        careful.playing = c.playing;

        int parts = 0, loops = 0;
        auto previous = careful.position();

        for (int pos = 0, i = 0; pos < 16384; ++i)
        {
            const auto n = std::min (c.blocks[(size_t) i % c.blocks.size()], 16384 - pos);
            const auto blockStart = careful.position();

            for (int partStart = 0; partStart < n; partStart += c.announced)
            {
                const auto want = careful.position();
                expectSame (blockStart.after (partStart), want, "samples " + std::to_string (pos + partStart));

                if (parts++ > 0 && want.quarters < previous.quarters)
                    ++loops;

                previous = want;
                careful.advance (std::min (c.announced, n - partStart));
            }

            pos += n;
        }

        EXPECT_GE (parts, 16384 / c.announced);
        EXPECT_EQ (loops, c.loops) << "the host's blocks that started back in the cycle";
    }
}

// The rules, each from one block's start, in numbers worked out by hand. At 120 bpm and 48 kHz a
// quarter note is 24000 samples and a sample 1 / 48000 s, 20833.33 ns.
TEST (PlayPosition, MovesOnAsAHostsNextBlockWouldCarryIt)
{
    constexpr auto inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double quarter = 24000.0;

    // Playing, 4/4, cycle from quarter 4 to 8, 2500 samples before the end, in the bar from 4.
    PlayPosition base;
    base.sampleRate = 48000.0;
    base.playing = true;
    base.samples = 189500;
    base.seconds = 189500.0 / 48000.0;
    base.continuousSamples = 1000000;
    base.hasClock = true;
    base.clockNanoseconds = 7'000'000'000;
    base.hasTempo = true;
    base.tempo = 120.0;
    base.hasQuarters = true;
    base.quarters = 189500.0 / quarter;
    base.hasBarStart = true;
    base.barStart = 4.0;
    base.hasTimeSignature = true;
    base.numerator = 4;
    base.denominator = 4;
    base.cycleActive = true;
    base.hasCycle = true;
    base.cycleStart = 4.0;
    base.cycleEnd = 8.0;

    struct Case
    {
        const char* name;
        PlayPosition from;
        int64_t step;
        int64_t samples, continuous, clock;
        double seconds, quarters, barStart;
    };

    const auto with = [&base] (auto change)
    {
        auto p = base;
        change (p);
        return p;
    };

    const std::vector<Case> cases {
        { "inside the cycle", base, 2048, 191548, 1002048, 7'042'666'666, 191548.0 / 48000.0, 191548.0 / quarter, 4.0 },
        { "572 samples past the end: as far past the cycle's start, in its first bar", base, 3072, 96572, 1003072, 7'064'000'000,
          96572.0 / 48000.0, 4.0 + 572.0 / quarter, 4.0 },
        { "on the end itself", base, 2500, 96000, 1002500, 7'052'083'333, 2.0, 4.0, 4.0 },
        { "0.4 samples before the end is on it",
          with ([] (auto& p) { p.quarters = 8.0 - 512.4 / quarter; }), 512, 189500 + 512 - 96000, 1000512, 7'010'666'666,
          (189500.0 + 512.0 - 96000.0) / 48000.0, 4.0, 4.0 },
        { "0.6 samples before the end plays on",
          with ([] (auto& p) { p.quarters = 8.0 - 512.6 / quarter; }), 512, 190012, 1000512, 7'010'666'666, 190012.0 / 48000.0,
          8.0 - 0.6 / quarter, 4.0 },
        { "past the end of a cycle shorter than the step, three times",
          with ([] (auto& p) { p.cycleStart = 7.9; p.cycleEnd = 8.0; }), 7700, 189500 + 7700 - 3 * 2400, 1007700, 7'160'416'666,
          (189500.0 + 7700.0 - 7200.0) / 48000.0, 7.9 + 400.0 / quarter, 4.0 },
        { "a block starting on the end plays on", with ([] (auto& p) { p.quarters = 8.0; }), 512, 190012, 1000512, 7'010'666'666,
          190012.0 / 48000.0, 8.0 + 512.0 / quarter, 8.0 },
        { "a block starting after the end plays on", with ([] (auto& p) { p.quarters = 9.0; }), 512, 190012, 1000512, 7'010'666'666,
          190012.0 / 48000.0, 9.0 + 512.0 / quarter, 8.0 },
        { "the cycle flag off", with ([] (auto& p) { p.cycleActive = false; }), 3072, 192572, 1003072, 7'064'000'000,
          192572.0 / 48000.0, 192572.0 / quarter, 8.0 },
        { "no cycle points", with ([] (auto& p) { p.hasCycle = false; }), 3072, 192572, 1003072, 7'064'000'000, 192572.0 / 48000.0,
          192572.0 / quarter, 8.0 },
        { "the end before the start", with ([] (auto& p) { p.cycleStart = 8.0; p.cycleEnd = 4.0; }), 3072, 192572, 1003072,
          7'064'000'000, 192572.0 / 48000.0, 192572.0 / quarter, 8.0 },
        { "an empty cycle", with ([] (auto& p) { p.cycleStart = 8.0; }), 3072, 192572, 1003072, 7'064'000'000, 192572.0 / 48000.0,
          192572.0 / quarter, 8.0 },
        { "an endless cycle", with ([] (auto& p) { p.cycleEnd = inf; }), 3072, 192572, 1003072, 7'064'000'000, 192572.0 / 48000.0,
          192572.0 / quarter, 8.0 },
        { "a cycle from minus infinity", with ([] (auto& p) { p.cycleStart = -inf; }), 3072, 192572, 1003072, 7'064'000'000,
          192572.0 / 48000.0, 192572.0 / quarter, 8.0 },
        { "cycle points that are no numbers", with ([] (auto& p) { p.cycleStart = nan; p.cycleEnd = nan; }), 3072, 192572, 1003072,
          7'064'000'000, 192572.0 / 48000.0, 192572.0 / quarter, 8.0 },
        { "stopped: only the clock runs on", with ([] (auto& p) { p.playing = false; }), 3072, 189500, 1000000, 7'064'000'000,
          189500.0 / 48000.0, 189500.0 / quarter, 4.0 },
        { "stopped without a clock", with ([] (auto& p) { p.playing = false; p.hasClock = false; }), 3072, 189500, 1000000,
          7'000'000'000, 189500.0 / 48000.0, 189500.0 / quarter, 4.0 },
        { "no tempo: the quarter note and bar stay", with ([] (auto& p) { p.hasTempo = false; }), 3072, 192572, 1003072,
          7'064'000'000, 192572.0 / 48000.0, 189500.0 / quarter, 4.0 },
        { "a tempo below 0", with ([] (auto& p) { p.tempo = -120.0; }), 3072, 192572, 1003072, 7'064'000'000, 192572.0 / 48000.0,
          189500.0 / quarter, 4.0 },
        { "no quarter note", with ([] (auto& p) { p.hasQuarters = false; }), 3072, 192572, 1003072, 7'064'000'000,
          192572.0 / 48000.0, 189500.0 / quarter, 4.0 },
        { "no known rate: the samples alone move", with ([] (auto& p) { p.sampleRate = 0.0; }), 3072, 192572, 1003072,
          7'000'000'000, 189500.0 / 48000.0, 189500.0 / quarter, 4.0 },
        { "a rate that is no number", with ([] (auto& p) { p.sampleRate = nan; }), 3072, 192572, 1003072, 7'000'000'000,
          189500.0 / 48000.0, 189500.0 / quarter, 4.0 },
        { "no bar start", with ([] (auto& p) { p.hasBarStart = false; p.cycleActive = false; }), 3072, 192572, 1003072,
          7'064'000'000, 192572.0 / 48000.0, 192572.0 / quarter, 4.0 },
        { "no time signature", with ([] (auto& p) { p.hasTimeSignature = false; p.cycleActive = false; }), 3072, 192572, 1003072,
          7'064'000'000, 192572.0 / 48000.0, 192572.0 / quarter, 4.0 },
        { "a time signature over 0", with ([] (auto& p) { p.denominator = 0; p.cycleActive = false; }), 3072, 192572, 1003072,
          7'064'000'000, 192572.0 / 48000.0, 192572.0 / quarter, 4.0 },
        { "in 3/4, a bar on", with ([] (auto& p) { p.numerator = 3; p.barStart = 6.0; p.cycleActive = false; }), 48000, 237500,
          1048000, 8'000'000'000, 237500.0 / 48000.0, 237500.0 / quarter, 9.0 },
        { "in 3/4, back into the bar the cycle starts in",
          with ([] (auto& p) { p.numerator = 3; p.barStart = 6.0; p.cycleStart = 5.0; }), 3072, 189500 + 3072 - 72000, 1003072,
          7'064'000'000, (189500.0 + 3072.0 - 72000.0) / 48000.0, 5.0 + 572.0 / quarter, 3.0 },
        { "in 6/8 at 60 bpm, 44.1 kHz, a bar of three quarters",
          with ([] (auto& p) { p.sampleRate = 44100.0; p.tempo = 60.0; p.numerator = 6; p.denominator = 8; p.quarters = 2.5;
                               p.barStart = 0.0; p.cycleActive = false; }),
          44100, 233600, 1044100, 8'000'000'000, 189500.0 / 48000.0 + 1.0, 3.5, 3.0 },
        { "no step", base, 0, 189500, 1000000, 7'000'000'000, 189500.0 / 48000.0, 189500.0 / quarter, 4.0 },
        { "a step back is none", base, -512, 189500, 1000000, 7'000'000'000, 189500.0 / 48000.0, 189500.0 / quarter, 4.0 },
        { "more samples back than a position holds: it plays on", with ([] (auto& p) { p.hasClock = false; }),
          2'000'000'000'000'000'000, 189500 + 2'000'000'000'000'000'000, 1000000 + 2'000'000'000'000'000'000, 7'000'000'000,
          (189500.0 + 2.0e18) / 48000.0, (189500.0 + 2.0e18) / quarter, 4.0 + 4.0 * std::floor ((189500.0 + 2.0e18) / quarter / 4.0 - 1.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto moved = c.from.after (c.step);
        EXPECT_EQ (moved.samples, c.samples);
        EXPECT_EQ (moved.continuousSamples, c.continuous);
        EXPECT_NEAR ((double) moved.clockNanoseconds, (double) c.clock, 1.0);
        EXPECT_NEAR (moved.seconds, c.seconds, 1.0e-9 * std::max (1.0, std::abs (c.seconds)));
        EXPECT_NEAR (moved.quarters, c.quarters, 1.0e-9 * std::max (1.0, std::abs (c.quarters)));
        EXPECT_NEAR (moved.barStart, c.barStart, 1.0e-9 * std::max (1.0, std::abs (c.barStart)));

        // What a step never changes.
        EXPECT_EQ (moved.playing, c.from.playing);
        EXPECT_EQ (moved.tempo, c.from.tempo);
        EXPECT_EQ (moved.numerator, c.from.numerator);
        EXPECT_EQ (moved.denominator, c.from.denominator);
        EXPECT_EQ (moved.cycleActive, c.from.cycleActive);
        EXPECT_EQ (moved.hasCycle, c.from.hasCycle);
    }
}

// A host's counts are outside numbers: a step that would carry a count past what it holds
// leaves it at the largest (or the smallest) count, where the signed sum was undefined and
// wrapped to the other end, and a rate no host sends (1e-300) moves the clock by the most a
// count holds, where converting its nanoseconds was undefined too.
TEST (PlayPosition, ACountCarriedPastWhatItHoldsStaysAtItsEnd)
{
    constexpr auto largest = std::numeric_limits<int64_t>::max(), smallest = std::numeric_limits<int64_t>::min();

    PlayPosition base;
    base.sampleRate = 48000.0;
    base.playing = true;
    base.hasClock = true;
    base.hasTempo = true;
    base.tempo = 120.0;
    base.hasQuarters = true;

    struct Case
    {
        const char* name;
        int64_t samples, continuous, clock;
        double rate;
        bool looping;
        int64_t wantSamples, wantContinuous, wantClock;
    };

    const Case cases[] {
        { "samples and continuous samples at the top", largest - 10, largest - 3, 0, 48000.0, false, largest, largest, 10'666'666 },
        { "the clock at the top", 0, 0, largest - 5, 48000.0, false, 512, 512, largest },
        { "a rate of 1e-300", 0, 0, 7'000'000'000, 1.0e-300, false, 512, 512, largest },
        { "looped back from the bottom", smallest + 10, 0, 0, 48000.0, true, smallest, 512, 10'666'666 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto from = base;
        from.samples = c.samples;
        from.continuousSamples = c.continuous;
        from.clockNanoseconds = c.clock;
        from.sampleRate = c.rate;
        from.quarters = c.looping ? 8.0 - 256.0 / 24000.0 : 0.0;
        from.cycleActive = from.hasCycle = c.looping;
        from.cycleStart = 4.0;
        from.cycleEnd = 8.0;

        const auto moved = from.after (512);
        EXPECT_EQ (moved.samples, c.wantSamples);
        EXPECT_EQ (moved.continuousSamples, c.wantContinuous);
        EXPECT_EQ (moved.clockNanoseconds, c.wantClock);
    }
}

} // namespace play_position_tests_testfile
