#pragma once

#include "scripting_base/api/ApiClass.h"

namespace quor::ScriptingApi
{

/** "Colours": 139 named ARGB constants (non-negative 64-bit values) and ten functions
    that derive one colour from another and return it as a signed 32-bit number.

    Colour arguments: an integer gives its low 32 bits, "0x..." text is hexadecimal, other
    text decimal; any other value (a double included) is transparent black.

    Threads: any; no state after construction.
*/
class Colours : public ApiClass
{
public:
    Colours();
    ~Colours() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("Colours"); return id; }

    int withAlpha (juce::var colour, float alpha) const;
    int withHue (juce::var colour, float hue) const;
    int withBrightness (juce::var colour, float brightness) const;
    int withSaturation (juce::var colour, float saturation) const;
    int withMultipliedAlpha (juce::var colour, float factor) const;
    int withMultipliedBrightness (juce::var colour, float factor) const;
    int withMultipliedSaturation (juce::var colour, float factor) const;
    int mix (juce::var colour1, juce::var colour2, float alpha) const;
    juce::var toVec4 (juce::var colour) const;
    int fromVec4 (juce::var vec4) const;

    static juce::uint32 colourFromVar (const juce::var& v);
    static const char* const names[139];
};

} // namespace quor::ScriptingApi
