// A modulator added to a synth and prepared renders its first block on the audio thread, as a
// preset loaded while the host plays does: that block neither allocates nor frees, for every
// kind of modulator whose values are rendered per sample.
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "quor_test/AllocationCounter.h"
#include "modules/tests/SynthNoteRender.h"

#include <gtest/gtest.h>

namespace modulator_first_block_tests
{
using namespace quor;

struct Counts
{
    int allocations = 0;
    int frees = 0;
    bool rendered = false;
};

/** The synth's first block with a note starting in it, rendered as the engine's block renders
    it, counted. */
Counts countFirstBlock (MainController& mc, ModulatorSynth& synth)
{
    Counts c;
    juce::AudioBuffer<float> out (2, 256);
    QuorEventBuffer events;
    QuorEvent on (QuorEvent::Type::NoteOn, 60, 100, 1);
    mc.getEventIdHandler().assignEventId (on);
    events.addEvent (on);

    c.rendered = test::runAsEngineBlock (mc, [&] {
        const test::ScopedAllocationCounter allocationCounter;
        synth.renderNextBlock (out, events);
        c.allocations = allocationCounter.getNumAllocations();
        c.frees = allocationCounter.getNumFrees();
    });

    return c;
}

TEST (ModulatorFirstBlock, EveryRenderedModulatorKindNeitherAllocatesNorFreesInItsFirstBlock)
{
    registerModuleTypes();

    struct Row { const char* type; int chain; };
    const Row rows[] = { { "SimpleEnvelope", ModulatorSynth::GainModulation }, { "AHDSR", ModulatorSynth::GainModulation },
                         { "TableEnvelope", ModulatorSynth::GainModulation }, { "MPEModulator", ModulatorSynth::GainModulation },
                         { "EventDataEnvelope", ModulatorSynth::GainModulation }, { "LFO", ModulatorSynth::GainModulation },
                         { "MidiController", ModulatorSynth::GainModulation }, { "PitchWheel", ModulatorSynth::PitchModulation },
                         { "MacroModulator", ModulatorSynth::GainModulation }, { "SimpleEnvelope", ModulatorSynth::PitchModulation },
                         { "LFO", ModulatorSynth::PitchModulation } };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.type) + " in chain " + juce::String (r.chain));
        MainController mc;
        auto* synth = dynamic_cast<ModulatorSynth*> (createModuleInChain (mc.getMainSynthChain(), "SineSynth", -1));
        ASSERT_NE (synth, nullptr);
        ASSERT_NE (createModuleInChain (synth, r.type, r.chain), nullptr) << "no modulator of that type";
        mc.prepareToPlay (44100.0, 256);

        const auto c = countFirstBlock (mc, *synth);
        ASSERT_TRUE (c.rendered);
        EXPECT_EQ (c.allocations, 0);
        EXPECT_EQ (c.frees, 0);
    }
}

} // namespace modulator_first_block_tests
