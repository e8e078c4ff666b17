#pragma once

#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/data/DisplayBufferBase.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "nodeflow/nodes/envelope/EnvelopeBase.h"

#include <array>

namespace nodeflow::envelope
{

namespace pimpl
{
/** The attack/release core of "simple_ar": per voice a linear ramp and a one-pole curve,
    blended by the attack curve, and the display copies of the last Attack, Release and
    AttackCurve values with the display buffer that draws the whole curve.

    Curve k: 0.5 is the plain linear ramp (attack in Attack ms, release in Release / 0.9
    ms); below 0.5 it blends towards the one-pole curve (0: reaches 99 % in the set time);
    above 0.5 towards the ramp raised to the power pi.

    Thread contract: as the node (SimpleAr's simple_ar).
*/
struct simple_ar_base : public mothernode,
                        public data::display_buffer_base<1>
{
    /** One voice. */
    struct State
    {
        /** Recomputes the coefficients and linear steps (nothing before a sample rate). */
        void recalculate() noexcept;

        /** Sets the attack time; 0 gives an instant attack. */
        void setAttack (float ms) noexcept;
        void setRelease (float ms) noexcept;

        /** Opens (target 1) or closes (target 0) the gate, continuing from the value. */
        void setGate (bool open) noexcept;

        /** Advances one sample and returns the value. */
        float tick() noexcept;

        void clear() noexcept;

        float getValue() const noexcept { return value; }

        float attack = 10.0f;
        float release = 10.0f;
        double sampleRate = -1.0;
        double attackCoef = -1.0, releaseCoef = -1.0;
        double expValue = 0.0;
        float target = 0.0f;
        float value = 0.0f;
        double linearValue = 0.0;
        bool active = false;
        bool smoothing = false;
        double attackDelta = 0.0, releaseDelta = 0.0;
        float attackCurve = 0.0f;
    };

    /** The display buffer's shape and content (class index 2001): 1024 samples of one
        channel holding the curve of the display copies, rendered when a display reads. */
    struct PropertyObject : public quor::SimpleRingBuffer::PropertyObject
    {
        static constexpr int PropertyIndex = 2001;
        static constexpr int bufferLength = 1024;

        explicit PropertyObject (quor::SimpleRingBuffer::WriterBase* writer);

        int getTypeCode() const override { return PropertyIndex; }

        /** Forces "BufferLength" 1024 and "NumChannels" 1; true when the value changed.
            Other ids are refused. */
        bool checkIntProperty (const juce::Identifier& id, int& value) override;

        /** Renders the curve of the writer's display copies into channel 0. */
        void transformReadBuffer (juce::AudioBuffer<float>& b) override;

        /** The curve of (attack, release, curve) as the display shows it: a fresh voice
            at the rate that fits attack + release + 100 ms into 512 samples, its gate
            opened, then closed one sample after the attack settles. */
        static void renderCurve (float attackMs, float releaseMs, float curve, float* target, int numSamples);
    };

    enum DisplayIndex { displayAttack = 0, displayRelease, displayCurve, displayGate };

    /** Stores a display copy (0..2) and posts a content change with the parameter index;
        index 3 (the gate) posts its value as the display index instead. */
    void setDisplayValue (int index, double value, int parameterIndex) noexcept;
    double getDisplayValue (int index) const noexcept;

    quor::SimpleRingBuffer::PropertyObject* createPropertyObject() override { return new PropertyObject (this); }
    int getPropertyTypeCode() const override { return PropertyObject::PropertyIndex; }

    std::array<double, 3> displayValues { 10.0, 10.0, 0.0 };
};
} // namespace pimpl

/** The "simple_ar" node: an attack/release envelope of NV voices (1 or 256) that
    multiplies the audio passing through it (a mono block per sample, wider blocks frame
    by frame over their first two channels; further channels untouched) and sends its
    value and gate to outputs 0 and 1 (ParameterType, the network's output list).

    Parameters: "Attack" and "Release" (0..1000 ms), "Gate" (opens above 0.5),
    "AttackCurve" (0..1). The gate follows note events too: per voice in a polyphonic
    network, through the held-key logic in a monophonic one.

    Thread contract: parameters arrive on the thread that sets them and reach the voice
    being rendered, or every voice outside rendering (PerVoiceData); processing, events
    and the outputs run on the audio thread. Nothing allocates or locks.
*/
template <int NV, typename ParameterType>
struct simple_ar : public pimpl::envelope_base<ParameterType>,
                   public pimpl::simple_ar_base
{
    using State = pimpl::simple_ar_base::State;

    static juce::Identifier getStaticId() { return "simple_ar"; }
    static const char* getDescription() { return "A simple attack / release envelope"; }
    static constexpr bool isPolyphonic() { return NV > 1; }
    static constexpr bool isProcessingQuorEvent() { return true; }
    static constexpr bool isNormalisedModulation() { return false; }

    simple_ar() : pimpl::envelope_base<ParameterType> (getStaticId()) {}

    void initialise (NodeBase* n) override { pimpl::envelope_base<ParameterType>::initialise (n); }

    void prepare (PlaybackSpecs specs) override
    {
        display_buffer_base::prepare (specs);
        states.prepare (specs);
        states.forEachCurrent ([&specs] (State& s) {
            s.sampleRate = specs.sampleRate > 0.0 ? specs.sampleRate : -1.0;
            s.recalculate();
        });
        reset();
    }

    void reset()
    {
        this->keys.heldKeyCount = 0;
        states.forEachCurrent ([] (State& s) { s.clear(); });
        this->sendIdleOutputs();
    }

    void process (ProcessBlockData& d) noexcept { this->processVoice (states.get(), d); }

    template <typename FrameType>
    void processFrame (FrameType& f) noexcept { this->processVoiceFrame (states.get(), f); }

    void handleEvent (quor::QuorEvent& e) noexcept
    {
        if constexpr (NV > 1)
        {
            if (e.isNoteOn() || e.isNoteOff())
                states.get().setGate (e.isNoteOn());
        }
        else
        {
            const auto action = this->keys.handle (e, false);

            if (action != pimpl::held_keys::Action::none)
                setGate (action == pimpl::held_keys::Action::open ? 1.0 : 0.0);
        }
    }

    int handleModulation (double&) noexcept { return 0; }

    void createParameters (ParameterDataList& list)
    {
        addNodeParameter<&simple_ar::setAttack> (list, *this, 0, "Attack", 0.0, 1000.0, 0.1, 10.0, 100.0);
        addNodeParameter<&simple_ar::setRelease> (list, *this, 1, "Release", 0.0, 1000.0, 0.1, 10.0, 100.0);
        addNodeParameter<&simple_ar::setGate> (list, *this, 2, "Gate", 0.0, 1.0, 1.0, 0.0);
        addNodeParameter<&simple_ar::setAttackCurve> (list, *this, 3, "AttackCurve", 0.0, 1.0, 0.0, 0.0);
    }

    void setAttack (double v)
    {
        setDisplayValue (displayAttack, v, 0);
        states.forEachCurrent ([v] (State& s) { s.setAttack ((float) v); });
    }

    void setRelease (double v)
    {
        setDisplayValue (displayRelease, v, 1);
        states.forEachCurrent ([v] (State& s) { s.setRelease ((float) v); });
    }

    void setAttackCurve (double v)
    {
        const float k = juce::jlimit (0.0f, 1.0f, toCleanFloat (v));
        setDisplayValue (displayCurve, k, 3);
        states.forEachCurrent ([k] (State& s) { s.attackCurve = k; });
    }

    void setGate (double v)
    {
        setDisplayValue (displayGate, v, 2);
        states.forEachCurrent ([open = v > 0.5] (State& s) { s.setGate (open); });
    }

    PerVoiceData<State, NV> states;
};

} // namespace nodeflow::envelope
