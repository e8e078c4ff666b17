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

        return function ? (int) function (t) : (int) Dispatchable::NotExecuted;
    }

    return hadTarget ? processorGone : noProcessor;
}

} // namespace quor
