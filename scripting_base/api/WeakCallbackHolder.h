#pragma once

#include "tools/events/LambdaBroadcaster.h"

#include "scripting_base/api/ScriptingObject.h"
#include "scripting_base/api/ScriptFunctionCaller.h"

namespace quor
{

/** Holds a script function that native code calls later (a panel's timer callback, a
    cable's callback, a compare function ...).

    The function is kept weakly, so a recompiled script does not keep its old functions
    alive; an anonymous function that nothing else holds is kept strongly so it does not
    vanish at once. Before every call the holder checks that the engine and the function
    still exist; when either is gone the call does nothing.

    Calls run either at once on the calling thread (callSync) or as a task of the owner's
    script thread pool (call). A queued call takes a copy of the holder, so the holder
    itself may change or die while the task waits.

    Threads: callSync runs on the caller's thread and takes no lock; call() may be made
    from any thread. The weak references are checked right before use; the owner keeps
    engine and function alive while its script lock is held.
*/
class WeakCallbackHolder : public ScriptingObject
{
public:
    /** Interface of the script values a holder can call: script functions, inline
        functions and broadcasters. */
    class CallableObject
    {
    public:
        virtual ~CallableObject();

        /** Calls the function through the engine's external call and returns its error, if
            any. Any thread may call it (a background task's worker, the audio thread for
            inline functions, the scripting thread), so the result lives on the caller's stack:
            a member written by every call would be shared by two threads calling at once. */
        virtual juce::Result call (ScriptFunctionCaller* engine, const juce::var::NativeFunctionArgs& args, juce::var* result);

        /** Whether the function may run on the audio thread. */
        virtual bool isRealtimeSafe() const = 0;

        /** Consulted before a holder keeps the callable alive. */
        virtual bool allowRefCount() const { return true; }

        /** true hands the function's captured values to the holder, false takes them back. */
        virtual void exchangeCapturedValues (juce::NamedValueSet& /*values*/, bool /*swap*/) {}

        /** Records who calls the function, for the debugger. */
        virtual void registerCaller (DebugableObjectBase* /*caller*/, const juce::Identifier& /*callbackId*/) {}

        virtual juce::String getComment() const { return {}; }

        /** The name the function is known by. */
        virtual juce::Identifier getCallId() const = 0;

    private:
        juce::ReferenceCountedObject* asReferenceCounted();

        juce::ReferenceCountedObject* cachedObject = nullptr;

        JUCE_DECLARE_WEAK_REFERENCEABLE (CallableObject)
    };

    /** The script module's registry of callable objects (weak, each once). */
    class CallableObjectManager
    {
    public:
        virtual ~CallableObjectManager();

        void addCallable (CallableObject* c);
        void removeCallable (CallableObject* c);
        int getNumCallables() const { return callables.size(); }
        void clearCallables() { callables.clear(); }

        /** What the processor calls when it recompiles: empties the list, then sends true
            through recompileBroadcaster, on the calling thread. */
        void sendRecompileMessage();

        /** Told (true) when the owning processor recompiles, so that holders of the old
            engine's callables can let them go. */
        LambdaBroadcaster<bool> recompileBroadcaster;

    private:
        juce::Array<juce::WeakReference<CallableObject>> callables;
    };

    WeakCallbackHolder (ScriptObjectOwner* owner, ApiClass* ownerObject, const juce::var& callback,
                        int numExpectedArgs);
    WeakCallbackHolder (const WeakCallbackHolder& other);
    WeakCallbackHolder (WeakCallbackHolder&& other);
    WeakCallbackHolder& operator= (WeakCallbackHolder&& other);
    ~WeakCallbackHolder() override;

    /** Empties the holder; the explicit this-object and captured values stay. */
    void clear();

    /** Keeps a named function alive as long as the holder (when the function allows it). */
    void holdStrongReference();

    void setExplicitThisObject (const juce::var& thisObject) { explicitThisObject = thisObject; }
    void setThisObjectFromPointer (juce::ReferenceCountedObject* thisObject);

    /** The explicit this-object, else the weakly held one, else void. */
    juce::var resolveThisObject() const;

    bool matches (const juce::var& callback) const;
    bool isCallable() const { return callableRef.get() != nullptr; }

    /** Whether a call would reach the function now: it and its engine (with its root scope)
        still exist. */
    bool canCallNow() const
    {
        auto* engine = engineRef.get();
        return callableRef.get() != nullptr && engine != nullptr && engine->hasRootScope();
    }

    /** Queued calls on the owner's script thread pool. */
    void call (const juce::var::NativeFunctionArgs& args);
    void call (const juce::var* arguments, int numArguments);
    void call (const juce::var& argument);
    void call (const juce::String& argument);
    void call (bool argument);

    /** Runs the function at once on this thread. Success without a call when the engine
        is gone (the holder is cleared) or the function is gone. */
    juce::Result callSync (const juce::var* arguments, int numArguments, juce::var* result = nullptr);

    /** Names the holder after its caller for the debugger. */
    void addDebugSource (DebugableObjectBase* caller, const juce::String& callbackName);

    /** A watch entry for the function ("%PARENT%." + id), or an empty constant entry. */
    DebugInformationBase* createDebugObject (const juce::String& id) const;

    void setHighPriority (bool shouldUseHighPriority) { usesHighPriority = shouldUseHighPriority; }

    juce::Identifier debugName;
    juce::uint64 holderId = 0;
    bool usesHighPriority = false;
    int expectedArgCount = 0;
    juce::Result storedResult = juce::Result::ok();
    juce::Array<juce::var> boundArgs;

private:
    juce::var strongFunctionRef;
    juce::NamedValueSet capturedValues;
    juce::WeakReference<CallableObject> callableRef;
    juce::WeakReference<DebugableObjectBase> thisObjectRef;
    juce::var explicitThisObject;
    juce::WeakReference<ScriptFunctionCaller> engineRef;
};

} // namespace quor
