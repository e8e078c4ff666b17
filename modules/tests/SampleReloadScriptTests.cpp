// Engine.reloadAllSamples and Engine.setAllowDuplicateSamples on a real sampler whose map
// comes from the project's "SampleMaps" folder through the resource pools.
#include "PooledControllerSupport.h"
#include "SamplerScriptTestSupport.h"

namespace sample_reload_tests
{
using namespace sampler_script_tests;

/** The scripted sampler of the sampler script tests, with pools reading its project folder
    and the map "Pair": two samples of one file ("a.wav", shared while the pool shares) and
    one of "b.wav". */
struct ReloadFixture : public ScriptedSampler
{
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

    StreamingSamplerSound* streamOf (int sound) const
    {
        auto* s = sampler->getSamplerSound (sound);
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
            fixture.sampler->setPreloadHook ({});
        }

        void set (std::function<void (const StreamingSamplerSound&)> hook) { fixture.sampler->setPreloadHook (std::move (hook)); }
        bool isReleased() const noexcept { return released.load(); }

        /** In a hook: waits until the condition holds or the scope ends (at most 30 s). */
        void holdUntil (const std::function<bool()>& condition) const
        {
            for (int i = 0; i < 30000 && ! condition() && ! isReleased(); ++i)
                juce::Thread::sleep (1);
        }

    private:
        ReloadFixture& fixture;
        std::atomic<bool> released { false };
    };

    std::unique_ptr<sampler_tests::Host> host;
    std::unique_ptr<PoolCollection> pools;
};

//==============================================================================
TEST_F (ReloadFixture, ReloadingAllSamplesLoadsTheMapAgainAndNamesTheFirstMissingFile)
{
    compile ("");
    startEngine (*mc);

    // Every file present: the sounds are made anew and no overlay says anything is missing.
    ModulatorSamplerSound::Ptr before = sampler->getSamplerSound (0);
    ASSERT_EQ (run ("Engine.reloadAllSamples();"), "");
    ASSERT_TRUE (waitFor ([&] { return numSounds() == 3 && sampler->getSamplerSound (0) != before.get(); }));
    ASSERT_TRUE (waitForLoadingThread()) << "the reload's preloads did not end";
    EXPECT_NE (mc->getCurrentOverlayState(), 10);
    EXPECT_EQ (sampler->getCurrentSampleMapId(), "Pair");
    EXPECT_EQ (sampler->getNumPreloadFailures(), 0);

    // One file deleted: the overlay names it (the first missing), and the reload still runs.
    const auto missing = samples.getChildFile ("b.wav");
    ASSERT_TRUE (missing.deleteFile());
    before = sampler->getSamplerSound (0);
    ASSERT_EQ (run ("Engine.reloadAllSamples();"), "");
    EXPECT_EQ (mc->getCurrentOverlayState(), 10);
    EXPECT_EQ (mc->getCurrentOverlayMessage(), "The sample " + missing.getFullPathName() + " was not found.");
    ASSERT_TRUE (waitFor ([&] { return sampler->getSamplerSound (0) != nullptr && sampler->getSamplerSound (0) != before.get(); }));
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
    std::atomic<bool> held { false };
    std::atomic<int> holds { 0 };
    ScopedPreloadHook hook (*this);

    hook.set ([&] (const StreamingSamplerSound& s)
    {
        if (! s.getFileReader().getFileName (true).endsWith ("b.wav") || holds.fetch_add (1) > 0)
            return;

        held.store (true);

        // Until the newer reload's report is posted (or the test gave up on it).
        hook.holdUntil ([&] { return mc->getCurrentOverlayState() == 10; });
    });

    ModulatorSamplerSound::Ptr before = sampler->getSamplerSound (0);
    ASSERT_EQ (run ("Engine.reloadAllSamples();"), "");
    ASSERT_TRUE (waitFor ([&] { return held.load(); }, 30000)) << "the first reload never preloaded b.wav";

    // The file goes while the old preload waits; the newer reload's report names it.
    ASSERT_TRUE (missing.deleteFile());
    const auto failuresBefore = sampler->getNumPreloadFailures();
    ASSERT_EQ (run ("Engine.reloadAllSamples();"), "");
    ASSERT_TRUE (waitForLoadingThread());
    ASSERT_TRUE (waitFor ([&] { return sampler->getSamplerSound (0) != nullptr && sampler->getSamplerSound (0) != before.get(); }));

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

        // Fresh sounds of a present b.wav, and an overlay state to tell a new post from.
        constantWav ("b.wav", { 0.5f, 0.5f });
        ModulatorSamplerSound::Ptr before = sampler->getSamplerSound (0);
        ASSERT_EQ (run ("Engine.reloadAllSamples();"), "");
        ASSERT_TRUE (waitFor ([&] { return numSounds() == 3 && sampler->getSamplerSound (0) != before.get(); }));
        ASSERT_TRUE (waitForLoadingThread());
        mc->postOverlayMessage (OverlayMessageBroadcaster::CustomInformation, "before");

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
    ModulatorSamplerSound::Ptr kept = sampler->getSamplerSound (0);
    ASSERT_EQ (run ("Engine.setAllowDuplicateSamples(false);"), "");
    EXPECT_EQ (mc->getSampleManager().reloadSampleMaps (true), 1);
    // The loading thread adds the map's sounds one by one: wait for the whole map, not its first sound.
    ASSERT_TRUE (waitFor ([&] { return sampler->getSamplerSound (0) != nullptr && sampler->getSamplerSound (0) != kept.get() && sameFileApart(); }));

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

            ModulatorSamplerSound::Ptr before = sampler->getSamplerSound (0);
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
                EXPECT_EQ (sampler->getSamplerSound (0), before.get());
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
