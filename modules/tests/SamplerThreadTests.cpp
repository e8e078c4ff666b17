// The sampler's threads together: the sample loading thread fed from several threads at once,
// and an audio thread streaming notes while the loading thread refills and another thread
// edits envelope tables, the filter order and sound properties. Run under the thread
// sanitizer (QUOR_SANITIZE=thread) these show the hand-overs are ordered.

#include "SamplerTestSupport.h"

#include "modules/sampler/GroupedRoundRobinCollector.h"
#include "quor_test/ThreadCpuTime.h"

#include <random>

using namespace quor;
using namespace sampler_tests;

namespace sampler_thread_tests
{
/** A job that remembers the last request it has served. */
struct CountingJob : public SampleThreadPool::Job
{
    CountingJob() : Job ("Counting") {}

    JobStatus runJob() override
    {
        served.store (wanted.load());
        runs.fetch_add (1);
        return jobHasFinished;
    }

    std::atomic<int> wanted { 0 }, served { 0 }, runs { 0 };
};

juce::String tableWithPoint (float y)
{
    SampleLookupTable t;
    t.addTablePoint (0.5f, y);
    return t.exportData();
}
} // namespace sampler_thread_tests

using namespace sampler_thread_tests;

TEST_F (SamplerFixture, LoadingThreadServesEveryRequestFromManyThreads)
{
    SampleThreadPool pool;
    juce::ReferenceCountedArray<CountingJob> jobs;

    for (int i = 0; i < 16; ++i)
        jobs.add (new CountingJob());

    std::vector<std::thread> producers;

    for (int t = 0; t < 4; ++t)
    {
        producers.emplace_back ([&jobs, &pool, t] {
            for (int k = 0; k < 3000; ++k)
            {
                auto* job = jobs.getObjectPointerUnchecked ((k * 7 + t) % jobs.size());
                job->wanted.fetch_add (1);
                pool.addJob (job);

                if (k % 64 == 0)
                    std::this_thread::yield(); // lets the thread fall asleep now and then
            }
        });
    }

    for (auto& p : producers)
        p.join();

    ASSERT_TRUE (test::pumpUntil ([&] { return pool.isIdle(); }, 5000));

    for (auto* job : jobs)
    {
        EXPECT_EQ (job->served.load(), job->wanted.load()) << "the last request was served";
        EXPECT_GT (job->runs.load(), 0);
    }

    EXPECT_EQ (pool.getNumRefusedJobs(), 0);
}

TEST_F (SamplerFixture, StreamingWhileAnotherThreadEditsTablesAndProperties)
{
    juce::StringArray files;

    for (int i = 0; i < 3; ++i)
    {
        juce::AudioBuffer<float> b (2, 60000);
        std::mt19937 rng ((unsigned) i);
        std::uniform_real_distribution<float> d (-0.4f, 0.4f);

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < b.getNumSamples(); ++k)
                b.setSample (c, k, d (rng));

        files.add (writeWav (folder.getChildFile ("n" + juce::String (i) + ".wav"), b).getFullPathName());
    }

    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 16);
    auto& s = *owned;
    auto map = makeMap (files);
    map.getChild (1).setProperty (ModulatorSamplerSound::Ids::LoopEnabled, 1, nullptr);
    map.getChild (1).setProperty (ModulatorSamplerSound::Ids::LoopStart, 10000, nullptr);
    map.getChild (1).setProperty (ModulatorSamplerSound::Ids::LoopEnd, 30000, nullptr);
    map.getChild (2).setProperty (ModulatorSamplerSound::Ids::ReleaseStart, 40000, nullptr);
    s.getSampleMap()->loadUnsavedValueTree (map);
    ASSERT_EQ (s.getNumSounds(), 3);
    s.prepareToPlay (48000.0, 256);
    s.setNonRealtime (false);
    s.setAttributeDirect (ModulatorSampler::BufferSize, 1024.0f);
    startEngine (mc);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, nonFinite { 0 }, edits { 0 };

    // The audio plays 1,500 blocks, and on until the editing side has made 50 edits beside
    // it, however the two threads are scheduled.
    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, 256);

        for (int b = 0; b < 1500 || edits.load() < 50; ++b)
        {
            QuorEventBuffer events;

            if (b % 6 == 0)
                events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 48 + (b / 6) % 30, 100, 1));

            if (b % 6 == 3)
                events.addEvent (QuorEvent (QuorEvent::Type::NoteOff, 48 + (b / 6 + 25) % 30, 0, 1));

            out.clear();
            {
                const juce::ScopedLock sl (mc.getAudioLockSection());
                s.renderNextBlock (out, events);

                if (b % 50 == 10)
                    for (int i = 0; i < s.getNumVoices(); ++i)
                        if (auto* v = s.getSamplerVoice (i); v->isVoiceActiveFlag())
                            v->triggerReleaseStart();
            }

            for (int i = 0; i < out.getNumSamples(); ++i)
                if (! std::isfinite (out.getSample (0, i)))
                    nonFinite.fetch_add (1);

            blocks.fetch_add (1);
        }

        done.store (true);
    });

    // The editing side: tables come and go and change, the filter order moves, gain and pan
    // change while the notes play.
    auto tree = s.getSampleMap()->getValueTree();
    int edit = 0;

    while (! done.load())
    {
        auto sample = tree.getChild (edit % 3);
        const auto on = edit % 4 != 3;
        sample.setProperty (ModulatorSamplerSound::Ids::GainTable, on ? tableWithPoint (0.3f + 0.01f * (float) (edit % 40)) : juce::String(), nullptr);
        sample.setProperty (ModulatorSamplerSound::Ids::LowPassTable, on ? tableWithPoint (0.6f) : juce::String(), nullptr);
        sample.setProperty (ModulatorSamplerSound::Ids::Volume, -(edit % 12), nullptr);
        sample.setProperty (ModulatorSamplerSound::Ids::Pan, (edit % 41) - 20, nullptr);
        s.setAttributeDirect (ModulatorSampler::LowPassEnvelopeOrder, (float) (6 * (edit % 6)));

        if (auto* sound = s.getSamplerSound (edit % 3))
            if (auto* table = sound->getEnvelope (ModulatorSamplerSound::EnvelopeTable::Gain))
                table->rebuildLookup();

        edits.store (++edit);
        std::this_thread::yield();
    }

    audio.join();
    auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();
    ASSERT_TRUE (test::pumpUntil ([&] { return pool.isIdle(); }, 5000));

    EXPECT_GE (blocks.load(), 1500);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GE (edit, 50) << "the edits ran while the audio played";
}

TEST_F (SamplerFixture, SoundWalksSkipOnlyOnTheAudioThreadAndReportIt)
{
    const auto wav = writeWav (folder.getChildFile ("s.wav"), sine (220.0, 4800));
    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 2);
    auto& s = *owned;
    s.getSampleMap()->loadUnsavedValueTree (makeMap ({ wav.getFullPathName(), wav.getFullPathName() }));
    s.prepareToPlay (48000.0, 512);

    auto countVisits = [&s] {
        int visits = 0;
        const bool complete = s.forEachSound ([&visits] (ModulatorSamplerSound&) { ++visits; return true; });
        return std::make_pair (complete, visits);
    };

    std::atomic<bool> audioWalked { false }, otherStarted { false }, finish { false };
    std::pair<bool, int> audioResult, otherResult;
    std::thread audio, other;

    {
        ReadWriteSpinLock::ScopedWriteLock writer (s.getSoundLock());

        // The audio thread stays alive until the end, so no other thread takes over its id.
        audio = std::thread ([&] {
            mc.getKillStateHandler().advanceKillState(); // this thread renders the engine now
            audioResult = countVisits();
            audioWalked.store (true);

            while (! finish.load())
                std::this_thread::yield();
        });

        ASSERT_TRUE (test::pumpUntil ([&] { return audioWalked.load(); }, 2000));

        other = std::thread ([&] {
            otherStarted.store (true);
            otherResult = countVisits(); // waits for the hold
        });

        ASSERT_TRUE (test::pumpUntil ([&] { return otherStarted.load(); }, 2000));
    }

    other.join();
    finish.store (true);
    audio.join();

    EXPECT_TRUE (audioWalked.load());
    EXPECT_FALSE (audioResult.first) << "the audio thread's one try fails and says so";
    EXPECT_EQ (audioResult.second, 0);
    EXPECT_TRUE (otherResult.first) << "another thread waits and visits every sound";
    EXPECT_EQ (otherResult.second, 2);
}

// The collector's rebuilds on the message thread swap the group lists while the audio thread
// collects from them; time-stretched voices take ratios set from the other side.
TEST_F (SamplerFixture, CollectorRebuildsAndStretchRatiosWhileTheAudioThreadPlays)
{
    juce::AudioBuffer<float> b (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < b.getNumSamples(); ++k)
            b.setSample (c, k, 0.3f * std::sin (0.05f * (float) k));

    const auto wav = writeWav (folder.getChildFile ("tone.wav"), b);
    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 16);
    auto& s = *owned;
    auto map = makeMap ({ wav.getFullPathName(), wav.getFullPathName(), wav.getFullPathName(), wav.getFullPathName() });

    for (int i = 0; i < 4; ++i)
        map.getChild (i).setProperty (ModulatorSamplerSound::Ids::RRGroup, 1 + i % 2, nullptr);

    s.getSampleMap()->loadUnsavedValueTree (map);
    s.prepareToPlay (48000.0, 256);
    s.setNonRealtime (false);
    s.setSortByRRGroup (true);
    TimestretchOptions stretch;
    stretch.mode = TimestretchOptions::TimeVariant;
    stretch.skipLatency = true;
    s.setTimestretchOptions (stretch);
    startEngine (mc);

    auto* collector = s.getSoundCollector();
    ASSERT_TRUE (test::pumpUntil ([&] { return collector->getNumGroups() == 2; }, 3000));

    std::atomic<bool> done { false };
    std::atomic<int> started { 0 }, nonFinite { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, 256);

        for (int block = 0; block < 1500; ++block)
        {
            QuorEventBuffer events;

            if (block % 4 == 0)
                events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));

            if (block % 4 == 2)
                events.addEvent (QuorEvent (QuorEvent::Type::NoteOff, 60, 0, 1));

            out.clear();
            {
                const juce::ScopedLock sl (mc.getAudioLockSection());
                s.renderNextBlock (out, events);
            }

            if (block % 4 == 0)
                started.fetch_add (s.getNumActiveVoices() > 0 ? 1 : 0);

            for (int i = 0; i < out.getNumSamples(); ++i)
                if (! std::isfinite (out.getSample (0, i)))
                    nonFinite.fetch_add (1);
        }

        done.store (true);
    });

    auto tree = s.getSampleMap()->getValueTree();
    int edit = 0;

    while (! done.load())
    {
        tree.getChild (edit % 4).setProperty (ModulatorSamplerSound::Ids::RRGroup, 1 + (edit / 4) % 2, nullptr);
        s.setTimestretchRatio (0.5 + 0.1 * (edit % 15));
        test::pumpMessages (2);
        ++edit;
    }

    audio.join();
    ASSERT_TRUE (test::pumpUntil ([&] { return mc.getSampleManager().getGlobalSampleThreadPool().isIdle(); }, 5000));

    // Of the 375 note-ons, one that meets a group an edit has just emptied (before the rebuild
    // runs) starts nothing. How many do depends on how the message thread's edits fall against
    // the audio thread's blocks, which a sanitizer's cost shifts: under the address sanitizer
    // 293 to 296 start (at a load of 8 as well), against the normal build's bound of 300. Lists
    // lost in a rebuild start nothing at all, which the scaled bound still catches.
    const auto leastStarted = (int) (300 / test::sanitizerTimeFactor);

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (started.load(), leastStarted) << "note-ons found their group's sounds while the lists were rebuilt";
    EXPECT_GT (edit, 10) << "the rebuilds ran while the audio played";
}

// The voice count changes again and again (the loading thread makes the new voices and
// drops the old ones) while the message thread, before the audio starts, loads sample maps,
// which reads the voices: no thread sees the voice list while it changes (the thread
// sanitizer reported the loading thread's delete against the load's voice count), and the
// sampler ends with the last count.
TEST_F (SamplerFixture, VoiceCountChangesWhileTheMessageThreadLoadsSampleMaps)
{
    const auto wav = writeWav (folder.getChildFile ("tone.wav"), sine (440.0, 4800));
    MainController mc;
    DeletionWaiter waiter;
    auto owned = makeSampler (mc, 8);
    auto& s = *owned;
    const auto map = makeMap ({ wav.getFullPathName(), wav.getFullPathName() });
    s.prepareToPlay (48000.0, 256);

    int last = 8;

    for (int round = 0; round < 40; ++round)
    {
        last = 2 + (round * 5) % 13;
        s.setAttribute (ModulatorSampler::VoiceAmount, (float) last, dispatch::DispatchType::sync);
        s.getSampleMap()->loadUnsavedValueTree (map);
        EXPECT_EQ (s.getNumSounds(), 2);
    }

    ASSERT_TRUE (test::pumpUntil ([&] { return mc.getSampleManager().getGlobalSampleThreadPool().isIdle() && s.getNumVoices() == last; }, 10000))
        << s.getNumVoices() << " voices, " << last << " wanted";

    // The voices made last play the map.
    startEngine (mc);
    const auto out = render (mc, s, 8, 256);
    EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.1f);
}

// A sampler destroyed while a deferred function bound to it runs on the loading thread: the
// destructor waits for the function, and no function bound to it starts afterwards.
TEST_F (SamplerFixture, DestroyingASamplerWaitsForItsRunningDeferredFunction)
{
    MainController mc;
    auto owned = makeSampler (mc, 4);
    // Made and read under the bound-work lock, which the destructor holds while it clears it.
    const auto weak = Dispatchable::BoundWork::refer (owned.get());

    std::atomic<bool> started { false }, release { false }, ended { false }, secondRan { false };
    auto& manager = mc.getSampleManager();

    ASSERT_TRUE (manager.addDeferredFunction (owned.get(), [&] (Dispatchable* d) {
        started.store (true);

        while (! release.load())
            std::this_thread::yield();

        // Still alive: the sampler's own state can be read.
        EXPECT_EQ (dynamic_cast<ModulatorSampler*> (d)->getNumVoices(), 4);
        ended.store (true);
        return Dispatchable::OK;
    }));

    ASSERT_TRUE (manager.addDeferredFunction (owned.get(), [&] (Dispatchable*) {
        secondRan.store (true);
        return Dispatchable::OK;
    }));

    ASSERT_TRUE (test::pumpUntil ([&] { return started.load(); }, 5000));

    // Released once the destructor has revoked the sampler's bound work (it then waits).
    std::thread releaser ([&] {
        while (Dispatchable::BoundWork::get (weak) != nullptr)
            std::this_thread::yield();

        release.store (true);
    });

    owned.reset();
    EXPECT_TRUE (ended.load()) << "the destructor returned while the function ran";
    releaser.join();

    EXPECT_TRUE (test::pumpUntil ([&] { return manager.getGlobalSampleThreadPool().isIdle() && ! manager.hasPendingFunction (nullptr); }, 5000));
    EXPECT_FALSE (secondRan.load()) << "a function queued for the sampler started after it was gone";
}
