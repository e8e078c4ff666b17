// The smoothed-parameter nodes: the linear ramp and the low pass against numpy at the control
// rate, the mode switch and the Enabled switch, voices, bad input, and a mode switched by
// another thread while the audio thread steps the smoother.

#include "ControlTestSupport.h"

#include "node_network/nodes/control/SmoothedParameter.h"

#include <thread>

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace smoothing_test
{
template <int NV>
using Smoothed = control::smoothed_parameter_pimpl<NV, smoothers::dynamic<NV>, true>;

struct SmoothedParameters : public LibraryNodeFixture
{
    /** One processing call of 512 samples; the value the smoother produced in it. */
    float step (NodeBase& n)
    {
        processSilence (n, 512);
        return object<Smoothed<1>> (n).mod.value;
    }

    /** numpy's outputs for the mode, 44.1 kHz / 512, the time and targets set before calls. */
    juce::var reference (const juce::String& mode, double time, int calls, const std::map<int, double>& targets)
    {
        juce::DynamicObject::Ptr r (new juce::DynamicObject()), t (new juce::DynamicObject());

        for (const auto& [k, v] : targets)
            t->setProperty (juce::String (k), v);

        r->setProperty ("mode", mode);
        r->setProperty ("sampleRate", 44100.0);
        r->setProperty ("blockSize", 512);
        r->setProperty ("time", time);
        r->setProperty ("calls", calls);
        r->setProperty ("targets", t.get());
        return runNumpyReference ("control/smoothers.py", r.get());
    }
};
} // namespace smoothing_test

using namespace smoothing_test;

TEST_F (SmoothedParameters, LinearRampAndLowPassMatchNumpyAtTheControlRate)
{
    const std::map<int, double> targets { { 0, 1.0 }, { 5, 0.5 }, { 20, 0.25 }, { 21, 0.75 } };

    for (const auto* mode : { "Linear Ramp", "Low Pass" })
    {
        for (const double time : { 100.0, 37.3, 0.0 })
        {
            SCOPED_TRACE (juce::String (mode) + " " + juce::String (time));
            constexpr int calls = 60;
            const auto ref = reference (mode, time, calls, targets);
            const auto expected = toDoubles (ref["outputs"]);
            ASSERT_EQ ((int) expected.size(), calls);

            auto* n = create ("control.smoothed_parameter");
            n->setNodePropertyValue ("Mode", mode);
            set (*n, "SmoothingTime", time);
            step (*n); // the switch to the mode happens here, at a value of 0

            for (int k = 0; k < calls; ++k)
            {
                if (auto it = targets.find (k); it != targets.end())
                    set (*n, "Value", it->second);

                EXPECT_NEAR (step (*n), expected[(size_t) k], 1.0e-6) << "call " << k;
            }
        }
    }

    // The named case: 100 ms at 44.1 kHz in blocks of 512 is 8.61, so 9 steps.
    EXPECT_EQ ((int) reference ("Linear Ramp", 100.0, 1, {})["steps"], 9);
    auto* n = create ("control.smoothed_parameter");
    set (*n, "Value", 1.0);
    EXPECT_EQ (step (*n), 0.0f) << "the first step reports the old value";

    for (int k = 1; k < 9; ++k)
        EXPECT_LT (step (*n), 1.0f);

    EXPECT_EQ (step (*n), 1.0f);

    // A second value during a ramp restarts it from where it is, with all nine steps.
    set (*n, "Value", 0.0);
    step (*n);
    step (*n);
    step (*n);
    const auto from = (float) object<Smoothed<1>> (*n).smoother.rampSmoother.state.get().value;
    EXPECT_GT (from, 0.0f);
    set (*n, "Value", 1.0);
    EXPECT_EQ (step (*n), from);
    int numSteps = 1;

    while (step (*n) != 1.0f && numSteps < 20)
        ++numSteps;

    EXPECT_EQ (numSteps, 9);
}

TEST_F (SmoothedParameters, TheLowPassStopsWithinAThousandthAndThenGivesTheTarget)
{
    auto* n = create ("control.smoothed_parameter");
    n->setNodePropertyValue ("Mode", "Low Pass");
    step (*n);
    set (*n, "Value", 1.0);

    float y = 0.0f;
    int calls = 0;

    while (! (std::abs (y - 1.0f) < 0.001f) && calls < 1000)
    {
        y = step (*n);
        ++calls;
    }

    ASSERT_LT (calls, 1000);
    EXPECT_NE (y, 1.0f);
    EXPECT_EQ (step (*n), 1.0f);
    EXPECT_EQ (step (*n), 1.0f);
}

TEST_F (SmoothedParameters, ModeSwitchesJumpToTheTargetAndEnabledFreezesThenJumps)
{
    auto* n = create ("control.smoothed_parameter");
    set (*n, "Value", 1.0);
    step (*n);
    const auto midRamp = step (*n);
    EXPECT_GT (midRamp, 0.0f);
    EXPECT_LT (midRamp, 1.0f);

    // Published now, taken at the next step: the new smoother starts at the target.
    n->setNodePropertyValue ("Mode", "Low Pass");
    EXPECT_EQ (object<Smoothed<1>> (*n).smoother.pendingMode.load(), 2);
    EXPECT_EQ (step (*n), 1.0f);

    n->setNodePropertyValue ("Mode", "NoSmoothing");
    set (*n, "Value", 0.2);
    EXPECT_FLOAT_EQ (step (*n), 0.2f);

    // Unknown texts are the linear ramp: nine steps again.
    for (const auto& text : { juce::String(), juce::String::repeatedString ("L", 10000) })
    {
        n->setNodePropertyValue ("Mode", text);
        step (*n);
        set (*n, "Value", 1.0);
        int numSteps = 0;

        while (step (*n) != 1.0f && numSteps < 20)
            ++numSteps;

        EXPECT_EQ (numSteps, 9);
        set (*n, "Value", 0.2);
        step (*n);
        step (*n);
        n->setNodePropertyValue ("Mode", "NoSmoothing");
        step (*n);
    }

    // Enabled 0: the output stays while targets arrive; Enabled 1: it jumps to the last.
    n->setNodePropertyValue ("Mode", "Linear Ramp");
    step (*n);
    const auto frozen = step (*n);
    set (*n, "Enabled", 0.0);
    set (*n, "Value", 1.0);

    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (step (*n), frozen);

    set (*n, "Enabled", 1.0);
    EXPECT_EQ (step (*n), 1.0f);
}

TEST_F (SmoothedParameters, VoicesKeepTheirOwnRampButShareTheUnsmoothedValue)
{
    auto* n = create ("control.smoothed_parameter", true);
    ASSERT_TRUE (opaque (*n).isPolyphonic);
    auto& handler = network->getVoiceIndexHandler();
    auto& smoother = object<Smoothed<256>> (*n).smoother;

    const auto stepVoice = [&] (int voice) {
        handler.setVoiceIndex (voice);
        processSilence (*n, 512);
        handler.setVoiceIndex (-1);
        return smoother.value.load();
    };

    // A value set while voice 3 renders starts a ramp for voice 3 only.
    handler.setVoiceIndex (3);
    set (*n, "Value", 1.0);
    handler.setVoiceIndex (-1);
    stepVoice (3);
    EXPECT_GT (stepVoice (3), 0.0f);
    EXPECT_EQ (stepVoice (4), 0.0f);

    // "NoSmoothing" has one value for all voices.
    n->setNodePropertyValue ("Mode", "NoSmoothing");
    stepVoice (3);
    handler.setVoiceIndex (3);
    set (*n, "Value", 0.4);
    handler.setVoiceIndex (-1);
    EXPECT_FLOAT_EQ (stepVoice (4), 0.4f);
}

TEST_F (SmoothedParameters, TheUnscaledNodeListsItsValueAsRawAndBadInputChangesNothing)
{
    auto* scaled = create ("control.smoothed_parameter");
    EXPECT_TRUE (opaque (*scaled).isNormalisedModulation);
    EXPECT_FALSE (NodePropertyRegistry::get()->isUnscaledParameter ("smoothed_parameter", "Value"));

    auto* n = create ("control.smoothed_parameter_unscaled");
    EXPECT_FALSE (opaque (*n).isNormalisedModulation);
    EXPECT_TRUE (NodePropertyRegistry::get()->isUnscaledParameter ("smoothed_parameter_unscaled", "Value"));
    EXPECT_EQ (NodePropertyRegistry::get()->getModeNamespace ("smoothed_parameter_unscaled"), "smoothers");

    auto& sink = listen (*n);
    n->setNodePropertyValue ("Mode", "NoSmoothing");
    set (*n, "Value", 0.3);
    processSilence (*n, 512);
    EXPECT_EQ (sink.take(), std::vector<double> ({ (double) 0.3f }));

    for (const auto* mode : { "NoSmoothing", "Linear Ramp", "Low Pass" })
    {
        n->setNodePropertyValue ("Mode", mode);

        for (const auto* name : { "Value", "SmoothingTime", "Enabled" })
        {
            for (auto v : getBadParameterValues())
            {
                set (*n, name, v);
                processSilence (*n, 512);
            }
        }

        set (*n, "Enabled", 1.0);
        set (*n, "SmoothingTime", 100.0);
        set (*n, "Value", 0.6);

        for (int k = 0; k < 400; ++k)
            processSilence (*n, 512);

        auto& object = LibraryNodeFixture::object<control::smoothed_parameter_pimpl<1, smoothers::dynamic<1>, false>> (*n);
        EXPECT_NEAR (object.mod.value, 0.6f, 1.0e-3) << mode;
    }
}

TEST_F (SmoothedParameters, AModeChangedByAnotherThreadIsTakenBetweenSteps)
{
    auto* n = create ("control.smoothed_parameter");
    auto& smoother = object<Smoothed<1>> (*n).smoother;
    std::atomic<int> switches { 0 };
    std::atomic<bool> stop { false };

    // The editing side publishes mode changes (as the property's callback does); the audio
    // side sets targets (as a connection inside the block does) and steps.
    std::thread editor ([&] {
        for (int k = 0; k < 3000; ++k)
        {
            smoother.setMode (k % 3);
            switches.store (k + 1);
        }

        stop.store (true);
    });

    int steps = 0;

    while (! stop.load() || steps == 0)
    {
        smoother.set ((double) (steps % 7) / 7.0);
        const auto y = smoother.advance();
        EXPECT_TRUE (std::isfinite (y));
        ++steps;
    }

    editor.join();
    EXPECT_EQ (switches.load(), 3000);

    // The last published mode (3000 - 1 = 2999, "Low Pass") is in use after the next step.
    smoother.advance();
    EXPECT_EQ (&smoother.getActiveSmoother(), &smoother.lowPassSmoother);
}
