/*
 * Turns release options into a JSON object and back; both methods use the same property names, so
 * a key must be renamed in both.
 */
#include "streaming/sound/StreamingHelpers.h"

namespace quor
{
namespace StreamingHelpers
{

juce::var ReleaseStartOptions::toJSON() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("ReleaseFadeTime", releaseFadeTime);
    o->setProperty ("FadeGamma", fadeGamma);
    o->setProperty ("UseAscendingZeroCrossing", useAscendingZeroCrossing);
    o->setProperty ("GainMatchingMode", (int) gainMatchingMode);
    o->setProperty ("PeakSmoothing", peakSmoothing);
    return juce::var (o);
}

ReleaseStartOptions::Ptr ReleaseStartOptions::fromJSON (const juce::var& v)
{
    Ptr p = new ReleaseStartOptions();
    // Non-finite values are replaced before limiting, because NaN fails both comparisons in jlimit
    // and would pass through.
    const auto finiteOr = [] (const juce::var& x, float fallback) {
        const auto f = (float) x;
        return std::isfinite (f) ? f : fallback;
    };

    // Missing properties take the defaults given here, and out-of-range ones are limited: a
    // FadeGamma of 10 becomes 4, a GainMatchingMode of 7 becomes 2.
    p->releaseFadeTime = juce::jmax (0, (int) v.getProperty ("ReleaseFadeTime", 4096));
    p->fadeGamma = juce::jlimit (0.125f, 4.0f, finiteOr (v.getProperty ("FadeGamma", 1.0f), 1.0f));
    p->useAscendingZeroCrossing = (bool) v.getProperty ("UseAscendingZeroCrossing", false);
    p->gainMatchingMode = (GainMatchingMode) juce::jlimit (0, 2, (int) v.getProperty ("GainMatchingMode", 0));
    p->peakSmoothing = finiteOr (v.getProperty ("PeakSmoothing", 0.96f), 0.96f);
    return p;
}

} // namespace StreamingHelpers
} // namespace quor
