#pragma once

#include <juce_core/juce_core.h>
#include <functional>

namespace quor
{

class ScriptFunctionCaller;
class JavascriptProcessor;

/** The part of a script-driven module that its script objects talk to.

    Script objects keep a weak reference to the module that created them; callback
    holders ask it for the engine of the current compilation and hand it work for the
    script thread pool. This declares only those two services, with defaults for a
    module that has neither; the script processors fill them in.

    Threads: the weak-reference master is written on the thread that creates or deletes
    the module; the services are called from the threads that run script code.
*/
class ProcessorWithScriptingContent
{
public:
    /** The kinds of queued script work a callback holder asks for. */
    enum class TaskType
    {
        HighPriorityCallback,
        LowPriorityCallback
    };

    using TaskFunction = std::function<juce::Result (JavascriptProcessor*)>;

    virtual ~ProcessorWithScriptingContent();

    /** The engine of the current compilation; null when the module has none. */
    virtual ScriptFunctionCaller* getCurrentScriptEngine() { return nullptr; }

    /** Queues a task on the script thread pool; false when it was not queued. */
    virtual bool addScriptJob (TaskType /*type*/, TaskFunction /*task*/) { return false; }

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProcessorWithScriptingContent)
};

} // namespace quor
