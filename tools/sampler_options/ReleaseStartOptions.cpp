#include "ReleaseStartOptions.h"
#include "tools/text/ParserTextCheck.h"

namespace quor::StreamingHelpers
{

const juce::StringArray& ReleaseStartOptions::getGainMatchingNames()
{
    static const juce::StringArray names { "None", "Volume", "Offset", "undefined" };
    return names;
}

juce::var ReleaseStartOptions::toJSON() const
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("ReleaseFadeTime", releaseFadeTime);
    obj->setProperty ("FadeGamma", (double) juce::jlimit (minFadeGamma, maxFadeGamma, fadeGamma));
    obj->setProperty ("UseAscendingZeroCrossing", useAscendingZeroCrossing);
    obj->setProperty ("GainMatchingMode", getGainMatchingNames()[gainMatchingMode]);
    obj->setProperty ("PeakSmoothing", (double) peakSmoothing);
    return juce::var (obj);
}

void ReleaseStartOptions::fromJSON (const juce::var& json)
{
    // Clamped before the conversion, so that huge numbers cannot overflow the int.
    releaseFadeTime = (int) juce::jlimit (0.0, 44100.0, quor::parser_text::toDouble (json.getProperty ("ReleaseFadeTime", 4096)));

    // Read back in the range it is written in, so a saved gamma comes back as saved.
    fadeGamma = juce::jlimit (minFadeGamma, maxFadeGamma, (float) quor::parser_text::toDouble (json.getProperty ("FadeGamma", 1.0)));

    useAscendingZeroCrossing = (bool) json.getProperty ("UseAscendingZeroCrossing", 1.0);
    peakSmoothing = (float) quor::parser_text::toDouble (json.getProperty ("PeakSmoothing", 0.96));

    const auto index = getGainMatchingNames().indexOf (json.getProperty ("GainMatchingMode", "None").toString());

    if (index != -1)
        gainMatchingMode = index;
}

} // namespace quor::StreamingHelpers
