/*
 * Runs a script function as an undo step, with the thread that drives the undo manager deciding
 * how. Perform and undo share callFunction and differ only in the flag that is passed on as the
 * function's single argument.
 */
#include "scripting/api_objects/ScriptUndoableAction.h"

#include "core/main_controller/MainController.h"

namespace quor
{

ScriptUndoableAction::ScriptUndoableAction (MainController* mc, ScriptObjectOwner* owner,
                                            const juce::var& thisObjectToUse, const juce::var& f)
    : ControlledObject (mc),
      thisObject (thisObjectToUse),
      function (owner, nullptr, f, 1)
{
    function.holdStrongReference();
    function.setHighPriority (true);
    function.setExplicitThisObject (thisObject);
}

bool ScriptUndoableAction::callFunction (bool isUndo)
{
    auto* mc = getMainController();

    if (mc == nullptr || ! function.canCallNow())
        return false;

    const juce::var argument (isUndo);

    switch (mc->getKillStateHandler().getCurrentThread())
    {
        case KillStateHandler::MessageThread:
            function.call (argument);
            // The call is only queued, so true means accepted, not done: an error in the function
            // can no longer make this step fail.
            return true;

        case KillStateHandler::ScriptingThread:
        case KillStateHandler::SampleLoadingThread:
        {
            const auto r = function.callSync (&argument, 1);

            // Throwing skips the return below, so the undo manager gets no result for a step whose
            // function failed.
            if (r.failed())
                throw r.getErrorMessage();

            return true;
        }

        default:
            // The audio thread (or a thread nobody registered) never runs script functions.
            return false;
    }
}

} // namespace quor
