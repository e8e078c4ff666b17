#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The one answer of a script method whose subsystem is not part of this build: the text
    error "<Class>.<method> is not available in this build", which the calling node locates
    like any error of a native method. Registering the name (instead of leaving it out)
    keeps a script from reading "function not found" for a method the language has.

    Threads: stateless.
*/
struct UnavailableMethod
{
    static juce::String getMessage (const juce::String& className, const juce::String& methodName)
    {
        return className + "." + methodName + " is not available in this build";
    }

    /** A native method that raises the error. */
    static juce::var::NativeFunction make (const juce::String& className, const juce::String& methodName)
    {
        const auto message = getMessage (className, methodName);
        return [message] (const juce::var::NativeFunctionArgs&) -> juce::var { throw message; };
    }
};

} // namespace quor
