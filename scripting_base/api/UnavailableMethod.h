#pragma once

#include "scripting_base/api/ScriptMethodError.h"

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

/** Raises that text as a script error from inside a method wrapper (raiseMethodError): it
    ends the running callback. On a quietly stopping run (the audio thread) it returns, and
    the wrapper returns undefined. */
inline void raiseUnavailableMethod (const char* className, const char* methodName, const char* reason = nullptr)
{
    ScriptErrorText text;
    text << className << "." << methodName << " is not available in this build";

    if (reason != nullptr && *reason != 0)
        text << ": " << reason;

    raiseMethodError (text);
}

} // namespace quor
