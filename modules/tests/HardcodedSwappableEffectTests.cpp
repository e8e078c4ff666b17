#include "core/main_controller/MainController.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "nodeflow/dll/StaticLibraryHostFactory.h"
#include "nodeflow/factory/FrontendHostFactory.h"
#include "test_support/quor_test/HangGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace quor;
using DataType = sigex::ExternalData::DataType;

namespace
{
std::atomic<int> throwingNodeProcessCalls { 0 };
std::atomic<int> tableNodeDataCalls { 0 };

// Multiplies by its "Gain" parameter; allows suspension on silence.
struct GainNode
{
    static constexpr int NumChannels = 2;
    static constexpr bool isSuspendedOnSilence() { return true; }
    static constexpr bool hasTail() { return false; }

    void prepare (nodeflow::PlaybackSpecs) {}
    void reset() {}

    void process (nodeflow::ProcessBlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            juce::FloatVectorOperations::multiply (d.data[c], gain.load(), d.numSamples);
    }

    void createParameters (nodeflow::ParameterDataList& list)
    {
        nodeflow::ParameterDescription p ("Gain");
        p.index = 0;
        p.min = 0.0f;
        p.max = 2.0f;
        p.defaultValue = 0.5f;
        p.callback.bind<&GainNode::setGain> (*this);
        list.add (p);
    }

    // Parameter callbacks come from any thread while process runs, as in every hosted node.
    void setGain (double v) { gain.store ((float) v); }
    std::atomic<float> gain { 1.0f };
};

// Refuses to prepare.
struct ThrowingNode
{
    static constexpr int NumChannels = 2;
    void prepare (nodeflow::PlaybackSpecs) { nodeflow::Error::throwError (nodeflow::Error::SampleRateMismatch, 44100, 48000); }
    void process (nodeflow::ProcessBlockData&) { throwingNodeProcessCalls.fetch_add (1); }
};

// Uses one table; counts the data it receives.
struct TableNode : public GainNode
{
    void setExternalData (const sigex::ExternalData& d, int index)
    {
        if (index == 0 && d.dataType == (int) DataType::Table)
            tableNodeDataCalls.fetch_add (1);
    }
};

// Listens to the global cable "mod" through the run-time target protocol, as compiled nodes
// do; records what the connection functions answered and the values it heard.
struct CableListenerNode
{
    static constexpr int NumChannels = 2;

    struct Record
    {
        std::atomic<int> numConnects { 0 }, numDisconnects { 0 }, numRefusedConnects { 0 };
        std::atomic<double> lastValue { -1.0 };
    };

    static Record& record() { static Record r; return r; }

    void process (nodeflow::ProcessBlockData&) {}

    void connectToRuntimeTarget (bool add, const nodeflow::RuntimeTargetConnection& c)
    {
        if (c.type != nodeflow::RuntimeTargetConnection::TargetType::GlobalCable || c.hash != nodeflow::getRuntimeHash ("mod"))
            return;

        if (! add)
        {
            if (c.disconnect (&listener))
                record().numDisconnects.fetch_add (1);

            return;
        }

        if (c.connect (&listener))
            record().numConnects.fetch_add (1);

        // Connecting again is refused: the listener is attached once.
        if (! c.connect (&listener))
            record().numRefusedConnects.fetch_add (1);
    }

    static void onValue (void*, double v) { record().lastValue.store (v); }

    nodeflow::RuntimeTargetListener listener { this, &CableListenerNode::onValue };
};

struct TestNodeFactory : public nodeflow::dll::StaticLibraryHostFactory
{
    TestNodeFactory()
    {
        registerNodeType<GainNode> ("gain");
        registerNodeType<CableListenerNode> ("cable_listener");
        registerNodeType<ThrowingNode> ("throws");
        std::array<int, sigex::ExternalData::numDataTypes> tableCounts {};
        tableCounts[0] = 1;
        registerNodeType<TableNode> ("table", tableCounts);

        Entry broken;
        broken.id = "broken"; // listed, but without a creator
        registerNode (broken);
    }

    static nodeflow::dll::FactoryBase* create() { return new TestNodeFactory(); }
};

struct SwappableEffectTest : public ::testing::Test
{
    SwappableEffectTest() { previous = FrontendHostFactory::getProjectFactoryCreator(); FrontendHostFactory::setProjectFactoryCreator (&TestNodeFactory::create); }
    ~SwappableEffectTest() override { FrontendHostFactory::setProjectFactoryCreator (previous); }

    static void run (HardcodedMasterFX& fx, juce::AudioBuffer<float>& b) { fx.processWholeBuffer (b); }

    FrontendHostFactory::ProjectFactoryCreator previous = nullptr;
    MainController mc;
};

juce::AudioBuffer<float> constant (int numChannels, float v, int n = 512)
{
    juce::AudioBuffer<float> b (numChannels, n);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), v, n);

    return b;
}

TEST_F (SwappableEffectTest, FailedCreationCountsAsAnUnknownIdAndNeverCrashes)
{
    HardcodedMasterFX fx (&mc, "fx");
    EXPECT_EQ (fx.getNetworkList(), juce::StringArray ({ "gain", "cable_listener", "throws", "table", "broken" }));
    ASSERT_TRUE (fx.setEffect ("gain", false));

    EXPECT_FALSE (fx.setEffect ("broken", false));
    EXPECT_FALSE (fx.hasNode());
    EXPECT_EQ (fx.getCurrentEffectId(), "");
    EXPECT_TRUE (fx.getLastError().contains ("could not be created")) << fx.getLastError();
    EXPECT_EQ (fx.getNumParameters(), 1); // names stay after a failed load

    fx.prepareToPlay (48000.0, 512);
    auto b = constant (2, 0.25f);
    run (fx, b);
    EXPECT_EQ (b.getSample (1, 100), 0.25f);

    // An id that differs only in case is another id.
    EXPECT_FALSE (fx.setEffect ("Gain", false));
}

TEST_F (SwappableEffectTest, ANodeWhosePreparationThrowsNeverRuns)
{
    HardcodedMasterFX fx (&mc, "fx");
    fx.prepareToPlay (48000.0, 256);
    throwingNodeProcessCalls.store (0);

    EXPECT_TRUE (fx.setEffect ("throws", false));
    EXPECT_TRUE (fx.getLastError().isNotEmpty());

    auto b = constant (2, 0.5f, 256);
    run (fx, b);
    fx.prepareToPlay (48000.0, 256);
    run (fx, b);
    EXPECT_EQ (throwingNodeProcessCalls.load(), 0);
    EXPECT_EQ (b.getSample (0, 0), 0.5f);

    // A working node afterwards runs again.
    ASSERT_TRUE (fx.setEffect ("gain", false));
    EXPECT_TRUE (fx.getLastError().isEmpty());
    run (fx, b);
    EXPECT_EQ (b.getSample (0, 0), 0.25f);
}

TEST_F (SwappableEffectTest, SilenceIsCountedOnceOnEachPath)
{
    // At 48 kHz and 512 samples the limit is 47 blocks: blocks 1..48 run, block 49 is
    // skipped. A double count would skip from block 25 on.
    for (const bool stereoPath : { true, false })
    {
        SCOPED_TRACE (stereoPath ? "two routed channels" : "one routed channel");
        HardcodedMasterFX fx (&mc, "fx");
        ASSERT_TRUE (fx.setEffect ("gain", false));

        if (! stereoPath)
            fx.getMatrix().removeConnection (1, 1);

        fx.prepareToPlay (48000.0, 512);
        EXPECT_EQ (fx.getNumSilentBlocksToSuspend(), 47);
        int firstSkipped = -1;

        for (int block = 1; block <= 60 && firstSkipped < 0; ++block)
        {
            juce::AudioBuffer<float> silent (2, 512);
            silent.clear();
            run (fx, silent);

            if (fx.wasSilencedThisBlock())
                firstSkipped = block;
        }

        EXPECT_EQ (firstSkipped, 49);

        auto loud = constant (2, 0.5f);
        run (fx, loud);
        EXPECT_FALSE (fx.wasSilencedThisBlock()); // the first block with signal runs
        EXPECT_EQ (loud.getSample (0, 0), stereoPath ? 0.25f : 0.5f); // one channel: no match, untouched
    }
}

TEST_F (SwappableEffectTest, TableContentsAreStateAndReachTheNode)
{
    HardcodedMasterFX fx (&mc, "fx");
    tableNodeDataCalls.store (0);
    ASSERT_TRUE (fx.setEffect ("table", false));
    EXPECT_EQ (tableNodeDataCalls.load(), 1);
    ASSERT_EQ (fx.getNumDataObjects ((int) DataType::Table), 1);

    auto* table = fx.getTable (0);
    table->addTablePoint (0.5f, 0.9f);
    const auto text = table->toBase64String();
    fx.setAttribute (0, 1.5f, dispatch::DispatchType::dontDispatch);

    const auto saved = fx.saveToValueTree();
    const auto tables = saved.getChildWithName ("Tables");
    ASSERT_EQ (tables.getNumChildren(), 1);
    EXPECT_EQ (tables.getChild (0)["EmbeddedData"].toString(), text);
    EXPECT_EQ ((double) saved["Gain"], 1.5);

    HardcodedMasterFX fresh (&mc, "fresh");
    fresh.loadFromValueTree (saved);
    EXPECT_EQ (fresh.getTable (0)->toBase64String(), text);
    EXPECT_EQ (fresh.getAttribute (0), 1.5f);

    // Restored entries are bounded by the node's slots: extra children make nothing.
    auto extra = saved.createCopy();
    auto list = extra.getChildWithName ("Tables");

    for (int i = 0; i < 100; ++i)
        list.appendChild (list.getChild (0).createCopy(), nullptr);

    HardcodedMasterFX bounded (&mc, "bounded");
    bounded.loadFromValueTree (extra);
    EXPECT_EQ (bounded.getNumDataObjects ((int) DataType::Table), 1);

    // Huge or negative data indices create nothing.
    EXPECT_EQ (fx.getTable (1 << 30), nullptr);
    EXPECT_EQ (fx.getSliderPack (-1), nullptr);
    EXPECT_EQ (fx.getNumDataObjects ((int) DataType::SliderPack), 0);
    EXPECT_EQ (fx.getNumDataObjects ((int) DataType::FilterCoefficients), 0);
}

TEST_F (SwappableEffectTest, SwapRefusesOtherKindsAndCarriesRoutingChecks)
{
    HardcodedMasterFX a (&mc, "a");
    HardcodedMasterFX b (&mc, "b");
    ASSERT_TRUE (a.setEffect ("gain", false));
    b.getMatrix().removeConnection (1, 1); // b routes one channel
    a.prepareToPlay (48000.0, 128);
    b.prepareToPlay (48000.0, 128);

    EXPECT_FALSE (a.swap (nullptr));
    ASSERT_TRUE (a.swap (&b));

    // The stereo node now sits behind b's one routed channel: no match there.
    EXPECT_TRUE (b.hasNode());
    EXPECT_FALSE (b.doesChannelCountMatch());
    EXPECT_FALSE (a.doesChannelCountMatch());
    EXPECT_EQ (b.getAttribute (0), 0.5f);
    EXPECT_EQ (b.getAttributeId (0).toString(), "Gain");

    b.getMatrix().addConnection (1, 1);
    EXPECT_TRUE (b.doesChannelCountMatch());
    auto buffer = constant (2, 1.0f, 128);
    run (b, buffer);
    EXPECT_EQ (buffer.getSample (1, 5), 0.5f);
}

TEST_F (SwappableEffectTest, AttributeSetWhileAWriterHoldsTheLockReachesTheNextBlock)
{
    HardcodedMasterFX fx (&mc, "fx");
    ASSERT_TRUE (fx.setEffect ("gain", false));
    fx.prepareToPlay (48000.0, 64);

    // The writer lets go only when the test releases it (or the guard, should the calls wait).
    std::atomic<bool> holding { false }, release { false }, letGo { false };
    std::thread writer ([&]
    {
        {
            const ReadWriteSpinLock::ScopedWriteLock sl (fx.getHardcodedLock());
            holding.store (true);

            while (! release.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            letGo.store (true);
        }
    });

    while (! holding.load())
        std::this_thread::yield();

    // Neither the setter nor a block waits for the writer: both return while it holds the lock.
    {
        test::HangGuard guard ([&] { release.store (true); });
        fx.setAttribute (0, 2.0f, dispatch::DispatchType::dontDispatch);
        auto during = constant (2, 1.0f, 64);
        run (fx, during);
        EXPECT_FALSE (letGo.load()) << "the calls waited for the writer";
        EXPECT_FALSE (guard.hasFired());
        EXPECT_EQ (fx.getAttribute (0), 2.0f);
        EXPECT_EQ (during.getSample (0, 0), 1.0f); // passed through unprocessed
    }

    release.store (true);
    writer.join();

    auto after = constant (2, 1.0f, 64);
    run (fx, after);
    EXPECT_EQ (after.getSample (0, 0), 2.0f); // the marked value reached the node
}

TEST_F (SwappableEffectTest, PreparingRoutingRestoringAndRenderingOnFourThreadsAllAdvance)
{
    // A preparation holds the effect's write side while it looks at the routed channels; a
    // routing change holds the matrix while the effect publishes them. Were both held in
    // opposite orders, two threads would spin forever. Every thread must keep advancing.
    // Everything the threads touch lives on the heap: if threads do hang, the test reports
    // it and leaves them spinning on memory that stays valid.
    enum { preparer, router, restorer, renderer, numThreads };
    const char* names[numThreads] = { "prepareToPlay", "routing change", "state restore", "audio block" };

    struct Shared
    {
        MainController controller;
        std::unique_ptr<HardcodedMasterFX> fx;
        juce::ValueTree tableState, gainState;
        std::array<std::atomic<int>, numThreads> progress {};
        std::atomic<bool> stop { false };
        std::atomic<int> finished { 0 };
    };

    auto shared = std::make_shared<Shared>();
    shared->fx = std::make_unique<HardcodedMasterFX> (&shared->controller, "fx");
    auto& fx = *shared->fx;
    ASSERT_TRUE (fx.setEffect ("table", false));
    shared->tableState = fx.saveToValueTree();
    ASSERT_TRUE (fx.setEffect ("gain", false));
    shared->gainState = fx.saveToValueTree();
    fx.prepareToPlay (48000.0, 256);

    using Step = void (*) (Shared&, int);

    auto loop = [shared] (int index, Step step)
    {
        return std::thread ([shared, index, step]
        {
            for (int i = 0; ! shared->stop.load(); ++i)
            {
                step (*shared, i);
                shared->progress[(size_t) index].fetch_add (1);
            }

            shared->finished.fetch_add (1);
        });
    };

    std::vector<std::thread> threads;
    threads.push_back (loop (preparer, [] (Shared& s, int i) { s.fx->prepareToPlay (48000.0, i % 2 == 0 ? 256 : 512); }));
    threads.push_back (loop (router, [] (Shared& s, int i)
    {
        if (i % 2 == 0)
            s.fx->getMatrix().removeConnection (1, 1);
        else
            s.fx->getMatrix().addConnection (1, 1);
    }));
    threads.push_back (loop (restorer, [] (Shared& s, int i) { s.fx->loadFromValueTree (i % 2 == 0 ? s.tableState : s.gainState); }));
    threads.push_back (loop (renderer, [] (Shared& s, int)
    {
        float left[256] = {}, right[256] = {};
        float* channels[2] = { left, right };
        juce::AudioBuffer<float> block (channels, 2, 256);
        const juce::ScopedTryLock sl (s.controller.getAudioLockSection()); // as the engine block does

        if (sl.isLocked())
            s.fx->processWholeBuffer (block);
    }));

    // Runs for two seconds and until every thread made 50 steps; a thread that makes no step
    // for 20 seconds is stuck.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::array<int, numThreads> lastSeen {};
    std::array<Clock::time_point, numThreads> lastStep;
    lastStep.fill (start);
    int stuck = -1;

    for (;;)
    {
        const auto now = Clock::now();
        bool allDidEnough = true;

        for (int t = 0; t < numThreads; ++t)
        {
            const int p = shared->progress[(size_t) t].load();

            if (p != lastSeen[(size_t) t])
            {
                lastSeen[(size_t) t] = p;
                lastStep[(size_t) t] = now;
            }
            else if (now - lastStep[(size_t) t] > std::chrono::seconds (20))
            {
                stuck = t;
            }

            allDidEnough = allDidEnough && p >= 50;
        }

        if (stuck >= 0 || (allDidEnough && now - start > std::chrono::seconds (2)))
            break;

        std::this_thread::yield();
    }

    shared->stop.store (true);

    // Stopped threads finish their step; a stuck one never does.
    const auto stopDeadline = Clock::now() + std::chrono::seconds (20);

    while (shared->finished.load() < numThreads && Clock::now() < stopDeadline)
        std::this_thread::yield();

    if (stuck >= 0 || shared->finished.load() < numThreads)
    {
        for (int t = 0; t < numThreads; ++t)
            ADD_FAILURE() << names[t] << " made " << shared->progress[(size_t) t].load() << " steps"
                          << (t == stuck ? " and then stopped advancing" : "");

        for (auto& t : threads)
            t.detach(); // each holds the shared state, which stays valid for the stuck ones

        return;
    }

    for (auto& t : threads)
        t.join();

    for (int t = 0; t < numThreads; ++t)
        EXPECT_GE (shared->progress[(size_t) t].load(), 50) << names[t];
}

TEST_F (SwappableEffectTest, ALoadedNodeHearsGlobalCablesUntilItIsReplaced)
{
    using Manager = nodeflow::routing::GlobalRoutingManager;
    auto manager = Manager::getOrCreate (&mc);
    Manager::Cable::Ptr cable = static_cast<Manager::Cable*> (manager->getOrCreateSlot ("mod", Manager::SlotType::Cable).get());
    auto& record = CableListenerNode::record();

    HardcodedMasterFX fx (&mc, "fx");
    ASSERT_TRUE (fx.setEffect ("cable_listener", false));
    EXPECT_TRUE (fx.areRuntimeTargetsConnected());
    EXPECT_EQ (record.numConnects.load(), 1);
    EXPECT_EQ (record.numRefusedConnects.load(), 1);
    EXPECT_EQ (cable->getOrCreateRuntimeTarget().getTargetId(), "RuntimeTargets (1)");

    cable->sendValue (nullptr, 0.4);
    EXPECT_DOUBLE_EQ (record.lastValue.load(), 0.4);

    // The node lets go before it is destroyed: later values reach nobody.
    ASSERT_TRUE (fx.setEffect ("gain", false));
    EXPECT_EQ (record.numDisconnects.load(), 1);
    EXPECT_EQ (cable->getOrCreateRuntimeTarget().getTargetId(), "RuntimeTargets (0)");
    cable->sendValue (nullptr, 0.9);
    EXPECT_DOUBLE_EQ (record.lastValue.load(), 0.4);
}
// A state read from XML holds the node's parameters as text. JUCE's number reader sums an
// exponent's digits in an int, so "1e4294967306" restores as the text "0" does (an unsafe
// text is 0), never as the wrapped sum.
TEST_F (SwappableEffectTest, AParameterTextWithAHugeExponentRestoresAsTheTextZero)
{
    HardcodedMasterFX fx (&mc, "fx");
    ASSERT_TRUE (fx.setEffect ("gain", false));
    fx.setAttribute (0, 1.5f, dispatch::DispatchType::dontDispatch);
    const auto saved = fx.saveToValueTree();
    ASSERT_TRUE (saved.hasProperty ("Gain"));

    auto restoredWith = [&] (const char* text)
    {
        auto edited = saved.createCopy();
        edited.setProperty ("Gain", text, nullptr);
        HardcodedMasterFX fresh (&mc, "fx");
        fresh.loadFromValueTree (edited);
        return fresh.getAttribute (0);
    };

    EXPECT_EQ (restoredWith ("1e4294967306"), restoredWith ("0"));
    EXPECT_EQ (restoredWith ("1.25"), 1.25f) << "a plain text still reads";
}

} // namespace
