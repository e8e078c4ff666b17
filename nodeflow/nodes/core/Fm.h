#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/core/OscillatorCore.h"
#include "tools/events/QuorEvent.h"

#include <cmath>

namespace nodeflow::core
{

/** "fm": a sine operator whose phase the incoming signal pushes: per sample the table sine
    at phase + offset replaces the sample, then the phase moves by the increment x ratio and
    by input x Modulator x 102.4 table positions. Only channel 0 of a block (the first sample
    of a frame) is processed; a closed gate passes the signal on and resets the phase.

    One class with 256 voice records (the network's voice picks one). Each voice keeps its
    frequency (set by Frequency or its note-on), and every preparation turns the kept
    frequencies into increments, so a frequency that arrives before the first preparation
    takes effect there. A voice above half the sample rate is muted (writes 0) instead of
    aliasing; non-finite input samples count as 0; phases wrap at one table period.

    Thread contract: parameters from any thread write the affected voices' records (every
    voice outside voice rendering); processing, events and reset on the audio thread. */
struct fm : public note_voices<fm, 256>
{
    static constexpr int NV = 256;
    static constexpr double tableSize = 2048.0;
    static constexpr double maxIncrement = tableSize * 0.5;

    static juce::Identifier getStaticId() { static const juce::Identifier id ("fm"); return id; }
    static juce::String getDescription() { return "A FM oscillator that uses the signal input as FM source"; }
    static constexpr bool isPolyphonic() { return true; }
    static constexpr bool isProcessingQuorEvent() { return true; }

    fm()
    {
        // The gate is open from the start and the default frequency waits for a rate.
        frequencies.forEachCurrent ([] (double& f) { f = 20.0; });
    }

    void prepare (PlaybackSpecs specs)
    {
        sampleRate = specs.sampleRate;
        voices.prepare (specs);
        modGains.prepare (specs);
        frequencies.prepare (specs);
        applyFrequencies();
    }

    void process (ProcessBlockData& d) noexcept
    {
        auto& v = voices.get();
        replaceFirstChannel (v, d, [this, &v, depth = modGains.get()] (float x) { return tick (v, depth, x); });
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        auto& v = voices.get();
        replaceFirstChannel (v, frame, [this, &v, depth = modGains.get()] (float x) { return tick (v, depth, x); });
    }

    //==============================================================================
    void setFrequency (double f)
    {
        if (! std::isfinite (f))
            return;

        const auto rate = sampleRate;

        frequencies.forEachCurrent ([f] (double& stored) { stored = f; });

        if (rate > 0.0)
            voices.forEachCurrent ([f, rate] (osc_voice_state& v) { v.uptimeDelta = f / rate * tableSize; });
    }

    void setModulator (double v)
    {
        if (std::isfinite (v))
            modGains.forEachCurrent ([v] (double& g) { g = v * tableSize * 0.05; });
    }

    void setFreqMultiplier (double v)
    {
        if (std::isfinite (v))
            voices.forEachCurrent ([v] (osc_voice_state& s) { s.multiplier = v; });
    }

    /** A closing gate resets the phase. */
    void setGate (double v)
    {
        const int on = v > 0.5 ? 1 : 0;

        voices.forEachCurrent ([on] (osc_voice_state& s) {
            s.enabled = on;

            if (on == 0)
                s.uptime = 0.0;
        });
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&fm::setFrequency> (list, *this, "Frequency", 20.0, 20000.0, 20.0, 0.1).setSkewForCentre (1000.0);
        addNodeParameter<&fm::setModulator> (list, *this, "Modulator", 0.0, 1.0, 0.0);
        addNodeParameter<&fm::setFreqMultiplier> (list, *this, "FreqMultiplier", 1.0, 12.0, 1.0, 1.0);
        addNodeParameter<&fm::setGate> (list, *this, "Gate", 0.0, 1.0, 1.0, 1.0);
    }


private:
    void applyFrequencies() noexcept
    {
        if (sampleRate <= 0.0)
            return;

        auto f = frequencies.begin();

        for (auto& v : voices)
            v.uptimeDelta = *f++ / sampleRate * tableSize;
    }

    float tick (osc_voice_state& v, double depth, float input) noexcept
    {
        const auto increment = v.multiplier * v.uptimeDelta;
        const auto x = wrapPhase (v.uptime + v.phase, tableSize);
        const auto out = std::abs (increment) <= maxIncrement ? sine->lookup (x) : 0.0;
        const auto push = std::isfinite (input) ? (double) input * depth : 0.0;
        v.uptime = wrapPhase (v.uptime + increment + push, tableSize);
        return (float) out;
    }

    double sampleRate = 0.0;
    PerVoiceData<double, NV> modGains;
    PerVoiceData<double, NV> frequencies;
    SharedSineTable sine;
};

} // namespace nodeflow::core
