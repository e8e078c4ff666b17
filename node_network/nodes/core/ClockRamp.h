#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/data/DisplayBufferBase.h"
#include "node_network/nodes/TempoRegistration.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/clock/TempoTable.h"

#include <atomic>
#include <cmath>

namespace nodeflow::core
{

/** "clock_ramp": a ramp from 0 to 1 per Tempo x Multiplier note length, locked to the host's
    tempo and play position. "Synced" keeps the ramp a function of the host position (it
    jumps with a tempo change); "Continuous" bends it from where it is. While the transport
    is stopped the output is the last value ("Current"), 0 ("Zero") or 1 ("One"). The value
    is reported on every modulation query, written to the display buffer, and added to
    channel 0 when AddToSignal is "Yes".

    One clock for all voices. The per-sample step follows the sample rate of every
    preparation.

    Thread contract: the tempo listener callbacks come from the network's tempo relay (audio
    thread; the first ones on the preparing thread); parameters from any thread; processing
    and the modulation query on the audio thread. No lock; display writes never wait. */
template <int NV>
struct clock_ramp : public polyphonic_base,
                    public data::display_buffer_base<1>,
                    public quor::TempoListener
{
    static constexpr int NumDisplayBuffers = 1;

    clock_ramp() : polyphonic_base (getStaticId())
    {
        auto r = NodePropertyRegistry::get();
        r->addNodeIdToProperty (getStaticId().toString(), "IsProcessingQuorEvent");
        r->addNodeIdToProperty (getStaticId().toString(), "UseRingBuffer");
    }

    ~clock_ramp() override { registration.unregister(); }

    static juce::Identifier getStaticId() { static const juce::Identifier id ("clock_ramp"); return id; }
    static juce::String getDescription() { return "Creates a ramp signal that is synced to the QUOR clock"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isNormalisedModulation() { return true; }

    void prepare (PlaybackSpecs specs) override
    {
        display_buffer_base::prepare (specs);

        if (specs.sampleRate > 0.0)
            sampleRate.store (specs.sampleRate);

        registration.prepare (specs);
        recompute();
    }

    void reset() noexcept { values[0] = 0.0f; }

    void process (ProcessBlockData& d) noexcept
    {
        if (d.numChannels > 0)
        {
            const auto gain = addToSignal.load (std::memory_order_relaxed);
            auto* samples = d.data[0];

            for (int i = 0; i < d.numSamples; ++i)
                samples[i] += tick() * gain;
        }
        else
        {
            for (int i = 0; i < d.numSamples; ++i)
                tick();
        }

        updateBuffer (getOutput(), d.numSamples);
    }

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        frame[0] += tick() * addToSignal.load (std::memory_order_relaxed);
        updateBuffer (getOutput(), 1);
    }

    int handleModulation (double& value) noexcept
    {
        value = (double) getOutput();
        return 1;
    }

    //==============================================================================
    void tempoChanged (double newTempo) override
    {
        if (std::isfinite (newTempo) && newTempo >= 0.0)
        {
            bpm.store (newTempo);
            recompute();
        }
    }

    void onTransportChange (bool isPlaying, double ppqPosition) override
    {
        const bool started = isPlaying && ! playing.load();
        playing.store (isPlaying);

        if (started)
            onResync (ppqPosition);
    }

    void onResync (double ppqPosition) override
    {
        if (std::isfinite (ppqPosition))
            ppqOffset = ppqPosition;

        position = 0.0;
    }

    void setTempo (double v)
    {
        if (! std::isfinite (v))
            return;

        tempoIndex.store (nodeparameters::toIndex (v, 0, quor::TempoTable::numTempos));
        recompute();
    }

    void setMultiplier (double v)
    {
        if (! std::isfinite (v))
            return;

        multiplier.store (v);
        recompute();
    }

    void setAddToSignal (double v) { addToSignal.store (v > 0.5 ? 1.0f : 0.0f); }
    void setUpdateMode (double v) { continuous.store (v < 0.5); }
    void setInactive (double v) { inactiveMode.store (std::isfinite (v) ? nodeparameters::toIndex (v, 0, 2) : 0); }

    void createParameters (ParameterDataList& list)
    {
        addNodeChoiceParameter<&clock_ramp::setTempo> (list, *this, "Tempo", quor::TempoTable::getTempoNames(), 5.0);
        addNodeParameter<&clock_ramp::setMultiplier> (list, *this, "Multiplier", 1.0, 16.0, 1.0, 1.0);
        addNodeChoiceParameter<&clock_ramp::setAddToSignal> (list, *this, "AddToSignal", { "No", "Yes" }, 0.0);
        addNodeChoiceParameter<&clock_ramp::setUpdateMode> (list, *this, "UpdateMode", { "Continuous", "Synced" }, 1.0);
        addNodeChoiceParameter<&clock_ramp::setInactive> (list, *this, "Inactive", { "Current", "Zero", "One" }, 0.0);
    }

    /** The value a query or the display gets: the ramp while playing, else the Inactive
        choice. */
    float getOutput() const noexcept
    {
        return playing.load (std::memory_order_relaxed) ? values[0] : values[(size_t) inactiveMode.load (std::memory_order_relaxed)];
    }

    double getQuarterDelta() const noexcept { return quarterDelta.load(); }

private:
    /** quarters per sample and 1 / length from the tempo (0 bpm counts 120), the rate, the
        note value and the multiplier. */
    void recompute() noexcept
    {
        const auto b = quor::TempoTable::sanitiseBpm (bpm.load());
        quarterDelta.store (1.0 / (60.0 / b * 1.0 * sampleRate.load()));

        const auto length = (double) quor::TempoTable::getTempoFactor (tempoIndex.load()) * multiplier.load();
        lengthInverse.store (length != 0.0 ? 1.0 / length : 1.0);
    }

    float tick() noexcept
    {
        if (! playing.load (std::memory_order_relaxed))
            return values[(size_t) inactiveMode.load (std::memory_order_relaxed)];

        const auto inverse = lengthInverse.load (std::memory_order_relaxed);
        const auto delta = quarterDelta.load (std::memory_order_relaxed);

        if (continuous.load (std::memory_order_relaxed))
        {
            position += inverse * delta;
            const auto y = position + inverse * ppqOffset;
            values[0] = std::fmod ((float) y, 1.0f);
        }
        else
        {
            position += delta;
            const auto y = (float) (position + ppqOffset) * (float) inverse;
            values[0] = std::fmod (y, 1.0f);
        }

        return values[0];
    }

    std::atomic<double> bpm { 120.0 };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<float> addToSignal { 0.0f };

    float values[3] = { 0.0f, 0.0f, 1.0f };
    std::atomic<bool> playing { false };
    std::atomic<bool> continuous { false };
    std::atomic<double> quarterDelta { 0.0 };
    double position = 0.0;  // audio thread (and the relay's callbacks, which it runs)
    double ppqOffset = 0.0;
    std::atomic<int> tempoIndex { 0 };
    std::atomic<double> multiplier { 1.0 };
    std::atomic<int> inactiveMode { 0 };
    std::atomic<double> lengthInverse { 1.0 };

    TempoRegistration registration { *this };
};

} // namespace nodeflow::core
