#pragma once

#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/core/PlaybackSpecs.h"
#include "tools/events/QuorEvent.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <optional>

namespace nodeflow::core
{

/** The per-voice record of the oscillators and the ramp. Units: the tone oscillator and fm
    count uptime in positions of the 2048-entry sine table (one period = 2048), the phasors
    and the ramp in periods (one period = 1).

    A plain value; the node that owns it states who writes it. */
struct osc_voice_state
{
    double uptime = 0.0;      // phase accumulator
    double uptimeDelta = 0.0; // increment per sample at ratio 1
    double multiplier = 1.0;  // frequency ratio
    double phase = 0.0;       // phase offset, in the units of uptime
    float gain = 1.0f;
    int enabled = 1;          // gate; 0 stops the voice
};

/** One period of a sine in 2048 floats, sin(i pi / 1024), shared by every oscillator and fm
    node of the process: reach it through SharedSineTable, which builds it for the first
    holder and deletes it with the last (under JUCE's spin lock, on the thread that makes or
    destroys the node). Read-only once built; any thread reads it. */
struct SineTable
{
    static constexpr int size = 2048;
    static constexpr int mask = size - 1;

    SineTable()
    {
        for (int i = 0; i < size; ++i)
            data[(size_t) i] = (float) std::sin ((double) i * juce::MathConstants<double>::pi / 1024.0);
    }

    /** Linear interpolation at table position x (0 <= x < 2 * size: callers wrap their
        phases), the index masked into the table. */
    double lookup (double x) const noexcept
    {
        const auto i = (int) x;
        const auto f = x - (double) i;
        return (1.0 - f) * (double) data[(size_t) (i & mask)] + f * (double) data[(size_t) ((i + 1) & mask)];
    }

    std::array<float, size> data {};
};

using SharedSineTable = juce::SharedResourcePointer<SineTable>;

/** x wrapped into 0 .. period. The phases of the oscillators wrap here, so that they never
    grow towards the precision limit or an int overflow; the output is the same, as every
    waveform is periodic. A phase that is not finite (an infinite increment) restarts at 0. */
inline double wrapPhase (double x, double period) noexcept
{
    if (x >= 0.0 && x < period)
        return x;

    x -= period * std::floor (x / period);
    return (x >= 0.0 && x < period) ? x : 0.0; // NaN, or the rounding of floor left x at period
}

/** The frequency rule of the oscillators and phasors: a frequency that is not finite keeps
    the previous one; a finite one is stored in `frequency`, and with a known sample rate the
    result is the increment per sample in periods (none before a sample rate is known:
    prepare applies the stored frequency). */
inline std::optional<double> keepFrequency (double f, double& frequency, double sampleRate) noexcept
{
    if (! std::isfinite (f))
        return std::nullopt;

    frequency = f;

    if (sampleRate <= 0.0)
        return std::nullopt;

    return f / sampleRate;
}

/** The gate rule of the oscillators and phasors: opening a closed gate restarts the phase,
    closing it keeps the phase. */
inline void setVoiceGate (osc_voice_state& v, bool open) noexcept
{
    if (open && v.enabled == 0)
        v.uptime = 0.0;

    v.enabled = open ? 1 : 0;
}

/** The processing of the generators that replace their input (phasors, fm): while the voice
    is enabled, each sample of channel 0 of the block (the first sample of a frame) becomes
    tick (input); further channels pass unchanged. */
template <typename Tick>
void replaceFirstChannel (const osc_voice_state& v, ProcessBlockData& d, Tick&& tick) noexcept
{
    if (d.numChannels <= 0 || v.enabled == 0)
        return;

    auto* samples = d.data[0];

    for (int i = 0; i < d.numSamples; ++i)
        samples[i] = tick (samples[i]);
}

template <size_t C, typename Tick>
void replaceFirstChannel (const osc_voice_state& v, std::array<float, C>& frame, Tick&& tick) noexcept
{
    if (v.enabled != 0)
        frame[0] = tick (frame[0]);
}

/** The voice records of the generators that follow notes (oscillator, phasors, fm): a reset
    restarts the affected voices' phases, a note-on hands the note's frequency to the
    generator's own setFrequency (for the voice it belongs to). */
template <typename Generator, int NV>
struct note_voices
{
    void reset() noexcept
    {
        voices.forEachCurrent ([] (osc_voice_state& v) { v.uptime = 0.0; });
    }

    void handleEvent (quor::QuorEvent& e) noexcept
    {
        if (e.isNoteOn())
            static_cast<Generator*> (this)->setFrequency (e.getFrequency());
    }

    /** The record of the voice the calling thread acts on (tests). */
    osc_voice_state& getVoiceState() noexcept { return voices.get(); }

    PerVoiceData<osc_voice_state, NV> voices;
};

/** y minus its integer part (truncated toward zero). */
inline double fractionalPart (double y) noexcept { return y - std::trunc (y); }

} // namespace nodeflow::core
