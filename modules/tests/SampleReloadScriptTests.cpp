// Engine.reloadAllSamples and Engine.setAllowDuplicateSamples on a real sampler whose map
// comes from the project's "SampleMaps" folder through the resource pools.
#include "PooledControllerSupport.h"
#include "SamplerScriptTestSupport.h"

#include <thread>

namespace sample_reload_tests
{
using namespace sampler_script_tests;

/** A sampler that calls its hook on the preloading thread at the start of every preload of
    a stream (the sound is in the map already), so that a test can order a preload against
    other work. Set the hook only while nothing loads. */
class PreloadHookedSampler : public ModulatorSampler
{
public:
    using ModulatorSampler::ModulatorSampler;

    bool preloadSound (StreamingSamplerSound* s, int size) override
    {
        if (s != nullptr && hook)
            hook (*s);

        return ModulatorSampler::preloadSound (s, size);
    }

    std::function<void (const StreamingSamplerSound&)> hook;
};

/** The scripted sampler of the sampler script tests (one whose preloads a test can hold),
    with pools reading its project folder and the map "Pair": two samples of one file
    ("a.wav", shared while the pool shares) and one of "b.wav". */
struct ReloadFixture : public ScriptedSampler
{
    std::unique_ptr<ModulatorSampler> createSampler() override
    {
        auto s = makeSamplerOfType<PreloadHookedSampler> (*mc, 8);
        hooked = s.get();
        return s;
    }

    void SetUp() override
    {
        ScriptedSampler::SetUp();
        host = std::make_unique<sampler_tests::Host> (folder);
        pools = std::make_unique<PoolCollection> (*host, host->project, false);
        mc->setResourcePools (pools.get(), host.get());

        constantWav ("a.wav", { 0.25f, 0.25f });
        constantWav ("b.wav", { 0.5f, 0.5f });

        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Pair", nullptr);

        for (auto* name : { "a.wav", "a.wav", "b.wav" })
        {
            juce::ValueTree s ("sample");
            s.setProperty (Ids::Root, 60, nullptr);
            s.setProperty (Ids::LoKey, 0, nullptr);
            s.setProperty (Ids::HiKey, 127, nullptr);
            s.setProperty (Ids::FileName, juce::String ("{PROJECT_FOLDER}") + name, nullptr);
            map.addChild (s, -1, nullptr);
        }

        folder.getChildFile ("SampleMaps").createDirectory();
        folder.getChildFile ("SampleMaps/Pair.xml").replaceWithText (map.toXmlString());

        sampler->loadSampleMap ({ host.get(), "{PROJECT_FOLDER}Pair.xml", FileHandlerBase::SampleMaps });
        ASSERT_EQ (numSounds(), 3);
    }

    void TearDown() override
    {
        if (mc != nullptr)
            mc->setResourcePools (nullptr, nullptr);

        ScriptedSampler::TearDown();
        pools.reset();
        host.reset();
    }

    /** The file a sound streams from (only compared): the sound is held while it is read,
        since the loading thread may replace the map meanwhile. */
    StreamingSamplerSound* streamOf (int sound) const
    {
        const auto s = sampler->getSamplerSoundHeld (sound);
        return s != nullptr ? s->getReferenceToSound (0) : nullptr;
    }

    bool sameFileShared() const
    {
        return numSounds() == 3 && streamOf (0) != nullptr && streamOf (0) == streamOf (1);
    }

    /** Waits until the loading thread ran every job queued before now (a job queued behind
        them marks it): a reload's preloads included. */
    bool waitForLoadingThread()
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        sampler->callOnLoadingThread ([done] (ModulatorSampler&) { done->store (true); return true; }, true);
        return waitFor ([done] { return done->load(); }, 30000);
    }

    /** Fresh sounds of a present b.wav (the map reloaded, its preloads done), and an overlay
        state to tell a new post from. */
    bool reloadWithAPresentB()
    {
        constantWav ("b.wav", { 0.5f, 0.5f });
        ModulatorSamplerSound::Ptr before = sampler->getSamplerSoundHeld (0);

        if (run ("Engine.reloadAllSamples();").isNotEmpty()
            || ! waitFor ([&] { return numSounds() == 3 && sampler->getSamplerSoundHeld (0) != before.get(); }) || ! waitForLoadingThread())
            return false;

        mc->postOverlayMessage (OverlayMessageBroadcaster::CustomInformation, "before");
        return true;
    }

    bool sameFileApart() const
    {
        return numSounds() == 3 && streamOf (0) != nullptr && streamOf (1) != nullptr && streamOf (0) != streamOf (1);
    }

    /** Sets the sampler's preload hook for a scope and removes it however the test leaves the
        scope (an ASSERT returns early): it first lets a held preload go (a hook that holds also
        waits for isReleased()) and waits until the loading thread and the sample pool ran what
        they had, so that no thread is inside the hook when it goes. Declared after what the
        hook uses, it ends before that does. */
    class ScopedPreloadHook
    {
    public:
        explicit ScopedPreloadHook (ReloadFixture& f) : fixture (f) {}

        ~ScopedPreloadHook()
        {
            released.store (true);
            auto& pool = fixture.mc->getSampleManager().getGlobalSampleThreadPool();
            const bool idle = fixture.waitForLoadingThread() && waitFor ([&pool] { return pool.isIdle(); }, 30000);
            EXPECT_TRUE (idle) << "a thread may still be inside the preload hook";
            fixture.hooked->hook = nullptr;
        }

        void set (std::function<void (const StreamingSamplerSound&)> hook) { fixture.hooked->hook = std::move (hook); }
        bool isReleased() const noexcept { return released.load(); }

        /** Lets a held preload go before the scope ends. */
        void release() noexcept { released.store (true); }

        /** Holds the first preload of a stream whose file name ends with name until the
            condition holds (or the scope ends); hasHeld() once it waits. */
        void holdFirstPreloadOf (const juce::String& name, std::function<bool()> condition)
        {
            set ([this, name, condition] (const StreamingSamplerSound& s) {
                if (! s.getFileReader().getFileName (true).endsWith (name) || holds.fetch_add (1) > 0)
                    return;

                held.store (true);
                holdUntil (condition);
            });
        }

        bool hasHeld() const noexcept { return held.load(); }

        /** In a hook: waits until the condition holds or the scope ends (at most 30 s). */
        void holdUntil (const std::function<bool()>& condition) const
        {
            for (int i = 0; i < 30000 && ! condition() && ! isReleased(); ++i)
                juce::Thread::sleep (1);
        }

    private:
        ReloadFixture& fixture;
        std::atomic<bool> released { false }, held { false };
        std::atomic<int> holds { 0 };
    };

    std::unique_ptr<sampler_tests::Host> host;
    std::unique_ptr<PoolCollection> pools;
    PreloadHookedSampler* hooked = nullptr; // the fixture's sampler
};

//==============================================================================
TEST_F (ReloadFixture, ReloadingAllSamplesLoadsTheMapAgainAndNamesTheFirstMissingFile)
{
    compile ("");
    startEngine (*mc);

    // Every file present: the sounds are made anew and no overlay says anything is missing.
    ModulatorSamplerSound::Ptr before = sampler->getSamplerSoundHeld (0);
    ASSERT_EQ (run ("Engine.reloadAllSamples();"), "");
    ASSERT_TRUE (waitFor ([&] { return numSounds() == 3 && sampler->getSamplerSoundHeld (0) != before.get(); }));
    ASSERT_TRUE (waitForLoadingThread()) << "the reload's preloads did not end";
    EXPECT_NE (mc->getCurrentOverlayState(), 10);
    EXPECT_EQ (sampler->getCurrentSampleMapId(), "Pair");
    EXPECT_EQ (sampler->getNumPreloadFailures(), 0);

    // One file deleted: the overlay names it (the first missing), and the reload still runs.
    const auto missing = samples.getChildFile ("b.wav");
    ASSERT_TRUE (missing.deleteFile());
    before = sampler->getSamplerSoundHeld (0);
    ASSERT_EQ (run ("Engine.reloadAllSamples();"), "");
    EXPECT_EQ (mc->getCurrentOverlayState(), 10);
    EXPECT_EQ (mc->getCurrentOverlayMessage(), "The sample " + missing.getFullPathName() + " was not found.");
    ASSERT_TRUE (waitFor ([&] { return sampler->getSamplerSoundHeld (0) != nullptr && sampler->getSamplerSoundHeld (0) != before.get(); }));
    EXPECT_EQ (sampler->getCurrentSampleMapId(), "Pair");

    // Once the reload and its preloads are done, the report still stands.
    ASSERT_TRUE (waitForLoadingThread());
    EXPECT_EQ (mc->getCurrentOverlayState(), 10);
}

// A reload asked for while the previous reload still preloads supersedes it: the late error
// of the old preload (its file was deleted under it) is logged and counted, but the overlay
// keeps the newer report of the missing file. The old preload is held, by the sampler's
// preload hook, until the newer report was posted.
TEST_F (ReloadFixture, ASupersededReloadsLatePreloadErrorLeavesTheNewerMissingSampleReport)
{
    compile ("");
    startEngine (*mc);

    const auto missing = samples.getChildFile ("b.wav");
    ScopedPreloadHook hook (*this);

    // Until the newer reload's report is posted (or the test gave up on it).
    hook.holdFirstPreloadOf ("b.wav", [this] { return mc->getCurrentOverlayState() == 10; });

    ModulatorSamplerSound::Ptr before = sampler->getSamplerSoundHeld (0);
    ASSERT_EQ (run ("Engine.reloadAllSamples();"), "");
    ASSERT_TRUE (waitFor ([&] { return hook.hasHeld(); }, 30000)) << "the first reload never preloaded b.wav";

    // The file goes while the old preload waits; the newer reload's report names it.
    ASSERT_TRUE (missing.deleteFile());
    const auto failuresBefore = sampler->getNumPreloadFailures();
    ASSERT_EQ (run ("Engine.reloadAllSamples();"), "");
    ASSERT_TRUE (waitForLoadingThread());
    ASSERT_TRUE (waitFor ([&] { return sampler->getSamplerSoundHeld (0) != nullptr && sampler->getSamplerSoundHeld (0) != before.get(); }));

    // The old preload did fail (the interleaving happened), and its error stayed out of the overlay.
    EXPECT_EQ (sampler->getNumPreloadFailures(), failuresBefore + 1);
    EXPECT_EQ (mc->getCurrentOverlayState(), 10);
    EXPECT_EQ (mc->getCurrentOverlayMessage(), "The sample " + missing.getFullPathName() + " was not found.");
}

// A preload that fails while the loading thread runs a superseded load posts its error, on
// whichever other thread it runs (a load run at once by the scripting thread, or on the
// message thread), unless it is part of that superseded load: a load's scope belongs to the
// thread that runs it. The superseded reload is held, by the preload hook, at its preload of
// b.wav while the other preload of b.wav runs and fails (the file was deleted).
TEST_F (ReloadFixture, APreloadErrorBesideASupersededLoadIsPostedUnlessItIsPartOfIt)
{
    compile ("");
    startEngine (*mc);

    enum class Where { threadOfItsOwn, messageThread, insideTheSupersededLoad };

    struct Case
    {
        const char* what;
        Where where;
        bool posted;
    };

    const Case cases[] = {
        { "on a thread of its own", Where::threadOfItsOwn, true },
        { "on the test's own (message) thread", Where::messageThread, true },
        { "inside the superseded load, on the loading thread", Where::insideTheSupersededLoad, false },
    };

    const auto b = samples.getChildFile ("b.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        ASSERT_TRUE (reloadWithAPresentB());

        std::atomic<bool> held { false }, superseded { false }, otherPreloadDone { false };
        std::atomic<int> holds { 0 };
        const auto failuresBefore = sampler->getNumPreloadFailures();

        // The preload of b.wav's stream that fails: the reload's sound of it is in the map.
        auto preloadB = [this, &otherPreloadDone] {
            if (auto* sound = sampler->getSamplerSound (2))
                sampler->preloadSound (sound->getReferenceToSound (0), sampler->getPreloadSizeFor (*sound));

            otherPreloadDone.store (true);
        };

        ScopedPreloadHook hook (*this);

        hook.set ([&] (const StreamingSamplerSound& s) {
            if (! s.getFileReader().getFileName (true).endsWith ("b.wav") || holds.fetch_add (1) > 0)
                return;

            held.store (true);

            if (c.where == Where::insideTheSupersededLoad)
            {
                hook.holdUntil ([&] { return superseded.load(); });
                preloadB();
            }

            hook.holdUntil ([&] { return otherPreloadDone.load(); });
        });

        ASSERT_EQ (run ("Engine.reloadAllSamples();"), "");
        ASSERT_TRUE (waitFor ([&] { return held.load(); }, 30000)) << "the reload never preloaded b.wav";

        // A newer load supersedes the held one, and b.wav goes.
        sampler->supersedeLoads();
        ASSERT_TRUE (b.deleteFile());
        superseded.store (true);

        if (c.where == Where::threadOfItsOwn)
            std::thread (preloadB).join();
        else if (c.where == Where::messageThread)
            preloadB();

        ASSERT_TRUE (waitFor ([&] { return otherPreloadDone.load(); }, 30000));
        EXPECT_EQ (sampler->getNumPreloadFailures(), failuresBefore + 1) << "the other preload failed";

        if (c.posted)
        {
            EXPECT_EQ (mc->getCurrentOverlayState(), OverlayMessageBroadcaster::CustomErrorMessage);
            EXPECT_TRUE (mc->getCurrentOverlayMessage().startsWith ("Error at preloading sample")) << mc->getCurrentOverlayMessage();
            EXPECT_TRUE (mc->getCurrentOverlayMessage().contains ("b.wav")) << mc->getCurrentOverlayMessage();
        }
        else
        {
            EXPECT_EQ (mc->getCurrentOverlayState(), OverlayMessageBroadcaster::CustomInformation) << mc->getCurrentOverlayMessage();
        }

        // The held preload goes on (to a sample the failed read marked missing); the overlay
        // still shows what it showed.
        ASSERT_TRUE (waitForLoadingThread());
        EXPECT_EQ (mc->getCurrentOverlayState(), c.posted ? OverlayMessageBroadcaster::CustomErrorMessage : OverlayMessageBroadcaster::CustomInformation);
    }
}

// A job that a superseded job runs at once on the loading thread is asked for after the
// supersede: it is a job of the newer generation, and the error of its preload is posted.
// Every way a job runs at once there, each preload failing because b.wav goes when its preload
// begins; the superseded job itself is held at its start until it was superseded.
TEST_F (ReloadFixture, AJobRunAtOnceInsideASupersededJobPostsItsErrors)
{
    compile ("");
    startEngine (*mc);

    struct Case
    {
        const char* what;
        std::function<bool (ModulatorSampler&)> runAtOnce; // true when it ran at once
    };

    const Case cases[] = {
        { "a job of its own", [] (ModulatorSampler& s) {
              return s.callOnLoadingThread ([] (ModulatorSampler& inner) {
                  if (auto* sound = inner.getSamplerSound (2))
                      inner.preloadSound (sound->getReferenceToSound (0), inner.getPreloadSizeFor (*sound));
                  return true;
              }, true);
          } },
        { "a refresh of the preload sizes", [] (ModulatorSampler& s) {
              s.refreshPreloadSizes();
              return true;
          } },
        { "a reload of the map", [] (ModulatorSampler& s) { return s.reloadSampleMap(); } },
    };

    const auto b = samples.getChildFile ("b.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (reloadWithAPresentB());

        std::atomic<bool> entered { false }, superseded { false }, armed { false }, ranAtOnce { false }, done { false };
        const auto failuresBefore = sampler->getNumPreloadFailures();
        ScopedPreloadHook hook (*this);

        // The first preload of b.wav once the inner job runs finds its file gone.
        hook.set ([&] (const StreamingSamplerSound& stream) {
            if (armed.load() && stream.getFileReader().getFileName (true).endsWith ("b.wav") && armed.exchange (false))
                b.deleteFile();
        });

        const bool queued = ! sampler->callOnLoadingThread ([&] (ModulatorSampler& s) {
            entered.store (true);
            hook.holdUntil ([&] { return superseded.load(); });
            armed.store (true);
            ranAtOnce.store (c.runAtOnce (s));
            done.store (true);
            return true;
        }, true);

        ASSERT_TRUE (queued) << "the outer job is to run on the loading thread";
        ASSERT_TRUE (waitFor ([&] { return entered.load(); }, 30000));
        sampler->supersedeLoads();
        superseded.store (true);

        ASSERT_TRUE (waitFor ([&] { return done.load(); }, 30000));
        ASSERT_TRUE (waitForLoadingThread());
        EXPECT_TRUE (ranAtOnce.load()) << "the inner job was queued, not run at once";
        EXPECT_FALSE (b.existsAsFile()) << "no preload of b.wav began in the inner job";
        EXPECT_EQ (sampler->getNumPreloadFailures(), failuresBefore + 1);
        EXPECT_EQ (mc->getCurrentOverlayState(), OverlayMessageBroadcaster::CustomErrorMessage) << mc->getCurrentOverlayMessage();
        EXPECT_TRUE (mc->getCurrentOverlayMessage().startsWith ("Error at preloading sample")) << mc->getCurrentOverlayMessage();
        EXPECT_TRUE (mc->getCurrentOverlayMessage().contains ("b.wav")) << mc->getCurrentOverlayMessage();
    }
}

// A report of the missing samples leaves the loads in flight as they are: the late error of a
// load held at its preload of b.wav (deleted meanwhile) replaces the report. Only the reload of
// every map, which replaces those loads, keeps its report. Every caller of the reports.
TEST_F (ReloadFixture, AReportOfMissingSamplesHidesNoErrorOfTheLoadsInFlight)
{
    compile ("");
    startEngine (*mc);

    struct Case
    {
        const char* what;
        std::function<void()> report;
        bool lateErrorPosted;
    };

    const Case cases[] = {
        { "the report over the pool's maps", [this] { mc->getSampleManager().reportFirstMissingSample(); }, true },
        { "the report over the pool's and the loaded maps", [this] { mc->getSampleManager().reportFirstMissingSampleOfLoadedMaps(); }, true },
        { "Engine.reloadAllSamples", [this] { ASSERT_EQ (run ("Engine.reloadAllSamples();"), ""); }, false },
    };

    const auto b = samples.getChildFile ("b.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        constantWav ("b.wav", { 0.5f, 0.5f });
        ASSERT_TRUE (waitForLoadingThread());
        mc->postOverlayMessage (OverlayMessageBroadcaster::CustomInformation, "before");

        ScopedPreloadHook hook (*this);

        // Held until the report is posted: a reload after the report waits for the held load.
        hook.holdFirstPreloadOf ("b.wav", [this] { return mc->getCurrentOverlayState() == 10; });

        ASSERT_EQ (run ("Engine.reloadAllSamples();"), "");
        ASSERT_TRUE (waitFor ([&] { return hook.hasHeld(); }, 30000)) << "the load never preloaded b.wav";

        ASSERT_TRUE (b.deleteFile());
        const auto failuresBefore = sampler->getNumPreloadFailures();
        c.report();

        ASSERT_TRUE (waitFor ([&] { return sampler->getNumPreloadFailures() == failuresBefore + 1; }, 30000)) << "the held preload did not fail";
        ASSERT_TRUE (waitForLoadingThread());

        if (c.lateErrorPosted)
        {
            EXPECT_EQ (mc->getCurrentOverlayState(), OverlayMessageBroadcaster::CustomErrorMessage) << mc->getCurrentOverlayMessage();
            EXPECT_TRUE (mc->getCurrentOverlayMessage().contains ("b.wav")) << mc->getCurrentOverlayMessage();
        }
        else
        {
            EXPECT_EQ (mc->getCurrentOverlayState(), 10);
            EXPECT_EQ (mc->getCurrentOverlayMessage(), "The sample " + b.getFullPathName() + " was not found.");
        }
    }
}

/** A map of one sound per file (each file made here), every sound on every key. */
juce::ValueTree mapOfFiles (ReloadFixture& f, const juce::String& id, const juce::StringArray& files)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", id, nullptr);

    for (const auto& name : files)
    {
        f.constantWav (name, { 0.25f, 0.25f });
        juce::ValueTree s ("sample");
        s.setProperty (Ids::Root, 60, nullptr);
        s.setProperty (Ids::LoKey, 0, nullptr);
        s.setProperty (Ids::HiKey, 127, nullptr);
        s.setProperty (Ids::FileName, "{PROJECT_FOLDER}" + name, nullptr);
        map.addChild (s, -1, nullptr);
    }

    return map;
}

// A map load changes the sound list as one change: every reader off the loading thread sees
// the count and the sounds of a whole map, the one before the load or the one after, never a
// part of it. The load (five sounds over the three of "Pair") is held by the preload hook at
// its second sound; a reader of a sound waits for the load, a reader of the count does not.
TEST_F (ReloadFixture, ReadersOffTheLoadingThreadSeeAWholeMapWhileALoadReplacesIt)
{
    compile ("const var counts = []; Out.counts = counts;"
             "const var bc = Engine.createBroadcaster([\"eventType\", \"samplerId\", \"data\"]);"
             "bc.attachToSampleMap(\"Sampler\", \"SamplesAddedOrRemoved\", \"amount\");");
    startEngine (*mc);

    const auto five = mapOfFiles (*this, "Five", { "c1.wav", "c2.wav", "c3.wav", "c4.wav", "c5.wav" });
    int listeners = 0;

    struct Reader
    {
        const char* what;
        std::function<int()> count;
    };

    const Reader readers[] = {
        { "the sampler's published count", [this] { return sampler->getPublishedSoundCount(); } },
        { "a broadcaster's message to a listener added now", [this, &listeners] {
              const auto id = juce::String (listeners++);
              EXPECT_EQ (run ("bc.addListener(\"\", \"l" + id + "\", function(e, id, d) { counts.push(d); });"), "");
              const auto* counts = out->getProperty ("counts").getArray();
              EXPECT_TRUE (counts != nullptr && counts->size() == listeners) << "the new listener heard the count";
              return counts != nullptr && ! counts->isEmpty() ? (int) counts->getLast() : -1;
          } },
    };

    for (const auto& r : readers)
        EXPECT_EQ (r.count(), 3) << r.what << ", before the load";

    std::atomic<bool> held { false }, loaded { false };
    std::atomic<int> preloads { 0 };
    ScopedPreloadHook hook (*this);

    hook.set ([&] (const StreamingSamplerSound& stream) {
        const auto name = stream.getFileReader().getFileName (true).fromLastOccurrenceOf ("/", false, false);

        if (name.startsWith ("c") && preloads.fetch_add (1) == 1)
        {
            held.store (true);
            hook.holdUntil ([] { return false; }); // until released
        }
    });

    sampler->callOnLoadingThread ([tree = five.createCopy(), &loaded] (ModulatorSampler& s) {
        s.getSampleMap()->loadUnsavedValueTree (tree);
        loaded.store (true);
        return true;
    }, true);

    ASSERT_TRUE (waitFor ([&] { return held.load(); }, 30000)) << "the load never preloaded its second sound";

    for (const auto& r : readers)
        EXPECT_EQ (r.count(), 3) << r.what << ", while the load has added two of its sounds";

    // A sound of the new map, read here (the message thread) while another thread lets the
    // load go on: the read waits until the map is whole. (A thread of the test's own could be
    // taken for the audio thread, whose reads only try: a thread id of the engine start's is
    // reused.)
    std::atomic<bool> reading { false };
    std::thread releaser ([&] {
        while (! reading.load())
            std::this_thread::yield();

        hook.release();
    });

    reading.store (true);
    const ModulatorSamplerSound::Ptr fifth = sampler->getSamplerSoundHeld (4);
    const int countWhenRead = sampler->getPublishedSoundCount();
    releaser.join();

    ASSERT_TRUE (waitFor ([&] { return loaded.load(); }, 30000));
    ASSERT_NE (fifth, nullptr) << "the reader saw a part of the new map (" << countWhenRead << " published)";
    EXPECT_EQ (countWhenRead, 5);
    EXPECT_TRUE (fifth->getSampleProperty (Ids::FileName).toString().endsWith ("c5.wav"));

    for (const auto& r : readers)
        EXPECT_EQ (r.count(), 5) << r.what << ", after the load";
}

// The loading thread replaces the map again and again (three sounds, then five) while this
// thread reads the count and a sound: each read is of a whole map, and nothing read is freed
// under the reader.
TEST_F (ReloadFixture, AMapReplacedInALoopIsReadWholeOffTheLoadingThread)
{
    compile ("");
    startEngine (*mc);

    const auto three = mapOfFiles (*this, "Three", { "d1.wav", "d2.wav", "d3.wav" });
    const auto five = mapOfFiles (*this, "Five", { "e1.wav", "e2.wav", "e3.wav", "e4.wav", "e5.wav" });
    constexpr int numLoads = 40;
    std::atomic<int> loadsDone { 0 };

    for (int i = 0; i < numLoads; ++i)
    {
        sampler->callOnLoadingThread ([tree = (i % 2 == 0 ? five : three).createCopy(), &loadsDone] (ModulatorSampler& s) {
            s.getSampleMap()->loadUnsavedValueTree (tree);
            loadsDone.fetch_add (1);
            return true;
        }, true);
    }

    juce::SortedSet<int> countsSeen;
    int soundsRead = 0;

    while (loadsDone.load() < numLoads)
    {
        countsSeen.add (sampler->getPublishedSoundCount());

        if (const auto sound = sampler->getSamplerSoundHeld (2))
        {
            EXPECT_EQ ((int) sound->getSampleProperty (Ids::Root), 60);
            ++soundsRead;
        }

        test::pumpMessages (0);
    }

    ASSERT_TRUE (waitForLoadingThread());
    EXPECT_EQ (sampler->getPublishedSoundCount(), 3);

    for (auto n : countsSeen)
        EXPECT_TRUE (n == 3 || n == 5) << "a count of a part of a map: " << n;

    EXPECT_GT (soundsRead, 0);
}

TEST_F (ReloadFixture, TheDuplicateRuleReloadsTheProjectsMapsWhenItChanges)
{
    compile ("");
    startEngine (*mc);
    ASSERT_TRUE (sameFileShared()) << "the pool shares by default";

    // Each change reloads the map, so the sounds follow the new rule.
    ASSERT_EQ (run ("Engine.setAllowDuplicateSamples(false);"), "");
    ASSERT_TRUE (waitFor ([&] { return sameFileApart(); }));
    EXPECT_FALSE (mc->getSampleManager().getModulatorSamplerSoundPool().isSharingDuplicateSamples());

    // The same value again changes nothing (the pool's own test counts the reloads); the
    // manager's reload asks the one sampler that has a project map.
    ModulatorSamplerSound::Ptr kept = sampler->getSamplerSoundHeld (0);
    ASSERT_EQ (run ("Engine.setAllowDuplicateSamples(false);"), "");
    EXPECT_EQ (mc->getSampleManager().reloadSampleMaps (true), 1);
    // The loading thread adds the map's sounds one by one: wait for the whole map, not its first sound.
    ASSERT_TRUE (waitFor ([&] { return sampler->getSamplerSoundHeld (0) != nullptr && sampler->getSamplerSoundHeld (0) != kept.get() && sameFileApart(); }));

    ASSERT_EQ (run ("Engine.setAllowDuplicateSamples(true);"), "");
    ASSERT_TRUE (waitFor ([&] { return sameFileShared(); }));
}

// Every way a map reaches the sampler (its project file, a JSON list, Base64, an unsaved
// tree): a change of the sharing rule loads the loaded sounds again under the new rule. Without
// sharing the same file's sounds hold a stream each; with room for that under the pool's memory
// limit they do, and without room the change is refused for the map with a console line and
// the loaded sounds stay as they are.
TEST_F (ReloadFixture, SwitchingSharingOffReloadsEveryLoadedMapWithinTheMemoryLimit)
{
    compile ("");
    startEngine (*mc);

    auto& pool = mc->getSampleManager().getModulatorSamplerSoundPool();
    const auto tree = sampler->getSampleMap()->getValueTree().createCopy();
    const auto b64 = eval ("Sampler.getSampleMapAsBase64()").toString();
    ASSERT_TRUE (b64.isNotEmpty());

    const juce::String list = "[{ \"FileName\": \"{PROJECT_FOLDER}a.wav\", \"Root\": 60, \"LoKey\": 0, \"HiKey\": 127 },"
                              " { \"FileName\": \"{PROJECT_FOLDER}a.wav\", \"Root\": 60, \"LoKey\": 0, \"HiKey\": 127 },"
                              " { \"FileName\": \"{PROJECT_FOLDER}b.wav\", \"Root\": 60, \"LoKey\": 0, \"HiKey\": 127 }]";

    struct Door
    {
        const char* what;
        std::function<void()> load;
    };

    const Door doors[] = {
        { "the project's map file", [&] { sampler->loadSampleMap ({ host.get(), "{PROJECT_FOLDER}Pair.xml", FileHandlerBase::SampleMaps }); } },
        { "a JSON list", [&] { run ("Sampler.loadSampleMapFromJSON(" + list + ");"); } },
        { "Base64", [&] { run ("Sampler.loadSampleMapFromBase64(\"" + b64 + "\");"); } },
        { "an unsaved tree", [&] {
              sampler->callOnLoadingThread ([t = tree.createCopy()] (ModulatorSampler& s) { s.getSampleMap()->loadUnsavedValueTree (t); return true; }, true);
          } },
    };

    auto waitForLoads = [&] { return waitFor ([&] { return ! mc->getSampleManager().hasPendingFunction (sampler) && ! mc->getSampleManager().isPreloading(); }, 60000); };

    for (bool roomForIt : { true, false })
    {
        for (const auto& door : doors)
        {
            const auto label = juce::String (door.what) + (roomForIt ? "" : ", no room without sharing");
            SCOPED_TRACE (label.toStdString());

            pool.setMemoryLimit (ModulatorSamplerSoundPool::defaultMemoryLimit);
            pool.setAllowDuplicateSamples (true);
            ASSERT_TRUE (waitForLoads());
            door.load();
            ASSERT_TRUE (waitFor ([&] { return sameFileShared(); })) << "loaded and shared";
            ASSERT_TRUE (waitForLoads());

            // Without room, the limit holds what the shared sounds hold and a little more.
            if (! roomForIt)
                pool.setMemoryLimit (pool.getHeldMemory() + 1024);

            ModulatorSamplerSound::Ptr before = sampler->getSamplerSoundHeld (0);
            console();
            ASSERT_EQ (run ("Engine.setAllowDuplicateSamples(false);"), "");
            ASSERT_TRUE (waitForLoads());

            if (roomForIt)
            {
                EXPECT_TRUE (waitFor ([&] { return sameFileApart(); })) << "reloaded under the new rule";
            }
            else
            {
                EXPECT_TRUE (waitFor ([&] { return consoleHas ("was not reloaded without sharing"); }));
                EXPECT_TRUE (sameFileShared()) << "the loaded sounds stay";
                EXPECT_TRUE (sampler->getSamplerSoundHeld (0) == before);
                EXPECT_LE (pool.getHeldMemory(), pool.getMemoryLimit());
            }
        }
    }

    pool.setMemoryLimit (ModulatorSamplerSoundPool::defaultMemoryLimit);
    pool.setAllowDuplicateSamples (true);
}

TEST (SoundPoolDuplicates, TheReloadHandlerRunsOncePerChangeOfTheRule)
{
    MainController mc;
    auto& pool = mc.getSampleManager().getModulatorSamplerSoundPool();
    int calls = 0;
    pool.setDuplicateSamplesChangedHandler ([&calls] { ++calls; });

    struct Step
    {
        bool allow;
        int callsAfter;
    };

    const Step steps[] = { { true, 0 }, { false, 1 }, { false, 1 }, { true, 2 }, { true, 2 }, { false, 3 } };

    for (const auto& step : steps)
    {
        pool.setAllowDuplicateSamples (step.allow);
        EXPECT_EQ (calls, step.callsAfter) << "allow " << (int) step.allow;
        EXPECT_EQ (pool.isSharingDuplicateSamples(), step.allow);
    }
}

} // namespace sample_reload_tests
