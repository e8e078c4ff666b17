#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The class names of the global API objects that every script processor registers (made
    once; any thread may read it). */
inline const juce::StringArray& getGlobalApiClassNames()
{
    static const juce::StringArray names { "Engine", "Console", "Content", "Colours", "Sampler", "Synth",
                                           "Math", "Settings", "Server", "FileSystem", "Message", "Date" };
    return names;
}

} // namespace quor
