#pragma once

#include "dsp_library/dynamics/SimpleGate.h"

#include <array>

namespace chunkware_simple
{

/** A look-ahead peak limiter: the larger magnitude of each sample pair (at least the linear
    threshold T) is held for the hold length, smoothed (attack when rising, release when
    falling), and the pair delayed by the hold length is multiplied by T / envelope.

    The hold length follows the attack time: min(4095, floor(fs max(t, 0.02) / 1000)) with
    the sample rate held when the attack was set (a new sample rate alone does not change
    it). Both coefficients are 0.01^(1000 / (t fs)). Threshold in dB; at -100 dB or lower
    T is 0 and the output is silence. Reset sets the envelope and the held peak to T and
    clears the two 4096-sample rings.

    One owner thread sets and processes; nothing allocates. */
class SimpleLimit
{
public:
    static constexpr int ringSize = 4096;
    static constexpr int ringMask = ringSize - 1;
    static constexpr double minAttack = 0.02;

    SimpleLimit() noexcept;

    void setSampleRate (double sampleRate) noexcept;
    void setAttack (double ms) noexcept;
    void setRelease (double ms) noexcept;
    void setThresh (double dB) noexcept;
    void reset() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    double getAttack() const noexcept { return attackMs; }
    double getRelease() const noexcept { return releaseMs; }
    double getThresh() const noexcept { return threshDb; }
    double getLinearThreshold() const noexcept { return threshold; }
    int getHoldLength() const noexcept { return holdLength; }

    /** One sample pair in, the pair delayed by the hold length and limited out (in place);
        returns the gain applied. */
    double process (double& left, double& right) noexcept;

    /** The same with the peak taken from the magnitude of key instead of the pair's. */
    double process (double& left, double& right, double key) noexcept;

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    double attackMs = 1.0, releaseMs = 10.0;
    double threshDb = 0.0, threshold = 1.0;
    double attackCoefficient = 0.0, releaseCoefficient = 0.0;
    double env = 1.0, peak = 1.0;
    int holdLength = 0, timer = 0, writeIndex = 0;
    std::array<double, ringSize> ringLeft {}, ringRight {};
};

// Per sample: inline so the stage loops of its users compile into one loop.
inline double SimpleLimit::process (double& left, double& right) noexcept
{
    left = finiteSample (left);
    right = finiteSample (right);
    return process (left, right, std::max (std::abs (left), std::abs (right)));
}

inline double SimpleLimit::process (double& left, double& right, double keyLevel) noexcept
{
    left = finiteSample (left);
    right = finiteSample (right);

    const double key = std::max (std::abs (finiteSample (keyLevel)), threshold);

    if (++timer >= holdLength || peak < key)
    {
        peak = key;
        timer = 0;
    }

    const double c = peak > env ? attackCoefficient : releaseCoefficient;
    env = (env - peak) * c + peak;

    // A threshold of 0 leaves nothing to divide: the limiter is silent.
    const double gain = env > 0.0 ? threshold / env : 0.0;

    const int readIndex = (writeIndex - holdLength) & ringMask;
    const double delayedLeft = ringLeft[(size_t) readIndex];
    const double delayedRight = ringRight[(size_t) readIndex];
    ringLeft[(size_t) writeIndex] = left;
    ringRight[(size_t) writeIndex] = right;
    writeIndex = (writeIndex + 1) & ringMask;

    left = gain * delayedLeft;
    right = gain * delayedRight;
    return gain;
}

} // namespace chunkware_simple
