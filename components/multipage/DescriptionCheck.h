#pragma once

#include <juce_core/juce_core.h>

namespace quor::multipage
{

/** The bounds a dialog description from outside must keep before anything is built from it:
    element objects nest at most maxElementDepth deep, the pages hold at most maxElements
    elements, every value nests at most maxValueDepth levels, and every text except an asset's
    embedded "Data" is at most maxTextLength characters. Value types are not checked here: each
    reader treats a value of the wrong kind as missing. Pure; any thread.

    A failure names the place, e.g. "Dialog description: Children[0].Children: more than 4096 elements". */
struct DescriptionCheck
{
    static constexpr int maxElements = 4096;
    static constexpr int maxElementDepth = 32;
    static constexpr int maxValueDepth = 2 * maxElementDepth + 16;
    static constexpr int maxTextLength = 256 * 1024;
    static constexpr int maxAssets = 1024;
    static constexpr int maxDataLength = 96 << 20;

    /** Void passes (it stands for the empty description); anything else must be an object. */
    static juce::Result check (const juce::var& description);

    /** Checks the bytes as UTF-8, parses them with bounded nesting and checks the object. */
    static juce::Result checkText (const juce::String& text, juce::var& parsed);
};

} // namespace quor::multipage
