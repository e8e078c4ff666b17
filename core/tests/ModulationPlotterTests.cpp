// A modulator rendering on an audio thread into an attached plotter: the plotter shows the
// values in the order they were computed, the audio thread neither allocates nor waits, and
// a plotter deleted while values arrive disconnects the modulator first.

#include "core/processors/TimeVariantModulator.h"
#include "core/main_controller/MainController.h"
#include "core/tests/TestModulators.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/MessagePump.h"
#include "tools/complex_data/Plotter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace quor;

namespace
{
/** Computes a counter sequence: value n is (n mod 997 + 1) / 1000, so every value names its
    place in the sequence and none is 0 (the ring's cleared value). */
class CountingLfo : public test::SampleFunctionLfo
{
public:
    explicit CountingLfo (MainController* mc) : SampleFunctionLfo (mc, "counter", GainMode, "CountingLfo")
    {
        valueAt = [this] (int) { return valueOf (counter++); };
    }

    static constexpr int period = 997;
    static float valueOf (int64_t n) noexcept { return (float) (n % period + 1) / 1000.0f; }
    static int placeOf (float v) noexcept { return juce::roundToInt (v * 1000.0f) - 1; }

    int64_t counter = 0;
};

/** The audio thread: renders blocks of 256 until told to stop, counting its allocations. */
struct AudioThread
{
    explicit AudioThread (CountingLfo& m, bool paced) : thread ([this, &m, paced] {
        std::vector<float> values (256), scratch (256);
        const test::ScopedAllocationCounter allocations;

        while (! stop.load())
        {
            std::fill (values.begin(), values.end(), 1.0f);
            m.render (values.data(), scratch.data(), 0, 256);
            ++blocks;

            if (paced) // about the rate of a real audio callback: 256 samples per 5.8 ms
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        numAllocations = allocations.getNumAllocations();
        lastValue = CountingLfo::valueOf (m.counter - 1);
    })
    {
    }

    ~AudioThread() { finish(); }

    void finish()
    {
        stop.store (true);

        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    int numAllocations = -1;
    float lastValue = 0.0f;
    std::thread thread;
};

/** Checks that the plotter's read buffer holds a stretch of the sequence in order: zeros
    (not yet written) only before the first value, and each value the successor of the one
    before. Returns the number of values checked. */
int checkReadBuffer (SimpleRingBuffer& rb)
{
    const juce::ScopedLock sl (rb.getReadLock());
    const auto& b = rb.getReadBuffer();
    const float* d = b.getReadPointer (0);
    int first = 0;

    while (first < b.getNumSamples() && d[first] == 0.0f)
        ++first;

    for (int i = first + 1; i < b.getNumSamples(); ++i)
    {
        const int expected = (CountingLfo::placeOf (d[i - 1]) + 1) % CountingLfo::period;

        if (CountingLfo::placeOf (d[i]) != expected)
        {
            ADD_FAILURE() << "sample " << i << ": " << d[i] << " after " << d[i - 1];
            return 0;
        }
    }

    return b.getNumSamples() - first;
}
} // namespace

TEST (ModulationPlotter, TheValuesOfTwoSecondsOfAudioArePlottedInOrder)
{
    QUOR_SKIP_WITHOUT_DISPLAY();

    MainController mc;
    PooledUIUpdater updater;
    CountingLfo lfo (&mc);
    lfo.setIntensity (1.0f);

    juce::Component window;
    window.setBounds (50, 50, 400, 200);
    Plotter plotter (&updater);
    plotter.setBounds (0, 0, 400, 200);
    window.addAndMakeVisible (plotter);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    lfo.setPlotter (&plotter);
    ASSERT_EQ (lfo.getPlotter(), &plotter);
    EXPECT_EQ (plotter.getMode(), (int) Modulation::GainMode);

    auto* rb = plotter.getOwnRingBuffer();
    int checks = 0, longest = 0;
    juce::String lastPath;
    int pathChanges = 0;

    {
        AudioThread audio (lfo, true);
        const auto end = juce::Time::getMillisecondCounter() + 2000;

        // The message thread keeps delivering the ring's events (refresh and repaint) and
        // looks at what the plotter has drawn from, for two seconds and at least until the
        // ring has been filled once.
        while (juce::Time::getMillisecondCounter() < end || audio.blocks.load() < 200)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            longest = juce::jmax (longest, checkReadBuffer (*rb));
            ++checks;

            const auto path = plotter.getPath().toString();
            pathChanges += path != lastPath ? 1 : 0;
            lastPath = path;
        }

        audio.finish();
        EXPECT_EQ (audio.numAllocations, 0) << "the audio thread never enters the allocator";
        EXPECT_GT (audio.blocks.load(), 100);

        // After the last block: the newest plotted value is the last one computed.
        rb->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);
        checkReadBuffer (*rb);
        const juce::ScopedLock sl (rb->getReadLock());
        EXPECT_EQ (rb->getReadBuffer().getSample (0, rb->getReadBuffer().getNumSamples() - 1), audio.lastValue);
    }

    EXPECT_GT (checks, 20);
    EXPECT_EQ (longest, Plotter::samplesPerSecond) << "the ring filled up with values in order";
    EXPECT_GT (pathChanges, 5) << "the drawing followed the values";

    lfo.setPlotter (nullptr);
    EXPECT_EQ (lfo.getPlotter(), nullptr);
    window.removeFromDesktop();
}

TEST (ModulationPlotter, APlotterDeletedWhileValuesArriveDisconnectsTheModulatorFirst)
{
    MainController mc;
    PooledUIUpdater updater;
    CountingLfo lfo (&mc);
    lfo.setIntensity (1.0f);
    AudioThread audio (lfo, false);

    for (int round = 0; round < 20; ++round)
    {
        auto plotter = std::make_unique<Plotter> (&updater);
        lfo.setPlotter (plotter.get());
        const int blocksBefore = audio.blocks.load();

        // Some blocks reach this plotter before it goes.
        ASSERT_TRUE (test::pumpUntil ([&] { return audio.blocks.load() > blocksBefore + 4; }, 5000));
        plotter.reset();
        ASSERT_EQ (lfo.getPlotter(), nullptr) << round;
    }

    // Another plotter is fed again after all that.
    Plotter last (&updater);
    lfo.setPlotter (&last);
    const int blocksBefore = audio.blocks.load();
    ASSERT_TRUE (test::pumpUntil ([&] { return audio.blocks.load() > blocksBefore + 200; }, 10000));

    // This writer never pauses, so every copy of the ring would overlap a write and be thrown
    // away: the values are read once it has stopped.
    audio.finish();
    last.getOwnRingBuffer()->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);
    EXPECT_GT (checkReadBuffer (*last.getOwnRingBuffer()), 0);
    EXPECT_EQ (audio.numAllocations, 0);
    lfo.setPlotter (nullptr);
}
