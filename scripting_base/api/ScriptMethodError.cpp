#include "scripting_base/api/ScriptMethodError.h"
#include "scripting_base/engine/QuorJavascriptEngine.h"

namespace quor
{

void raiseMethodError (const ScriptErrorText& text)
{
    // Line 0: the place is not known here; the call node that called the method locates it.
    if (QuorJavascriptEngine::RunScope::stopInnermostRunOnError (0, 0, text.get()))
        return;

    throw text.toString();
}

} // namespace quor
