#pragma once

#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/nodes/core/LinearRamp.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/wrap/IllegalPoly.h"

#include <cmath>

namespace nodeflow::core
{

/** "core.gain": multiplies the signal by a gain in decibels ("Gain", -100 .. 0 dB, exactly
    silent at -100), ramped linearly over "Smoothing" milliseconds; every reset (a voice
    start in a polyphonic network) ramps from "ResetValue" to the gain.

    Per voice (NV = 1 or 256) a linear ramp in single precision. Parameter changes reach
    every voice outside a voice's rendering and the rendering voice inside it.

    Threads: processing on the audio thread; parameter callbacks on any thread, writing the
    ramps without a lock (whole 32-bit fields; a change takes effect at the next sample).
    Nothing allocates.
*/
template <int NV>
class gain : public polyphonic_base
{
public:
    static constexpr bool isPolyphonic() { return NV > 1; }
    static const char* getDescription() { return "A gain module with decibel range and parameter smoothing"; }

    gain() : polyphonic_base (juce::Identifier ("gain")) {}

    /** One voice's ramp. */
    using Ramp = LinearRamp;

    void prepare (PlaybackSpecs specs)
    {
        sampleRate = specs.sampleRate;
        ramps.prepare (specs);
        setSmoothing (smoothingTime);
    }

    /** Restarts the ramp of the addressed voices from the reset value towards the gain;
        nothing before a sample rate is known. */
    void reset() noexcept
    {
        if (sampleRate == 0.0)
            return;

        ramps.forEachCurrent ([this] (Ramp& r) {
            r.current = r.target = (float) resetValue;
            r.step = 0.0f;
            r.stepsLeft = 0;
            r.rampTo ((float) gainValue);
        });
    }

    void process (ProcessBlockData& d) noexcept
    {
        auto& r = ramps.get();

        if (r.stepsLeft < 1)
        {
            for (int c = 0; c < d.numChannels; ++c)
                juce::FloatVectorOperations::multiply (d.data[c], r.current, d.numSamples);

            return;
        }

        // While ramping: one ramp value per frame, for any channel count.
        for (int i = 0; i < d.numSamples; ++i)
        {
            const auto v = r.next();

            for (int c = 0; c < d.numChannels; ++c)
                d.data[c][i] *= v;
        }
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        const auto v = ramps.get().next();

        for (auto& s : frame)
            s *= v;
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&gain::setGain> (list, *this, "Gain", -100.0, 0.0, 0.0, 0.1).setSkewForCentre (-12.0);
        addNodeParameter<&gain::setSmoothing> (list, *this, "Smoothing", 0.0, 1000.0, 20.0, 0.1).setSkewForCentre (100.0);
        addNodeParameter<&gain::setResetValue> (list, *this, "ResetValue", -100.0, 0.0, 0.0, 0.1).setSkewForCentre (-12.0);
    }

    void setGain (double dB)
    {
        if (! isUsableParameterValue (dB))
            return;

        gainValue = juce::Decibels::decibelsToGain (dB, -100.0);
        const auto g = (float) gainValue;

        if (! std::isfinite (g))
            return;

        ramps.forEachCurrent ([g] (Ramp& r) { r.rampTo (g); });
    }

    /** Milliseconds; the step count is the nearest whole number of samples (ties to even). */
    void setSmoothing (double ms)
    {
        if (! isUsableParameterValue (ms) || ms < 0.0)
            return;

        smoothingTime = ms;

        if (! (sampleRate > 0.0))
            return;

        const auto steps = (int) std::nearbyint (juce::jmin (ms / (1000.0 / sampleRate), (double) maxSteps));
        const auto factor = steps > 0 ? 1.0f / (float) steps : 0.0f;

        ramps.forEachCurrent ([&] (Ramp& r) {
            r.numSteps = steps;
            r.stepFactor = factor;
        });
    }

    void setResetValue (double dB)
    {
        if (isUsableParameterValue (dB))
            resetValue = juce::Decibels::decibelsToGain (dB, -100.0);
    }

    /** The ramp of the voice the calling thread acts on (tests). */
    const Ramp& getRamp() noexcept { return ramps.get(); }

    static constexpr int maxSteps = 1 << 28;

private:
    double gainValue = 1.0;
    double sampleRate = 0.0;
    double smoothingTime = 20.0;
    double resetValue = 0.0;
    PerVoiceData<Ramp, NV> ramps;
};

} // namespace nodeflow::core
