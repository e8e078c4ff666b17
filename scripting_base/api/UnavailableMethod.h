#pragma once

#include "scripting_base/api/ScriptMethodError.h"

#include <juce_core/juce_core.h>

namespace quor
{

/** The one error of a script method whose subsystem is not built yet:
    "<Class>.<method> is not available in this build", followed by ": " and the reason
    (what the method needs) when one is given. Built in fixed storage (no allocation), so
    the audio thread may build it too. */
inline ScriptErrorText makeUnavailableMethodText (const char* className, const char* methodName, const char* reason = nullptr) noexcept
{
    ScriptErrorText text;
    text << className << "." << methodName << " is not available in this build";

    if (reason != nullptr && *reason != 0)
        text << ": " << reason;

    return text;
}

/** That text as a juce::String, as a raised error reads. */
inline juce::String getUnavailableMethodText (const juce::String& className, const juce::String& methodName,
                                              const juce::String& reason = {})
{
    return makeUnavailableMethodText (className.toRawUTF8(), methodName.toRawUTF8(), reason.toRawUTF8()).toString();
}

/** Raises that text as a script error from inside a method wrapper (raiseMethodError): it
    ends the running callback. On a quietly stopping run (the audio thread) it returns, and
    the wrapper returns undefined. */
inline void raiseUnavailableMethod (const char* className, const char* methodName, const char* reason = nullptr)
{
    raiseMethodError (makeUnavailableMethodText (className, methodName, reason));
}

} // namespace quor
