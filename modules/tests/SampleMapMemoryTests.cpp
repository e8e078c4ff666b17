// The sample pool's memory: Engine.getMemoryUsage answers the bytes the pool's sounds hold
// (their fixed objects and their preloads), and every way a sample map is loaded, and every
// way the preloads of loaded sounds grow, counts them against the pool's limit in those same
// bytes (shared sounds once), refusing what would pass it with a console line.

#include "SamplerScriptTestSupport.h"

#include "scripting/api_objects/ScriptingApiSampler.h"

#include "quor_test/HeldHeap.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace sampler_script_tests
{

/** The process's resident size figures of the kernel, in bytes (-1 when not read). */
static long long residentFigure (const char* field)
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf (field, false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.isEmpty() ? -1 : line.trim().getLargeIntValue() * 1024;
}

/** Gives the heap's free pages back and sets the kernel's peak resident size (VmHWM) to the
    present size, so that what a load takes next shows in the peak (pages freed by earlier
    loads would otherwise be taken again unseen); false where it cannot. */
static bool resetPeakResident()
{
    malloc_trim (0);

    // The kernel's file takes one write in place (a text file replaced by rename would not do).
    std::unique_ptr<std::FILE, int (*) (std::FILE*)> file (std::fopen ("/proc/self/clear_refs", "w"), &std::fclose);
    return file != nullptr && std::fputs ("5", file.get()) >= 0 && std::fflush (file.get()) == 0 && residentFigure ("VmHWM:") > 0;
}

struct SampleMapMemory : public ScriptedSampler
{
    static constexpr int fileLength = 24000; // 0.5 s at 48 kHz

    void SetUp() override
    {
        ScriptedSampler::SetUp();
        compile ("");
        startEngine (*mc); // loads go to the loading thread
        constantWav ("one.wav", { 0.25f, -0.25f }, fileLength);
    }

    void TearDown() override
    {
        pool().setMemoryLimit (ModulatorSamplerSoundPool::defaultMemoryLimit);
        pool().setShareDuplicateSamples (true);
        ScriptedSampler::TearDown();
    }

    ModulatorSamplerSoundPool& pool() { return mc->getSampleManager().getModulatorSamplerSoundPool(); }

    /** The bytes one sound of the map's file preloads: the sampler's preload size (the key
        range of the maps below plays at pitch ratio 1), two channels of floats. */
    juce::int64 preloadBytesPerSound() const
    {
        const auto size = juce::jmin (fileLength, juce::jmax (StreamingSamplerSound::minimumPreloadSize, sampler->getEffectivePreloadSize()));
        return (juce::int64) size * 2 * (juce::int64) sizeof (float);
    }

    /** A JSON list of n entries over one file at one key. */
    static juce::String jsonList (int n)
    {
        return "(function() { var l = []; for (i = 0; i < " + juce::String (n)
               + "; i++) l.push({ \"FileName\": \"{PROJECT_FOLDER}one.wav\", \"Root\": 64, \"LoKey\": 64, \"HiKey\": 64, \"LoVel\": i % 128, \"HiVel\": i % 128 }); return l; })()";
    }

    struct Door
    {
        const char* what;
        std::function<void()> load;
    };

    /** Every way a map comes into the sampler: a JSON list of n entries over one file, its
        Base64 text, and the map's tree (on the loading thread). */
    std::vector<Door> everyDoor (int numEntries, const juce::String& b64, const juce::ValueTree& tree)
    {
        return {
            { "loadSampleMapFromJSON", [this, numEntries] { run ("Sampler.loadSampleMapFromJSON(" + jsonList (numEntries) + ");"); } },
            { "loadSampleMapFromBase64", [this, b64] { run ("Sampler.loadSampleMapFromBase64(\"" + b64 + "\");"); } },
            { "an unsaved tree", [this, tree] {
                  sampler->callOnLoadingThread ([t = tree.createCopy()] (ModulatorSampler& s) { s.getSampleMap()->loadUnsavedValueTree (t); return true; }, true);
              } },
        };
    }

    /** Waits until no load is pending and no preload runs. The bound is long (the largest
        list's 131,072 sounds take minutes under the thread sanitizer) and stretched by the
        sanitizer's factor: it catches a load that never ends, not a slow one. */
    bool waitForLoads()
    {
        return waitFor ([&] { return ! mc->getSampleManager().hasPendingFunction (sampler) && ! mc->getSampleManager().isPreloading(); },
                        (int) (300000 * test::sanitizerTimeFactor));
    }

    /** Clears the map and waits until no sound is left and the pool holds no memory. */
    ::testing::AssertionResult emptyTheMap()
    {
        run ("Sampler.clearSampleMap();");

        if (! waitFor ([&] { return numSounds() == 0 && pool().getHeldMemory() == 0; }))
            return ::testing::AssertionFailure() << numSounds() << " sounds and " << pool().getHeldMemory() << " bytes left after clearing";

        return ::testing::AssertionSuccess();
    }

    /** An empty map with no load pending, then sharing and the limit as given and the console
        read, so what a load writes next stands alone. */
    ::testing::AssertionResult startFromEmptyPool (bool share, juce::int64 limit)
    {
        if (auto emptied = emptyTheMap(); ! emptied)
            return emptied;

        if (! waitForLoads())
            return ::testing::AssertionFailure() << "a load was still pending";

        pool().setShareDuplicateSamples (share);
        pool().setMemoryLimit (limit);
        console();
        return ::testing::AssertionSuccess();
    }
};

TEST_F (SampleMapMemory, EngineGetMemoryUsageAnswersThePoolsBytesInMegabytes)
{
    EXPECT_EQ ((double) eval ("Engine.getMemoryUsage()"), 0.0) << "nothing loaded";

    run ("Sampler.loadSampleMapFromJSON(" + jsonList (1) + ");");
    ASSERT_TRUE (waitFor ([&] { return numSounds() == 1; }));
    ASSERT_TRUE (waitForLoads());

    const auto bytes = preloadBytesPerSound() + ModulatorSamplerSoundPool::getFixedBytesPerStream() + ModulatorSamplerSound::getFixedBytes();
    EXPECT_EQ (pool().getMemoryUsage(), bytes);
    EXPECT_DOUBLE_EQ ((double) eval ("Engine.getMemoryUsage()"), (double) bytes / 1024.0 / 1024.0);

    run ("Sampler.clearSampleMap();");
    ASSERT_TRUE (waitFor ([&] { return numSounds() == 0; }));
    ASSERT_TRUE (waitFor ([&] { return (double) eval ("Engine.getMemoryUsage()") == 0.0; }));
}

// Every door of a map into the sampler, with sharing on and off: 40 entries over one file fit
// a limit of 16 preloads when they share one sound, and are refused whole when they do not.
TEST_F (SampleMapMemory, EveryLoadCountsItsPreloadsAgainstTheLimitWithSharingOnAndOff)
{
    constexpr int numEntries = 40;
    const auto limit = 16 * preloadBytesPerSound();

    run ("Sampler.loadSampleMapFromJSON(" + jsonList (numEntries) + ");");
    ASSERT_TRUE (waitFor ([&] { return numSounds() == numEntries; }));
    ASSERT_TRUE (waitForLoads());
    const auto mapTree = sampler->getSampleMap()->getValueTree().createCopy();
    const auto b64 = eval ("Sampler.getSampleMapAsBase64()").toString();
    ASSERT_TRUE (b64.isNotEmpty());

    const auto doors = everyDoor (numEntries, b64, mapTree);

    for (bool share : { true, false })
    {
        for (const auto& door : doors)
        {
            const auto label = juce::String (door.what) + (share ? ", shared" : ", not shared");
            SCOPED_TRACE (label.toStdString());

            ASSERT_TRUE (startFromEmptyPool (share, limit));

            door.load();
            ASSERT_TRUE (waitForLoads());

            if (share)
            {
                ASSERT_TRUE (waitFor ([&] { return numSounds() == numEntries; })) << numSounds();
                EXPECT_EQ (pool().getHeldMemory(), preloadBytesPerSound() + ModulatorSamplerSoundPool::getFixedBytesPerStream()
                                                       + numEntries * ModulatorSamplerSound::getFixedBytes())
                    << "one shared sound";
            }
            else
            {
                const auto text = "was not loaded: its sample preloads need more memory than the limit of "
                                  + juce::String ((double) limit / 1024.0 / 1024.0, 1) + " MB";
                ASSERT_TRUE (waitFor ([&] { return consoleHas (text); })) << text;
                EXPECT_EQ (numSounds(), 0) << "refused whole";
            }

            EXPECT_LE (pool().getHeldMemory(), limit);
            pool().setMemoryLimit (ModulatorSamplerSoundPool::defaultMemoryLimit);
        }
    }
}

// Bad input: 131,072 entries (the most a JSON list may hold) with NaN roots and keys from -100
// to 1e9. Without sharing the map is refused at the limit with its text, memory stays under
// it; with sharing it loads, and the warning its many sounds share is one counted line.
TEST_F (SampleMapMemory, TheLargestListWithNaNRootsAndWildKeysStaysUnderTheLimit)
{
    const juce::String list = "(function() { var l = []; for (i = 0; i < 131072; i++) "
                              "l.push({ \"FileName\": \"{PROJECT_FOLDER}one.wav\", \"Root\": 0.0 / 0.0, "
                              "\"LoKey\": -100 + (i % 7) * 20, \"HiKey\": (i % 2 == 0) ? 1000000000 : 0.0 / 0.0 }); return l; })()";
    const auto limit = (juce::int64) 64 * 1024 * 1024;

    for (bool share : { false, true })
    {
        SCOPED_TRACE (share ? "shared" : "not shared");
        ASSERT_TRUE (startFromEmptyPool (share, limit));

        const auto error = run ("Sampler.loadSampleMapFromJSON(" + list + ");");
        EXPECT_TRUE (error.isEmpty()) << error;
        ASSERT_TRUE (waitForLoads());
        EXPECT_LE (pool().getHeldMemory(), limit);

        juce::StringArray lines;
        waitFor ([&] { lines.addArray (console()); return lines.joinIntoString ("\n").contains (share ? "pitch ratio" : "was not loaded"); },
                 (int) (120000 * test::sanitizerTimeFactor));
        const auto all = lines.joinIntoString ("\n");

        if (! share)
        {
            EXPECT_TRUE (all.contains ("The sample map \"CustomJSON\" was not loaded: its sounds need more memory than the limit of 64.0 MB")) << all;
            EXPECT_EQ (numSounds(), 0);
        }
        else
        {
            EXPECT_EQ (numSounds(), 131072);
            int warningLines = 0;

            for (const auto& l : lines)
                warningLines += l.contains ("pitch ratio") ? 1 : 0;

            EXPECT_GE (warningLines, 1) << all;
            EXPECT_LE (warningLines, ModulatorSampler::maxDistinctWarnings) << all;
            EXPECT_TRUE (all.contains (" samples)")) << all.substring (0, 2000);
        }
    }
}

// Every way the preloads of a loaded map grow, with sharing on and off: with the limit just
// above what the map holds, the growth is refused with its text and the sounds keep what they
// hold; a map loaded again takes only what fits. Held bytes never pass the limit, and they
// are the bytes Engine.getMemoryUsage reports.
TEST_F (SampleMapMemory, EveryWayThePreloadsGrowIsRefusedPastTheLimit)
{
    constexpr int numEntries = 8;

    auto forEachSound = [&] (std::function<void (ModulatorSamplerSound&)> f)
    {
        for (int i = 0; i < numSounds(); ++i)
            if (auto* sound = sampler->getSamplerSound (i))
                f (*sound);
    };

    auto onLoadingThread = [&] (std::function<void (ModulatorSampler&)> f)
    {
        sampler->callOnLoadingThread ([f] (ModulatorSampler& s) { f (s); return true; }, true);
    };

    struct Path
    {
        const char* what;
        std::function<void()> prepare; // before the limit is set
        std::function<void()> grow;
        bool refused; // false: it may load, but only within the limit
        std::function<bool()> keptState;
    };

    const Path paths[] = {
        { "a larger preload size", [] {}, [&] { sampler->setPreloadSize (4 * sampler->getPreloadSize()); }, true,
          [&] { return sampler->getPreloadSize() == 8192; } },
        { "a larger preload scale factor", [] {}, [&] { sampler->setPreloadScaleFactor (2); }, true,
          [&] { return sampler->getPreloadScaleFactor() == 1; } },
        { "unpurging", [&] { sampler->setSamplesPurged (true, true); }, [&] { sampler->setSamplesPurged (false, true); }, true,
          [&] { return sampler->isPurged(); } },
        { "a sample start modulation", [] {},
          [&] { onLoadingThread ([&] (ModulatorSampler&) { forEachSound ([] (ModulatorSamplerSound& s) { s.applyStreamingProperty (ModulatorSamplerSound::Ids::SampleStartMod, 20000); }); }); },
          true,
          [&] {
              bool kept = true;
              forEachSound ([&] (ModulatorSamplerSound& s) { kept = kept && s.getReferenceToSound (0)->getSampleStartModulation() == 0; });
              return kept;
          } },
        { "reversing", [] {}, [&] { sampler->setSamplesReversed (true); }, true,
          [&] {
              bool kept = true;
              forEachSound ([&] (ModulatorSamplerSound& s) { kept = kept && ! s.getReferenceToSound (0)->isReversed(); });
              return kept;
          } },
        { "the map loaded again", [] {}, [&] { run ("Sampler.loadSampleMapFromJSON(" + jsonList (numEntries) + ");"); }, false, [] { return true; } },
        { "sharing switched off and the map loaded again", [] {},
          [&] { pool().setShareDuplicateSamples (false); run ("Sampler.loadSampleMapFromJSON(" + jsonList (numEntries) + ");"); }, false,
          [] { return true; } },
    };

    for (bool share : { true, false })
    {
        for (const auto& path : paths)
        {
            const auto label = juce::String (path.what) + (share ? ", shared" : ", not shared");
            SCOPED_TRACE (label.toStdString());

            pool().setMemoryLimit (ModulatorSamplerSoundPool::defaultMemoryLimit);
            pool().setShareDuplicateSamples (share);
            sampler->setSamplesReversed (false);
            sampler->setPreloadScaleFactor (1);
            sampler->setPreloadSize (8192);
            ASSERT_TRUE (emptyTheMap());
            run ("Sampler.loadSampleMapFromJSON(" + jsonList (numEntries) + ");");
            ASSERT_TRUE (waitFor ([&] { return numSounds() == numEntries; }));
            ASSERT_TRUE (waitForLoads());
            path.prepare();
            ASSERT_TRUE (waitForLoads());

            // Room for half a preload more than the sounds hold now.
            const auto limit = pool().getHeldMemory() + preloadBytesPerSound() / 2;
            pool().setMemoryLimit (limit);
            console();

            path.grow();
            ASSERT_TRUE (waitForLoads());

            juce::StringArray lines;

            if (path.refused)
            {
                EXPECT_TRUE (waitFor ([&] { lines.addArray (console()); return lines.joinIntoString ("\n").contains ("need more memory than the limit of"); }))
                    << lines.joinIntoString ("\n");
                EXPECT_TRUE (path.keptState()) << "the refused change is not applied";
                EXPECT_EQ (numSounds(), numEntries);
            }

            const auto held = pool().getHeldMemory();
            EXPECT_LE (held, limit) << lines.joinIntoString ("\n");
            EXPECT_DOUBLE_EQ ((double) eval ("Engine.getMemoryUsage()"), (double) pool().getMemoryUsage() / 1024.0 / 1024.0);

            pool().setMemoryLimit (ModulatorSamplerSoundPool::defaultMemoryLimit);
            sampler->setSamplesPurged (false, true);
            ASSERT_TRUE (waitForLoads());
        }
    }
}

} // namespace sampler_script_tests

namespace sampler_script_tests
{

// A range change the memory limit refuses, for every way a change reaches the sounds (one
// sound's property, all sounds' at once, the sampler reversing them all): the streams keep the
// range their preloads hold, the properties show the kept values again, and the refusals of
// one pass are one console line with their count.
TEST_F (SampleMapMemory, ARefusedRangeChangeShowsTheKeptValueAndManyRefusalsAreOneCountedLine)
{
    constexpr int numEntries = 8;
    using Ids = ModulatorSamplerSound::Ids;

    struct Row
    {
        const char* what;
        const char* mapProperties; // of every entry, so that the change makes the preload grow
        juce::Identifier id;       // empty: the sampler reverses its sounds
        int newValue, keptValue;
        bool allSounds;
    };

    const Row rows[] = {
        { "one sound's sample start modulation", "", Ids::SampleStartMod, 20000, 0, false },
        { "every sound's sample start modulation", "", Ids::SampleStartMod, 20000, 0, true },
        { "one sound's sample start", ", \"SampleStart\": 20000", Ids::SampleStart, 0, 20000, false },
        { "every sound's sample start", ", \"SampleStart\": 20000", Ids::SampleStart, 0, 20000, true },
        { "one sound's sample end", ", \"SampleEnd\": 4000", Ids::SampleEnd, 24000, 4000, false },
        { "every sound's sample end", ", \"SampleEnd\": 4000", Ids::SampleEnd, 24000, 4000, true },
        { "the sampler reversing every sound", "", {}, 1, 0, true },
    };

    auto mapList = [] (const char* properties)
    {
        return "(function() { var l = []; for (i = 0; i < " + juce::String (numEntries)
               + "; i++) l.push({ \"FileName\": \"{PROJECT_FOLDER}one.wav\", \"Root\": 64, \"LoKey\": 64, \"HiKey\": 64, \"LoVel\": i, \"HiVel\": i"
               + properties + " }); return l; })()";
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        pool().setMemoryLimit (ModulatorSamplerSoundPool::defaultMemoryLimit);
        pool().setShareDuplicateSamples (false); // every sound its own stream
        sampler->setSamplesReversed (false);
        sampler->setPreloadSize (8192);
        ASSERT_TRUE (emptyTheMap());
        run ("Sampler.loadSampleMapFromJSON(" + mapList (row.mapProperties) + ");");
        ASSERT_TRUE (waitFor ([&] { return numSounds() == numEntries; }));
        ASSERT_TRUE (waitForLoads());

        // Room for less than one sound's growth.
        const auto limit = pool().getHeldMemory() + 1024;
        pool().setMemoryLimit (limit);
        console();

        const int numChanged = row.allSounds ? numEntries : 1;

        if (row.id.isNull())
            sampler->setSamplesReversed (true);
        else
            for (int i = 0; i < numChanged; ++i)
                sampler->getSamplerSound (i)->setSampleProperty (row.id, row.newValue, false);

        ASSERT_TRUE (waitForLoads());

        const auto refusedText = (row.id.isNull() ? juce::String ("Reversed") : row.id.toString()) + " " + juce::String (row.newValue)
                                 + " was not applied: ";
        juce::StringArray lines;
        ASSERT_TRUE (waitFor ([&] { lines.addArray (console()); return lines.joinIntoString ("\n").contains (refusedText); }))
            << lines.joinIntoString ("\n");

        // The pass that wrote the first line has ended once the loading thread is idle: every
        // line it wrote is in the console by then.
        ASSERT_TRUE (waitForLoads());
        lines.addArray (console());
        int refusalLines = 0;

        for (const auto& l : lines)
            refusalLines += l.contains (refusedText) ? 1 : 0;

        EXPECT_EQ (refusalLines, 1) << lines.joinIntoString ("\n");

        if (numChanged > 1)
            EXPECT_TRUE (lines.joinIntoString ("\n").contains ("(" + juce::String (numChanged) + " samples)")) << lines.joinIntoString ("\n");
        else
            EXPECT_TRUE (lines.joinIntoString ("\n").contains ("one.wav: " + refusedText)) << lines.joinIntoString ("\n");

        if (! row.id.isNull())
        {
            // The property shows what the stream kept, on every sound that was changed.
            EXPECT_TRUE (waitFor ([&] {
                for (int i = 0; i < numChanged; ++i)
                    if ((int) sampler->getSamplerSound (i)->getSampleProperty (row.id) != row.keptValue)
                        return false;
                return true;
            })) << (int) sampler->getSamplerSound (0)->getSampleProperty (row.id);
        }

        EXPECT_LE (pool().getHeldMemory(), limit);
    }
}

// A map of the most sounds a JSON list may hold is long work for the loading thread. Asked to
// stop (as the controller asks before its module tree goes), the load ends at the next sound
// instead of adding all the others, by every door a map comes in: the controller's wait is
// then one sound long, not the whole map's.
struct StoppedLoad : public SampleMapMemory, public ::testing::WithParamInterface<const char*>
{
    static constexpr int numEntries = 131072;

    static juce::ValueTree largeMap()
    {
        juce::Array<juce::var> list;

        for (int i = 0; i < numEntries; ++i)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("FileName", "{PROJECT_FOLDER}one.wav");
            entry->setProperty ("Root", 64);
            entry->setProperty ("LoKey", 64);
            entry->setProperty ("HiKey", 64);
            entry->setProperty ("LoVel", i % 128);
            entry->setProperty ("HiVel", i % 128);
            list.add (juce::var (entry));
        }

        return ScriptingApi::Sampler::convertJsonToSampleMap (juce::var (list));
    }

    void startLoad (const juce::String& door)
    {
        if (door == "loadSampleMapFromJSON")
        {
            const auto error = run ("Sampler.loadSampleMapFromJSON(" + jsonList (numEntries) + ");");
            ASSERT_TRUE (error.isEmpty()) << error;
            return;
        }

        const auto map = largeMap();
        ASSERT_EQ (map.getNumChildren(), numEntries);

        if (door == "loadSampleMapFromBase64")
        {
            const auto b64 = ScriptingApi::Sampler::compressSampleMap (map);
            ASSERT_TRUE (b64.isNotEmpty());
            const auto error = run ("Sampler.loadSampleMapFromBase64(\"" + b64 + "\");");
            ASSERT_TRUE (error.isEmpty()) << error;
            return;
        }

        ASSERT_EQ (door, "an unsaved tree");
        sampler->callOnLoadingThread ([map] (ModulatorSampler& s) { s.getSampleMap()->loadUnsavedValueTree (map); return true; }, true);
    }
};

TEST_P (StoppedLoad, ALargeMapLoadEndsAtTheNextSoundWhenTheLoadingThreadIsAskedToStop)
{
    ASSERT_TRUE (startFromEmptyPool (true, ModulatorSamplerSoundPool::defaultMemoryLimit));
    auto& manager = mc->getSampleManager();
    manager.setPreloadProgress (0.0);

    startLoad (GetParam());

    if (HasFatalFailure())
        return;

    // The map's first sounds are in: the load is under way on the loading thread.
    ASSERT_TRUE (waitFor ([&] { return manager.getPreloadProgress() > 0.0; }, (int) (60000 * test::sanitizerTimeFactor)));
    manager.stopLoadingThread (2000);

    EXPECT_LT (numSounds(), numEntries) << "the load went on to the last sound after the stop";
}

INSTANTIATE_TEST_SUITE_P (EveryDoor, StoppedLoad, ::testing::Values ("loadSampleMapFromJSON", "loadSampleMapFromBase64", "an unsaved tree"));

} // namespace sampler_script_tests

namespace sampler_script_tests
{

struct SoundObjectMemory : public SampleMapMemory
{
    /** A map of n entries over the one file, made before the load so that its tree's bytes
        are not counted as the sounds'. */
    static juce::ValueTree mapOfOneFile (int n)
    {
        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "OneFile", nullptr);

        for (int i = 0; i < n; ++i)
        {
            juce::ValueTree entry ("sample");
            entry.setProperty ("FileName", "{PROJECT_FOLDER}one.wav", nullptr);
            entry.setProperty ("Root", 64, nullptr);
            entry.setProperty ("LoKey", 64, nullptr);
            entry.setProperty ("HiKey", 64, nullptr);
            entry.setProperty ("LoVel", i % 128, nullptr);
            entry.setProperty ("HiVel", i % 128, nullptr);
            entry.setProperty ("Duplicate", false, nullptr); // the property a load writes, here before
            map.appendChild (entry, nullptr);
        }

        return map;
    }

    void loadTree (const juce::ValueTree& map)
    {
        sampler->callOnLoadingThread ([map] (ModulatorSampler& s) { s.getSampleMap()->loadUnsavedValueTree (map); return true; }, true);
    }
};

// The bytes a map's sounds hold are what the pool counts, with sharing on (one stream for all
// sounds) and off (a stream each): every sound's objects as well as the preloads, measured
// against the heap's growth over the load, and Engine.getMemoryUsage answers the same bytes.
TEST_F (SoundObjectMemory, TheHeldBytesCountEverySoundsObjectsAsTheHeapSeesThem)
{
    if (! test::heapIsGlibcs)
        GTEST_SKIP() << "the heap's figures come from the sanitizer's allocator";

    constexpr int numEntries = 4000;

    for (bool share : { true, false })
    {
        SCOPED_TRACE (share ? "shared" : "not shared");
        ASSERT_TRUE (startFromEmptyPool (share, ModulatorSamplerSoundPool::defaultMemoryLimit));

        const auto map = mapOfOneFile (numEntries);
        const auto heapBefore = test::heldHeapBytes();
        loadTree (map);
        ASSERT_TRUE (waitFor ([&] { return numSounds() == numEntries; }));
        ASSERT_TRUE (waitForLoads());
        const auto grown = test::heldHeapBytes() - heapBefore;

        const auto held = pool().getHeldMemory();
        const auto streams = share ? 1 : numEntries;
        EXPECT_EQ (held, streams * (preloadBytesPerSound() + ModulatorSamplerSoundPool::getFixedBytesPerStream())
                             + numEntries * ModulatorSamplerSound::getFixedBytes());

        // The counted bytes are the heap's within a fifth, and no sound goes uncounted.
        EXPECT_GE ((double) held, 0.8 * (double) grown) << grown / numEntries << " heap bytes per sound";
        EXPECT_LE ((double) held, 1.25 * (double) grown) << grown / numEntries << " heap bytes per sound";

        EXPECT_DOUBLE_EQ ((double) eval ("Engine.getMemoryUsage()"), (double) held / 1024.0 / 1024.0);
    }

    ASSERT_TRUE (emptyTheMap());
}

// Every door of a map into the sampler counts its sounds' objects before it makes them: a
// limit one byte short of them refuses the map whole, and a limit with room for them and the
// one shared preload loads it within the limit.
TEST_F (SoundObjectMemory, EveryLoadCountsItsSoundsObjectsBeforeMakingThem)
{
    constexpr int numEntries = 2000;
    const auto objects = numEntries * ModulatorSamplerSound::getFixedBytes() + ModulatorSamplerSoundPool::getFixedBytesPerStream();
    const auto b64 = ScriptingApi::Sampler::compressSampleMap (mapOfOneFile (numEntries));
    ASSERT_TRUE (b64.isNotEmpty());

    const auto doors = everyDoor (numEntries, b64, mapOfOneFile (numEntries));

    for (const auto& door : doors)
    {
        for (bool fits : { false, true })
        {
            SCOPED_TRACE (juce::String (door.what) + (fits ? ", room for the sounds" : ", a byte short"));
            const auto limit = fits ? objects + preloadBytesPerSound() + 1024 : objects - 1;
            ASSERT_TRUE (startFromEmptyPool (true, limit));

            door.load();
            ASSERT_TRUE (waitForLoads());

            if (fits)
            {
                ASSERT_TRUE (waitFor ([&] { return numSounds() == numEntries; })) << numSounds();
            }
            else
            {
                juce::StringArray lines;
                EXPECT_TRUE (waitFor ([&] { lines.addArray (console()); return lines.joinIntoString ("\n").contains ("was not loaded: its sounds need more memory"); }))
                    << lines.joinIntoString ("\n");
                EXPECT_EQ (numSounds(), 0);
            }

            EXPECT_LE (pool().getHeldMemory(), limit);
        }
    }
}

// Maps whose sounds pass the limit: many entries over one file with sharing on (its one
// preload fits, its sounds' objects do not), and the most entries a list may hold with sharing
// off (a stream each). The load is refused with its text before any sound is made: nothing
// is held, and the process's peak resident size grows by less than a tenth of the limit.
TEST_F (SoundObjectMemory, AMapWhoseSoundsPassTheLimitIsRefusedBeforeItsSoundsAreMade)
{
    struct Row
    {
        bool share;
        int numEntries;
        juce::int64 limit;
    };

    const Row rows[] = {
        { true, 40000, (juce::int64) 4 * 1024 * 1024 },
        { false, 131072, (juce::int64) 64 * 1024 * 1024 },
    };

    auto mb = [] (juce::int64 bytes) { return juce::String ((double) bytes / 1024.0 / 1024.0, 1) + " MB"; };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.share ? "shared" : "not shared");
        const auto map = mapOfOneFile (row.numEntries);

        ASSERT_TRUE (startFromEmptyPool (row.share, row.limit));
        const bool measurePeak = resetPeakResident();
        const auto residentBefore = residentFigure ("VmRSS:");

        loadTree (map);
        ASSERT_TRUE (waitForLoads());

        const auto streams = row.share ? 1 : row.numEntries;
        const auto objects = row.numEntries * ModulatorSamplerSound::getFixedBytes() + streams * ModulatorSamplerSoundPool::getFixedBytesPerStream();
        const auto text = "The sample map \"OneFile\" was not loaded: its sounds need more memory than the limit of " + mb (row.limit)
                          + " (0.0 MB held, " + mb (objects) + " more for the objects of its " + juce::String (row.numEntries) + " samples)";
        juce::StringArray lines;
        EXPECT_TRUE (waitFor ([&] { lines.addArray (console()); return lines.joinIntoString ("\n").contains (text); })) << lines.joinIntoString ("\n");
        EXPECT_EQ (numSounds(), 0);
        EXPECT_EQ (pool().getHeldMemory(), 0);

        if (measurePeak)
        {
            const auto peakGrowth = residentFigure ("VmHWM:") - residentBefore;
            EXPECT_LT (peakGrowth, row.limit / 10) << peakGrowth << " bytes";
        }
    }
}

} // namespace sampler_script_tests
