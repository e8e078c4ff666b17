#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/data/DisplayBufferBase.h"

#include <array>

namespace nodeflow::envelope::pimpl
{

/** The AHDSR core: attack, hold, decay, sustain and release, shared by the "ahdsr" node
    and the AHDSR envelope modulator.

    The core holds the base values (times in ms, levels as gains), the decay and release
    recursions derived from them, the nine display values and the display buffer. Each
    voice owns a state_base: its stage machine, its modulated times and its own
    recursions. A voice scales the base times by factors (modAttack, modDecay,
    modRelease in 0..1) and the base sustain level by modSustain; the node hands the
    per-voice setters twice its parameter value with factors of 0.5, the modulator its
    module values with the factors of its chains.

    Recursions (per sample, single precision):
    - attack: v = attackCoef * v + attackBase, rising from 0 to the attack level in
      exactly the attack time along L * (c^(t/T) - 1) / (c - 1); the curve factor c
      comes from the attack curve (0.01 .. 100; 1.2 around 0.5);
    - decay and release: v = coef * v + base with coef = exp(-ln((r + 1) / r) / (rate *
      0.001 * T)), heading for the sustain level (decay) or 0 (release) overshot by the
      target ratio r (1e-7 .. 1e-4, from the decay curve).
    Every coefficient and value that comes out NaN, infinite, zero or denormal is
    stored as 0; every value handed to a setter that is not finite counts as 0.

    Thread contract: the setters run on the thread that changes a parameter (message,
    script or automation thread) and write whole floats; the states tick on the audio
    thread. Preparation (setSampleRate) runs while the host keeps the audio thread out.
    Display events go through the ring buffer's event channel, which never blocks.
*/
struct ahdsr_base : public mothernode,
                    public data::display_buffer_base<1>
{
    /** Stage numbers, as shown on the display (stage + fraction of its time). */
    enum State : int32_t
    {
        ATTACK = 0,
        HOLD,
        DECAY,
        SUSTAIN,
        RETRIGGER,
        RELEASE,
        IDLE
    };

    /** The nine display values, in buffer order. Levels are in decibels. */
    enum Parameters : int
    {
        Attack = 0,
        AttackLevel,
        Hold,
        Decay,
        Sustain,
        Release,
        AttackCurve,
        Retrigger,
        Gate,
        numParameters
    };

    static constexpr int numDisplayValues = numParameters;
    static constexpr float maxTimeMs = 30000.0f;
    static constexpr float minimumRatio = 1.0e-7f;

    /** The property object of an AHDSR display buffer (class index 2002): one channel of
        the nine display values, drawn as the envelope's outline. */
    struct AhdsrRingBufferProperties : public quor::SimpleRingBuffer::PropertyObject
    {
        static constexpr int PropertyIndex = 2002;

        explicit AhdsrRingBufferProperties (quor::SimpleRingBuffer::WriterBase* writer);

        int getTypeCode() const override { return PropertyIndex; }

        /** Forces "BufferLength" 9 and "NumChannels" 1; true when the value was changed.
            Other ids are refused (false, value kept). */
        bool checkIntProperty (const juce::Identifier& id, int& value) override;

        /** Fills a fresh read buffer with the writer's nine display values. */
        void transformReadBuffer (juce::AudioBuffer<float>& b) override;

        /** The envelope outline of the buffer's values inside targetBounds (the other
            arguments are not used: the outline has its own scale). */
        juce::Path createPath (juce::Range<int>, juce::Range<float>, juce::Rectangle<float> targetBounds, double) const override;

        /** The outline of nine display values in an area of width w and height h, 3
            points of margin on each side; an empty path unless numValues is 9. */
        static juce::Path buildDisplayPath (const float* values, int numValues, float w, float h);
    };

    /** The stage machine of one voice. No virtual functions: voices are plain values. */
    struct state_base
    {
        state_base() noexcept = default;
        explicit state_base (ahdsr_base* o) noexcept : owner (o) {}

        /** Sets the voice's attack time (x ms scaled by modAttack) and its recursion;
            modAttack 0 gives an instant attack. */
        void setAttackRate (float x) noexcept;

        /** Sets the decay time (x ms scaled by modDecay) and its recursion towards the
            sustain level; modDecay 0 jumps to the sustain level. Factors of 1 take the
            base's recursion. */
        void setDecayRate (float x) noexcept;

        /** Sets the release time (x ms scaled by modRelease) and its recursion; a factor
            of 1 takes the base's recursion. */
        void setReleaseRate (float x) noexcept;

        /** Recomputes the recursions from the stored times (after a rate or level change). */
        void refreshAttackTime() noexcept;
        void refreshDecayTime() noexcept;
        void refreshReleaseTime() noexcept;

        /** modSustain times the base sustain level. */
        float getSustainLevel() const noexcept;

        /** Opens the gate (ATTACK from IDLE, else RETRIGGER: the attack continues from
            the current value) or closes it (RELEASE unless IDLE). */
        void setGate (bool open) noexcept;

        /** Advances one sample and returns the value. */
        float tick() noexcept;

        /** Advances numSamples samples into out, with the same values tick gives: the
            attack, decay and release recursions and the idle and sustain levels run in
            tight loops, stage changes and holds sample by sample. The sustain level is
            read once per run. */
        void tickBlock (float* out, int numSamples) noexcept;

        /** Stage number plus the elapsed fraction of the stage (ms / stage time); 3 in
            sustain, -1 when idle, the bare stage number for a zero time. */
        float getDisplayPosition (float elapsedMs) const noexcept;

        float getValue() const noexcept { return currentValue; }

        /** True when the attack recursion never rises above level (it would stall). */
        bool settlesBelow (float level) const noexcept;
        /** One attack sample from value: the stage moves on where the curve reaches the attack
            or sustain level. */
        float attackStep (float value, float sus) noexcept;

        ahdsr_base* owner = nullptr;
        int32_t holdCounter = 0;
        float currentValue = 0.0f;

        // Factors of the base values, 0..1 (the node sets 0.5 and passes doubled times).
        float modAttack = 1.0f;
        float modAttackLevel = 1.0f; // kept for the modulator's attack-level chain
        float modDecay = 1.0f;
        float modSustain = 1.0f;
        float modRelease = 1.0f;

        float attackTime = 20.0f;
        float attackLevel = 1.0f;
        float attackCoef = 0.0f;
        float attackBase = 1.0f;

        float decayTime = 300.0f;
        float decayCoef = 0.0f;
        float decayBase = 1.0f;

        float releaseTime = 20.0f;
        float releaseCoef = 0.0f;
        float releaseBase = 1.0f;

        float levelAtDecayEnd = 1.0f;
        bool active = false;
        int32_t stage = IDLE;
    };

    ahdsr_base();
    ~ahdsr_base() override;

    //==========================================================================
    // Base setters (values that are not finite count as 0)

    /** Stores the rate and recomputes everything that depends on it: the hold length
        and the base decay and release recursions. */
    void setSampleRate (double newSampleRate) noexcept;

    void setAttack (float ms) noexcept;              // 0..30000
    void setHold (float ms) noexcept;                // 0..30000, hold length at the current rate
    void setDecay (float ms) noexcept;               // 1..30000
    void setSustain (float gain) noexcept;           // 0..1
    void setRelease (float ms) noexcept;             // 1..30000
    void setAttackCurve (float x) noexcept;          // 0..1, 0.5 is (nearly) linear
    void setDecayCurve (float x) noexcept;           // 0..1, sets the target ratio
    void setDecayReleaseRatio (float r) noexcept;    // at least 1e-7

    //==========================================================================
    // Display

    /** Stores a display value (index 0..8; others are ignored). */
    void setDisplayValue (int index, float value) noexcept;
    float getDisplayValue (int index) const noexcept;

    /** Posts a content change carrying the index to the display buffer (when one is
        connected). Any thread. */
    void sendContentChange (int index) noexcept;

    /** Posts a voice's stage position (getDisplayPosition) as the display index. */
    void sendDisplayPosition (const state_base& voice, float elapsedMs) noexcept;

    /** 20 log10 of a gain clamped to 0..1, -100 for 0 or less (never below -100). */
    static float gainToDisplayDecibels (float gain) noexcept;

    quor::SimpleRingBuffer::PropertyObject* createPropertyObject() override;
    int getPropertyTypeCode() const override { return AhdsrRingBufferProperties::PropertyIndex; }

    //==========================================================================
    // Recursion helpers shared with the voices

    /** The decay and release coefficient for a time in ms; 0 for a time of 0. */
    static float calcCoefficient (double sampleRate, float timeMs, float ratio) noexcept;

    /** The attack curve factor of a curve value (computed from the unclamped value). */
    static float calcAttackCurveBase (float x) noexcept;

    double sampleRate = 44100.0;
    float attack = 20.0f;
    float attackLevel = 1.0f;
    float attackCurve = 0.0f;
    float decayCurve = 0.0f;
    float hold = 10.0f;
    float holdSamples = 441.0f;
    float attackBase = 0.01f;
    float decay = 300.0f;
    float decayCoef = 0.0f;
    float decayBase = 0.0f;
    float decayReleaseRatio = minimumRatio;
    float sustain = 1.0f;
    float release = 20.0f;
    float releaseCoef = 0.0f;
    float releaseBase = 0.0f;
    std::array<float, numDisplayValues> displayValues {};

private:
    void refreshDecayRecursion() noexcept;
    void refreshReleaseRecursion() noexcept;
};

} // namespace nodeflow::envelope::pimpl
