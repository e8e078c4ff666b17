#pragma once

#include <juce_core/juce_core.h>

namespace quor::StreamingHelpers
{

/** How a sampler voice fades from its playing position into the release start:
    the record that scripts read and write as a JSON object.

    A plain value; the sampler copies it to its voices on the script thread.
*/
struct ReleaseStartOptions
{
    int releaseFadeTime = 4096;   ///< samples
    float fadeGamma = 1.0f;       ///< the fade curve's exponent, 0.125 .. 4
    bool useAscendingZeroCrossing = true;
    int gainMatchingMode = 0;     ///< index into getGainMatchingNames()
    float peakSmoothing = 0.96f;

    /** "None", "Volume", "Offset", "undefined". */
    static const juce::StringArray& getGainMatchingNames();

    /** "ReleaseFadeTime", "FadeGamma", "UseAscendingZeroCrossing", "GainMatchingMode", "PeakSmoothing". */
    juce::var toJSON() const;

    /** Reads what toJSON writes; missing properties take their defaults, a gain
        matching name that is not in the list keeps the current mode. */
    void fromJSON (const juce::var& json);

    static constexpr float minFadeGamma = 0.125f;
    static constexpr float maxFadeGamma = 4.0f;
};

} // namespace quor::StreamingHelpers
