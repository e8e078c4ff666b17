#pragma once

#include "dsp_library/dynamics/SimpleGate.h"

namespace chunkware_simple
{

/** A compressor working in decibels: the key's level above the threshold (at least 0 dB)
    is smoothed with the attack (rising) or release (falling) coefficient, multiplied by
    (ratio - 1) and applied as a gain (0 at or below -100 dB).

    The stored ratio is the slope above the threshold (1 / r for an r : 1 compressor); 1
    does nothing. A ratio that is not a positive finite number is stored as 1 (a 1 : 1
    compressor). Times as for SimpleGate (exp(-1000 / (t fs)), at least 0.01 ms).

    One owner thread sets and processes; nothing allocates. */
class SimpleComp
{
public:
    SimpleComp() noexcept { update(); }

    void setSampleRate (double sampleRate) noexcept;
    void setAttack (double ms) noexcept;
    void setRelease (double ms) noexcept;
    void setThresh (double dB) noexcept;
    void setRatio (double slope) noexcept;
    void reset() noexcept { env = SimpleGate::dcOffset; gain = 1.0; }

    double getAttack() const noexcept { return attackMs; }
    double getRelease() const noexcept { return releaseMs; }
    double getThresh() const noexcept { return threshDb; }
    double getRatio() const noexcept { return ratio; }
    double getGain() const noexcept { return gain; }

    /** Compresses a sample pair in place by the level of key; returns the gain. */
    double process (double& left, double& right, double key) noexcept;

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    double attackMs = 10.0, releaseMs = 100.0;
    double threshDb = 0.0, ratio = 1.0;
    double attackCoefficient = 0.0, releaseCoefficient = 0.0;
    double env = SimpleGate::dcOffset;
    double gain = 1.0;
};

// Per sample: inline so the stage loops of its users compile into one loop.
inline double SimpleComp::process (double& left, double& right, double key) noexcept
{
    left = finiteSample (left);
    right = finiteSample (right);

    const double keyDb = std::max (-100.0, 20.0 * std::log10 (std::abs (finiteSample (key)) + 1.0e-25));
    const double over = std::max (0.0, keyDb - threshDb);
    const double c = over > env ? attackCoefficient : releaseCoefficient;
    env = over + c * (env - over);

    const double gainDb = env * (ratio - 1.0);
    gain = gainDb <= -100.0 ? 0.0 : std::pow (10.0, gainDb / 20.0);
    left *= gain;
    right *= gain;
    return gain;
}

} // namespace chunkware_simple
