// A master effect's hosted node runs with the events of the block it processes.
#include "core/main_controller/MainController.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "nodeflow/dll/StaticLibraryHostFactory.h"
#include "nodeflow/factory/FrontendHostFactory.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quor;

namespace
{
// Globals, because the node is created through the factory and the test holds no pointer to it.
// They keep their values from one test to the next; -1 stands for no event recorded yet.
std::atomic<int> eventCountNodeBlocks { 0 };
std::atomic<int> eventCountNodeEvents { -1 };
std::atomic<int> eventCountNodeFirstNote { -1 };

// Records how many events each process call was given, and the first one's note.
struct EventCountNode
{
    static constexpr int NumChannels = 2;
    void prepare (nodeflow::PlaybackSpecs) {}

    void process (nodeflow::ProcessBlockData& d)
    {
        eventCountNodeBlocks.fetch_add (1);
        // A null event pointer is recorded as 0 events, so a block without events overwrites what
        // the previous block left.
        eventCountNodeEvents.store (d.events != nullptr ? d.numEvents : 0);
        eventCountNodeFirstNote.store (d.events != nullptr && d.numEvents > 0 ? d.events[0].getNoteNumber() : -1);
    }
};

struct EventCountFactory : public nodeflow::dll::StaticLibraryHostFactory
{
    // The name registered here is the one the tests pass to setEffect.
    EventCountFactory() { registerNodeType<EventCountNode> ("events"); }
    static nodeflow::dll::FactoryBase* create() { return new EventCountFactory(); }
};

struct MasterEffectEventTest : public ::testing::Test
{
    // The creator is a process-wide setting, so it is installed before the test body builds its
    // controller and effect. The destructor puts the previous one back, or later tests would get
    // this factory.
    MasterEffectEventTest() { previous = FrontendHostFactory::getProjectFactoryCreator(); FrontendHostFactory::setProjectFactoryCreator (&EventCountFactory::create); }
    ~MasterEffectEventTest() override { FrontendHostFactory::setProjectFactoryCreator (previous); }

    FrontendHostFactory::ProjectFactoryCreator previous = nullptr;
};

TEST_F (MasterEffectEventTest, TheRootChainsMasterEffectNodeGetsTheEventsOfEachBlock)
{
    MainController mc;
    auto* root = mc.getMainSynthChain();
    auto* fx = new HardcodedMasterFX (&mc, "fx");
    root->getEffectChain()->getHandler()->add (fx, nullptr);
    // Stops the test here on failure, since without the node loaded the counters would say
    // nothing.
    ASSERT_TRUE (fx->setEffect ("events", false));
    mc.prepareToPlay (48000.0, 256);

    // Each block's notes, in timestamp order; the node must see exactly those.
    const std::vector<std::vector<int>> blocks { { 60, 61, 62 }, {}, { 70 }, { 72, 74 } };

    // The empty second block follows one with three events, so events left over from it would show
    // as a count other than 0.
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        QuorEventBuffer events;

        for (size_t i = 0; i < blocks[b].size(); ++i)
        {
            QuorEvent note (QuorEvent::Type::NoteOn, (uint8_t) blocks[b][i], 100, 1);
            // Timestamps 0, 16 and 32 all lie inside the 256 samples of the block.
            note.setTimestamp ((int) i * 16);
            events.addEvent (note);
        }

        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        // The counter runs on across blocks and tests, so only its increase is compared.
        const int before = eventCountNodeBlocks.load();

        {
            // Rendering happens under the audio lock, which the inner scope releases before the
            // results are checked.
            const juce::ScopedLock sl (mc.getAudioLockSection());
            root->renderNextBlock (buffer, events);
        }

        // The two values below belong to this block only if the node ran in it.
        ASSERT_EQ (eventCountNodeBlocks.load(), before + 1) << "the node ran once";
        EXPECT_EQ (eventCountNodeEvents.load(), (int) blocks[b].size());
        EXPECT_EQ (eventCountNodeFirstNote.load(), blocks[b].empty() ? -1 : blocks[b].front());
    }
}

TEST_F (MasterEffectEventTest, AnEffectChainHandsItsMasterEffectsTheEventsItIsGiven)
{
    MainController mc;
    auto* root = mc.getMainSynthChain();
    auto* chain = root->getEffectChain();
    auto* fx = new HardcodedMasterFX (&mc, "fx");
    chain->getHandler()->add (fx, nullptr);
    ASSERT_TRUE (fx->setEffect ("events", false));
    // Here the chain is prepared and called directly, without the root's renderNextBlock.
    chain->prepareToPlay (44100.0, 128);

    QuorEventBuffer events;
    events.addEvent (QuorEvent (QuorEvent::Type::NoteOn, 64, 90, 1));
    // A controller event after the note: the node must be given both, not just notes, and in this
    // order for the first note to be 64.
    events.addEvent (QuorEvent (QuorEvent::Type::Controller, 1, 20, 1));
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();

    {
        const juce::ScopedLock sl (mc.getAudioLockSection());
        chain->processMasterEffects (buffer, events);
    }

    EXPECT_EQ (eventCountNodeEvents.load(), 2);
    // No block of the test above contains note 64, so this value can't be one it left behind.
    EXPECT_EQ (eventCountNodeFirstNote.load(), 64);
}
} // namespace
