// The sampler's sound list against its readers: every change of the list (a sample added,
// duplicated, removed, all deleted, a map loaded or cleared) is made under the write side of
// the sound lock, taken after the sample lock, so that a reader holding the read side sees
// each change whole and never a sound freed under it. Run under the thread sanitizer
// (QUOR_SANITIZE=thread) the stress test also shows the hand-overs are ordered.

#include "PooledControllerSupport.h"
#include "SamplerTestSupport.h"

#include "core/main_controller/ScopedTypeLock.h"

#include <atomic>
#include <thread>

using namespace quor;
using namespace sampler_tests;

namespace sampler_sound_list_tests
{
juce::ValueTree sampleEntry (const juce::File& wav, int root)
{
    return makeMap ({ wav.getFullPathName() }, root).getChild (0).createCopy();
}

/** A walk under the read hold that checks what a reader may rely on: the list keeps its
    length for the whole walk and matches the published count, and no visited sound is on its
    way out. Reads each sound's data the way an editor does. */
struct CheckingReader
{
    explicit CheckingReader (ModulatorSampler& s) : sampler (s) {}

    void walkOnce()
    {
        int length = -1, visits = 0;

        const bool visited = sampler.forEachSound ([&] (ModulatorSamplerSound& sound) {
            if (length < 0)
                length = sampler.getNumSounds();

            if (sampler.getNumSounds() != length || sampler.getPublishedSoundCount() != length)
                lengthChanged.fetch_add (1);

            if (sound.isDeletePending())
                deletePendingSeen.fetch_add (1);

            // The sound's own data: its file and key range as they were mapped.
            const auto file = sound.getSampleProperty (ModulatorSamplerSound::Ids::FileName).toString();
            const int root = (int) sound.getSampleProperty (ModulatorSamplerSound::Ids::Root);

            if (! file.endsWith (".wav") || root < 40 || root > 80 || sound.getNumMultiMicSamples() != 1)
                wrongData.fetch_add (1);

            ++visits;
            return true;
        });

        if (visited && length >= 0 && visits != length)
            lengthChanged.fetch_add (1);

        walks.fetch_add (1);
    }

    ModulatorSampler& sampler;
    std::atomic<int> walks { 0 }, lengthChanged { 0 }, deletePendingSeen { 0 }, wrongData { 0 };
};
/** A controller with a sampler of four voices, playing a map of the given files (if any). */
struct SamplerWithMap
{
    explicit SamplerWithMap (const juce::StringArray& files) : owned (makeSampler (mc, 4)), s (*owned)
    {
        if (! files.isEmpty())
            s.getSampleMap()->loadUnsavedValueTree (makeMap (files));
    }

    MainController mc;
    DeletionWaiter waiter; // the deferred deletions end after the sampler
    std::unique_ptr<ModulatorSampler> owned;
    ModulatorSampler& s;
};
} // namespace sampler_sound_list_tests

using namespace sampler_sound_list_tests;

// One thread walks the sounds under the read hold while another adds single samples (as a
// sync edit and as a job), duplicates one, removes one through the map, deletes one and
// deletes them all, in a loop: the reader never sees the list change inside a walk.
TEST_F (SamplerFixture, ReadersHoldingTheSoundLockSeeEverySingleChangeWhole)
{
    const auto wav = writeWav (folder.getChildFile ("s.wav"), sine (330.0, 2400));
    SamplerWithMap f (juce::StringArray { wav.getFullPathName(), wav.getFullPathName() });
    auto& s = f.s;
    ASSERT_EQ (s.getNumSounds(), 2);

    CheckingReader reader (s);
    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };

    std::thread readerThread ([&] {
        while (! stop.load())
        {
            reader.walkOnce();
            std::this_thread::yield(); // lets a waiting writer in
        }
    });

    std::thread writer ([&] {
        auto tree = s.getSampleMap()->getValueTree();

        // Until both sides have done enough beside each other, however they are scheduled.
        for (int round = 0; round < 2000 && (round < 150 || reader.walks.load() < 300); ++round)
        {
            s.getSampleMap()->setSyncEditMode (true);
            tree.addChild (sampleEntry (wav, 50 + round % 20), -1, nullptr);
            tree.addChild (sampleEntry (wav, 60), -1, nullptr);
            s.getSampleMap()->setSyncEditMode (false);
            tree.addChild (sampleEntry (wav, 70), -1, nullptr); // a job, run at once before the audio runs

            if (const auto sounds = s.getSoundsForScript(); ! sounds.isEmpty())
                s.duplicateSound (sounds.getFirst());

            s.getSampleMap()->setSyncEditMode (true);
            tree.removeChild (0, nullptr);
            s.getSampleMap()->setSyncEditMode (false);
            s.deleteSound (0);

            if (round % 3 == 2)
            {
                s.deleteAllSounds();
                tree.removeAllChildren (nullptr);
            }

            rounds.fetch_add (1);
        }

        stop.store (true);
    });

    writer.join();
    readerThread.join();

    EXPECT_GE (rounds.load(), 150);
    EXPECT_GT (reader.walks.load(), 0);
    EXPECT_EQ (reader.lengthChanged.load(), 0) << "the list changed inside a walk";
    EXPECT_EQ (reader.deletePendingSeen.load(), 0) << "a walk visited a sound being deleted";
    EXPECT_EQ (reader.wrongData.load(), 0);

    const auto changes = s.getSoundListChanges();
    EXPECT_EQ (changes.unguarded, 0);
    EXPECT_EQ (changes.writesWithoutSampleLock, 0);
}

// Every caller that changes the sound list holds the write side of the sound lock while it
// does, and took the sample lock before it (one order everywhere: sample lock, sound lock).
TEST_F (SamplerFixture, EveryChangeOfTheSoundListHoldsTheWriteSideAfterTheSampleLock)
{
    const auto wav = writeWav (folder.getChildFile ("t.wav"), sine (220.0, 2400));
    SamplerWithMap f (juce::StringArray {});
    auto& s = f.s;
    const auto map = makeMap ({ wav.getFullPathName(), wav.getFullPathName() });

    struct Case
    {
        const char* what;
        std::function<void (ModulatorSampler&)> change;
        int soundsAfter;
    };

    auto addEntry = [wav] (ModulatorSampler& sampler, bool sync) {
        sampler.getSampleMap()->setSyncEditMode (sync);
        sampler.getSampleMap()->getValueTree().addChild (sampleEntry (wav, 64), -1, nullptr);
        sampler.getSampleMap()->setSyncEditMode (false);
    };

    const Case cases[] = {
        { "a sample added in sync-edit mode", [&] (ModulatorSampler& x) { addEntry (x, true); }, 3 },
        { "a sample added as a job", [&] (ModulatorSampler& x) { addEntry (x, false); }, 3 },
        { "a sample duplicated", [] (ModulatorSampler& x) { x.duplicateSound (x.getSoundsForScript().getFirst()); }, 3 },
        { "a sample removed from the map", [] (ModulatorSampler& x) { x.getSampleMap()->getValueTree().removeChild (0, nullptr); }, 1 },
        { "a sample removed in sync-edit mode", [] (ModulatorSampler& x) {
              x.getSampleMap()->setSyncEditMode (true);
              x.getSampleMap()->getValueTree().removeChild (0, nullptr);
              x.getSampleMap()->setSyncEditMode (false);
          }, 1 },
        { "one sound deleted", [] (ModulatorSampler& x) { x.deleteSound (1); }, 1 },
        { "every sound deleted", [] (ModulatorSampler& x) { x.deleteAllSounds(); }, 0 },
        { "a map loaded", [&map] (ModulatorSampler& x) { x.getSampleMap()->loadUnsavedValueTree (map.createCopy()); }, 2 },
        { "the map cleared", [] (ModulatorSampler& x) { x.getSampleMap()->clear (juce::dontSendNotification); }, 0 },
        { "the sounds and the map cleared", [] (ModulatorSampler& x) { x.clearSoundsAndSampleMap(); }, 0 },
        { "the map reloaded", [] (ModulatorSampler& x) { EXPECT_TRUE (x.reloadSampleMap()); }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        s.getSampleMap()->loadUnsavedValueTree (map.createCopy()); // the map keeps the tree it is given
        ASSERT_EQ (s.getNumSounds(), 2);

        const auto before = s.getSoundListChanges();
        c.change (s);
        const auto after = s.getSoundListChanges();

        EXPECT_EQ (s.getNumSounds(), c.soundsAfter);
        EXPECT_EQ (s.getPublishedSoundCount(), c.soundsAfter) << "the change was published";
        EXPECT_GT (after.changes, before.changes) << "the list did change";
        EXPECT_EQ (after.unguarded, before.unguarded) << "changed without the write side";
        EXPECT_EQ (after.writesWithoutSampleLock, before.writesWithoutSampleLock) << "the write side before the sample lock";
    }
}

// A thread that holds the sample lock (a script's locked block, the duplicating path) reads
// the sounds while another thread loads a map: the load announces itself and waits for the
// sample lock before it takes the write side, so the reader gets through and the load
// follows. Taken the other way round, the load would hold the write side and wait for the
// sample lock while the reader waits for the write side: the two threads would never go on.
TEST_F (SamplerFixture, AReaderHoldingTheSampleLockGetsThroughWhileAMapLoads)
{
    const auto wav = writeWav (folder.getChildFile ("u.wav"), sine (440.0, 2400));
    SamplerWithMap f (juce::StringArray { wav.getFullPathName() });
    auto& s = f.s;
    auto& mc = f.mc;
    const auto map = makeMap ({ wav.getFullPathName(), wav.getFullPathName(), wav.getFullPathName() });
    auto& soundLock = s.getSoundLock();

    std::atomic<bool> locked { false }, loadStarted { false }, writeTakenFirst { false };
    std::atomic<int> visited { -1 };

    std::thread holder ([&] {
        LockHelpers::ScopedTypeLock sl (mc, LockHelpers::SampleLock);
        locked.store (true);

        while (! loadStarted.load())
            std::this_thread::yield();

        // The load on its way: announced and waiting for this lock, or holding the write side.
        while (! soundLock.isWritePending() && ! soundLock.writeAccessIsLocked())
            std::this_thread::yield();

        // Reading now would wait for ever on a load that holds the write side.
        if (soundLock.writeAccessIsLocked())
        {
            writeTakenFirst.store (true);
            return;
        }

        int n = 0;
        s.forEachSound ([&n] (ModulatorSamplerSound&) { ++n; return true; });
        visited.store (n);
    });

    ASSERT_TRUE (test::pumpUntil ([&] { return locked.load(); }, 5000));

    std::thread loader ([&] {
        loadStarted.store (true);
        s.getSampleMap()->loadUnsavedValueTree (map);
    });

    holder.join();
    loader.join();

    EXPECT_FALSE (writeTakenFirst.load()) << "the load took the write side while another thread held the sample lock";
    EXPECT_EQ (visited.load(), 1) << "the reader saw the map before the load";
    EXPECT_EQ (s.getNumSounds(), 3);
    EXPECT_FALSE (soundLock.isWritePending());
}

// The loading thread loads and clears maps from the pool while the message thread reads
// which map is loaded (as the map's change notice and the editors do): each read is a whole
// reference, one of the maps or none, never one half replaced.
TEST_F (SamplerFixture, TheMapsReferenceReadsWholeWhileAnotherThreadLoadsAndClearsIt)
{
    const auto wav = writeWav (folder.getChildFile ("s.wav"), sine (330.0, 2400));
    const auto project = folder.getChildFile ("P");
    project.getChildFile ("SampleMaps").createDirectory();
    const juce::StringArray names { "a first map with a long name.xml", "the second map.xml" };

    for (const auto& name : names)
    {
        auto map = makeMap ({ wav.getFullPathName() });
        map.setProperty ("ID", name.upToLastOccurrenceOf (".", false, false), nullptr);
        project.getChildFile ("SampleMaps/" + name).replaceWithText (map.toXmlString());
    }

    PooledController pc (project);
    auto& s = pc.addSampler (4);
    const juce::StringArray expected { "", pc.mapReference (names[0]).getReferenceString(), pc.mapReference (names[1]).getReferenceString() };

    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };

    std::thread loader ([&] {
        for (int round = 0; ! stop.load() && round < 5000; ++round)
        {
            s.getSampleMap()->load (pc.mapReference (names[round % 2]));
            s.getSampleMap()->clear (juce::dontSendNotification);
            loads.fetch_add (1);
        }
    });

    int reads = 0;
    juce::StringArray wrong;

    while (loads.load() < 200 || reads < 2000)
    {
        const auto seen = s.getSampleMap()->getReference().getReferenceString();
        ++reads;

        if (! expected.contains (seen) && wrong.size() < 5)
            wrong.add (seen);

        if (reads % 100 == 0)
            test::pumpMessages (1); // the map's own change notices read it too
    }

    stop = true;
    loader.join();

    EXPECT_TRUE (wrong.isEmpty()) << wrong.joinIntoString (" | ").toStdString();
    EXPECT_GE (loads.load(), 200);
}
