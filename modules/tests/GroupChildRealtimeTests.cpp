// A synth group's children of every kind that plays a note, rendered as the engine's block
// renders them (inside the audio lock, taken with a try-lock and recorded as the audio
// thread's), notes starting and ending in every block, alone, in unison and with FM: the
// render calls no blocking lock and neither allocates nor frees.
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthGroup.h"
#include "modules/ModuleTypes.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"
#include "modules/tests/SynthNoteRender.h"

#include <gtest/gtest.h>

namespace group_child_realtime_tests
{
using namespace quor;

struct Counts
{
    int locks = 0;
    int allocations = 0;
    int frees = 0;
    float peak = 0.0f;
};

QuorEvent note (MainController& mc, QuorEvent::Type type, int number, int timestamp, QuorEvent* onEvent = nullptr)
{
    QuorEvent e (type, (uint8_t) number, type == QuorEvent::Type::NoteOn ? 100 : 0, 1);

    if (onEvent != nullptr)
        e.setEventId (onEvent->getEventId());
    else
        mc.getEventIdHandler().assignEventId (e);

    e.setTimestamp (timestamp);
    return e;
}

/** Renders a first note (the one the first counted block ends), then counts over 48 blocks with
    a note starting and the one before ending in each. */
Counts renderCounted (MainController& mc, ModulatorSynth& group)
{
    Counts c;

    test::runAsEngineBlock (mc, [&] {
        juce::AudioBuffer<float> out (2, 256);
        QuorEventBuffer events;
        QuorEvent previous = note (mc, QuorEvent::Type::NoteOn, 40, 0);
        events.addEvent (previous);
        group.renderNextBlock (out, events);

        const test::ScopedAllocationCounter allocationCounter;
        const test::ScopedLockCounter lockCounter;

        for (int block = 0; block < 48; ++block)
        {
            out.clear();
            events.clear();
            auto next = note (mc, QuorEvent::Type::NoteOn, 48 + block % 24, 16);
            events.addEvent (next);
            events.addEvent (note (mc, QuorEvent::Type::NoteOff, previous.getNoteNumber(), 200, &previous));
            previous = next;
            group.renderNextBlock (out, events);
            c.peak = juce::jmax (c.peak, out.getMagnitude (0, 0, 256));
        }

        c.locks = lockCounter.getNumLocks();
        c.allocations = allocationCounter.getNumAllocations();
        c.frees = allocationCounter.getNumFrees();
    });

    return c;
}

TEST (GroupChildRealtime, EveryChildKindRendersInsideTheEngineBlockWithoutLockingOrAllocating)
{
    registerModuleTypes();

    struct Row { const char* child; int unison; bool fm; };
    const Row rows[] = { { "SineSynth", 1, false }, { "WaveSynth", 1, false }, { "Noise", 1, false },
                         { "SineSynth", 3, false }, { "WaveSynth", 4, false }, { "Noise", 2, false },
                         { "SineSynth", 1, true },  { "WaveSynth", 3, true },  { "Noise", 1, true } };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.child) + ", unison " + juce::String (r.unison) + (r.fm ? ", FM" : ""));
        MainController mc;
        auto* group = dynamic_cast<ModulatorSynthGroup*> (createModuleInChain (mc.getMainSynthChain(), "SynthGroup", -1));
        ASSERT_NE (group, nullptr);

        // Each child's own envelope keeps its voices for the note (a child without one rings a block).
        for (const char* type : { r.child, "SineSynth" })
        {
            auto* child = createModuleInChain (group, type, -1);
            ASSERT_NE (child, nullptr);
            ASSERT_NE (createModuleInChain (child, "SimpleEnvelope", ModulatorSynth::GainModulation), nullptr);
        }

        mc.prepareToPlay (44100.0, 256);
        group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, (float) r.unison, dispatch::DispatchType::dontDispatch);

        if (r.fm)
        {
            group->setAttribute (ModulatorSynthGroup::CarrierIndex, 1.0f, dispatch::DispatchType::dontDispatch);
            group->setAttribute (ModulatorSynthGroup::ModulatorIndex, 2.0f, dispatch::DispatchType::dontDispatch);
            group->setAttribute (ModulatorSynthGroup::EnableFM, 1.0f, dispatch::DispatchType::dontDispatch);
            ASSERT_TRUE (group->isFmCorrectlySetup());
        }

        const auto c = renderCounted (mc, *group);
        EXPECT_GT (c.peak, 0.01f) << "the notes played";
        EXPECT_EQ (c.allocations, 0);
        EXPECT_EQ (c.frees, 0);

        if (test::ScopedLockCounter::isAvailable())
        {
            EXPECT_EQ (c.locks, 0);
        }
    }
}

} // namespace group_child_realtime_tests
