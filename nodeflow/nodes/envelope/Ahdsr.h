#pragma once

#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/envelope/AhdsrBase.h"
#include "nodeflow/nodes/envelope/EnvelopeBase.h"

#include <cmath>

namespace nodeflow::envelope
{

/** The "ahdsr" node: the AHDSR envelope of NV voices (1 or 256) that multiplies the audio
    passing through it (a mono block per sample, wider blocks frame by frame over their
    first two channels; further channels untouched) and sends its value and gate to
    outputs 0 and 1 (ParameterType, the network's output list).

    Parameters, in ms and gains: "Attack", "AttackLevel", "Hold", "Decay", "Sustain",
    "Release", "AttackCurve", "Retrigger" (the monophonic instance restarts the attack on
    every NoteOn), "Gate". The node keeps the core's voice factors at 0.5 and hands the
    voices twice each time, so the times are the parameter values; Sustain is the voices'
    sustain factor over a base sustain of 1. The display buffer holds the nine display
    values (levels in dB) and gets the rendered voice's stage position about 30 times a
    second.

    Thread contract: parameters arrive on the thread that sets them and reach the voice
    being rendered, or every voice outside rendering (PerVoiceData); processing, events
    and the outputs run on the audio thread. Nothing allocates or locks; display events
    go through the ring buffer's event channel, which never blocks.
*/
template <int NV, typename ParameterType>
struct ahdsr : public pimpl::envelope_base<ParameterType>,
               public pimpl::ahdsr_base
{
    using State = pimpl::ahdsr_base::state_base;

    static juce::Identifier getStaticId() { return "ahdsr"; }
    static const char* getDescription() { return "The AHDSR envelope from QUOR"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isProcessingQuorEvent() { return true; }
    static constexpr bool isNormalisedModulation() { return false; }

    static constexpr double displayRefreshRate = 30.0;

    ahdsr() : pimpl::envelope_base<ParameterType> (getStaticId())
    {
        for (auto& s : states)
        {
            s.owner = this;
            s.modAttack = 0.5f;
            s.modDecay = 0.5f;
            s.modRelease = 0.5f;
        }
    }

    void initialise (NodeBase* n) override { pimpl::envelope_base<ParameterType>::initialise (n); }

    void prepare (PlaybackSpecs specs) override
    {
        display_buffer_base::prepare (specs);
        states.prepare (specs);
        setSampleRate (specs.sampleRate);

        // The display period is a whole number of blocks (about 1/30 s), counted in samples.
        if (specs.blockSize > 0 && specs.sampleRate > 0.0)
        {
            const int blocks = juce::jmax (1, juce::roundToInt (specs.sampleRate / specs.blockSize / displayRefreshRate));
            refreshInterval = blocks * specs.blockSize;
            sampleCounter = 0;
        }

        states.forEachCurrent ([] (State& s) {
            s.refreshAttackTime();
            s.refreshDecayTime();
            s.refreshReleaseTime();
        });
    }

    void reset()
    {
        this->keys.heldKeyCount = 0;
        states.forEachCurrent ([] (State& s) {
            s.stage = IDLE;
            s.active = false;
            s.currentValue = 0.0f;
        });

        if constexpr (NV == 1)
            this->sendIdleOutputs();
    }

    void process (ProcessBlockData& d) noexcept
    {
        auto& s = states.get();
        this->processVoice (s, d);
        advanceDisplay (s, d.numSamples);
    }

    template <typename FrameType>
    void processFrame (FrameType& f) noexcept
    {
        auto& s = states.get();
        this->processVoiceFrame (s, f);
        advanceDisplay (s, 1);
    }

    void handleEvent (quor::QuorEvent& e) noexcept
    {
        if constexpr (NV > 1)
        {
            if (e.isNoteOn() || e.isNoteOff())
                setGateParameter (e.isNoteOn() ? 1.0 : 0.0);
        }
        else
        {
            const auto action = this->keys.handle (e, retrigger);

            if (action != pimpl::held_keys::Action::none)
                setGateParameter (action == pimpl::held_keys::Action::open ? 1.0 : 0.0);
        }
    }

    int handleModulation (double&) noexcept { return 0; }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&ahdsr::setAttackParameter> (list, *this, Attack, "Attack", 0.0, 10000.0, 0.1, 10.0, 300.0);
        addNodeParameter<&ahdsr::setAttackLevelParameter> (list, *this, AttackLevel, "AttackLevel", 0.0, 1.0, 0.0, 1.0);
        addNodeParameter<&ahdsr::setHoldParameter> (list, *this, Hold, "Hold", 0.0, 10000.0, 0.1, 20.0, 300.0);
        addNodeParameter<&ahdsr::setDecayParameter> (list, *this, Decay, "Decay", 0.0, 10000.0, 0.1, 300.0, 300.0);
        addNodeParameter<&ahdsr::setSustainParameter> (list, *this, Sustain, "Sustain", 0.0, 1.0, 0.0, 0.5);
        addNodeParameter<&ahdsr::setReleaseParameter> (list, *this, Release, "Release", 0.0, 10000.0, 0.1, 20.0, 300.0);
        addNodeParameter<&ahdsr::setAttackCurveParameter> (list, *this, AttackCurve, "AttackCurve", 0.0, 1.0, 0.0, 0.5);
        addNodeParameter<&ahdsr::setRetriggerParameter> (list, *this, Retrigger, "Retrigger", 0.0, 1.0, 1.0, 0.0);
        addNodeParameter<&ahdsr::setGateParameter> (list, *this, Gate, "Gate", 0.0, 1.0, 1.0, 0.0);
    }

    //==========================================================================
    // Parameter callbacks: content change, display value, then the addressed voices.

    void setAttackParameter (double value)
    {
        const float v = announce (Attack, value, value);
        states.forEachCurrent ([v] (State& s) { s.setAttackRate (2.0f * v); });
    }

    void setAttackLevelParameter (double value)
    {
        const float v = juce::jlimit (0.0f, 1.0f, toCleanFloat (value));
        announce (AttackLevel, value, gainToDisplayDecibels (v));
        states.forEachCurrent ([v] (State& s) {
            s.attackLevel = v;
            s.refreshAttackTime();
        });
    }

    void setHoldParameter (double value)
    {
        setHold (announce (Hold, value, value));
    }

    void setDecayParameter (double value)
    {
        const float v = announce (Decay, value, value);
        states.forEachCurrent ([v] (State& s) { s.setDecayRate (2.0f * v); });
    }

    void setSustainParameter (double value)
    {
        const float v = juce::jlimit (0.0f, 1.0f, toCleanFloat (value));
        announce (Sustain, value, gainToDisplayDecibels (v));
        states.forEachCurrent ([v] (State& s) {
            s.modSustain = v;
            s.refreshReleaseTime();
            s.refreshDecayTime();
        });
    }

    void setReleaseParameter (double value)
    {
        const float v = announce (Release, value, value);
        states.forEachCurrent ([v] (State& s) { s.setReleaseRate (2.0f * v); });
    }

    void setAttackCurveParameter (double value)
    {
        setAttackCurve (announce (AttackCurve, value, value));
        states.forEachCurrent ([] (State& s) { s.refreshAttackTime(); });
    }

    void setRetriggerParameter (double value)
    {
        retrigger = announce (Retrigger, value, value) > 0.5f;
    }

    /** The gate operation of events and the "Gate" parameter. */
    void setGateParameter (double value)
    {
        const bool open = announce (Gate, value, value) > 0.5f;
        states.forEachCurrent ([open] (State& s) { s.setGate (open); });
    }

    PerVoiceData<State, NV> states;
    int refreshInterval = 1;
    int sampleCounter = 0;
    int32_t lastDisplayedStage = IDLE;
    int stageTimeCounter = 0;
    bool retrigger = false;

private:
    /** Posts the content change of the parameter, stores its display value and returns the
        value cleaned of NaN, infinities and denormals. */
    float announce (int index, double value, double displayValue) noexcept
    {
        sendContentChange (index);
        setDisplayValue (index, toCleanFloat (displayValue));
        return toCleanFloat (value);
    }

    /** The stage position of the rendered voice, at most once per refresh interval. */
    void advanceDisplay (const State& s, int numSamples) noexcept
    {
        sampleCounter += numSamples;

        if (sampleCounter >= refreshInterval)
        {
            sampleCounter %= refreshInterval;

            if (getRingBuffer() != nullptr)
            {
                if (s.stage != lastDisplayedStage)
                {
                    stageTimeCounter = 0;
                    lastDisplayedStage = s.stage;
                }

                sendDisplayPosition (s, (float) (stageTimeCounter * 1000.0 / sampleRate));
            }
        }

        stageTimeCounter += numSamples;
    }
};

} // namespace nodeflow::envelope
