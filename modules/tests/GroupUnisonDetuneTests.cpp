// A synth group's unison detune of any finite size from a preset or a script, rendered through
// every kind of child voice that reads a table or an oscillator at the detuned pitch, alone
// and as the FM carrier and modulator: the voices play finite samples. A detune of 10000
// semitones (a factor beyond the float range) gave the upper unison voice an infinite pitch,
// and the sine voice read its table at that position and crashed the host.
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/ModulatorSynthGroup.h"
#include "modules/ModuleTypes.h"
#include "modules/tests/SynthNoteRender.h"

#include <gtest/gtest.h>

#include <limits>

namespace group_unison_detune_tests
{
using namespace quor;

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

                // Two notes through three unison voices, the middle one undetuned.
                const auto r = test::renderNotes (mc, { group }, { 48, 67 }, 24);
                EXPECT_TRUE (r.finite);
                EXPECT_GT (r.peak, 0.01f) << "the middle unison voice plays at the note's pitch";
            }
}

} // namespace group_unison_detune_tests
