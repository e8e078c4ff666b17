// A synth's own attributes (Gain, Balance, VoiceLimit, KillFadeTime) set to a value that is no
// finite number, as a script's Synth.setAttribute or a module reference passes it on (0 / 0 from
// a knob), take the attribute's default, as a restored tree's do, for every kind of synth: a
// NaN gain was stored as it came and every sample the synth played was NaN until the gain was
// set again.
#include "core/processors/ModuleCreation.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ModulatorSynthChain.h"
#include "core/tests/SynthTestProcessors.h" // startEngineRunning
#include "modules/ModuleTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace synth_attribute_value_tests
{
using namespace quor;

/** The peak of a held note through the synth, rendered on a thread of its own as the host's
    audio thread renders it; infinity when a sample is no finite number. */
float peakOfANote (MainController& mc, ModulatorSynth& synth)
{
    test::startEngineRunning (mc);
    float peak = 0.0f;

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);

        for (int block = 0; block < 16; ++block)
        {
            buffer.clear();
            QuorEventBuffer events;

            if (block == 0)
            {
                QuorEvent on (QuorEvent::Type::NoteOn, 60, 100, 1);
                mc.getEventIdHandler().assignEventId (on);
                events.addEvent (on);
            }

            {
                const juce::ScopedLock sl (mc.getAudioLockSection());
                synth.renderNextBlock (buffer, events);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto s = buffer.getSample (c, i);
                    peak = std::isfinite (s) ? juce::jmax (peak, std::abs (s)) : std::numeric_limits<float>::infinity();
                }
        }
    });

    audio.join();
    return peak;
}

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
                const auto peak = peakOfANote (mc, *synth);
                EXPECT_TRUE (std::isfinite (peak));
                EXPECT_GT (peak, 0.01f) << "the note sounds";
            }
}

} // namespace synth_attribute_value_tests
