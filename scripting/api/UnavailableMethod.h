#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The text of a script method whose subsystem is not built yet. */
inline juce::String getUnavailableMethodText (const juce::String& className, const juce::String& methodName)
{
    return className + "." + methodName + " is not available in this build";
}

/** Raises that text as a script error from inside a method wrapper: the interpreter turns
    the thrown text into an error located at the call. Scripting thread only. */
[[noreturn]] inline void throwUnavailableMethod (const juce::String& className, const juce::String& methodName)
{
    throw getUnavailableMethodText (className, methodName);
}

} // namespace quor
