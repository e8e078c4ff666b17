#include "dsp_library/oscillators/PolyBLEP.h"

namespace mf
{

PolyBLEP::PolyBLEP (double newSampleRate, double frequencyHz)
    : sampleRate (newSampleRate), baseIncrement (frequencyHz / newSampleRate), dt (baseIncrement)
{
    random.setSeedRandomly();
}

void PolyBLEP::setFrequency (double hz) noexcept
{
    baseIncrement = dt = hz / sampleRate;
}

void PolyBLEP::setSampleRate (double newRate) noexcept
{
    const double scale = sampleRate / newRate;
    baseIncrement *= scale;
    dt *= scale;
    sampleRate = newRate;
}

void PolyBLEP::sync (double phase) noexcept
{
    if (! std::isfinite (phase))
        return;

    double p = phase < 0.0 ? 1.0 + phase - std::trunc (phase) : frac (phase);

    // A whole negative number lands on 1.0, which is the start of the next cycle.
    if (p >= 1.0)
        p -= 1.0;

    t = p;
}

} // namespace mf
