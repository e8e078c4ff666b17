#pragma once

#include <cmath>

namespace nodeflow::fx
{

/** The bit-crush quantiser: b = 2^bitDepth steps per unit, step c = 1 / b (both single
    precision, once per call).

    - bipolar: v becomes floor(v b) c above 0 and ceil(v b) c otherwise: truncation toward
      zero onto the step grid, symmetrical around 0;
    - "DC" (not bipolar): ceil(v b) c - c / 2, the subtraction made in double precision and
      rounded back: the mid-rise grid half a step down (silence becomes -c / 2).

    Stateless, real-time safe; any bit depth is accepted (the node limits it). The one- and
    two-sample forms return the last value written.
*/
struct BitcrushQuantiser
{
    explicit BitcrushQuantiser (float bitDepth) noexcept
        : steps (std::pow (2.0f, bitDepth)), stepSize (1.0f / steps), halfStep ((double) stepSize * 0.5) {}

    float bipolar (float v) const noexcept
    {
        return (v > 0.0f ? std::floor (v * steps) : std::ceil (v * steps)) * stepSize;
    }

    float dc (float v) const noexcept
    {
        return (float) ((double) (std::ceil (v * steps) * stepSize) - halfStep);
    }

    const float steps, stepSize;
    const double halfStep;
};

inline float bitcrushQuantise (float& sample, float bitDepth, bool bipolar) noexcept
{
    const BitcrushQuantiser q (bitDepth);
    sample = bipolar ? q.bipolar (sample) : q.dc (sample);
    return sample;
}

inline float bitcrushQuantise (float& left, float& right, float bitDepth, bool bipolar) noexcept
{
    const BitcrushQuantiser q (bitDepth);
    left = bipolar ? q.bipolar (left) : q.dc (left);
    right = bipolar ? q.bipolar (right) : q.dc (right);
    return right;
}

inline void bitcrushQuantise (float* data, int numSamples, float bitDepth, bool bipolar) noexcept
{
    const BitcrushQuantiser q (bitDepth);

    if (bipolar)
        for (int i = 0; i < numSamples; ++i)
            data[i] = q.bipolar (data[i]);
    else
        for (int i = 0; i < numSamples; ++i)
            data[i] = q.dc (data[i]);
}

} // namespace nodeflow::fx
