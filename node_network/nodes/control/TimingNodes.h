#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "node_network/nodes/TempoRegistration.h"
#include "node_network/nodes/control/TimerModes.h"
#include "nodeflow/nodes/ModValue.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/control/ControlBases.h"
#include "nodeflow/nodes/control/DisplaySnapshot.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/clock/TempoTable.h"

#include <atomic>
#include <cmath>

namespace nodeflow::control
{

/** The per-voice state of the timer. The interval is kept in milliseconds too, so that a
    preparation converts it with the new sample rate. */
struct timer_voice_state
{
    bool active = false;
    int samplesBetweenCallbacks = 22050;
    int samplesLeft = 22050;
    ModValue mod;
    double intervalMilliseconds = 500.0;
};

/** "timer": while active, sends the value of its mode (see sigex_timer) every Interval
    milliseconds as its modulation output: at most one value per block, the overshoot
    carried into the next period so the average period is exact. Interval 0 sends a value
    every block. Reset restarts the count and sends a fresh value.

    The interval is converted to samples with the rate of the last preparation (44.1 kHz
    before the first) and again at every preparation.

    Thread contract: parameters from any thread write the affected voices' states (every
    voice outside voice rendering); processing, reset and the modulation query on the audio
    thread. The states are plain values without a lock. */
template <int NV>
struct timer : public mothernode,
               public polyphonic_base,
               public pimpl::templated_mode
{
    /** The longest count a voice keeps (an interval far past the range overflows an int). */
    static constexpr double maxSamples = 1 << 30;

    timer() : polyphonic_base (getStaticId()), pimpl::templated_mode (getStaticId(), "timer_logic")
    {
        auto r = NodePropertyRegistry::get();
        r->addNodeIdToProperty (getStaticId().toString(), "TemplateArgumentIsPolyphonic");
        r->addNodeIdToProperty (getStaticId().toString(), "IsOptionalSigexNode");
    }

    static juce::Identifier getStaticId() { return sigex_timer<NV>::getStaticId(); }
    static juce::String getDescription() { return "Create a periodic modulation signal if active"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isNormalisedModulation() { return true; }

    void initialise (NodeBase* n) { source.initialise (n); }

    void prepare (PlaybackSpecs specs)
    {
        sampleRate.store (specs.sampleRate > 0.0 ? specs.sampleRate : 44100.0);
        state.prepare (specs);
        source.prepare (specs);

        for (auto& s : state)
            s.samplesBetweenCallbacks = toSamples (s.intervalMilliseconds);
    }

    void reset() noexcept
    {
        source.reset();
        const auto v = (float) source.getTimerValue();

        state.forEachCurrent ([v] (timer_voice_state& s) {
            s.samplesLeft = s.samplesBetweenCallbacks;
            s.mod.setModValue (v);
        });
    }

    void process (ProcessBlockData& d) noexcept { advance (d.numSamples); }

    template <size_t C>
    void processFrame (std::array<float, C>&) noexcept { advance (1); }

    int handleModulation (double& value) noexcept { return state.get().mod.getChangedValue (value); }

    //==============================================================================
    /** Asks the source once (a "Toggle" flips even when nothing restarts); each affected
        voice whose state changes restarts its count and reports the value. */
    void setActive (double value)
    {
        const bool on = value > 0.5;
        const auto v = (float) source.getTimerValue();

        state.forEachCurrent ([on, v] (timer_voice_state& s) {
            if (s.active == on)
                return;

            s.active = on;
            s.samplesLeft = s.samplesBetweenCallbacks;
            s.mod.setModValue (v);
        });
    }

    /** A non-finite interval keeps the previous one. */
    void setInterval (double ms)
    {
        if (! std::isfinite (ms))
            return;

        const auto samples = toSamples (ms);

        state.forEachCurrent ([ms, samples] (timer_voice_state& s) {
            s.intervalMilliseconds = ms;
            s.samplesBetweenCallbacks = samples;
        });
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&timer::setActive> (list, *this, "Active", 0.0, 1.0, 1.0, 1.0);
        addNodeParameter<&timer::setInterval> (list, *this, "Interval", 0.0, 2000.0, 500.0, 0.1);
    }

    timer_voice_state& getVoiceState() noexcept { return state.get(); }

    sigex_timer<NV> source;

private:
    int toSamples (double ms) const noexcept
    {
        return (int) std::round (nodeparameters::limit (ms * 0.001 * sampleRate.load(), 0.0, maxSamples));
    }

    void advance (int numSamples) noexcept
    {
        auto& s = state.get();

        if (! s.active)
            return;

        s.samplesLeft -= numSamples;

        if (s.samplesLeft > 0)
            return;

        s.mod.setModValue ((float) source.getTimerValue());

        // A period shorter than the block leaves the count below 0 every block: it stops at
        // 0 (the next block sends again either way) instead of running towards an overflow.
        s.samplesLeft = juce::jmax (0, s.samplesLeft + s.samplesBetweenCallbacks);
    }

    std::atomic<double> sampleRate { 44100.0 };
    PerVoiceData<timer_voice_state, NV> state;
};

//==============================================================================
/** The base of the nodes that follow the host's clock: a tempo listener that joins the
    network's tempo relay at its first preparation (TempoRegistration) and keeps the voice
    handler of every preparation. The listener callbacks come from the relay, on the audio
    thread (the first ones on the preparing thread). */
struct clock_base : public mothernode,
                    public quor::TempoListener
{
    void prepareClock (const PlaybackSpecs& specs)
    {
        voiceHandler = specs.voiceIndex;
        registration.prepare (specs);
    }

    VoiceIndexHandler* voiceHandler = nullptr;
    TempoRegistration registration { *this };
};

/** The state of one voice of tempo_sync. */
struct tempo_sync_state
{
    double currentTempoMilliseconds = 500.0;
    double lastTempoMilliseconds = 0.0; // the last value sent
    bool enabled = false;               // synced when set
    double unsyncedTime = 0.0;
    double multiplier = 1.0;
    int tempoIndex = 8;
    double bpm = 120.0;

    /** Synced: the note value's length at the tempo (0 bpm counts 120) times the multiplier;
        else the unsynced time. */
    void recompute() noexcept
    {
        currentTempoMilliseconds = enabled ? (double) quor::TempoTable::getTempoInMilliSeconds (bpm, tempoIndex) * multiplier
                                           : unsyncedTime;
    }
};

/** What the tempo display reaches of a tempo_sync node of either voice count: a whole copy
    of voice 0's state. */
struct tempo_sync_base
{
    virtual ~tempo_sync_base() { masterReference.clear(); }
    virtual tempo_sync_state getUIData() const = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (tempo_sync_base)
};

/** "tempo_sync": sends the length of a tempo-synced note value in milliseconds (or the
    unsynced time) once after each change. The polyphonic instance reports only while a
    voice renders.

    Every change publishes a copy of voice 0's state into a DisplaySnapshot: the tempo display
    reads that on the message thread, never the states the parameter and tempo threads write. */
template <int NV>
struct tempo_sync : public clock_base,
                    public polyphonic_base,
                    public pimpl::no_mod_normalisation,
                    public tempo_sync_base
{
    tempo_sync() : polyphonic_base (getStaticId()), pimpl::no_mod_normalisation (getStaticId(), {})
    {
        NodePropertyRegistry::get()->addNodeIdToProperty (getStaticId().toString(), "IsProcessingQuorEvent");
    }

    ~tempo_sync() override { registration.unregister(); }

    static juce::Identifier getStaticId() { static const juce::Identifier id ("tempo_sync"); return id; }
    static juce::String getDescription() { return "Sends the tempo duration as modulation signal"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isNormalisedModulation() { return false; }

    void prepare (PlaybackSpecs specs)
    {
        state.prepare (specs);
        prepareClock (specs);
        display.publish ([this] { return *state.begin(); });
    }

    /** A tempo that is not a finite number at or above 0 is ignored (0 counts as 120). */
    void tempoChanged (double newTempo) override
    {
        if (std::isfinite (newTempo) && newTempo >= 0.0)
            change ([newTempo] (tempo_sync_state& s) { s.bpm = newTempo; });
    }

    int handleModulation (double& value) noexcept
    {
        if constexpr (NV > 1)
        {
            if (voiceHandler != nullptr && VoiceIndexHandler::getCurrentVoice (voiceHandler) == -1)
                return 0;
        }

        auto& s = state.get();
        const auto reported = reportIfChanged (s.lastTempoMilliseconds, s.currentTempoMilliseconds, value);

        if (reported != 0)
            display.publish ([this] { return *state.begin(); });

        return reported;
    }

    void setTempo (double v)
    {
        if (std::isfinite (v))
            change ([index = nodeparameters::toIndex (v, 0, quor::TempoTable::numTempos - 1)] (tempo_sync_state& s) { s.tempoIndex = index; });
    }

    void setMultiplier (double v)
    {
        if (std::isfinite (v))
            change ([m = nodeparameters::limit (v, 1.0, 32.0)] (tempo_sync_state& s) { s.multiplier = m; });
    }

    void setEnabled (double v)
    {
        change ([on = v > 0.5] (tempo_sync_state& s) { s.enabled = on; });
    }

    void setUnsyncedTime (double v)
    {
        if (std::isfinite (v))
            change ([v] (tempo_sync_state& s) { s.unsyncedTime = v; });
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeChoiceParameter<&tempo_sync::setTempo> (list, *this, "Tempo", quor::TempoTable::getTempoNames(), 0.0);
        addNodeParameter<&tempo_sync::setMultiplier> (list, *this, "Multiplier", 1.0, 16.0, 1.0, 1.0);
        addNodeParameter<&tempo_sync::setEnabled> (list, *this, "Enabled", 0.0, 1.0, 0.0, 1.0);
        addNodeParameter<&tempo_sync::setUnsyncedTime> (list, *this, "UnsyncedTime", 0.0, 1000.0, 200.0, 0.1);
    }

    /** The last published copy of voice 0's state (the editor's view). */
    tempo_sync_state getUIData() const override { return display.read(); }

private:
    template <typename F>
    void change (F&& f)
    {
        state.forEachCurrent ([&f] (tempo_sync_state& s) {
            f (s);
            s.recompute();
        });
        display.publish ([this] { return *state.begin(); });
    }

    PerVoiceData<tempo_sync_state, NV> state;
    control::DisplaySnapshot<tempo_sync_state> display;
};

//==============================================================================
/** "transport": sends 1 when the host starts playing and 0 when it stops (once each, per
    voice). */
template <int NV>
struct transport : public clock_base,
                   public polyphonic_base
{
    transport() : polyphonic_base (getStaticId()) {}
    ~transport() override { registration.unregister(); }

    static juce::Identifier getStaticId() { static const juce::Identifier id ("transport"); return id; }
    static juce::String getDescription() { return "Sends a modulation signal when the transport state changes"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isNormalisedModulation() { return false; }

    void prepare (PlaybackSpecs specs)
    {
        lastSent.prepare (specs);
        prepareClock (specs);
    }

    void onTransportChange (bool isPlaying, double) override { playing.store (isPlaying); }

    int handleModulation (double& value) noexcept { return reportIfChanged (lastSent.get(), playing.load(), value); }

private:
    std::atomic<bool> playing { false };
    PerVoiceData<bool, NV> lastSent { false };
};

//==============================================================================
/** "ppq": when the host starts playing (or resynchronises) sends the playback position
    inside the current musical length (Tempo x Multiplier quarters) as 0..1. */
template <int NV>
struct ppq : public clock_base,
             public polyphonic_base
{
    ppq() : polyphonic_base (getStaticId()) {}
    ~ppq() override { registration.unregister(); }

    static juce::Identifier getStaticId() { static const juce::Identifier id ("ppq"); return id; }
    static juce::String getDescription() { return "Sends a modulation signal with the playback position in quarters when the clock starts."; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isNormalisedModulation() { return false; }

    void prepare (PlaybackSpecs specs)
    {
        lastSent.prepare (specs);
        prepareClock (specs);
    }

    void onTransportChange (bool isPlaying, double position) override
    {
        if (isPlaying)
            onResync (position);
    }

    void onResync (double position) override
    {
        if (! std::isfinite (position))
            return;

        lastPpqPosition.store (position);
        updateValue();
    }

    int handleModulation (double& v) noexcept { return reportIfChanged (lastSent.get(), value.load(), v); }

    /** Indices past the table use the quarter note's length. */
    void setTempo (double v)
    {
        if (! std::isfinite (v))
            return;

        tempoIndex.store (nodeparameters::toIndex (v, 0, quor::TempoTable::numTempos));
        updateLength();
    }

    void setMultiplier (double v)
    {
        if (! std::isfinite (v))
            return;

        multiplier.store (nodeparameters::limit (v, 1.0, 64.0));
        updateLength();
    }

    void createParameters (ParameterDataList& list)
    {
        addNodeChoiceParameter<&ppq::setTempo> (list, *this, "Tempo", quor::TempoTable::getTempoNames(), 0.0);
        addNodeParameter<&ppq::setMultiplier> (list, *this, "Multiplier", 1.0, 16.0, 1.0, 1.0);
    }

private:
    void updateLength()
    {
        const auto length = (double) quor::TempoTable::getTempoFactor (tempoIndex.load()) * multiplier.load();
        lengthInQuarters.store (length == 0.0 ? 1.0 : length);
        updateValue();
    }

    void updateValue()
    {
        const auto length = lengthInQuarters.load();
        value.store (std::fmod (lastPpqPosition.load(), length) / length);
    }

    std::atomic<double> value { 0.0 };
    PerVoiceData<double, NV> lastSent { 0.0 };
    std::atomic<double> lastPpqPosition { 0.0 };
    std::atomic<int> tempoIndex { 0 };
    std::atomic<double> multiplier { 0.0 };
    std::atomic<double> lengthInQuarters { 1.0 };
};

} // namespace nodeflow::control
