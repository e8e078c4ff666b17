#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/core/OscillatorCore.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/events/QuorEvent.h"

#include <cmath>

namespace nodeflow::core
{

/** The naive ramp oscillators "phasor" (UseFM = false) and "phasor_fm" (UseFM = true): a
    ramp from 0 to 1 per period that replaces channel 0 (blocks) or the first sample of a
    frame. phasor_fm advances its phase by increment x (1 + input), so an input of -1 holds
    the phase and +1 doubles the frequency. A note-on sets the voice's frequency. Phases wrap
    at one period; non-finite input samples count as 0.

    Thread contract: as the oscillator (parameters from any thread write the affected
    voices' records; processing, events and reset on the audio thread). */
template <int NV, bool UseFM>
struct phasor_base : public polyphonic_base,
                     public note_voices<phasor_base<NV, UseFM>, NV>
{
    phasor_base() : polyphonic_base (getStaticId())
    {
        NodePropertyRegistry::get()->addNodeIdToProperty (getStaticId().toString(), "IsProcessingQuorEvent");
    }

    static juce::Identifier getStaticId() { static const juce::Identifier id (UseFM ? "phasor_fm" : "phasor"); return id; }

    static juce::String getDescription()
    {
        return UseFM ? "A ramp oscillator with FM modulation from the input signal"
                     : "A oscillator that creates a naive ramp from 0...1";
    }

    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isProcessingQuorEvent() { return true; }

    void prepare (PlaybackSpecs specs)
    {
        sampleRate = specs.sampleRate;
        this->voices.prepare (specs);
        setFrequency (freqValue);
        setRatio (freqRatio);
    }

    void process (ProcessBlockData& d) noexcept
    {
        auto& v = this->voices.get();
        replaceFirstChannel (v, d, [this, &v] (float x) { return tick (v, x); });
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        auto& v = this->voices.get();
        replaceFirstChannel (v, frame, [this, &v] (float x) { return tick (v, x); });
    }

    //==============================================================================
    /** The frequency as keepFrequency takes it; the increment counts periods. */
    void setFrequency (double f)
    {
        const auto delta = keepFrequency (f, freqValue, sampleRate);

        if (! delta)
            return;

        this->voices.forEachCurrent ([d = *delta] (osc_voice_state& s) { s.uptimeDelta = d; });
    }

    void setRatio (double r)
    {
        if (! std::isfinite (r))
            return;

        freqRatio = juce::jlimit (0.001, 100.0, r);
        const auto ratio = freqRatio;
        this->voices.forEachCurrent ([ratio] (osc_voice_state& s) { s.multiplier = ratio; });
    }

    void setGate (double v)
    {
        this->voices.forEachCurrent ([open = v > 0.5] (osc_voice_state& s) { setVoiceGate (s, open); });
    }

    void setPhase (double v)
    {
        if (std::isfinite (v))
            this->voices.forEachCurrent ([v] (osc_voice_state& s) { s.phase = v; });
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&phasor_base::setGate> (list, *this, "Gate", 0.0, 1.0, 1.0, 1.0);
        addNodeParameter<&phasor_base::setFrequency> (list, *this, "Frequency", 20.0, 20000.0, 220.0, 0.1).setSkewForCentre (1000.0);
        addNodeParameter<&phasor_base::setRatio> (list, *this, "Freq Ratio", 1.0, 16.0, 1.0, 1.0);
        addNodeParameter<&phasor_base::setPhase> (list, *this, "Phase", 0.0, 1.0, 0.0);
    }


private:
    float tick (osc_voice_state& v, float input) noexcept
    {
        const auto out = fractionalPart (v.uptime + v.phase);
        auto advance = v.multiplier * v.uptimeDelta;

        if constexpr (UseFM)
            advance *= 1.0 + (std::isfinite (input) ? (double) input : 0.0);
        else
            juce::ignoreUnused (input);

        v.uptime = wrapPhase (v.uptime + advance, 1.0);
        return (float) out;
    }

    double sampleRate = 44100.0;
    double freqValue = 220.0;
    double freqRatio = 1.0;
};

template <int NV> using phasor = phasor_base<NV, false>;
template <int NV> using phasor_fm = phasor_base<NV, true>;

} // namespace nodeflow::core
