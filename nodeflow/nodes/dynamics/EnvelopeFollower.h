#pragma once

#include "dsp_library/filters/AttackReleaseCoefficients.h"
#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/data/DisplayBufferBase.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/wrap/IllegalPoly.h"

#include <cmath>

namespace nodeflow::dynamics
{

/** The "envelope_follower" node: follows the peak level of its input (the larger
    magnitude of a frame's one or two channels) with separate attack and release times
    (each the time to cover 99 % of a step), and offers the level as its modulation
    output and display. "ProcessSignal" replaces the audio by the level.

    NV states (1 or 256), one per voice of the network it is prepared in: a polyphonic
    network's voices each follow their own signal. Blocks of one or two channels are
    followed; other channel counts pass unchanged and leave the level as it is.

    Thread contract: parameters arrive on the thread that sets them and reach the voice
    being rendered, or every voice outside rendering; processing and the modulation query
    (which also writes the display) run on the audio thread without locking or allocating.
*/
template <int NV>
struct envelope_follower : public data::display_buffer_base<1>,
                           public polyphonic_base
{
    using State = AttackReleaseCoefficients;

    static juce::Identifier getStaticId() { return "envelope_follower"; }
    static constexpr bool isPolyphonic() { return false; }
    static constexpr bool isNormalisedModulation() { return true; }

    envelope_follower() : polyphonic_base (getStaticId())
    {
        for (auto& s : states)
        {
            s.setAttack (20.0f);
            s.setRelease (50.0f);
        }
    }

    void prepare (PlaybackSpecs specs) override
    {
        display_buffer_base::prepare (specs);

        if (rb != nullptr && specs.numChannels > 0)
            rb->setRingBufferSize (specs.numChannels, rb->getLength());

        // Each voice follows its own signal (the states get the network's voice handler).
        states.prepare (specs);
        states.forEachCurrent ([&specs] (State& s) { s.setSampleRate (specs.sampleRate); });
    }

    void reset() noexcept
    {
        states.forEachCurrent ([] (State& s) { s.resetState(); });
    }

    void process (ProcessBlockData& d) noexcept
    {
        if (d.numChannels == 1 || d.numChannels == 2)
        {
            auto& s = states.get();

            for (int i = 0; i < d.numSamples; ++i)
            {
                float* frame[2] = { d.data[0] + i, d.data[d.numChannels - 1] + i };
                step (s, frame, d.numChannels);
            }
        }

        numSamplesForDisplay = d.numSamples;
    }

    template <typename FrameType>
    void processFrame (FrameType& f) noexcept
    {
        float* frame[2] = { &f[0], &f[f.size() - 1] };
        step (states.get(), frame, (int) f.size());
        numSamplesForDisplay = 1;
    }

    int handleModulation (double& value) noexcept
    {
        updateBuffer (modValue, numSamplesForDisplay);
        return takeModulationValue (modChanged, modValue, value);
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&envelope_follower::setAttack> (list, *this, 0, "Attack", 0.0, 1000.0, 0.1, 20.0, 50.0);
        addNodeParameter<&envelope_follower::setRelease> (list, *this, 1, "Release", 0.0, 1000.0, 0.1, 20.0, 50.0);
        addNodeParameter<&envelope_follower::setProcessSignal> (list, *this, 2, "ProcessSignal", 0.0, 1.0, 0.0, 0.0);
    }

    void setAttack (double ms)
    {
        states.forEachCurrent ([ms] (State& s) { s.setAttack ((float) ms); });
    }

    void setRelease (double ms)
    {
        states.forEachCurrent ([ms] (State& s) { s.setRelease ((float) ms); });
    }

    void setProcessSignal (double v) { processSignal = v > 0.5; }

    PerVoiceData<State, NV> states;
    int modChanged = 0;
    float modValue = 0.0f;
    int numSamplesForDisplay = 0;
    bool processSignal = false;

private:
    void step (State& s, float** frame, int numChannels) noexcept
    {
        float x = 0.0f;

        for (int c = 0; c < numChannels; ++c)
            if (std::isfinite (*frame[c]))
                x = juce::jmax (x, std::abs (*frame[c]));

        const float e = s.process (x);

        if (processSignal)
            for (int c = 0; c < numChannels; ++c)
                *frame[c] = e;

        modValue = e;
        modChanged = 1;
    }
};

} // namespace nodeflow::dynamics
