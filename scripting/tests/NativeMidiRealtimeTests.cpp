// The built-in MIDI processors on the audio thread: 10,000 events through all seven allocate
// nothing and wait on no lock; out-of-range control values, channels and note numbers, and a
// flood of events in one block are clamped, passed or ignored within bounded time.

#include "NativeMidiTestSupport.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "scripting/native_midi/ReleaseTriggerScriptProcessor.h"

#include <thread>

namespace quor::native_midi_test::realtime_tests
{
using F = NativeMidiFixture;
using T = QuorEvent::Type;

void set (Processor* p, int index, float value)
{
    p->setAttribute (index, value, dispatch::DispatchType::dontDispatch);
}

/** Six in one chain: swapper, filter (channel 1), setter (channel 1), muter, legato and the
    release trigger (attenuated by a falling table), which swallows the notes. */
void addSix (F& f)
{
    auto* swapper = f.add (TypeIndex::ccSwapper, "Swapper");
    set (swapper, 0, 1.0f);
    set (swapper, 1, 11.0f);
    f.add (TypeIndex::channelFilter, "Filter");
    f.add (TypeIndex::channelSetter, "Setter");
    auto* muter = f.add (TypeIndex::midiMuter, "Muter");
    set (muter, 1, 1.0f);
    f.add (TypeIndex::legato, "Legato");
    auto* release = f.add<ReleaseTriggerScriptProcessor> (TypeIndex::releaseTrigger, "Release");
    set (release, 0, 1.0f);
    set (release, 1, 0.5f);

    // Falling: a short hold keeps most of the velocity, so releases sound.
    juce::Array<Table::GraphPoint> falling;
    falling.add ({ 0.0f, 1.0f, 0.5f });
    falling.add ({ 1.0f, 0.0f, 0.5f });
    release->getTimeTable()->setGraphPoints (falling, 2, true);
}

/** CC to note (which swallows the notes as well) in the chain of a second synth. */
ModulatorSynth* addCCToNoteSynth (F& f, std::unique_ptr<RoundRobinTestSynth>& holder)
{
    holder = std::make_unique<RoundRobinTestSynth> (&f.mc, "Second", 16);
    holder->prepareToPlay (F::rate, F::blockSize);
    auto* chain = holder->getMidiProcessorChain();
    auto* cc = chain->getFactoryType()->createProcessor ((int) TypeIndex::ccToNote, "CC2Note");
    chain->getHandler()->add (cc, nullptr);
    cc->prepareToPlay (F::rate, F::blockSize);
    set (cc, 1, 20.0f);
    return holder.get();
}

void addAllSeven (F& f)
{
    addSix (f);
    f.add (TypeIndex::ccToNote, "CC2Note");
}

int countArtificialNoteOns (const QuorEventBuffer& b)
{
    int n = 0;

    for (int i = 0; i < b.getNumUsed(); ++i)
        n += (b.getEvent (i).isNoteOn() && b.getEvent (i).isArtificial() && ! b.getEvent (i).isIgnored()) ? 1 : 0;

    return n;
}

/** Block b: 100 events of every kind, some on channels and keys out of range. */
QuorEventBuffer makeBlock (int b)
{
    QuorEventBuffer events;

    for (int i = 0; i < 100; ++i)
    {
        const int key = 36 + (b * 7 + i) % 48;
        const int t = i * 5;
        const int channel = (i % 10 == 9) ? 17 : 1;

        switch (i % 5)
        {
            case 0: events.addEvent (F::noteOn (key, 100, t, 1000 + i, channel)); break;
            case 1: events.addEvent (F::noteOff (key - 7, t, 1000 + i - 1, channel, 64)); break;
            // Controller 20 drives CC to note. (Not 64: the synth's own sustain pedal handling
            // takes its voice lock, which is no part of the MIDI chain measured here.)
            case 2: events.addEvent (F::controller (i % 2 == 0 ? 20 : 1, (b + i) % 128, t, channel)); break;
            case 3: events.addEvent (F::event (T::PitchBend, 0, 64, channel, t)); break;
            default: events.addEvent (F::noteOn (200, 100, t, 3000 + i, 0)); break;
        }
    }

    return events;
}

TEST (NativeMidiRealtime, TenThousandEventsThroughAllSevenAllocateNothingAndTakeNoLock)
{
    F f;
    addSix (f);
    std::unique_ptr<RoundRobinTestSynth> second;
    auto* ccSynth = addCCToNoteSynth (f, second);

    constexpr int numBlocks = 100;
    std::vector<QuorEventBuffer> blocks;

    for (int b = 1; b <= numBlocks; ++b)
        blocks.push_back (makeBlock (b));

    int releaseNotes = 0, ccNotes = 0;
    juce::AudioBuffer<float> out (2, F::blockSize);

    // The first blocks may fill caches.
    f.audio->run ([&]
    {
        const juce::ScopedTryLock sl (f.mc.getAudioLockSection());
        f.synth->renderNextBlock (out, makeBlock (0));
        ccSynth->renderNextBlock (out, makeBlock (0));
    });

    const auto [allocations, locks] = f.audio->countWhileRunning ([&]
    {
        for (const auto& events : blocks)
        {
            const juce::ScopedTryLock sl (f.mc.getAudioLockSection());
            f.synth->renderNextBlock (out, events);
            releaseNotes += countArtificialNoteOns (f.synth->getEventBuffer());
            ccSynth->renderNextBlock (out, events);
            ccNotes += countArtificialNoteOns (ccSynth->getEventBuffer());
        }
    });

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0) << "blocking lock calls on the audio thread";

    // Both chains made notes all along (release notes, and notes played by controllers).
    EXPECT_GT (releaseNotes, numBlocks);
    EXPECT_GT (ccNotes, numBlocks);
}

TEST (NativeMidiBadInput, OutOfRangeControlValuesAreClampedToTheControlsRanges)
{
    F f;
    auto* setter = f.add (TypeIndex::channelSetter, "Setter");
    auto* swapper = f.add (TypeIndex::ccSwapper, "Swapper");

    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { float channel; int expectedChannel; };
    for (const auto& c : { Case { 0.0f, 1 }, Case { 17.0f, 16 }, Case { nan, 1 }, Case { -1.0e9f, 1 }, Case { 5.7f, 5 } })
    {
        SCOPED_TRACE (c.channel);
        setter->setAttribute (0, c.channel, dispatch::DispatchType::dontDispatch);
        const auto passed = f.renderPassed ({ F::noteOn (60, 100, 0, 1001, 3) });
        ASSERT_EQ (passed.size(), 1u);
        EXPECT_EQ (passed[0].getChannel(), c.expectedChannel);
    }

    // FirstCC 300 counts as 127, a NaN SecondCC as 0.
    swapper->setAttribute (0, 300.0f, dispatch::DispatchType::dontDispatch);
    swapper->setAttribute (1, nan, dispatch::DispatchType::dontDispatch);
    const auto swapped = f.renderPassed ({ F::controller (127, 1, 0), F::controller (0, 2, 1) });
    EXPECT_EQ (describeAll (swapped), (std::vector<std::string> { "Controller 0 v1 ch5 @0", "Controller 127 v2 ch5 @1" }));
}

TEST (NativeMidiBadInput, ReleaseTimesOutOfRangeNeverDivideByZeroOrStretchTheWindow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // With a rising table (0 at once, 1 at the window's end), a release right after its note
    // reads near 0 for every window: -1, NaN and 0 count as one second, 1e9 as twenty.
    for (float time : { -1.0f, nan, 0.0f, 1.0e9f })
    {
        SCOPED_TRACE (time);
        F f;
        auto* trigger = f.add<ReleaseTriggerScriptProcessor> (TypeIndex::releaseTrigger, "Release");
        trigger->setAttribute (0, 1.0f, dispatch::DispatchType::dontDispatch);
        trigger->setAttribute (1, time, dispatch::DispatchType::dontDispatch);

        f.render ({ F::noteOn (60, 100, 0, 1001) });
        EXPECT_TRUE (f.renderPassed ({ F::noteOff (60, 1, 1001) }).empty()) << "velocity 100 x ~0 plays nothing";
        EXPECT_TRUE (std::isfinite (trigger->getAttenuation()));
        EXPECT_LT (trigger->getAttenuation(), 0.01f);
    }
}

TEST (NativeMidiBadInput, TenThousandEventsInOneBlockFinishAndDropWhatDoesNotFit)
{
    F f;
    addAllSeven (f);
    auto* chain = f.synth->getMidiProcessorChain();
    int processed = 0;

    f.audio->run ([&]
    {
        const juce::ScopedTryLock sl (f.mc.getAudioLockSection());
        const auto block = makeBlock (1);

        for (int i = 0; i < 10000; ++i)
        {
            auto e = block.getEvent (i % block.getNumUsed());
            chain->processQuorEvent (e);
            ++processed;
        }
    });

    EXPECT_EQ (processed, 10000);
    EXPECT_GT (chain->getNumDroppedEvents(), 0) << "the made notes beyond the future buffer are dropped and counted";

    // The drops reach the console once per burst, not once per event.
    const auto console = f.takeConsole();
    EXPECT_LT (console.size(), 50) << console.joinIntoString ("\n");

    // The next block plays normally.
    EXPECT_NO_FATAL_FAILURE (f.render (makeBlock (2)));
}

TEST (NativeMidiRealtime, TheArpeggiatorPlaysTenThousandEventsAndItsStepsWithoutAllocatingOrLocking)
{
    F f;
    auto* arp = f.add (TypeIndex::arpeggiator, "Arp");
    ASSERT_NE (arp, nullptr);
    arp->setAttribute (8, 2.0f, dispatch::DispatchType::dontDispatch);  // two octaves up
    arp->setAttribute (7, 6.0f, dispatch::DispatchType::dontDispatch);  // chords: the most notes per step

    int notes = 0;
    juce::AudioBuffer<float> out (2, F::blockSize);

    // The first block starts the steps (and its timer slot).
    f.audio->run ([&]
    {
        const juce::ScopedTryLock sl (f.mc.getAudioLockSection());
        f.synth->renderNextBlock (out, makeBlock (0));
    });

    constexpr int numBlocks = 100;
    std::vector<QuorEventBuffer> blocks;

    for (int b = 1; b <= numBlocks; ++b)
    {
        auto events = makeBlock (b);
        events.addEvent (F::event (T::TimerEvent, 0, 0, juce::jmax (0, arp->getTimerIndex()), 505)); // a step in every block
        blocks.push_back (events);
    }

    const auto [allocations, locks] = f.audio->countWhileRunning ([&]
    {
        for (const auto& events : blocks)
        {
            const juce::ScopedTryLock sl (f.mc.getAudioLockSection());
            f.synth->renderNextBlock (out, events);
            notes += countArtificialNoteOns (f.synth->getEventBuffer());
        }
    });

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_GT (notes, numBlocks) << "it played";
}

TEST (NativeMidiRealtime, TheArpeggiatorPlaysWhileAnotherThreadTurnsItsControls)
{
    // Controls change on one thread while the audio thread plays keys and steps: the changes
    // reach the audio thread's state only through its requests (run under the thread
    // sanitizer with QUOR_STRESS_SECONDS=10).
    const double seconds = juce::jlimit (0.1, 60.0, juce::SystemStats::getEnvironmentVariable ("QUOR_STRESS_SECONDS", "1").getDoubleValue());
    F f;
    auto* arp = f.add (TypeIndex::arpeggiator, "Arp");
    ASSERT_NE (arp, nullptr);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, changes { 0 };

    std::thread controls ([&]
    {
        juce::Random r (11);
        const int attributes[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20 };

        while (! done.load())
        {
            const int a = attributes[r.nextInt ((int) std::size (attributes))];
            arp->setAttribute (a, (float) r.nextInt (20) - 2.0f, dispatch::DispatchType::dontDispatch);
            changes.fetch_add (1);
            std::this_thread::yield();
        }
    });

    f.audio->run ([&]
    {
        juce::AudioBuffer<float> out (2, F::blockSize);
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

        for (int b = 0; juce::Time::getMillisecondCounterHiRes() < end; ++b)
        {
            QuorEventBuffer events;
            events.addEvent (F::noteOn (48 + b % 24, 100, 0, 1000 + b % 500, 1 + b % 3));
            events.addEvent (F::noteOff (48 + (b + 12) % 24, 100, 1000 + (b + 488) % 500, 1 + b % 3));
            events.addEvent (F::event (T::TimerEvent, 0, 0, juce::jmax (0, arp->getTimerIndex()), 200));

            const juce::ScopedTryLock sl (f.mc.getAudioLockSection());
            f.synth->renderNextBlock (out, events);
            blocks.fetch_add (1);
        }
    });

    done.store (true);
    controls.join();

    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (changes.load(), 10);
    EXPECT_NO_FATAL_FAILURE (f.render ({ F::noteOn (60, 100, 0, 2000) }));
}

} // namespace quor::native_midi_test::realtime_tests
