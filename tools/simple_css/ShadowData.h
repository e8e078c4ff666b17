#pragma once

#include "tools/blur/ShadowParameters.h"

#include <vector>

namespace quor::simple_css
{

/** One parsed "box-shadow" / "text-shadow" entry. The parser stores a list of them in the text
    form of toString ("t:outer;c:ffff0000;p:[ 2px 2px 4px 0px ]|"); queries read it back with
    parseText and blend lists during transitions. Pure value functions, message thread. */
struct ShadowData
{
    using List = std::vector<ShadowData>;
    using ParameterList = std::vector<blur::ShadowParameters>;

    static List parseTokens (const juce::StringArray& tokens);
    static juce::String toString (const List& shadows);

    /** Reads the text form; lengths are evaluated against the area (height axis, font size 16). */
    static List parseText (const juce::String& text, juce::Rectangle<float> area);

    static ParameterList getShadowParameters (const List& shadows, bool inset);
    blur::ShadowParameters toShadowParameters() const;
    ShadowData interpolate (const ShadowData& other, float alpha) const;

    void clear() { *this = {}; }

    bool started = false;
    bool inset = false;
    juce::StringArray values;
    int offsetX = 0, offsetY = 0, blur = 0, spread = 0;
    juce::uint32 colour = 0;
};

/** Element-wise blend of two lists of equal, non-zero length; otherwise the empty list. */
ShadowData::ParameterList interpolateShadowParameters (const ShadowData::ParameterList& a,
                                                       const ShadowData::ParameterList& b, float alpha);

juce::String shadowParametersToString (const ShadowData::ParameterList& list);

} // namespace quor::simple_css
