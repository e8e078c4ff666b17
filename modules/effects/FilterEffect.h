#pragma once

#include "tools/complex_data/FilterDataObject.h"

namespace quor
{

/** The second base of the filter effects: a render quality (a non-zero power of two,
    stored and reported) and the biquad approximation of the current response that
    filter displays draw. */
class FilterEffect
{
public:
    virtual ~FilterEffect() = default;

    /** Biquad coefficients that approximate the current response. Message thread. */
    virtual FilterDataObject::CoefficientSet getApproximateCoefficients() = 0;

    /** Takes a non-zero power of two; anything else is ignored. */
    void setRenderQuality (int newQuality) noexcept
    {
        if (newQuality > 0 && juce::isPowerOfTwo (newQuality))
            renderQuality = newQuality;
    }

    int getRenderQuality() const noexcept { return renderQuality; }

private:
    int renderQuality = 256;
};

} // namespace quor
