#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** What native code needs of a script engine to call a script function it holds: the
    engine's external call, and whether the engine still has its root scope (an engine
    that is being torn down has none).

    The script engine implements it; callback holders keep it weakly, so a recompile
    (which replaces the engine) turns their calls into no-ops.

    Threads: called on whatever thread calls the function; the owner of the engine keeps
    it alive for the duration of a call.
*/
class ScriptFunctionCaller
{
public:
    virtual ~ScriptFunctionCaller();

    /** Runs the function value (a script or inline function) with the arguments and
        reports a script error in the result instead of throwing. */
    virtual juce::var callExternalFunction (const juce::var& function, const juce::var::NativeFunctionArgs& args,
                                            juce::Result* result) = 0;

    virtual bool hasRootScope() const = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptFunctionCaller)
};

} // namespace quor
