// The fading delay line against an independent model: with input x[n] = n + 1, a read head
// at delay d yields x[n - d] (0 before the start), and during a cross-fade the output is
// (1 - k / L) * oldHead + (k / L) * newHead for the k-th faded sample of a fade of length L.

#include "tools/audio/DelayLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace delay_line_tests_testfile
{

using Line = quor::DelayLine<65536>;

float inputAt (long n) { return n < 0 ? 0.0f : (float) (n + 1); }

/** One stretch of the expected output: from sample `from` on, the head moves from delay
    `oldDelay` to `newDelay` over `fade` samples (0: jump), then stays. */
struct Segment
{
    long from;
    int oldDelay, newDelay, fade;
};

float expectedAt (const std::vector<Segment>& segments, long n)
{
    const Segment* s = nullptr;
    for (auto& seg : segments)
        if (seg.from <= n)
            s = &seg;

    const long k = n - s->from;

    if (s->fade == 0 || k >= s->fade)
        return inputAt (n - s->newDelay);

    const double r = (double) k / s->fade;
    return (float) ((1.0 - r) * inputAt (n - s->oldDelay) + r * inputAt (n - s->newDelay));
}

/** A request at a sample index, made before that sample is processed. */
struct Request
{
    long at;
    enum Kind { delay, fade } kind;
    int value;
};

struct Case
{
    const char* name;
    std::vector<Request> requests;
    std::vector<Segment> expected;
    long length;
    int finalDelay;
};

void runCase (const Case& c)
{
    auto line = std::make_unique<Line>();
    size_t next = 0;
    float worst = 0.0f;
    long worstAt = -1;

    for (long n = 0; n < c.length; ++n)
    {
        while (next < c.requests.size() && c.requests[next].at == n)
        {
            auto& r = c.requests[next++];
            if (r.kind == Request::delay)
                line->setDelayTimeSamples (r.value);
            else
                line->setFadeTimeSamples (r.value);
        }

        const float y = line->getDelayedValue (inputAt (n));
        const float e = expectedAt (c.expected, n);
        const float error = std::abs (y - e) / std::max (1.0f, std::abs (e));

        if (error > worst)
        {
            worst = error;
            worstAt = n;
        }
    }

    EXPECT_LT (worst, 1.0e-5f) << c.name << ": worst at sample " << worstAt;
    EXPECT_EQ (line->getCurrentDelay(), c.finalDelay) << c.name;
    EXPECT_FALSE (line->isCrossFading()) << c.name;
    EXPECT_EQ (line->getPendingDelay(), Line::noPendingDelay) << c.name;
}

using R = Request;

TEST (DelayLine, DelaysAndFadesMatchTheModel)
{
    const std::vector<Case> cases = {
        { "fresh line passes the input", {}, { { 0, 0, 0, 0 } }, 3000, 0 },
        { "0 to 100 fades over 1024 samples", { { 500, R::delay, 100 } }, { { 0, 0, 0, 0 }, { 500, 0, 100, 1024 } }, 3000, 100 },
        { "requests during a fade: only the last, when the fade ends",
          { { 500, R::delay, 100 }, { 510, R::delay, 200 }, { 520, R::delay, 300 } },
          { { 0, 0, 0, 0 }, { 500, 0, 100, 1024 }, { 1524, 100, 300, 1024 } }, 4000, 300 },
        { "a delay of 0 parked during a fade is kept",
          { { 500, R::delay, 100 }, { 600, R::delay, 0 } },
          { { 0, 0, 0, 0 }, { 500, 0, 100, 1024 }, { 1524, 100, 0, 1024 } }, 4000, 0 },
        { "fade length 0 jumps on the next sample",
          { { 0, R::fade, 0 }, { 500, R::delay, 100 }, { 900, R::delay, 7 } },
          { { 0, 0, 0, 0 }, { 500, 0, 100, 0 }, { 900, 100, 7, 0 } }, 2000, 7 },
        { "a second request before any faded sample replaces the fade",
          { { 500, R::delay, 100 }, { 500, R::delay, 40 } },
          { { 0, 0, 0, 0 }, { 500, 100, 40, 1024 } }, 3000, 40 }, // the head just set fades out
        { "a negative delay clamps to 0",
          { { 0, R::fade, 64 }, { 200, R::delay, 50 }, { 400, R::delay, -30 } },
          { { 0, 0, 0, 0 }, { 200, 0, 50, 64 }, { 400, 50, 0, 64 } }, 1000, 0 },
        { "shortening the fade below the samples done ends it at once",
          { { 500, R::delay, 100 }, { 1100, R::fade, 256 } },
          { { 0, 0, 0, 0 }, { 500, 0, 100, 1024 }, { 1100, 100, 100, 0 } }, 3000, 100 },
        { "shortening the fade during a fade applies the parked delay",
          { { 500, R::delay, 100 }, { 600, R::delay, 300 }, { 1100, R::fade, 256 } },
          { { 0, 0, 0, 0 }, { 500, 0, 100, 1024 }, { 1100, 100, 300, 256 } }, 3000, 300 },
    };

    for (auto& c : cases)
        runCase (c);
}

TEST (DelayLine, ALongerFadeChangesTheSlopeButStaysWithinTheTwoHeads)
{
    auto line = std::make_unique<Line>();
    line->setFadeTimeSamples (100);

    for (long n = 0; n < 200; ++n)
        line->getDelayedValue (inputAt (n));

    line->setDelayTimeSamples (10);

    for (long n = 200; n < 1000; ++n)
    {
        if (n == 250)
            line->setFadeTimeSamples (200);

        const float y = line->getDelayedValue (inputAt (n));
        const float lo = inputAt (n - 10), hi = inputAt (n);
        ASSERT_GE (y, lo - 1e-3f) << n;
        ASSERT_LE (y, hi + 1e-3f) << n;

        if (n >= 200 + 200)
        {
            ASSERT_EQ (y, inputAt (n - 10)) << n;
        }
        else if (n >= 250)
        {
            ASSERT_NEAR (y, (1.0 - (n - 200) / 200.0) * hi + (n - 200) / 200.0 * lo, 1e-3) << n;
        }
    }
}

TEST (DelayLine, LimitsAndPrepare)
{
    auto line = std::make_unique<Line>();
    line->setDelayTimeSamples (100000);
    EXPECT_EQ (line->getCurrentDelay(), 65535);

    auto small = std::make_unique<quor::UnlockedDelayLine<2048>>();
    small->setDelayTimeSamples (5000);
    EXPECT_EQ (small->getCurrentDelay(), 2047);

    // Seconds use the stored rate, truncated toward zero.
    auto latency = std::make_unique<quor::LatencyDelayLine>();
    latency->prepareToPlay (48000.0);
    latency->setDelayTimeSeconds (0.00271); // 130.08 samples
    EXPECT_EQ (latency->getCurrentDelay(), 130);
    latency->getDelayedValue (0.0f);
    latency->setDelayTimeSeconds (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (latency->getPendingDelay(), 0) << "parked during the running fade";

    // prepareToPlay keeps the ring: samples written before come out after it.
    auto kept = std::make_unique<Line>();
    kept->setFadeTimeSamples (0);
    kept->setDelayTimeSamples (4);
    for (int i = 0; i < 4; ++i)
        kept->getDelayedValue ((float) (i + 10));
    kept->prepareToPlay (96000.0);
    EXPECT_EQ (kept->getSampleRate(), 96000.0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (kept->getDelayedValue (0.0f), (float) (i + 10));

    // Non-finite input is written as silence.
    kept->getDelayedValue (std::numeric_limits<float>::quiet_NaN());
    kept->getDelayedValue (std::numeric_limits<float>::infinity());
    for (int i = 0; i < 2; ++i)
        kept->getDelayedValue (1.0f);
    EXPECT_EQ (kept->getDelayedValue (1.0f), 0.0f);
    EXPECT_EQ (kept->getDelayedValue (1.0f), 0.0f);
}

TEST (DelayLine, BlockProcessingEqualsPerSampleProcessing)
{
    auto perSample = std::make_unique<Line>();
    auto perBlock = std::make_unique<Line>();
    juce::Random rng (7);

    for (int block = 0; block < 200; ++block)
    {
        if (block % 3 == 0)
        {
            const int d = rng.nextInt (3000);
            perSample->setDelayTimeSamples (d);
            perBlock->setDelayTimeSamples (d);
        }

        const int size = 1 + rng.nextInt (300);
        std::vector<float> data ((size_t) size);
        for (auto& s : data)
            s = rng.nextFloat() * 2.0f - 1.0f;

        std::vector<float> expected;
        for (auto s : data)
            expected.push_back (perSample->getDelayedValue (s));

        perBlock->processBlock (data.data(), size);
        ASSERT_EQ (data, expected) << "block " << block;
    }
}

// A block taken in without being read leaves the line as processing it does: the blocks read
// after it are the same, across the ring's end, during and after a cross-fade, with samples
// that are not finite, at a delay of 0 and of the ring's length less one.
TEST (DelayLine, ABlockTakenInWithoutReadingLeavesTheLineAsProcessingIt)
{
    struct Row
    {
        int delay, fade, newDelay, pushedLength;
    };

    const Row rows[] = {
        { 130, 0, 130, 512 }, { 130, 0, 130, 70000 }, { 0, 0, 0, 3000 }, { Line::maxDelay, 0, Line::maxDelay, 1000 },
        { 130, 1024, 700, 300 }, { 130, 1024, 700, 5000 }, { 500, 64, 20, 17 },
    };

    for (const auto& row : rows)
    {
        auto pushed = std::make_unique<Line>(), processed = std::make_unique<Line>();
        long n = 0;
        std::vector<float> block;

        for (auto* line : { pushed.get(), processed.get() })
        {
            line->setFadeTimeSamples (row.fade);
            line->setDelayTimeSamples (row.delay);
        }

        // Some history first, then a change of delay (a cross-fade where the row has one).
        const auto feed = [&] (int length)
        {
            block.resize ((size_t) length);

            for (int k = 0; k < length; ++k, ++n)
                block[(size_t) k] = n % 997 == 5 ? std::numeric_limits<float>::quiet_NaN() : (n % 991 == 7 ? std::numeric_limits<float>::infinity() : inputAt (n));
        };

        feed (4000);
        auto copy = block;
        pushed->processBlock (block.data(), (int) block.size());
        processed->processBlock (copy.data(), (int) copy.size());

        for (auto* line : { pushed.get(), processed.get() })
            line->setDelayTimeSamples (row.newDelay);

        feed (row.pushedLength);
        copy = block;
        pushed->pushBlock (block.data(), (int) block.size());
        processed->processBlock (copy.data(), (int) copy.size());
        EXPECT_EQ (pushed->isCrossFading(), processed->isCrossFading()) << row.delay << " -> " << row.newDelay << ", " << row.pushedLength;

        for (int round = 0; round < 3; ++round)
        {
            feed (1500);
            copy = block;
            pushed->processBlock (block.data(), (int) block.size());
            processed->processBlock (copy.data(), (int) copy.size());

            for (size_t k = 0; k < block.size(); ++k)
                ASSERT_EQ (block[k], copy[k]) << "delay " << row.delay << " -> " << row.newDelay << ", fade " << row.fade << ", pushed " << row.pushedLength
                                              << ": sample " << k << " of read block " << round;
        }
    }
}

TEST (DelayLine, ControlThreadChangesTheDelayWhileAudioRuns)
{
    // Once the ring holds only ones, any blend of two heads is exactly one: a torn index
    // or fade state would show as a zero (unwritten cell) or a blend outside 0..1.
    auto line = std::make_unique<quor::DelayLine<4096>>();
    std::vector<float> block (256, 1.0f);

    for (int i = 0; i < 4096 / 256 + 1; ++i)
    {
        std::fill (block.begin(), block.end(), 1.0f);
        line->processBlock (block.data(), (int) block.size());
    }

    std::atomic<bool> stop { false };
    std::thread control ([&] {
        juce::Random rng (3);
        while (! stop.load())
        {
            line->setDelayTimeSamples (rng.nextInt (4095));
            if (rng.nextInt (10) == 0)
                line->setFadeTimeSamples (rng.nextInt (2048));
            std::this_thread::yield();
        }
    });

    float worst = 0.0f;
    for (int i = 0; i < 3000; ++i)
    {
        std::fill (block.begin(), block.end(), 1.0f);
        line->processBlock (block.data(), (int) block.size());
        for (auto s : block)
            worst = std::max (worst, std::abs (s - 1.0f));
    }

    stop = true;
    control.join();
    EXPECT_LT (worst, 1.0e-5f);
}

} // namespace delay_line_tests_testfile
