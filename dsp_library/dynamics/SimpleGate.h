#pragma once

#include <algorithm>
#include <cmath>

namespace chunkware_simple
{

/** A gate with a smoothed open/closed envelope: a sample pair whose larger magnitude is
    above the linear threshold drives the envelope toward 1 (attack), otherwise toward 0
    (release); the envelope is the gain.

    Times in milliseconds, held at 0.01 ms at least; a time constant t gives the coefficient
    exp(-1000 / (t fs)). Threshold in dB; -100 or lower is a linear threshold of 0 (any
    non-zero sample opens the gate). Non-finite settings are ignored; non-finite samples
    count as silence.

    One owner thread sets and processes; nothing allocates. */
class SimpleGate
{
public:
    static constexpr double minTime = 0.01;
    static constexpr double dcOffset = 1.0e-25;

    SimpleGate() noexcept { update(); }

    void setSampleRate (double sampleRate) noexcept;
    void setAttack (double ms) noexcept;
    void setRelease (double ms) noexcept;
    void setThresh (double dB) noexcept;
    void reset() noexcept { env = dcOffset; }

    double getSampleRate() const noexcept { return sampleRate; }
    double getAttack() const noexcept { return attackMs; }
    double getRelease() const noexcept { return releaseMs; }
    double getThresh() const noexcept { return threshDb; }
    double getLinearThreshold() const noexcept { return threshold; }
    double getAttackCoefficient() const noexcept { return attackCoefficient; }
    double getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    double getEnvelope() const noexcept { return env; }

    /** One sample pair, gated in place; returns the gain applied. */
    double process (double& left, double& right) noexcept;

    /** The same with the gate opened by the magnitude of key instead of the pair's. */
    double process (double& left, double& right, double key) noexcept;

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    double attackMs = 1.0, releaseMs = 100.0;
    double threshDb = 0.0, threshold = 1.0;
    double attackCoefficient = 0.0, releaseCoefficient = 0.0;
    double env = dcOffset;
};

/** exp(-1000 / (ms fs)): the one-pole coefficient of a time constant. */
double timeConstantCoefficient (double ms, double sampleRate) noexcept;

/** The linear form of a threshold in dB: 0 at -100 dB or lower. */
double thresholdToLinear (double dB) noexcept;

/** A time in ms that is finite, at least minimum; fallback for a non-finite one. */
double limitTime (double ms, double minimum, double fallback) noexcept;

/** A finite sample, or silence. */
inline double finiteSample (double x) noexcept { return std::isfinite (x) ? x : 0.0; }

// Per sample: inline so the stage loops of its users compile into one loop.
inline double SimpleGate::process (double& left, double& right) noexcept
{
    left = finiteSample (left);
    right = finiteSample (right);
    return process (left, right, std::max (std::abs (left), std::abs (right)));
}

inline double SimpleGate::process (double& left, double& right, double key) noexcept
{
    left = finiteSample (left);
    right = finiteSample (right);
    key = std::abs (finiteSample (key));

    const double target = (key > threshold ? 1.0 : 0.0) + dcOffset;
    const double c = target > env ? attackCoefficient : releaseCoefficient;
    env = (env - target) * c + target;

    const double gain = env - dcOffset;
    left *= gain;
    right *= gain;
    return gain;
}

} // namespace chunkware_simple
