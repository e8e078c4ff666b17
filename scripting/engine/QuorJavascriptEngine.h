#pragma once

#include <juce_core/juce_core.h>
#include "scripting/api/ApiClass.h"
#include "scripting/api/ScriptFunctionCaller.h"
#include "scripting/debug/ApiProviderBase.h"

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

    Time-out: every run from outside (execute, a callback, an external call, a debugger
    evaluation) gets a deadline of maximumExecutionTime seconds; loops and function calls
    check it and stop the run with a located "Execution timed out" error, so a script
    that never ends gives its thread back.

    Threads: the engine takes no lock. The owner serialises compilation against callback
    runs. The deadline is atomic: abortEverything() may stop a run from another thread.
*/
class QuorJavascriptEngine : public ApiProviderBase,
                             public ScriptFunctionCaller
{
public:
    struct RootObject;

    QuorJavascriptEngine();
    ~QuorJavascriptEngine() override;

    /** The compile time-out for a "CompileTimeout" setting value: 5 s when unset,
        never below 2 s. */
    static double getCompileTimeout (const juce::var& compileTimeoutSetting);
    static constexpr double defaultCompileTimeout = 5.0;
    static constexpr double minimumCompileTimeout = 2.0;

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
                                    juce::Result* result = nullptr) override;

    /** Runs an inline function (a component's control callback) with its own parameter
        count taken from the arguments; "No valid function" for a value without one. */
    juce::var callInlineFunction (const juce::var& inlineFunction, const juce::var* arguments, juce::Result* result = nullptr);

    bool hasRootScope() const override { return root != nullptr; }

    /** As callExternalFunction, but errors reach the caller as exceptions. */
    juce::var callFunctionObject (const juce::var& function, const juce::var::NativeFunctionArgs& args);

    void registerApiClass (ApiClass* apiClass);
    void registerNativeObject (const juce::Identifier& name, const juce::var& object);
    void registerGlobalStorage (juce::DynamicObject* globals);
    int registerCallbackName (const juce::Identifier& name, int numParameters, double bufferTimeMs);
    void setCallbackParameter (int callbackIndex, int parameterIndex, const juce::var& value);
    void setCallStackEnabled (bool shouldBeEnabled);

    /** Sets the root's deadline to 0: a running script stops at its next loop pass or
        function call with "Execution timed out". Safe to call from another thread. */
    void abortEverything();
    int extendTimeout (int milliseconds);

    RootObject* getRootObject() const noexcept { return root.get(); }

    /** The time a run may take, in seconds; the owner sets it before each run (the
        compile job from "CompileTimeout", event and control callbacks 5.0). */
    double maximumExecutionTime = 15.0;

    // The script tools' view of the engine.
    int getEntryCount() const override;
    DebugInformationBase::Ptr getEntry (int index) override;
    void getTypeBadge (int type, juce::Colour& colour, char& letter) override;
    juce::String getHoverText (const juce::String& token) override;
    DebugableObjectBase* findObject (const juce::String& token) override;
    void rebuildDebugInformation();
    void clearDebugInformation();

    /** The files pulled in by include, in include order; indexes below the count only. */
    int getNumIncludedFiles() const;
    juce::File getIncludedFile (int index) const;
    juce::Result getIncludedFileResult (int index) const;

    /** Starts the deadline of a run from outside; nested runs keep the outer deadline. */
    struct RunScope
    {
        explicit RunScope (QuorJavascriptEngine& e);
        ~RunScope();

        QuorJavascriptEngine& engine;
    };

private:
    juce::ReferenceCountedObjectPtr<RootObject> root;
    juce::ThreadLocalValue<int> runDepth;
    std::unique_ptr<DynamicDebugableObjectWrapper> lastFoundWrapper;

    JUCE_DECLARE_NON_COPYABLE (QuorJavascriptEngine)
    JUCE_DECLARE_WEAK_REFERENCEABLE (QuorJavascriptEngine)
};

} // namespace quor
