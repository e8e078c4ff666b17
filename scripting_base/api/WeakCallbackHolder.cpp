/*
 * Keeps a script function for later and runs it either at once (callSync) or as a job of the
 * owning module (call). A queued job works on its own copy of the holder, with the arguments
 * inside, so it does not depend on the original surviving. Function, engine and this object are
 * mostly held weakly and looked up again when the job runs, as any of them may have gone by then.
 * A strong reference is added only for a function that would otherwise die, or on request.
 */
#include "scripting_base/api/WeakCallbackHolder.h"

namespace quor
{

//==============================================================================
WeakCallbackHolder::CallableObject::~CallableObject()
{
    masterReference.clear();
}

juce::ReferenceCountedObject* WeakCallbackHolder::CallableObject::asReferenceCounted()
{
    // The cast is done once and its result kept; a failed cast stays null and is tried again on
    // the next call.
    if (cachedObject == nullptr)
        cachedObject = dynamic_cast<juce::ReferenceCountedObject*> (this);

    return cachedObject;
}

juce::Result WeakCallbackHolder::CallableObject::call (ScriptFunctionCaller* engine,
                                                       const juce::var::NativeFunctionArgs& args, juce::var* result)
{
    auto outcome = juce::Result::ok();
    // The temporary var counts the function up for the length of the call, so it cannot be deleted
    // while it runs.
    juce::var localResult = engine->callExternalFunction (juce::var (asReferenceCounted()), args, &outcome);

    if (result != nullptr)
        *result = localResult;

    return outcome;
}

//==============================================================================
WeakCallbackHolder::CallableObjectManager::~CallableObjectManager()
{
    callables.clear();
}

void WeakCallbackHolder::CallableObjectManager::addCallable (CallableObject* c)
{
    // Adding the same callable twice leaves one entry.
    for (auto& existing : callables)
        if (existing.get() == c)
            return;

    callables.add (c);
}

void WeakCallbackHolder::CallableObjectManager::sendRecompileMessage()
{
    // Emptied before the message goes out, so callables that listeners add in response stay in the
    // list.
    callables.clear();
    recompileBroadcaster.sendMessage (juce::sendNotificationSync, true);
}

void WeakCallbackHolder::CallableObjectManager::removeCallable (CallableObject* c)
{
    // Runs backwards because a removal shifts the later entries down, and those have been visited
    // already.
    for (int i = callables.size(); --i >= 0;)
        if (callables.getReference (i).get() == c)
            callables.remove (i);
}

//==============================================================================
namespace weak_callback_detail
{
    // Starts at 1 because 0 marks a holder that has no id yet; atomic, so holders on different
    // threads get different ids.
    std::atomic<juce::uint64> nextHolderId { 1 };
}

WeakCallbackHolder::WeakCallbackHolder (ScriptObjectOwner* owner, ApiClass* ownerObject,
                                        const juce::var& callback, int numExpectedArgs)
    : ScriptingObject (owner), expectedArgCount (numExpectedArgs)
{
    if (ownerObject != nullptr)
        ownerObject->addCallbackReference (callback);

    if (owner != nullptr)
        engineRef = owner->getCurrentScriptEngine();

    auto* callable = dynamic_cast<CallableObject*> (callback.getObject());

    // A value that is no callable (a number, undefined) leaves the holder without a function;
    // call() then reports it and queues nothing.
    if (callable == nullptr)
        return;

    callableRef = callable;
    // The holder takes the captured values here, and callSync hands them back before each run.
    callable->exchangeCapturedValues (capturedValues, true);

    // Only the value handed in holds it: an anonymous function that would die with it.
    if (callback.getObject()->getReferenceCount() == 1)
        strongFunctionRef = callback;
}

// The copy shares the id and, through strongFunctionRef, helps to keep the function alive.
// storedResult is not taken over.
WeakCallbackHolder::WeakCallbackHolder (const WeakCallbackHolder& other)
    : ScriptingObject (other.getOwner()),
      holderId (other.holderId),
      usesHighPriority (other.usesHighPriority),
      expectedArgCount (other.expectedArgCount),
      boundArgs (other.boundArgs),
      strongFunctionRef (other.strongFunctionRef),
      capturedValues (other.capturedValues),
      callableRef (other.callableRef),
      thisObjectRef (other.thisObjectRef),
      explicitThisObject (other.explicitThisObject),
      engineRef (other.engineRef)
{
}

WeakCallbackHolder::WeakCallbackHolder (WeakCallbackHolder&& other)
    : WeakCallbackHolder (static_cast<const WeakCallbackHolder&> (other))
{
    // A move also takes the result and the bound arguments of the source.
    storedResult = other.storedResult;
    other.boundArgs.clear();
}

// The base class is not assigned, so this holder keeps its own owner, while the engine comes from
// the source. The bound arguments are swapped: the source ends up with the old ones of this
// holder.
WeakCallbackHolder& WeakCallbackHolder::operator= (WeakCallbackHolder&& other)
{
    storedResult = other.storedResult;
    callableRef = other.callableRef;
    expectedArgCount = other.expectedArgCount;
    usesHighPriority = other.usesHighPriority;
    strongFunctionRef = other.strongFunctionRef;
    engineRef = other.engineRef;
    explicitThisObject = other.explicitThisObject;
    thisObjectRef = other.thisObjectRef;
    capturedValues = other.capturedValues;
    holderId = other.holderId;
    boundArgs.swapWith (other.boundArgs);
    return *this;
}

WeakCallbackHolder::~WeakCallbackHolder()
{
    clear();
}

// Afterwards call() reports a missing function and callSync returns ok without running anything.
// The strong reference goes last, so if that deletes the function, the holder no longer refers to
// it.
void WeakCallbackHolder::clear()
{
    engineRef = nullptr;
    callableRef = nullptr;
    thisObjectRef = nullptr;
    boundArgs.clear();
    strongFunctionRef = juce::var();
}

void WeakCallbackHolder::holdStrongReference()
{
    auto* callable = callableRef.get();

    // A callable that refuses reference counting stays weakly held.
    if (callable == nullptr || ! callable->allowRefCount())
        return;

    if (auto* rc = dynamic_cast<juce::ReferenceCountedObject*> (callable))
        strongFunctionRef = juce::var (rc);
}

void WeakCallbackHolder::setThisObjectFromPointer (juce::ReferenceCountedObject* thisObject)
{
    // Held weakly: null, or an object that is not debugable, leaves no this object, and
    // resolveThisObject then gives void unless an explicit one is set.
    thisObjectRef = dynamic_cast<DebugableObjectBase*> (thisObject);
}

juce::var WeakCallbackHolder::resolveThisObject() const
{
    if (explicitThisObject.isObject())
        return explicitThisObject;

    // An object whose last reference has gone is being destroyed: a var made from it would
    // count it up from zero and delete it a second time.
    if (auto* o = thisObjectRef.get())
        if (auto* rc = dynamic_cast<juce::ReferenceCountedObject*> (o); rc != nullptr && rc->getReferenceCount() > 0)
            return juce::var (rc);

    return {};
}

bool WeakCallbackHolder::matches (const juce::var& callback) const
{
    auto* c = dynamic_cast<CallableObject*> (callback.getObject());
    // Without the null test, a value that is no callable would match a holder whose function has
    // gone, null being equal to null.
    return c != nullptr && c == callableRef.get();
}

void WeakCallbackHolder::call (const juce::var::NativeFunctionArgs& args)
{
    auto* owner = getOwner();

    if (callableRef.get() == nullptr || owner == nullptr)
    {
        raiseScriptError ("function not found");
        return;
    }

    // A call with fewer arguments than expected is reported but still queued.
    checkArgumentCount ("external call", args.numArguments, expectedArgCount);

    auto copy = std::make_shared<WeakCallbackHolder> (*this);
    // Copies the values behind those already bound, as the caller's array need not outlive this
    // call: with a bound and b passed, the function gets (a, b).
    copy->boundArgs.addArray (args.arguments, args.numArguments);

    // Only reports an undefined argument; the call is queued all the same.
    checkArguments (args);

    if (holderId == 0)
        holderId = weak_callback_detail::nextHolderId.fetch_add (1);

    // On the first call the copy was made while the id was still 0, so it has to be given the new
    // one here.
    copy->holderId = holderId;

    const auto type = usesHighPriority ? ScriptObjectOwner::TaskType::HighPriorityCallback
                                       : ScriptObjectOwner::TaskType::LowPriorityCallback;

    // The job captures the shared copy and not this holder, which may be destroyed before the job
    // runs.
    owner->addScriptJob (type, [copy] (JavascriptProcessor*)
    {
        return copy->callSync (copy->boundArgs.getRawDataPointer(), copy->boundArgs.size());
    });
}

void WeakCallbackHolder::call (const juce::var* arguments, int numArguments)
{
    // The void this object is only a filler, since callSync resolves the real one.
    call (juce::var::NativeFunctionArgs (juce::var(), arguments, numArguments));
}

void WeakCallbackHolder::call (const juce::var& argument)
{
    call (&argument, 1);
}

void WeakCallbackHolder::call (const juce::String& argument)
{
    // The explicit var selects the var overload; passing the text itself would call this method
    // again without end.
    call (juce::var (argument));
}

void WeakCallbackHolder::call (bool argument)
{
    call (juce::var (argument));
}

juce::Result WeakCallbackHolder::callSync (const juce::var* arguments, int numArguments, juce::var* result)
{
    // Has to be a named local: NativeFunctionArgs keeps only a reference to it.
    const auto thisObject = resolveThisObject();
    const juce::var::NativeFunctionArgs args (thisObject, arguments, numArguments);

    auto* engine = engineRef.get();

    if (engine == nullptr || ! engine->hasRootScope())
    {
        // A missing engine or root scope counts as success, not as an error. In a queued job the
        // arguments lie in boundArgs, which this empties, so they must not be read afterwards.
        clear();
        return juce::Result::ok();
    }

    auto* callable = callableRef.get();

    // The function has gone but the engine lives: the stored result is returned and the result
    // argument stays untouched.
    if (callable == nullptr)
        return storedResult;

    if (! capturedValues.isEmpty())
        callable->exchangeCapturedValues (capturedValues, false);

    return callable->call (engine, args, result);
}

void WeakCallbackHolder::addDebugSource (DebugableObjectBase* caller, const juce::String& callbackName)
{
    auto* callable = callableRef.get();

    if (callable == nullptr || caller == nullptr)
        return;

    // For a caller named "Knob1" and the callback "onChange" this gives "Knob1.onChange".
    debugName = juce::Identifier (caller->getDebugName() + "." + callbackName);
    callable->registerCaller (caller, juce::Identifier (callbackName));
}

DebugInformationBase* WeakCallbackHolder::createDebugObject (const juce::String& id) const
{
    if (auto* o = dynamic_cast<DebugableObjectBase*> (callableRef.get()))
        return new ObjectDebugInformationWithCustomName (o, DebugInformation::Callback, "%PARENT%." + id);

    // Gives a plain constant entry when the function has gone or is not debugable, so the return
    // value is never null.
    return new DebugInformation (DebugInformation::Constant);
}

} // namespace quor
