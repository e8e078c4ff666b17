// A synth's own attributes (Gain, Balance, VoiceLimit, KillFadeTime) set to a value that is no
// finite number, as a script's Synth.setAttribute or a module reference passes it on (0 / 0 from
// a knob), take the attribute's default, as a restored tree's do, for every kind of synth: a
// NaN gain was stored as it came and every sample the synth played was NaN until the gain was
// set again.
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ModulatorSynthChain.h"
#include "modules/ModuleTypes.h"
#include "modules/tests/SynthNoteRender.h"

#include <gtest/gtest.h>

#include <limits>

namespace synth_attribute_value_tests
{
using namespace quor;

TEST (SynthAttributeValues, ANonFiniteValueOfASynthsOwnAttributeTakesItsDefaultInEveryKind)
{
    registerModuleTypes();

    // The kinds that sound without a file; the group plays a sine child.
    const char* const kinds[] = { "SineSynth", "WaveSynth", "Noise", "SynthGroup" };
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };

    for (const auto* kind : kinds)
        for (int attribute = 0; attribute < ModulatorSynth::numModulatorSynthParameters; ++attribute)
            for (const auto value : values)
            {
                SCOPED_TRACE (juce::String (kind) + ", attribute " + juce::String (attribute) + " = " + juce::String (value));
                MainController mc;
                auto* synth = dynamic_cast<ModulatorSynth*> (createModuleInChain (mc.getMainSynthChain(), kind, -1));
                ASSERT_NE (synth, nullptr);

                if (juce::String (kind) == "SynthGroup")
                {
                    ASSERT_NE (createModuleInChain (synth, "SineSynth", -1), nullptr);
                }

                mc.prepareToPlay (44100.0, 512);
                synth->setAttribute (attribute, value, dispatch::DispatchType::dontDispatch);

                EXPECT_EQ (synth->getAttribute (attribute), synth->getDefaultValue (attribute));
                const auto r = test::renderNotes (mc, { synth }, { 60 }, 16);
                EXPECT_TRUE (r.finite);
                EXPECT_GT (r.peak, 0.01f) << "the note sounds";
            }
}

} // namespace synth_attribute_value_tests
