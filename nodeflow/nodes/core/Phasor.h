#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/nodes/NodeParameterList.h"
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
struct phasor_base : public polyphonic_base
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
        voices.prepare (specs);
        setFrequency (freqValue);
        setRatio (freqRatio);
    }

    void reset() noexcept
    {
        voices.forEachCurrent ([] (osc_voice_state& v) { v.uptime = 0.0; });
    }

    void handleEvent (quor::QuorEvent& e) noexcept
    {
        if (e.isNoteOn())
            setFrequency (e.getFrequency());
    }

    void process (ProcessBlockData& d) noexcept
    {
        if (d.numChannels <= 0)
            return;

        auto& v = voices.get();

        if (v.enabled == 0)
            return;

        auto* samples = d.data[0];

        for (int i = 0; i < d.numSamples; ++i)
            samples[i] = tick (v, samples[i]);
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        auto& v = voices.get();

        if (v.enabled != 0)
            frame[0] = tick (v, frame[0]);
    }

    //==============================================================================
    /** Non-finite frequencies keep the previous one; without a sample rate only the
        frequency is stored (prepare applies it). */
    void setFrequency (double f)
    {
        if (! std::isfinite (f))
            return;

        freqValue = f;

        if (sampleRate <= 0.0)
            return;

        const auto delta = f / sampleRate;
        voices.forEachCurrent ([delta] (osc_voice_state& s) { s.uptimeDelta = delta; });
    }

    void setRatio (double r)
    {
        if (! std::isfinite (r))
            return;

        freqRatio = juce::jlimit (0.001, 100.0, r);
        const auto ratio = freqRatio;
        voices.forEachCurrent ([ratio] (osc_voice_state& s) { s.multiplier = ratio; });
    }

    /** Opening the gate restarts the phase; closing it keeps it. */
    void setGate (double v)
    {
        const int on = v > 0.5 ? 1 : 0;

        voices.forEachCurrent ([on] (osc_voice_state& s) {
            if (on != 0 && s.enabled == 0)
                s.uptime = 0.0;

            s.enabled = on;
        });
    }

    void setPhase (double v)
    {
        if (std::isfinite (v))
            voices.forEachCurrent ([v] (osc_voice_state& s) { s.phase = v; });
    }

    void createParameters (ParameterDataList& list)
    {
        nodeparameters::add<&phasor_base::setGate> (list, *this, "Gate", 0.0, 1.0, 1.0, 1.0);
        nodeparameters::add<&phasor_base::setFrequency> (list, *this, "Frequency", 20.0, 20000.0, 220.0, 0.1).setSkewForCentre (1000.0);
        nodeparameters::add<&phasor_base::setRatio> (list, *this, "Freq Ratio", 1.0, 16.0, 1.0, 1.0);
        nodeparameters::add<&phasor_base::setPhase> (list, *this, "Phase", 0.0, 1.0, 0.0);
    }

    osc_voice_state& getVoiceState() noexcept { return voices.get(); }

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
    PerVoiceData<osc_voice_state, NV> voices;
    double freqValue = 220.0;
    double freqRatio = 1.0;
};

template <int NV> using phasor = phasor_base<NV, false>;
template <int NV> using phasor_fm = phasor_base<NV, true>;

} // namespace nodeflow::core
