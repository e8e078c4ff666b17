/*
 * Runs a stored function on a weakly held target, or reports why it could not.
 */
#include "SafeFunctionCall.h"

namespace quor
{

SafeFunctionCall::SafeFunctionCall (Dispatchable* t, Dispatchable::Function f)
    : function (std::move (f)), target (t), hadTarget (t != nullptr)
{
}

int SafeFunctionCall::call() const
{
    if (auto* t = target.get())
    {
        if (t->isWaitingForDeletion())
            return noProcessor;

        return callWithTarget (t);
    }

    // A dead weak reference and one that was never set both read null; hadTarget tells them apart.
    return hadTarget ? processorGone : noProcessor;
}

int SafeFunctionCall::callWithTarget (Dispatchable* resolvedTarget) const
{
    // An empty function reports NotExecuted.
    return function ? (int) function (resolvedTarget) : (int) Dispatchable::NotExecuted;
}

} // namespace quor
