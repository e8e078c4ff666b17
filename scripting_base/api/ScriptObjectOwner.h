#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quor
{

class JavascriptProcessor;
class ScriptFunctionCaller;
struct ScriptSoftError;

/** What a script object needs of the module that made it: the engine that runs its
    script and the module's script thread pool. The script processors' content holder
    (ProcessorWithScriptingContent) implements it; script objects hold their owner
    through it, so the API object base and the node network need no more than this.

    Threads: getCurrentScriptEngine and addScriptJob from any thread that runs script
    code or queues script work; implementations must not block the audio thread.
*/
class ScriptObjectOwner
{
public:
    /** The kinds of queued script work a callback holder asks for. */
    enum class TaskType
    {
        HighPriorityCallback,
        LowPriorityCallback
    };

    using TaskFunction = std::function<juce::Result (JavascriptProcessor*)>;

    virtual ~ScriptObjectOwner() = default;

    /** The engine of the current compilation; null when the module has none. */
    virtual ScriptFunctionCaller* getCurrentScriptEngine() { return nullptr; }

    /** Queues a task on the script thread pool; false when it was not queued. */
    virtual bool addScriptJob (TaskType /*type*/, TaskFunction /*task*/) { return false; }

    /** Takes a script object's soft error on its way to the console; false leaves it to the
        object (which writes it to the debug log). Called on the thread of the script, the
        audio thread included: an implementation must then neither allocate nor lock. */
    virtual bool reportSoftError (const ScriptSoftError& /*error*/) { return false; }

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptObjectOwner)
};

} // namespace quor
