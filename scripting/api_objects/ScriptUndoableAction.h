#pragma once

#include "core/main_controller/ControlledObject.h"
#include "scripting_base/api/WeakCallbackHolder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace quor
{

/** A script's own step in the control undo manager: the script function is called with
    false to do the step and with true to undo it, with thisObject as "this".

    The function is held strongly (the action must outlive the callback that made it) but
    its engine is not: after a recompile perform and undo return false without calling
    anything, and the undo manager drops the action.

    Threads: where the function runs depends on the thread that drives the undo manager:
    - message thread: queued on the script thread pool as a high-priority job (later);
    - scripting or sample-loading thread: at once; an error inside the function is thrown
      as a script error (a juce::String) out of perform, undo or redo;
    - any other thread (the audio thread included): not called, and the step fails.
*/
class ScriptUndoableAction : public juce::UndoableAction,
                             public ControlledObject
{
public:
    /** Transactions with this name are undone and redone at once on the calling thread. */
    static constexpr const char* scriptTransactionName = "%SCRIPT_TRANSACTION%";

    ScriptUndoableAction (MainController* mc, ScriptObjectOwner* owner, const juce::var& thisObject,
                          const juce::var& function);

    bool perform() override { return callFunction (false); }
    bool undo() override { return callFunction (true); }

    /** Whether the function and its engine still exist. */
    bool isCallable() const { return function.canCallNow(); }

private:
    bool callFunction (bool isUndo);

    juce::var thisObject;
    WeakCallbackHolder function;

    JUCE_DECLARE_NON_COPYABLE (ScriptUndoableAction)
};

} // namespace quor
