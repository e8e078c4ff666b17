#include "tools/helpers/InvalidSampleCheck.h"

#include <cmath>

namespace quor
{

int clearChannelsWithInvalidSamples (juce::AudioBuffer<float>& b) noexcept
{
    if (b.getNumChannels() != 2)
        return 0;

    int numCleared = 0;

    for (int c = 0; c < 2; ++c)
    {
        // Sample by sample: a minimum/maximum search skips NaN, which compares false.
        const auto* d = b.getReadPointer (c);
        bool finite = true;

        for (int i = 0; i < b.getNumSamples() && finite; ++i)
            finite = std::isfinite (d[i]);

        if (! finite)
        {
            b.clear (c, 0, b.getNumSamples());
            ++numCleared;
        }
    }

    return numCleared;
}

} // namespace quor
