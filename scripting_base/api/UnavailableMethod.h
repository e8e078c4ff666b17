#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The one error of a script method whose subsystem is not built yet:
    "<Class>.<method> is not available in this build", followed by ": " and the reason
    (what the method needs) when one is given. */
inline juce::String getUnavailableMethodText (const juce::String& className, const juce::String& methodName,
                                              const juce::String& reason = {})
{
    auto text = className + "." + methodName + " is not available in this build";
    return reason.isEmpty() ? text : text + ": " + reason;
}

/** Raises that text as a script error from inside a method wrapper: the interpreter turns
    the thrown text into an error located at the call, which ends the running callback. */
[[noreturn]] inline void throwUnavailableMethod (const juce::String& className, const juce::String& methodName,
                                                 const juce::String& reason = {})
{
    throw getUnavailableMethodText (className, methodName, reason);
}

} // namespace quor
