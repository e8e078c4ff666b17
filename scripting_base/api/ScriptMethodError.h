#pragma once

#include "scripting_base/engine/ScriptErrorText.h"

namespace quor
{

/** How a script method ends its call with an error it cannot go on from (a missing module,
    an argument it cannot use, a method this build does not have): the text becomes an error
    located at the call, which ends the running callback.

    In a run that stops quietly (an audio-thread callback) nothing is thrown and nothing is
    allocated: the text goes into the run's fixed error record, the call node around the
    method gives it its place, and the run ends at its next statement, loop pass or call.
    raiseMethodError then returns, and the method returns its fallback value at once. In
    any other run it throws the text (a juce::String), which the call node turns into the
    located error.

    Build the text with ScriptErrorText's << (fixed storage), not with juce::String's +.

    Threads: the thread that runs the method's script. */
void raiseMethodError (const ScriptErrorText& text);

} // namespace quor
