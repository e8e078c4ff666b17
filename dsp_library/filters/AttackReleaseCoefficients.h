#pragma once

namespace nodeflow
{

/** A one-pole follower with separate attack and release times: a rising input is followed
    with the attack coefficient, a falling or equal one with the release coefficient, each
    reaching within 1 % (-40 dB) of a step in its time: coefficient = exp(ln 0.01 / (ms *
    fs / 1000)).

    Until a sample rate is set the input passes unchanged (there are no coefficients yet);
    a time of 0 ms or less follows at once. Input that is NaN or infinite counts as
    silence; times that are NaN or infinite are ignored.

    Not thread-safe: one owner (the audio thread of a voice) sets and processes.
*/
class AttackReleaseCoefficients
{
public:
    AttackReleaseCoefficients() noexcept = default;
    AttackReleaseCoefficients (float attackMs, float releaseMs) noexcept;

    void setAttack (float attackMs) noexcept;
    void setRelease (float releaseMs) noexcept;
    void setSampleRate (double newSampleRate) noexcept;

    /** Recomputes both coefficients (nothing while no sample rate is set). */
    void update() noexcept;

    float process (float input) noexcept;

    double getAttackCoefficient() const noexcept { return attackCoefficient; }
    double getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    double getState() const noexcept { return state; }

    /** Forgets the followed level (the coefficients stay). */
    void resetState() noexcept { state = 0.0; }

    float getAttack() const noexcept { return attack; }
    float getRelease() const noexcept { return release; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    double coefficientFor (float ms) const noexcept;

    float attack = 0.0f;
    float release = 0.0f;
    double sampleRate = -1.0;
    double attackCoefficient = -1.0;
    double releaseCoefficient = -1.0;
    double state = 0.0;
};

} // namespace nodeflow
