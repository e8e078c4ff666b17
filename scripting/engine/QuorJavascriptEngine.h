#pragma once

#include <juce_core/juce_core.h>
#include "scripting/api/ApiClass.h"

namespace quor
{

/** The interpreter of the script language: a JavaScript dialect with namespaces,
    constants, registers, globals, locals, inline functions, named callbacks, scoped
    block statements and include files.

    An owner creates one engine per compilation, registers its API objects, global
    storage and callbacks, hands it the text of each callback through execute(), and
    later runs callbacks by index. The engine owns the root object, the outermost scope
    of every run.

    Errors: text is parsed and run at once; the first error stops the run and comes back
    as a failed juce::Result (execute() gives the bare message; runCallback-like entries
    give the located form of handleExecutionError()). Whatever ran before the error
    stays done.

    Threads: the engine takes no lock. The owner serialises compilation against callback
    runs; a script that never ends keeps the thread that runs it (the maximum execution
    time is stored, not enforced).
*/
class QuorJavascriptEngine
{
public:
    struct RootObject;

    QuorJavascriptEngine();
    ~QuorJavascriptEngine();

    /** Parses and runs the text once in the root scope. With allowConstDeclarations the
        declaration pre-pass registers namespaces, constants, registers and inline
        functions first (the owner allows it for "onInit" only). An empty callbackId
        means "onInit". Gives the bare message of the first error. */
    juce::Result execute (const juce::String& code, bool allowConstDeclarations = true,
                          const juce::Identifier& callbackId = {});

    /** Runs a registered callback; the result gets the located error text on failure. */
    juce::var executeCallback (int callbackIndex, juce::Result* result);

    /** Calls a script function or an inline function held by the value, from outside
        any callback; errors come back formatted for the callback name "function". */
    juce::var callExternalFunction (const juce::var& function, const juce::var::NativeFunctionArgs& args,
                                    juce::Result* result = nullptr);

    /** As callExternalFunction, but errors reach the caller as exceptions. */
    juce::var callFunctionObject (const juce::var& function, const juce::var::NativeFunctionArgs& args);

    void registerApiClass (ApiClass* apiClass);
    void registerNativeObject (const juce::Identifier& name, const juce::var& object);
    void registerGlobalStorage (juce::DynamicObject* globals);
    int registerCallbackName (const juce::Identifier& name, int numParameters, double bufferTimeMs);
    void setCallbackParameter (int callbackIndex, int parameterIndex, const juce::var& value);
    void setCallStackEnabled (bool shouldBeEnabled);

    /** Sets the root's deadline to 0 (nothing checks it; kept for the owner's abort path). */
    void abortEverything();
    int extendTimeout (int milliseconds);

    RootObject* getRootObject() const noexcept { return root.get(); }

    /** Stored for the owner; no evaluation step compares against it. */
    double maximumExecutionTime = 15.0;

private:
    juce::ReferenceCountedObjectPtr<RootObject> root;

    JUCE_DECLARE_NON_COPYABLE (QuorJavascriptEngine)
    JUCE_DECLARE_WEAK_REFERENCEABLE (QuorJavascriptEngine)
};

} // namespace quor
