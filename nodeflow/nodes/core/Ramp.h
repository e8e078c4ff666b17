#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/data/DisplayBufferBase.h"
#include "nodeflow/nodes/ModValue.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/core/OscillatorCore.h"
#include "nodeflow/wrap/IllegalPoly.h"

#include <cmath>

namespace nodeflow::core
{

/** The per-voice record of the ramp: the oscillator record (uptime is the ramp value,
    uptimeDelta its increment per sample), where it restarts, its gate and the pending
    modulation value. */
struct ramp_voice_state : public osc_voice_state
{
    double loopStart = 0.0;
    bool gate = false;
    ModValue mod;
};

/** "ramp": a free-running ramp from 0 that passes 1 after PeriodTime milliseconds and then
    restarts at LoopStart. While its gate is open the ramp is added to every channel and
    its value after each block (or frame) is the node's modulation output; the display
    buffer gets the ramp value for every block, gate or not. Toggling the gate restarts at 0.

    Thread contract: parameters from any thread write the affected voices' records (every
    voice outside voice rendering); processing, reset and the modulation query on the audio
    thread; display writes never wait. */
template <int NV>
struct ramp : public data::display_buffer_base<1>,
              public polyphonic_base
{
    static constexpr int NumDisplayBuffers = 1;

    ramp() : polyphonic_base (getStaticId())
    {
        NodePropertyRegistry::get()->addNodeIdToProperty (getStaticId().toString(), "UseRingBuffer");
        setPeriodTime (periodTime);
    }

    static juce::Identifier getStaticId() { static const juce::Identifier id ("ramp"); return id; }
    static juce::String getDescription() { return "Creates a ramp signal that can be used as modulation source"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isNormalisedModulation() { return true; }

    void prepare (PlaybackSpecs specs) override
    {
        display_buffer_base::prepare (specs);
        voices.prepare (specs);
        sampleRate = specs.sampleRate;
        setPeriodTime (periodTime);
    }

    void reset() noexcept
    {
        voices.forEachCurrent ([] (ramp_voice_state& v) { v.uptime = 0.0; });
    }

    void process (ProcessBlockData& d) noexcept
    {
        auto& r = voices.get();

        if (r.gate)
        {
            auto v = r.uptime; // every channel gets the same ramp; the last one's end is kept

            for (int c = 0; c < d.numChannels; ++c)
            {
                v = r.uptime;
                auto* samples = d.data[c];

                for (int i = 0; i < d.numSamples; ++i)
                {
                    if (v > 1.0)
                        v = r.loopStart;

                    samples[i] += (float) v;
                    v += r.uptimeDelta;
                }
            }

            r.uptime = v;
            r.mod.setModValue ((float) v);
        }

        updateBuffer (r.uptime, d.numSamples);
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        auto& r = voices.get();

        if (! r.gate)
            return;

        const auto t0 = r.uptime;
        r.uptime = t0 + r.multiplier * r.uptimeDelta;
        auto v = t0 + r.phase;

        if (v > 1.0)
        {
            v = r.loopStart;
            r.uptime = r.loopStart;
        }

        for (auto& s : frame)
            s += (float) v;

        r.mod.setModValue ((float) v);
        updateBuffer (v, 1);
    }

    int handleModulation (double& value) noexcept { return voices.get().mod.getChangedValue (value); }

    //==============================================================================
    /** Only positive, finite periods count; the increment waits for a sample rate. */
    void setPeriodTime (double ms)
    {
        if (! (ms > 0.0) || ! std::isfinite (ms))
            return;

        periodTime = ms;

        if (sampleRate <= 0.0)
            return;

        const auto delta = juce::jmax (1.0e-7, 1.0 / juce::jmax (ms * 0.001, 0.00001) / sampleRate);
        voices.forEachCurrent ([delta] (ramp_voice_state& v) { v.uptimeDelta = delta; });
    }

    void setLoopStart (double v)
    {
        const auto start = nodeparameters::limit (v, 0.0, 1.0);
        voices.forEachCurrent ([start] (ramp_voice_state& r) { r.loopStart = start; });
    }

    /** A change of the gate restarts the ramp at 0. */
    void setGate (double v)
    {
        const bool on = v > 0.5;

        voices.forEachCurrent ([on] (ramp_voice_state& r) {
            if (on != r.gate)
            {
                r.gate = on;
                r.uptime = 0.0;
            }
        });
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&ramp::setPeriodTime> (list, *this, "PeriodTime", 0.1, 1000.0, 100.0, 0.1);
        addNodeParameter<&ramp::setLoopStart> (list, *this, "LoopStart", 0.0, 1.0, 0.0);
        addNodeParameter<&ramp::setGate> (list, *this, "Gate", 0.0, 1.0, 1.0);
    }

    ramp_voice_state& getVoiceState() noexcept { return voices.get(); }

private:
    double sampleRate = 44100.0;
    double periodTime = 100.0;
    PerVoiceData<ramp_voice_state, NV> voices;
};

} // namespace nodeflow::core
