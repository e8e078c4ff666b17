// A synth group's unison detune of any finite size from a preset or a script, rendered through
// every kind of child voice that reads a table or an oscillator at the detuned pitch, alone
// and as the FM carrier and modulator: the voices play finite samples. A detune of 10000
// semitones (a factor beyond the float range) gave the upper unison voice an infinite pitch,
// and the sine voice read its table at that position and crashed the host.
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthGroup.h"
#include "core/tests/SynthTestProcessors.h" // startEngineRunning
#include "modules/ModuleTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace group_unison_detune_tests
{
using namespace quor;

struct Rendered
{
    bool finite = true;
    float peak = 0.0f;
};

/** Two notes through the group (three unison voices, the middle one undetuned), rendered block by block on a thread of
    its own, as the host's audio thread renders them. */
Rendered renderGroup (MainController& mc, ModulatorSynthGroup& group)
{
    Rendered r;

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);

        for (int block = 0; block < 24; ++block)
        {
            buffer.clear();
            QuorEventBuffer events;

            if (block == 0)
            {
                for (const int note : { 48, 67 })
                {
                    QuorEvent on (QuorEvent::Type::NoteOn, (uint8_t) note, 100, 1);
                    mc.getEventIdHandler().assignEventId (on);
                    events.addEvent (on);
                }
            }

            {
                const juce::ScopedLock sl (mc.getAudioLockSection());
                group.renderNextBlock (buffer, events);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto s = buffer.getSample (c, i);
                    r.finite = r.finite && std::isfinite (s);
                    r.peak = std::isfinite (s) ? juce::jmax (r.peak, std::abs (s)) : r.peak;
                }
        }
    });

    audio.join();
    return r;
}

TEST (GroupUnisonDetune, EveryChildVoiceKindPlaysFiniteSamplesAtAnyDetune)
{
    registerModuleTypes();

    // Children whose voices follow the pitch (the noise does not, and stands for the kinds
    // that ignore it); with FM the first child is the carrier, the sine the modulator.
    const char* const children[] = { "SineSynth", "WaveSynth", "Noise" };
    const float detunes[] = { 12.0f, 1000.0f, 1.0e4f, 1.0e30f, -1.0e30f, std::numeric_limits<float>::max() };

    for (const auto* child : children)
        for (const auto detune : detunes)
            for (const bool fm : { false, true })
            {
                SCOPED_TRACE (juce::String (child) + " at " + juce::String (detune) + " semitones" + (fm ? " with FM" : ""));
                MainController mc;
                auto* group = dynamic_cast<ModulatorSynthGroup*> (createModuleInChain (mc.getMainSynthChain(), "SynthGroup", -1));
                ASSERT_NE (group, nullptr);
                ASSERT_NE (createModuleInChain (group, child, -1), nullptr);

                if (fm)
                {
                    ASSERT_NE (createModuleInChain (group, "SineSynth", -1), nullptr);
                }

                mc.prepareToPlay (44100.0, 512);
                group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, 3.0f, dispatch::DispatchType::dontDispatch);
                group->setAttribute (ModulatorSynthGroup::UnisonoDetune, detune, dispatch::DispatchType::dontDispatch);

                if (fm)
                {
                    group->setAttribute (ModulatorSynthGroup::CarrierIndex, 1.0f, dispatch::DispatchType::dontDispatch);
                    group->setAttribute (ModulatorSynthGroup::ModulatorIndex, 2.0f, dispatch::DispatchType::dontDispatch);
                    group->setAttribute (ModulatorSynthGroup::EnableFM, 1.0f, dispatch::DispatchType::dontDispatch);
                }

                test::startEngineRunning (mc);
                const auto r = renderGroup (mc, *group);
                EXPECT_TRUE (r.finite);
                EXPECT_GT (r.peak, 0.01f) << "the middle unison voice plays at the note's pitch";
            }
}

} // namespace group_unison_detune_tests
