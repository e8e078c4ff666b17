#pragma once

#include "tools/text/ValueTextReading.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace quor
{
/** The bypass parameter JUCE's VST3 wrapper adds for the host ("Bypass", shown On and Off), as
    JUCE makes it, with one difference: text that names no state is refused. JUCE's reads any
    text, and one that is none of its words as a whole number, so "loud" or "nan" switched the
    bypass off. This one reads JUCE's words (on, yes, true, off, no, false, in either case) and a
    number as JUCE does (0 is off, another whole part on), and nothing else. */
class HostBypassParameter : public juce::AudioParameterBool,
                            public ValueTextReading
{
public:
    HostBypassParameter() : juce::AudioParameterBool ("byps", "Bypass", false) {}

    std::optional<float> readValueFromText (const juce::String& text) const override
    {
        // JUCE's reading (private to AudioParameterBool, public on the base).
        const auto& jucesReading = static_cast<const juce::AudioProcessorParameter&> (*this);
        const auto t = text.trim();

        for (auto* word : { "on", "yes", "true", "off", "no", "false" })
            if (t.equalsIgnoreCase (word))
                return jucesReading.getValueForText (t.toLowerCase());

        if (! isWholeNumber (t))
            return std::nullopt;

        return jucesReading.getValueForText (t);
    }
};
} // namespace quor
