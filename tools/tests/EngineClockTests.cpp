#include "tools/clock/EngineClock.h"
#include "tools/clock/TempoTable.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace engine_clock_tests
{
using quor::EngineClock;
using Position = EngineClock::PositionInfo;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int sixteenth = 11;
constexpr int quarter = 5;

struct SeenEvent
{
    int block;
    EngineClock::GridEvent e;
};

Position hostAt (double ppq, bool playing, double bpm = 120.0)
{
    Position p;
    p.bpm = bpm;
    p.ppqPosition = ppq;
    p.isPlaying = playing;
    p.timeInSamples = (int64_t) (ppq * 60.0 / bpm * sampleRate);
    return p;
}

// A clock at 120 bpm and 44.1 kHz, with 512-sample blocks.
struct ClockAt120 : EngineClock
{
    ClockAt120 (int mode, int grid)
    {
        prepare (engine_clock_tests::sampleRate, engine_clock_tests::blockSize);
        setBpm (120.0);
        setSyncMode (mode);
        setEnableGrid (true, grid);
    }
};

TEST (EngineClock, StartsInactiveAndStopped)
{
    EngineClock c;
    EXPECT_EQ (c.getSyncMode(), EngineClock::Inactive);
    EXPECT_FALSE (c.isPlaying());
    EXPECT_EQ (c.getSamplesPerGrid(), 1);
    EXPECT_EQ (EngineClock::getSyncModeNames(),
               juce::StringArray ({ "Inactive", "ExternalOnly", "InternalOnly", "PreferInternal", "PreferExternal", "SyncInternal" }));

    // Inactive: no request is taken and the per-block calls report nothing.
    EXPECT_FALSE (c.requestStateChange (0, true, true));
    EXPECT_EQ (c.getNextState(), EngineClock::Stopped);
    EXPECT_FALSE (c.advanceInternal (blockSize, hostAt (0, true)).changed);
    EXPECT_FALSE (c.followHost (hostAt (0, true), blockSize).changed);
    EXPECT_FALSE (c.isPlaying());
}

TEST (EngineClock, GridLengthFollowsTempoGridAndRate)
{
    ClockAt120 c (EngineClock::InternalOnly, sixteenth);
    EXPECT_EQ (c.getSamplesPerGrid(), 5512); // a sixteenth at 120 bpm is 5512.5 samples

    c.setBpm (0.0); // reads as 120
    EXPECT_EQ (c.getSamplesPerGrid(), 5512);

    c.setBpm (60.0);
    EXPECT_EQ (c.getSamplesPerGrid(), 11025);

    c.prepare (48000.0, 256);
    c.setEnableGrid (true, quarter);
    EXPECT_EQ (c.getSamplesPerGrid(), 48000);

    c.setEnableGrid (true, 19); // outside the table: a quarter note
    EXPECT_EQ (c.getSamplesPerGrid(), 48000);

    c.setBpm (1.0e12); // an absurd tempo never gives a zero-length grid
    EXPECT_EQ (c.getSamplesPerGrid(), 1);
}

// The internal transport's position gives the seconds and the start of its bar of 4/4 from the
// samples it counted, as a host fills them in: both stayed 0 while its sample count and quarter
// note ran. At three rates and tempos whose bar is a whole number of samples, in blocks that
// land on each bar line and on the samples either side of it, over five bars.
TEST (EngineClock, TheInternalPositionsSecondsAndBarStartFollowItsSampleCount)
{
    struct Case { double rate, bpm; int64_t samplesPerBar; int block; };
    const Case cases[] { { 48000.0, 120.0, 96000, 1000 }, { 44100.0, 90.0, 117600, 1176 }, { 96000.0, 150.0, 153600, 512 },
                         { 44100.0, 120.0, 88200, 441 } };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.rate) + " Hz, " + juce::String (k.bpm) + " bpm");

        for (const auto mode : { EngineClock::InternalOnly, EngineClock::PreferInternal, EngineClock::PreferExternal })
        {
            EngineClock c;
            c.prepare (k.rate, k.block + 1);
            c.setSyncMode (mode);
            ASSERT_TRUE (c.requestStateChange (0, true, true));
            int secondsOff = 0, barsOff = 0, onLines = 0;

            // Blocks of k.block, cut short to end a sample before each bar line, then blocks of
            // one sample onto the line and past it.
            for (int64_t played = 0; played < 5 * k.samplesPerBar;)
            {
                const auto toBeforeLine = (played / k.samplesPerBar + 1) * k.samplesPerBar - 1 - played;
                const auto n = played % k.samplesPerBar == 0 || toBeforeLine == 0 ? 1 : (int) std::min<int64_t> (k.block, toBeforeLine);
                c.advanceInternal (n, hostAt (0.0, false, k.bpm));
                played += n;
                const auto p = c.makePositionInfo();
                ASSERT_EQ (p.timeInSamples, played);
                secondsOff += std::abs (p.timeInSeconds - (double) played / k.rate) < 1.0e-12 ? 0 : 1;
                barsOff += p.ppqPositionOfLastBarStart == 4.0 * (double) (played / k.samplesPerBar) ? 0 : 1;
                onLines += played % k.samplesPerBar == 0 ? 1 : 0;
            }

            EXPECT_EQ (onLines, 5) << "positions on the bar lines 1 to 5";
            EXPECT_EQ (secondsOff, 0) << "positions whose seconds are not the samples / rate, mode " << mode;
            EXPECT_EQ (barsOff, 0) << "positions whose bar start is not that of their sample count, mode " << mode;
        }
    }
}

// The internal transport starts at sample 100 of a block; the grid lines lie at
// 100 + k x 5512.5 samples from the start of that block, each reported in the
// block that holds the sample it falls in, at its offset in that block.
TEST (EngineClock, InternalStartRaisesGridEventsAtTheirSampleOffsets)
{
    ClockAt120 c (EngineClock::InternalOnly, sixteenth);
    ASSERT_TRUE (c.requestStateChange (100, true, true));
    EXPECT_FALSE (c.isPlaying()); // takes effect with the next block

    std::vector<SeenEvent> seen;

    for (int block = 0; block < 60; ++block)
    {
        auto e = c.advanceInternal (blockSize, hostAt (0.0, false));
        if (e.changed)
            seen.push_back ({ block, e });
    }

    EXPECT_TRUE (c.isPlaying());

    std::vector<SeenEvent> expected;
    for (int64_t k = 0, line = 100; line < 60 * blockSize; ++k, line = 100 + (int64_t) std::floor ((double) k * 5512.5))
        expected.push_back ({ (int) (line / blockSize), { true, k == 0, false, (uint16_t) (line % blockSize), (int) k } });

    ASSERT_EQ (seen.size(), expected.size());
    ASSERT_GE (seen.size(), 2u);

    for (size_t i = 0; i < seen.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (seen[i].block, expected[i].block);
        EXPECT_EQ (seen[i].e.timestamp, expected[i].e.timestamp);
        EXPECT_EQ (seen[i].e.gridIndex, expected[i].e.gridIndex);
        EXPECT_EQ (seen[i].e.isFirst, expected[i].e.isFirst);
    }

    // The figures the transport must show: first line at 100 in block 0, the
    // next one ten blocks later at 492.
    EXPECT_EQ (seen[1].block, 10);
    EXPECT_EQ (seen[1].e.timestamp, 492);
    EXPECT_EQ (seen[1].e.gridIndex, 1);

    // The position record counts from the start sample.
    const auto pos = c.makePositionInfo();
    EXPECT_TRUE (pos.isPlaying);
    EXPECT_EQ (pos.timeInSamples, (int64_t) 60 * blockSize - 100);
    EXPECT_EQ (pos.timeSigNumerator, 4);
    EXPECT_EQ (pos.timeSigDenominator, 4);
    const auto expectedPpq = (60.0 * blockSize - 100.0) / sampleRate * 2.0;
    EXPECT_NEAR (pos.ppqPosition, expectedPpq, 1.0e-12);

    // Stop: the next block stops and reports no event; uptime resets.
    ASSERT_TRUE (c.requestStateChange (0, true, false));
    EXPECT_FALSE (c.advanceInternal (blockSize, hostAt (0.0, false)).changed);
    EXPECT_FALSE (c.isPlaying());
    c.advanceInternal (blockSize, hostAt (0.0, false));
    EXPECT_EQ (c.getUptime(), 0);
}

// "SyncInternal": the internal transport runs, but while the host plays its grid
// lines are placed where the host's quarter notes fall.
TEST (EngineClock, SyncInternalLocksTheGridToThePlayingHost)
{
    ClockAt120 c (EngineClock::SyncInternal, quarter);
    ASSERT_TRUE (c.requestStateChange (0, true, true));
    c.advanceInternal (blockSize, hostAt (0.0, false)); // starts
    ASSERT_EQ (c.getCurrentState(), EngineClock::InternalRunning);

    const double startPpq = 0.3;
    const double quartersPerBlock = blockSize / 22050.0;
    int events = 0;

    for (int block = 0; block < 200; ++block)
    {
        const auto ppq = startPpq + block * quartersPerBlock;
        const auto e = c.advanceInternal (blockSize, hostAt (ppq, true));

        // The host's next quarter line, in samples from this block's start.
        const auto blockStart = (int64_t) (22050.0 * ppq);
        const auto toLine = 22050 - blockStart % 22050;

        EXPECT_EQ (e.changed, toLine < blockSize) << block;
        if (e.changed)
        {
            EXPECT_EQ (e.timestamp, toLine) << block;
            ++events;
        }
    }

    EXPECT_EQ (events, 4); // quarters 1 to 4 fall within the 200 blocks (4.64 quarters)
    EXPECT_FALSE (c.requestStateChange (0, false, false)); // the host cannot stop it
}

// A triplet grid's lines lie at exact thirds: over fifteen minutes at 120 bpm, at 44.1 and 48 kHz,
// every line of each triplet note value is heard in the very sample floor (k x length) holds.
// The tempo table kept the lengths in float, a third about 3e-8 of itself long, so after some
// 33.5 million samples (12.7 minutes at 44.1 kHz) each line came a sample late.
TEST (EngineClock, TripletGridLinesStayOnTheirSampleOverFifteenMinutes)
{
    struct Grid { const char* name; int64_t numerator, denominator; }; // its length in quarters
    const Grid grids[] { { "1/2T", 4, 3 }, { "1/4T", 2, 3 }, { "1/8T", 1, 3 }, { "1/16T", 1, 6 }, { "1/32T", 1, 12 }, { "1/64T", 1, 24 } };

    for (const auto rate : { 44100, 48000 })
    {
        for (const auto& g : grids)
        {
            SCOPED_TRACE (juce::String (g.name) + " at " + juce::String (rate) + " Hz");
            constexpr int block = 512; // shorter than any of the grids, so each line is heard
            EngineClock c;
            c.prepare ((double) rate, block);
            c.setBpm (120.0);
            c.setSyncMode (EngineClock::InternalOnly);
            c.setEnableGrid (true, quor::TempoTable::getTempoIndex (g.name));
            ASSERT_TRUE (c.requestStateChange (0, true, true));

            const auto total = (int64_t) 15 * 60 * rate;
            int64_t lines = 0, off = 0, firstOff = -1;

            for (int64_t played = 0; played < total; played += block)
            {
                const auto e = c.advanceInternal (block, hostAt (0.0, false));

                if (! e.changed)
                    continue;

                // Line k lies at k x rate / 2 x numerator / denominator samples, here in whole numbers.
                const auto exact = lines * rate * g.numerator / (2 * g.denominator);
                EXPECT_EQ (e.gridIndex, (int) lines);

                if (played + e.timestamp != exact)
                {
                    ++off;
                    firstOff = firstOff < 0 ? lines : firstOff;
                }

                ++lines;
            }

            // The lines inside the blocks played, the last of which ends past the fifteen minutes.
            const auto played = (total + block - 1) / block * block;
            EXPECT_EQ (lines, (played * 2 * g.denominator + rate * g.numerator - 1) / (rate * g.numerator)) << "lines heard";
            EXPECT_EQ (off, 0) << "lines not in their sample, the first of them line " << firstOff;
        }
    }
}

// Ten seconds of blocks of 441, 512 and 2048 at 44.1 kHz, the clock started at the first
// sample: the position it reports after each block is the samples played (quarter note
// samples / rate * bpm / 60) and each sixteenth is raised in the sample holding k x 5512.5.
// It kept its time in whole milliseconds, which the synced clock, given its own position back
// each block (as the engine does without a host's one), reset itself from: a millisecond lost
// per block; and it counted grid lengths of whole samples, half a sample lost per sixteenth.
// The same for the synced clock given a host's position that plays from quarter note 0.
TEST (EngineClock, TheInternalPositionAndGridNeverDriftFromTheSamplesPlayed)
{
    struct Case { const char* name; int mode; bool hostPlays; };

    for (const auto& tc : { Case { "internal only", EngineClock::InternalOnly, false },
                            Case { "internal preferred", EngineClock::PreferInternal, false },
                            Case { "synced, reading its own position", EngineClock::SyncInternal, false },
                            Case { "synced, reading a host's", EngineClock::SyncInternal, true } })
    {
        for (const auto block : { 441, 512, 2048 })
        {
            SCOPED_TRACE (juce::String (tc.name) + ", blocks of " + juce::String (block));
            ClockAt120 c (tc.mode, sixteenth);
            c.prepare (sampleRate, block);
            ASSERT_TRUE (c.requestStateChange (0, true, true));

            const auto total = (int64_t) (10 * sampleRate);
            const auto samplesPerQuarter = sampleRate / 2.0;
            int drifting = 0, late = 0, steps = 0;
            double worstPpq = 0.0, worstStep = 0.0;

            for (int64_t played = 0; played < total; played += block)
            {
                // The engine hands the synced clock its own position when no host gives one.
                const auto given = tc.hostPlays ? hostAt ((double) played / samplesPerQuarter, true) : c.makePositionInfo();
                const auto e = c.advanceInternal (block, given);

                if (e.changed)
                {
                    const auto exact = steps * samplesPerQuarter / 4.0;
                    worstStep = std::max (worstStep, std::abs ((double) (played + e.timestamp) - exact));
                    late += std::abs ((double) (played + e.timestamp) - exact) < 1.0 ? 0 : 1;
                    EXPECT_EQ (e.gridIndex, steps);
                    ++steps;
                }

                const auto p = c.makePositionInfo();
                const auto ppqError = std::abs (p.ppqPosition - (double) (played + block) / samplesPerQuarter);
                worstPpq = std::max (worstPpq, ppqError);
                drifting += (p.timeInSamples == played + block && ppqError < 1.0e-9) ? 0 : 1;
            }

            EXPECT_EQ (drifting, 0) << "blocks after which the position is not the samples played; the worst is " << worstPpq
                                    << " quarter notes off";
            EXPECT_EQ (late, 0) << "sixteenths a sample or more from k x 5512.5; the worst is " << worstStep << " samples off";
            EXPECT_EQ (steps, (int) std::ceil ((double) ((total + block - 1) / block * block) / (samplesPerQuarter / 4.0)));
        }
    }
}

TEST (EngineClock, ScriptCanAskForTheFirstGridLineAgain)
{
    ClockAt120 c (EngineClock::InternalOnly, sixteenth);
    c.requestStateChange (0, true, true);
    c.advanceInternal (blockSize, hostAt (0, false));
    c.sendGridSyncOnNextCallback();

    EngineClock::GridEvent e;
    while (! e.changed)
        e = c.advanceInternal (blockSize, hostAt (0, false));

    EXPECT_TRUE (e.isFirst);
    EXPECT_EQ (e.gridIndex, 1);

    do e = c.advanceInternal (blockSize, hostAt (0, false)); while (! e.changed);
    EXPECT_FALSE (e.isFirst); // only once
}

TEST (EngineClock, InternalModesTakeTheHostTempoUnlessLinked)
{
    ClockAt120 c (EngineClock::InternalOnly, quarter);
    c.advanceInternal (blockSize, hostAt (0, false, 60.0));
    EXPECT_EQ (c.getBpm(), 60.0);
    EXPECT_EQ (c.getSamplesPerGrid(), 44100);

    c.setLinkBpmToSyncMode (true);
    c.advanceInternal (blockSize, hostAt (0, false, 90.0));
    EXPECT_EQ (c.getBpm(), 60.0);

    c.setSyncMode (EngineClock::PreferExternal); // linking only holds in the internal modes
    c.advanceInternal (blockSize, hostAt (0, false, 90.0));
    EXPECT_EQ (c.getBpm(), 90.0);
}

// The host plays from quarter 0 at 120 bpm; the clock reports each sixteenth in
// the block that holds it. Grid line k lies at k x 5512.5 samples.
TEST (EngineClock, FollowsTheHostGridAndResyncsOnAJump)
{
    ClockAt120 c (EngineClock::ExternalOnly, sixteenth);
    const double quartersPerBlock = blockSize / 22050.0;

    std::vector<SeenEvent> seen;

    for (int block = 0; block < 40; ++block)
    {
        auto e = c.followHost (hostAt (block * quartersPerBlock, true), blockSize);
        EXPECT_FALSE (e.resync) << block;
        if (e.changed)
            seen.push_back ({ block, e });
    }

    EXPECT_EQ (c.getCurrentState(), EngineClock::ExternalRunning);
    ASSERT_FALSE (seen.empty());
    EXPECT_EQ (seen[0].block, 0); // starting on a grid line reports it at once
    EXPECT_TRUE (seen[0].e.isFirst);
    EXPECT_EQ (seen[0].e.gridIndex, 0);

    size_t n = 1;
    for (int k = 1; k * 5512.5 < 40 * blockSize; ++k, ++n)
    {
        SCOPED_TRACE (k);
        ASSERT_LT (n, seen.size());
        const auto line = k * 5512.5;
        EXPECT_EQ (seen[n].block, (int) (line / blockSize));
        EXPECT_EQ (seen[n].e.timestamp, (int) (line - seen[n].block * blockSize));
        EXPECT_EQ (seen[n].e.gridIndex, k);
        EXPECT_FALSE (seen[n].e.isFirst);
    }
    EXPECT_EQ (n, seen.size());

    // A loop back to the start while playing asks for a resync.
    EXPECT_TRUE (c.followHost (hostAt (0.0, true), blockSize).resync);
    EXPECT_FALSE (c.followHost (hostAt (quartersPerBlock, true), blockSize).resync);

    // A jump forward of three blocks or more is a resync too; less is not.
    EXPECT_FALSE (c.followHost (hostAt (3.5 * quartersPerBlock, true), blockSize).resync);
    EXPECT_TRUE (c.followHost (hostAt (6.5 * quartersPerBlock, true), blockSize).resync);

    // Host stops: the clock stops; no event while stopped, even when the
    // position jumps around.
    auto stopEvent = c.followHost (hostAt (7.0 * quartersPerBlock, false), blockSize);
    EXPECT_FALSE (stopEvent.changed);
    EXPECT_EQ (c.getCurrentState(), EngineClock::Stopped);

    for (double ppq : { 0.0, 10.0, 3.0, 3.24 })
    {
        auto e = c.followHost (hostAt (ppq, false), blockSize);
        EXPECT_FALSE (e.changed) << ppq;
        EXPECT_FALSE (e.resync) << ppq;
    }
}

// A host start within 0.2 quarters after a grid line reports that line at once
// as the first; later starts report the next crossing as the first.
TEST (EngineClock, FirstGridLineRule)
{
    struct Case { double startPpq; bool atOnce; int firstIndex; };

    for (auto tc : { Case { 0.0, true, 0 }, Case { 0.1, true, 0 }, Case { 0.2, true, 0 },
                     Case { 2.15, true, 2 }, Case { 0.5, false, 1 }, Case { 3.25, false, 4 },
                     Case { 0.95, false, 1 } })
    {
        SCOPED_TRACE (tc.startPpq);
        ClockAt120 c (EngineClock::ExternalOnly, quarter);
        const double quartersPerBlock = blockSize / 22050.0;

        auto e = c.followHost (hostAt (tc.startPpq, true), blockSize);
        EXPECT_EQ (e.changed && e.isFirst, tc.atOnce);

        int block = 1;
        while (! e.changed && block < 200)
            e = c.followHost (hostAt (tc.startPpq + block++ * quartersPerBlock, true), blockSize);

        ASSERT_TRUE (e.changed);
        EXPECT_TRUE (e.isFirst);
        EXPECT_EQ (e.gridIndex, tc.firstIndex);

        if (! tc.atOnce)
        {
            // The crossing's offset: where quarter firstIndex falls in that block, to the
            // nearest sample.
            const auto blockStartPpq = tc.startPpq + (block - 1) * quartersPerBlock;
            EXPECT_EQ (e.timestamp, (int) std::llround ((tc.firstIndex - blockStartPpq) * 22050.0));

            do e = c.followHost (hostAt (tc.startPpq + block++ * quartersPerBlock, true), blockSize); while (! e.changed);
            EXPECT_FALSE (e.isFirst);
            EXPECT_EQ (e.gridIndex, tc.firstIndex + 1);
        }
    }
}

TEST (EngineClock, HostStopHandsOverToTheRequestedInternalTransport)
{
    for (bool stopInternalToo : { false, true })
    {
        SCOPED_TRACE (stopInternalToo);
        ClockAt120 c (EngineClock::ExternalOnly, quarter);
        c.stopInternalClockOnExternalStop (stopInternalToo);

        c.followHost (hostAt (0.0, true), blockSize);
        ASSERT_EQ (c.getCurrentState(), EngineClock::ExternalRunning);

        // A script starts the internal transport while the host drives: refused,
        // but the wish is remembered.
        EXPECT_FALSE (c.requestStateChange (0, true, true));

        c.followHost (hostAt (0.1, false), blockSize);
        EXPECT_EQ (c.getCurrentState(), stopInternalToo ? EngineClock::Stopped : EngineClock::InternalRunning);
    }

    // The same hand-over through a stop request from the host side.
    ClockAt120 c (EngineClock::PreferInternal, quarter);
    ASSERT_TRUE (c.requestStateChange (0, true, true));
    c.advanceInternal (blockSize, hostAt (0, false));
    ASSERT_EQ (c.getCurrentState(), EngineClock::InternalRunning);
    EXPECT_FALSE (c.requestStateChange (0, false, false)); // the host cannot stop an internal mode's transport
}

TEST (EngineClock, HandleHostStopMarksTheUsedPositionStopped)
{
    ClockAt120 c (EngineClock::InternalOnly, quarter);
    auto used = hostAt (0, true);

    c.handleHostStop (used, hostAt (0, true));
    EXPECT_TRUE (used.isPlaying);

    c.handleHostStop (used, hostAt (0, false));
    EXPECT_FALSE (used.isPlaying);
    EXPECT_EQ (c.getNextState(), EngineClock::Stopped);

    used.isPlaying = true;
    c.handleHostStop (used, hostAt (0, false)); // only the edge counts
    EXPECT_TRUE (used.isPlaying);
}

TEST (EngineClock, PreferExternalSwitchesFromInternalToHostWithAFirstEvent)
{
    ClockAt120 c (EngineClock::PreferExternal, quarter);
    ASSERT_TRUE (c.requestStateChange (0, true, true));
    EXPECT_TRUE (c.useInternalPosition (hostAt (0, false)));
    c.advanceInternal (blockSize, hostAt (0, false));
    ASSERT_EQ (c.getCurrentState(), EngineClock::InternalRunning);

    EXPECT_FALSE (c.useInternalPosition (hostAt (0.5, true)));
    auto e = c.followHost (hostAt (0.5, true), blockSize);
    EXPECT_TRUE (e.changed);
    EXPECT_TRUE (e.isFirst);
    EXPECT_EQ (e.timestamp, 0);
    EXPECT_EQ (c.getCurrentState(), EngineClock::ExternalRunning);
    EXPECT_FALSE (c.useInternalPosition (hostAt (0.5, false)));
}

TEST (EngineClock, ModeQueries)
{
    struct Case { int mode; bool internal, hostPosition, internalWhileHostPlays; };

    for (auto tc : { Case { EngineClock::Inactive, false, true, false },
                     Case { EngineClock::ExternalOnly, false, true, false },
                     Case { EngineClock::InternalOnly, true, false, true },
                     Case { EngineClock::PreferInternal, true, true, true },
                     Case { EngineClock::PreferExternal, false, true, false },
                     Case { EngineClock::SyncInternal, true, true, true } })
    {
        SCOPED_TRACE (tc.mode);
        EngineClock c;
        c.setSyncMode (tc.mode);
        EXPECT_EQ (c.usesInternalClock(), tc.internal);
        EXPECT_EQ (c.allowsHostPosition(), tc.hostPosition);
        EXPECT_EQ (c.useInternalPosition (hostAt (0, true)), tc.internalWhileHostPlays);
    }
}

// Which requests each mode accepts, from a given current state.
TEST (EngineClock, StateRequestRules)
{
    struct Case { int mode; bool startInternal; bool internal, start; bool accepted; };

    for (auto tc : {
             Case { EngineClock::InternalOnly, false, true, true, true },
             Case { EngineClock::InternalOnly, false, false, true, true },
             Case { EngineClock::InternalOnly, true, false, true, false },   // host cannot take over
             Case { EngineClock::InternalOnly, true, true, true, false },    // already running
             Case { EngineClock::InternalOnly, true, true, false, true },
             Case { EngineClock::SyncInternal, true, false, false, false },
             Case { EngineClock::ExternalOnly, false, true, true, true },
             Case { EngineClock::PreferExternal, false, false, true, true },
             Case { EngineClock::ExternalOnly, false, false, false, false },  // already stopped
         })
    {
        SCOPED_TRACE (juce::String (tc.mode) + (tc.internal ? " internal" : " host") + (tc.start ? " start" : " stop"));
        ClockAt120 c (tc.mode, quarter);

        if (tc.startInternal)
        {
            c.requestStateChange (0, true, true);
            c.advanceInternal (blockSize, hostAt (0, false));
            ASSERT_EQ (c.getCurrentState(), EngineClock::InternalRunning);
        }

        const auto nextBefore = c.getNextState();
        EXPECT_EQ (c.requestStateChange (7, tc.internal, tc.start), tc.accepted);

        if (! tc.accepted)
        {
            EXPECT_EQ (c.getNextState(), nextBefore);
        }
    }
}

TEST (EngineClock, OffsetsOutsideTheBlockAreKeptInside)
{
    for (int offset : { -40, 600, 100000 })
    {
        SCOPED_TRACE (offset);
        ClockAt120 c (EngineClock::InternalOnly, sixteenth);
        c.requestStateChange (offset, true, true);
        auto e = c.advanceInternal (blockSize, hostAt (0, false));
        ASSERT_TRUE (e.changed);
        EXPECT_LT (e.timestamp, blockSize);
    }
}

// A script thread keeps changing the mode, grid, tempo and transport while the
// audio thread runs blocks: every event stays inside its block, and nothing
// tears (run this one under the thread sanitizer as well).
TEST (EngineClock, SettersFromAnotherThreadWhileAudioRuns)
{
    ClockAt120 c (EngineClock::PreferExternal, sixteenth);
    std::atomic<bool> done { false };

    std::thread script ([&] {
        std::mt19937 rng (7);
        for (int i = 0; i < 20000; ++i)
        {
            switch (rng() % 5)
            {
                case 0: c.requestStateChange ((int) (rng() % 600) - 50, rng() % 2 == 0, rng() % 2 == 0); break;
                case 1: c.setEnableGrid (rng() % 4 != 0, (int) (rng() % 21) - 1); break;
                case 2: c.setBpm (40.0 + (double) (rng() % 200)); break;
                case 3: c.setSyncMode ((int) (rng() % 6)); break;
                default: c.sendGridSyncOnNextCallback(); break;
            }
        }
        done = true;
    });

    std::mt19937 rng (11);
    double ppq = 0.0;
    int blocks = 0;

    while (! done || blocks < 2000)
    {
        const auto playing = (rng() % 8) != 0;
        const auto host = hostAt (ppq, playing, 60.0 + (double) (rng() % 120));
        ppq += (rng() % 50 == 0) ? -1.0 : 0.02;
        ppq = std::max (0.0, ppq);

        auto e = c.useInternalPosition (host) ? c.advanceInternal (blockSize, host) : c.followHost (host, blockSize);
        if (e.changed)
        {
            ASSERT_LT (e.timestamp, blockSize);
        }

        ASSERT_GE (c.getSamplesPerGrid(), 1);
        ++blocks;
    }

    script.join();
}

} // namespace engine_clock_tests
