#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/core/OscillatorDisplayProvider.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/events/QuorEvent.h"

#include <cmath>

namespace nodeflow::core
{

/** "oscillator": a tone generator (sine from the shared table, band-limited saw, triangle
    and square, noise) whose output is added to the signal: to both channels of a stereo
    block, else to channel 0 only. A note-on sets the voice's frequency. A voice whose
    increment exceeds half a table per sample (above half the sample rate) is muted instead
    of aliasing.

    NV is 1 or 256 (one record per voice). The waveform and ratio are one per node (in the
    display record); gain, phase, gate and increment are per voice. Phases wrap at one table
    period.

    Thread contract: parameters from any thread change the affected voices' records (every
    voice outside voice rendering); processing, events and reset on the audio thread. The
    records are plain values written whole; the noise generator is this node's own. */
template <int NV>
struct oscillator : public quor::OscillatorDisplayProvider,
                    public polyphonic_base,
                    public note_voices<oscillator<NV>, NV>
{
    static constexpr int NumDisplayBuffers = 1;
    static constexpr double tableSize = 2048.0;
    static constexpr double maxIncrement = tableSize * 0.5;

    oscillator() : polyphonic_base (getStaticId())
    {
        NodePropertyRegistry::get()->addNodeIdToProperty (getStaticId().toString(), "IsProcessingQuorEvent");
    }

    static juce::Identifier getStaticId() { static const juce::Identifier id ("oscillator"); return id; }
    static juce::String getDescription() { return "A tone generator with multiple waveforms"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isProcessingQuorEvent() { return true; }

    void prepare (PlaybackSpecs specs) override
    {
        display_buffer_base::prepare (specs);
        sampleRate = specs.sampleRate;
        this->voices.prepare (specs);
        setFrequency (freqValue);
        setRatio (displayState.multiplier);
    }

    void process (ProcessBlockData& d) noexcept
    {
        if (d.numChannels <= 0 || d.numSamples <= 0)
            return;

        auto& v = this->voices.get();

        if (v.enabled == 0)
            return;

        const auto increment = v.multiplier * v.uptimeDelta;

        if (! (increment <= maxIncrement))
        {
            // Muted above half the sample rate: the phase runs on, nothing is added.
            v.uptime = wrapPhase (v.uptime + increment * (double) d.numSamples, tableSize);
            return;
        }

        float* left = d.data[0];
        float* right = d.numChannels == 2 ? d.data[1] : nullptr;

        switch (getMode())
        {
            case Sine:     render<Sine> (v, left, right, d.numSamples); break;
            case Saw:      render<Saw> (v, left, right, d.numSamples); break;
            case Triangle: render<Triangle> (v, left, right, d.numSamples); break;
            case Square:   render<Square> (v, left, right, d.numSamples); break;
            case Noise:    render<Noise> (v, left, right, d.numSamples); break;
            default:       render<numModes> (v, left, right, d.numSamples); break;
        }
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        auto& v = this->voices.get();

        if (v.enabled == 0)
            return;

        const auto s = (float) tick (v, getMode());

        for (auto& sample : frame)
            sample += s;
    }

    //==============================================================================
    void setMode (double v)
    {
        if (! std::isfinite (v))
            return;

        currentMode.store (nodeparameters::toIndex (v, -1, numModes));
        postDisplayChange();
    }

    /** The frequency as keepFrequency takes it; the increment counts table positions. */
    void setFrequency (double f)
    {
        const auto periods = keepFrequency (f, freqValue, sampleRate);

        if (! periods)
            return;

        const auto delta = *periods * tableSize;
        displayState.uptimeDelta = delta;
        this->voices.forEachCurrent ([delta] (osc_voice_state& s) { s.uptimeDelta = delta; });
    }

    void setRatio (double r)
    {
        if (! std::isfinite (r))
            return;

        const auto ratio = juce::jlimit (0.001, 100.0, r);
        displayState.multiplier = ratio;
        this->voices.forEachCurrent ([ratio] (osc_voice_state& s) { s.multiplier = ratio; });
        postDisplayChange();
    }

    void setGate (double v)
    {
        this->voices.forEachCurrent ([open = v > 0.5] (osc_voice_state& s) { setVoiceGate (s, open); });
    }

    void setPhase (double v)
    {
        if (! std::isfinite (v))
            return;

        const auto p = wrapPhase (v * tableSize, tableSize);
        displayState.phase = p;
        this->voices.forEachCurrent ([p] (osc_voice_state& s) { s.phase = p; });
        postDisplayChange();
    }

    void setGain (double v)
    {
        if (! std::isfinite (v))
            return;

        const auto g = (float) juce::jlimit (-1.0e6, 1.0e6, v);
        displayState.gain = g;
        this->voices.forEachCurrent ([g] (osc_voice_state& s) { s.gain = g; });
        postDisplayChange();
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeChoiceParameter<&oscillator::setMode> (list, *this, "Mode", getModeNames(), 0.0);
        addNodeParameter<&oscillator::setFrequency> (list, *this, "Frequency", 20.0, 20000.0, 220.0, 0.1).setSkewForCentre (1000.0);
        addNodeParameter<&oscillator::setRatio> (list, *this, "Freq Ratio", 1.0, 16.0, 1.0, 1.0);
        addNodeParameter<&oscillator::setGate> (list, *this, "Gate", 0.0, 1.0, 1.0, 1.0);
        addNodeParameter<&oscillator::setPhase> (list, *this, "Phase", 0.0, 1.0, 0.0);
        addNodeParameter<&oscillator::setGain> (list, *this, "Gain", 0.0, 1.0, 1.0);
    }

    double getSampleRate() const noexcept { return sampleRate; }
    double getFrequency() const noexcept { return freqValue; }

private:
    /** One sample of the voice (gain applied), advancing its phase. */
    double tick (osc_voice_state& v, int mode) noexcept
    {
        const auto increment = v.multiplier * v.uptimeDelta;
        const auto gain = increment <= maxIncrement ? (double) v.gain : 0.0;
        const auto x = v.uptime + v.phase;
        v.uptime = wrapPhase (v.uptime + increment, tableSize);
        return getSample (mode, x, v.uptimeDelta, *sineTable, noiseRandom) * gain;
    }

    template <int WaveMode>
    void render (osc_voice_state& v, float* left, float* right, int numSamples) noexcept
    {
        const auto increment = v.multiplier * v.uptimeDelta;
        const auto gain = (double) v.gain;
        const auto delta = v.uptimeDelta;
        const auto phase = v.phase;
        const auto& table = *sineTable;
        auto uptime = v.uptime;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto s = (float) (getSample<WaveMode> (uptime + phase, delta, table, noiseRandom) * gain);
            uptime += increment;

            if (uptime >= tableSize)
                uptime -= tableSize;
            else if (uptime < 0.0) // a negative frequency runs backwards
                uptime += tableSize;

            left[i] += s;

            if (right != nullptr)
                right[i] += s;
        }

        v.uptime = uptime;
    }

    double sampleRate = 44100.0;
    double freqValue = 220.0;
    juce::Random noiseRandom;
};

} // namespace nodeflow::core
