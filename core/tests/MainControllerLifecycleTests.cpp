#include "AutomationTestSupport.h"
#include "MainControllerTestSupport.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quor;

TEST (MainControllerLifecycle, UnpreparedControllerReportsNoProcessingSpec)
{
    MainController mc;

    EXPECT_EQ (mc.getSampleRate(), -1.0);
    EXPECT_EQ (mc.getBlockSize(), -1);
    EXPECT_EQ (mc.getBpm(), 120.0);
    EXPECT_EQ (mc.getUptime(), 0.0);
    ASSERT_NE (mc.getMainSynthChain(), nullptr) << "the controller owns its root chain from construction";
    EXPECT_EQ (mc.getMainSynthChain()->getId(), "Master Chain");
    EXPECT_EQ (mc.getMainSynthChain()->getVoiceAmount(), 256);
    EXPECT_EQ (mc.getRootProcessor(), mc.getMainSynthChain());
    EXPECT_EQ (mc.getKillStateHandler().getCurrentState(), KillStateHandler::Init);
    EXPECT_TRUE (mc.shouldUseSoftBypassRamps());
    EXPECT_NE (mc.getControlUndoManager(), nullptr);
}

TEST (MainControllerLifecycle, ConstructsProcessesAndDestroys)
{
    test::TestController mc;
    mc.root.gain = 0.5f;
    mc.prepareToPlay (48000.0, 256);

    EXPECT_EQ (mc.root.preparedRate, 48000.0);
    EXPECT_EQ (mc.root.preparedBlockSize, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 10; ++block)
    {
        buffer.clear();
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 256);

        mc.processBlockChunked (buffer, midi);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 100), 0.5f) << block;
    }

    EXPECT_EQ (mc.getKillStateHandler().getCurrentState(), KillStateHandler::AudioRunning);
    EXPECT_NEAR (mc.getUptime(), 10 * 256 / 48000.0, 1e-9);
}

TEST (MainControllerLifecycle, WithoutARootTheAudioPassesThrough)
{
    MainController mc;
    mc.prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> buffer (1, 64);
    juce::MidiBuffer midi;

    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, (float) i / 64.0f);

    mc.processBlockChunked (buffer, midi);

    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getSample (0, i), (float) i / 64.0f) << i;
}

namespace
{
/** Queues a job on the loading thread of mc that walks the module tree (as a preset restore
    does), then tears the owner down while the job runs: the thread must be asked to stop,
    and its job end, before the tree goes. */
template <typename Owner>
void expectTheTreeOutlivesTheLoadingJob (std::unique_ptr<Owner> owner, MainController& mc)
{
    struct Target : public Dispatchable
    {
    };

    Target target;
    auto* const root = mc.getRootProcessor();
    auto& pool = mc.getSampleManager().getGlobalSampleThreadPool();
    std::atomic<bool> started { false }, treeGone { false }, stopAsked { false };

    ASSERT_NE (root, nullptr);
    ASSERT_TRUE (mc.getSampleManager().addDeferredFunction (&target, [&] (Dispatchable*) {
        started.store (true);

        // On until the teardown either asks this thread to stop or takes the tree away.
        for (;;)
        {
            if (mc.getRootProcessor() != root)
            {
                treeGone.store (true);
                break;
            }

            if (pool.threadShouldExit())
            {
                stopAsked.store (true);
                break;
            }

            std::this_thread::yield();
        }

        return Dispatchable::OK;
    }));

    ASSERT_TRUE (test::pumpUntil ([&] { return started.load(); }, 10000));
    owner.reset();

    EXPECT_TRUE (stopAsked.load()) << "the loading thread was not asked to stop before the tree went";
    EXPECT_FALSE (treeGone.load()) << "the tree went while the job walked it";
}
} // namespace

// Every owner of a controller and its module tree: the controller itself (its main synth
// chain) and the fixtures that give it a tree of their own.
TEST (MainControllerLifecycle, TheModuleTreeOutlivesTheJobOfTheLoadingThread)
{
    {
        SCOPED_TRACE ("the controller's own teardown");
        auto mc = std::make_unique<MainController>();
        auto& controller = *mc;
        expectTheTreeOutlivesTheLoadingJob (std::move (mc), controller);
    }

    {
        SCOPED_TRACE ("a tree fixture");
        auto f = std::make_unique<test::TreeFixture>();
        auto& controller = f->mc;
        expectTheTreeOutlivesTheLoadingJob (std::move (f), controller);
    }

    {
        SCOPED_TRACE ("an automation fixture");
        auto f = std::make_unique<test::AutomationFixture>();
        auto& controller = f->mc;
        expectTheTreeOutlivesTheLoadingJob (std::move (f), controller);
    }
}
