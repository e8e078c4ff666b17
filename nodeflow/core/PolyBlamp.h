#pragma once

namespace nodeflow
{

/** The two-sample polyBLAMP (band-limited ramp) correction for a corner of a waveform at
    phase 0: t is the phase within the cycle, dt the phase increment per sample, both as
    fractions of a cycle. Nonzero only in the sample before and the sample after the
    corner (strict comparisons; with dt above 0.5 the first window wins). No state. */
inline double polyBlampResidual (double t, double dt) noexcept
{
    constexpr double minusOneThird = -1.0 / 3.0, oneThird = 1.0 / 3.0;

    if (t < dt)
    {
        const auto x = t / dt - 1.0;
        return (x * x) * minusOneThird * x;
    }

    if (t > 1.0 - dt)
    {
        const auto x = (t - 1.0) / dt + 1.0;
        return (x * x) * oneThird * x;
    }

    return 0.0;
}

/** The two-sample polyBLEP (band-limited step) correction for a rising step at phase 0,
    with the same arguments and windows as polyBlampResidual (whose derivative it is, up to
    the factor dt): -(t/dt - 1)^2 just after the step, ((t - 1)/dt + 1)^2 just before it. */
inline double polyBlepResidual (double t, double dt) noexcept
{
    if (t < dt)
    {
        const auto x = t / dt - 1.0;
        return -(x * x);
    }

    if (t > 1.0 - dt)
    {
        const auto x = (t - 1.0) / dt + 1.0;
        return x * x;
    }

    return 0.0;
}

} // namespace nodeflow
