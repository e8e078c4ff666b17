#include "core/processors/MidiProcessorChain.h"
#include "core/tests/TestProcessors.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quor;
using namespace quor::test;

namespace
{
/** Records what it sees and runs an optional action per event. */
class Recorder : public MidiProcessor
{
public:
    Recorder (MainController* mc, const juce::String& id, bool wholeBuffer = false) : MidiProcessor (mc, id), whole (wholeBuffer)
    {
        seen.reserve (64);
    }

    juce::Identifier getType() const override { return "Recorder"; }
    juce::String getDescription() const override { return "records"; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    bool isProcessingWholeBuffer() const override { return whole; }

    void processQuorEvent (QuorEvent& e) override
    {
        seen.push_back ({ (int) e.getType(), e.getTimestamp(), e.getEventId() });

        if (onEvent)
            onEvent (e);
    }

    void preprocessBuffer (QuorEventBuffer& b, int numSamples) override
    {
        ++numPreprocessed;

        if (eventAtBlockEnd)
        {
            auto e = QuorEvent (QuorEvent::Type::NoteOn, 64, 100, 1);
            e.setTimestamp (numSamples);
            b.addEvent (e);
        }
    }

    struct Seen { int type, timestamp, id; bool operator== (const Seen& o) const { return type == o.type && timestamp == o.timestamp && id == o.id; } };
    std::vector<Seen> seen;
    std::function<void (QuorEvent&)> onEvent;
    bool whole;
    bool eventAtBlockEnd = false;
    int numPreprocessed = 0;
};

QuorEvent note (bool on, int id, int timestamp)
{
    QuorEvent e (on ? QuorEvent::Type::NoteOn : QuorEvent::Type::NoteOff, 60, 100, 1);
    e.setEventId (id);
    e.setTimestamp (timestamp);
    return e;
}

struct MidiFixture
{
    MidiFixture() : parent (&mc, "Synth"), chain (std::make_unique<MidiProcessorChain> (&mc, "Midi Processor", &parent))
    {
        chain->prepareToPlay (44100.0, 512);
    }

    ~MidiFixture()
    {
        chain.reset();
        TreeFixture::waitForDeferredDeletions();
    }

    Recorder* add (const juce::String& id, bool wholeBuffer = false)
    {
        auto* r = new Recorder (&mc, id, wholeBuffer);
        chain->getHandler()->add (r, nullptr);
        return r;
    }

    MainController mc;
    TestGain parent;
    std::unique_ptr<MidiProcessorChain> chain;
};
} // namespace

TEST (MidiProcessorChain, TimersOfBypassedProcessorsAndChainsAreSwallowed)
{
    MidiFixture f;
    auto* script = f.add ("script");
    script->setTimerIndex (2);
    script->setBypassed (true, dispatch::DispatchType::dontDispatch);

    struct Case { int channel; bool chainBypassed; bool ignored; };

    for (const auto& c : { Case { 2, false, true }, Case { 3, false, false }, Case { 3, true, true } })
    {
        f.chain->setBypassed (c.chainBypassed, dispatch::DispatchType::dontDispatch);
        auto timer = QuorEvent::createTimerEvent ((uint8_t) c.channel, 0);
        f.chain->processQuorEvent (timer);
        EXPECT_EQ (timer.isIgnored(), c.ignored) << c.channel << " " << c.chainBypassed;
    }

    auto n = note (true, 1, 0);
    f.chain->processQuorEvent (n); // a bypassed chain leaves other events alone
    EXPECT_FALSE (n.isIgnored());
}

TEST (MidiProcessorChain, IgnoredEventsStopAtTheProcessorThatIgnoredThem)
{
    MidiFixture f;
    auto* first = f.add ("first");
    auto* second = f.add ("second");
    first->onEvent = [] (QuorEvent& e) { e.ignoreEvent (e.getEventId() == 1); };

    QuorEventBuffer b;
    b.addEvent (note (true, 1, 10));
    b.addEvent (note (true, 2, 20));
    f.chain->renderNextEventBuffer (b, 512);

    EXPECT_EQ (first->seen.size(), 2u);
    ASSERT_EQ (second->seen.size(), 1u);
    EXPECT_EQ (second->seen[0].id, 2);
    EXPECT_EQ (b.getNumUsed(), 2); // ignored events stay in the buffer
}

TEST (MidiProcessorChain, ScheduledEventsCarryIntoTheBlockThatHoldsThem)
{
    MidiFixture f;
    auto* r = f.add ("r");
    r->onEvent = [&] (QuorEvent& e)
    {
        if (e.getEventId() == 1)
            r->addQuorEventToBuffer (note (false, 1, 700));
    };

    QuorEventBuffer b;
    b.addEvent (note (true, 1, 0));

    const ScopedAllocationCounter counter;
    f.chain->renderNextEventBuffer (b, 512);
    ASSERT_EQ (f.chain->getFutureEventBuffer().getNumUsed(), 1);
    EXPECT_EQ (f.chain->getFutureEventBuffer().getEvent (0).getTimestamp(), 188);

    b.clear();
    f.chain->renderNextEventBuffer (b, 512);
    EXPECT_EQ (counter.getNumAllocations(), 0);

    ASSERT_EQ (b.getNumUsed(), 1);
    EXPECT_TRUE (b.getEvent (0).isNoteOff());
    EXPECT_EQ (b.getEvent (0).getTimestamp(), 188);
    EXPECT_TRUE (f.chain->getFutureEventBuffer().isEmpty());
}

TEST (MidiProcessorChain, EventsPastTheBlockMoveToTheFutureBuffer)
{
    MidiFixture f;
    f.add ("r");
    QuorEventBuffer b;
    b.addEvent (note (true, 1, 100));
    b.addEvent (note (true, 2, 600));
    f.chain->renderNextEventBuffer (b, 512);

    EXPECT_EQ (b.getNumUsed(), 1);
    ASSERT_EQ (f.chain->getFutureEventBuffer().getNumUsed(), 1);
    EXPECT_EQ (f.chain->getFutureEventBuffer().getEvent (0).getTimestamp(), 88);
}

TEST (MidiProcessorChain, NoteOffBeforeItsNoteOnRemovesBoth)
{
    MidiFixture f;
    f.chain->setFixNoteOnAfterNoteOff (true);
    auto* r = f.add ("script");
    r->onEvent = [&] (QuorEvent& e)
    {
        if (e.getEventId() == 9)
        {
            r->addQuorEventToBuffer (note (true, 5, 600));
            r->addQuorEventToBuffer (note (false, 5, 300));
        }
    };

    QuorEventBuffer b;
    b.addEvent (note (true, 9, 0));
    f.chain->renderNextEventBuffer (b, 512);
    b.clear();
    f.chain->renderNextEventBuffer (b, 512);
    b.clear();
    f.chain->renderNextEventBuffer (b, 512);

    for (const auto& s : r->seen)
        EXPECT_NE (s.id, 5) << "type " << s.type << " at " << s.timestamp;
}

TEST (MidiProcessorChain, AttachedNotesFollowTheKeyNoteOff)
{
    MidiFixture f;
    EXPECT_FALSE (f.chain->attachNote (1, 2)); // only with the fix switched on
    f.chain->setFixNoteOnAfterNoteOff (true);
    EXPECT_TRUE (f.chain->attachNote (1, 2));
    EXPECT_TRUE (f.chain->attachNote (1, 3));

    for (int i = 4; i < 17; ++i)
        EXPECT_TRUE (f.chain->attachNote (1, (uint16_t) i));

    EXPECT_FALSE (f.chain->attachNote (1, 99)); // 15 attached notes per key

    auto* r = f.add ("r");
    QuorEventBuffer b;
    b.addEvent (note (false, 1, 40));
    f.chain->renderNextEventBuffer (b, 512);

    ASSERT_EQ (b.getNumUsed(), 16);
    EXPECT_EQ (r->seen.size(), 16u);

    int numArtificial = 0;

    for (int i = 0; i < 16; ++i)
    {
        numArtificial += b.getEvent (i).isArtificial() ? 1 : 0;
        EXPECT_TRUE (b.getEvent (i).isNoteOff());
        EXPECT_EQ (b.getEvent (i).getTimestamp(), 40);
    }

    EXPECT_EQ (numArtificial, 15);

    b.clear();
    b.addEvent (note (false, 1, 40)); // the entry is gone
    f.chain->renderNextEventBuffer (b, 512);
    EXPECT_EQ (b.getNumUsed(), 1);
}

TEST (MidiProcessorChain, WholeBufferProcessorsRunFirstAndAlignTheBlockEnd)
{
    MidiFixture f;
    auto* plain = f.add ("plain");
    auto* player = f.add ("player", true);
    player->eventAtBlockEnd = true;

    EXPECT_EQ (f.chain->getHandler()->getProcessor (0), player);
    EXPECT_EQ (f.chain->getHandler()->getProcessor (1), plain);
    EXPECT_EQ (f.chain->getHandler()->getProcessor (2), nullptr);

    QuorEventBuffer b;
    f.chain->renderNextEventBuffer (b, 512);
    EXPECT_EQ (player->numPreprocessed, 1);
    ASSERT_EQ (plain->seen.size(), 1u);
    EXPECT_EQ (plain->seen[0].timestamp, 511);

    f.chain->getHandler()->remove (player, false);
    b.clear();
    f.chain->renderNextEventBuffer (b, 512);
    EXPECT_EQ (player->numPreprocessed, 1);
    delete player;
}

TEST (MidiProcessorChain, ArtificialTimestampsAreLimited)
{
    MidiFixture f;
    f.chain->addArtificialEvent (note (true, 7, 100));
    struct Case { int requested; int stored; };

    for (const auto& c : { Case { -5, 0 }, Case { 0x40000000, 0x0FFFFFFF } /* 0x3fffffff stored, 28 bits read */, Case { 300, 300 } })
    {
        EXPECT_TRUE (f.chain->setArtificialTimestamp (7, c.requested));
        EXPECT_EQ (f.chain->getFutureEventBuffer().getEvent (0).getTimestamp(), c.stored) << c.requested;
    }

    EXPECT_FALSE (f.chain->setArtificialTimestamp (8, 10));
}
