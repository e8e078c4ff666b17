// The broadcaster's targets and the script methods that add them.
#include "scripting/api_objects/BroadcasterItems.h"

#include "core/processors/ProcessorTree.h"
#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting/content/ComponentLookup.h"
#include "scripting/content/ScriptComponent.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::ScriptingObjects
{

namespace
{
bool isUndefinedOrVoid (const juce::var& v)
{
    return v.isVoid() || v.isUndefined();
}

bool isCallable (const juce::var& f)
{
    return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
}

// A value that is not callable at all gives false as well, so callers that want to tell the two
// cases apart must test isCallable too.
bool isRealtimeSafeFunction (const juce::var& f)
{
    auto* c = dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject());
    return c != nullptr && c->isRealtimeSafe();
}

juce::var componentsToVar (const juce::Array<ScriptComponent*>& components)
{
    juce::Array<juce::var> list;

    for (auto* c : components)
        list.add (juce::var (c));

    return list;
}

/** A transform function of a component target: the component index in front of the values,
    `this` = the list of components; kept alive as long as the target. */
std::unique_ptr<WeakCallbackHolder> makeTransform (ScriptBroadcaster& owner, const juce::var& f, const juce::var& thisObject)
{
    // A null holder means that no transform was given, and the targets test for it to choose
    // between the plain and the transformed path.
    if (! isCallable (f))
        return {};

    // One argument more than the broadcaster has, for the index in front: a broadcaster with three
    // values calls the transform with four.
    auto holder = std::make_unique<WeakCallbackHolder> (owner.getOwnerProcessor(), &owner, f, owner.getNumArguments() + 1);
    holder->holdStrongReference();
    holder->setExplicitThisObject (thisObject);
    return holder;
}

/** Calls the transform once per component (its index in the front slot, then the values) and
    applies what it returns to that component; a void return or the first failure ends it. */
juce::Result applyTransformed (WeakCallbackHolder& transform, const juce::Array<juce::var>& components,
                               const juce::Array<juce::var>& args, int initialFrontSlot,
                               const std::function<juce::Result (ScriptComponent&, const juce::var&)>& apply)
{
    juce::Array<juce::var> argsWithIndex;
    argsWithIndex.add (initialFrontSlot);
    argsWithIndex.addArray (args);

    // For two components and the values 10 and 20 the transform is called with 0, 10, 20 and then
    // with 1, 10, 20. Components handled before a failure keep what was applied to them.
    for (int i = 0; i < components.size(); ++i)
    {
        argsWithIndex.set (0, i);
        juce::var result;

        if (const auto r = transform.callSync (argsWithIndex.getRawDataPointer(), argsWithIndex.size(), &result); r.failed())
            return r;

        if (isUndefinedOrVoid (result))
            return juce::Result::fail ("You need to return a value");

        // An entry that is not a component still takes its turn, which keeps the index equal to
        // the position in the list; its result is simply not applied.
        if (auto* sc = dynamic_cast<ScriptComponent*> (components.getReference (i).getObject()))
            if (const auto r = apply (*sc, result); r.failed())
                return r;
    }

    return juce::Result::ok();
}

/** Deletes a delayed call on the message thread, where its timer fires, so it is never
    deleted while its callback runs. */
void releaseOnMessageThread (std::unique_ptr<ScriptBroadcaster::DelayedFunction> f)
{
    if (f == nullptr)
        return;

    // Stopped before anything else, so a call that has been replaced or whose target is going away
    // starts no new countdown.
    f->stopTimer();

    // On the message thread nothing needs handing over: the unique_ptr parameter deletes the
    // object as this function returns.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;

    std::shared_ptr<ScriptBroadcaster::DelayedFunction> shared (f.release());

    if (! juce::MessageManager::callAsync ([shared] {}))
        shared->isBeingDestroyed = true; // no message loop any more: released right here
}
} // namespace

//==============================================================================
ScriptBroadcaster::ScriptTarget::ScriptTarget (ScriptBroadcaster& b, const juce::var& object, const Metadata& m,
                                               const juce::var& function)
    : TargetBase (object, m),
      scriptFunction (b.getOwnerProcessor(), &b, function, b.getNumArguments()),
      owner (&b),
      functionIsRealtimeSafe (isRealtimeSafeFunction (function))
{
    // The function is kept alive by this target, since a script may pass an inline expression that
    // nothing else refers to. The target object becomes its `this`.
    scriptFunction.holdStrongReference();
    scriptFunction.setExplicitThisObject (object);
}

// Normally runs the function at once and returns its result. In realtime mode an ordinary function
// called from outside the script thread is posted instead.
juce::Result ScriptBroadcaster::ScriptTarget::callSync (const juce::Array<juce::var>& args)
{
    auto* b = owner.get();
    auto* holder = b != nullptr ? b->getOwnerProcessor() : nullptr;

    // Realtime mode calls on the notifying thread; an ordinary script function must not run
    // there without the script thread's guarantees, so it goes to the script thread pool.
    if (b != nullptr && b->isRealtimeModeOn() && ! functionIsRealtimeSafe && holder != nullptr
        && holder->getCallingThread() != ProcessorWithScriptingContent::CallingThread::Scripting)
    {
        // The exchange leaves the flag set, so the message appears once per target and not with
        // each notification.
        if (! std::exchange (postedCallReported, true))
            b->reportScriptError ("a realtime broadcaster calls an ordinary script function: it is posted to the script thread "
                                  "instead (use an inline function to run it at once)");

        scriptFunction.call (args.getRawDataPointer(), args.size());
        // The posted call has not run yet, so success here means that it was handed over; an error
        // inside the function does not reach the caller through this result.
        return juce::Result::ok();
    }

    return scriptFunction.callSync (args.getRawDataPointer(), args.size());
}

juce::Array<juce::var> ScriptBroadcaster::ScriptTarget::createChildArray() const
{
    // A list that holds at least one object or array is shown as separate children. A list of
    // plain values such as two strings stays together as a single child, as does a target that is
    // no list.
    if (auto* list = targetObject.getArray())
        for (const auto& e : *list)
            if (e.isObject() || e.isArray())
                return *list;

    return { targetObject };
}

//==============================================================================
ScriptBroadcaster::DelayedItem::DelayedItem (ScriptBroadcaster& b, const juce::var& object, const Metadata& m,
                                             const juce::var& function, int delayMs)
    : TargetBase (object, m), delayMilliseconds (delayMs), scriptFunction (function), owner (&b)
{
}

ScriptBroadcaster::DelayedItem::~DelayedItem()
{
    releaseOnMessageThread (std::move (pendingCall));
}

// Starts a new delayed call in place of the one still pending, so quick messages collapse into the
// last. With a delay of 200 ms, a second message after 150 ms stops the first call before it is
// due. The arguments are ignored: the new call is built with the broadcaster's last values.
juce::Result ScriptBroadcaster::DelayedItem::callSync (const juce::Array<juce::var>&)
{
    auto* b = owner.get();

    if (b == nullptr)
        return juce::Result::ok();

    auto next = std::make_unique<DelayedFunction> (*b, scriptFunction, b->getLastValues(), delayMilliseconds, targetObject);
    std::unique_ptr<DelayedFunction> old;

    {
        // The lock protects just the exchange of the two pointers. The new call is built before it
        // and the old one released after it, which keeps foreign code out of the locked section.
        const juce::ScopedLock sl (b->delayLock);
        old = std::move (pendingCall);
        pendingCall = std::move (next);
    }

    releaseOnMessageThread (std::move (old));
    return juce::Result::ok();
}

bool ScriptBroadcaster::DelayedItem::isWaiting() const
{
    auto* b = owner.get();

    if (b == nullptr)
        return false;

    // Uses the same lock as callSync, so the pointer cannot be swapped between the null test and
    // the timer query.
    const juce::ScopedLock sl (b->delayLock);
    return pendingCall != nullptr && pendingCall->isTimerRunning();
}

//==============================================================================
ScriptBroadcaster::ComponentValueItem::ComponentValueItem (ScriptBroadcaster& b, const juce::var& components, const Metadata& m,
                                                           const juce::var& transform)
    : TargetBase (components, m), transformFunction (makeTransform (b, transform, components))
{
}

// Without a transform each component gets the last argument, which is the value in messages of the
// form component, property, value. With a transform all arguments go to the function, and each
// component gets its own result.
juce::Result ScriptBroadcaster::ComponentValueItem::callSync (const juce::Array<juce::var>& args)
{
    auto* components = targetObject.getArray();

    if (components == nullptr)
        return juce::Result::ok();

    if (transformFunction == nullptr)
    {
        // An empty message sets a void value, because getLast has nothing to return.
        const auto value = args.isEmpty() ? juce::var() : args.getLast();

        for (const auto& c : *components)
            if (auto* sc = dynamic_cast<ScriptComponent*> (c.getObject()))
                sc->setValue (value);

        return juce::Result::ok();
    }

    return applyTransformed (*transformFunction, *components, args, 0, [] (ScriptComponent& sc, const juce::var& value)
    {
        sc.setValue (value);
        return juce::Result::ok();
    });
}

//==============================================================================
ScriptBroadcaster::ComponentRefreshItem::ComponentRefreshItem (const juce::var& components, const juce::String& refreshType,
                                                               const Metadata& m)
    : TargetBase (components, m), refreshTypeText (refreshType), refreshMode (getRefreshMode (refreshType))
{
    // One time stamp per component, at the same position as in the component list; callSync and
    // createChildArray rely on that pairing.
    if (auto* list = components.getArray())
        for (int i = 0; i < list->size(); ++i)
            refreshTimes.add (new RefCountedTime());
}

int ScriptBroadcaster::ComponentRefreshItem::getRefreshMode (const juce::String& refreshType)
{
    // The position of a name becomes the mode that callSync switches on, so this list and the
    // enumeration must keep the same order. The comparison is case-sensitive, and an unknown name
    // gives noAction.
    static const juce::StringArray names { "repaint", "changed", "updateValueFromProcessorConnection", "loseFocus",
                                           "resetValueToDefault" };
    const auto index = names.indexOf (refreshType);
    return index >= 0 ? index : noAction;
}

// The message's values do not matter here; any message triggers the action on each component in
// turn.
juce::Result ScriptBroadcaster::ComponentRefreshItem::callSync (const juce::Array<juce::var>&)
{
    auto* components = targetObject.getArray();

    if (components == nullptr)
        return juce::Result::ok();

    for (int i = 0; i < components->size(); ++i)
    {
        auto* sc = dynamic_cast<ScriptComponent*> (components->getReference (i).getObject());

        if (sc == nullptr)
            continue;

        // Stamped before the action runs and for all modes, including those that do nothing, so it
        // records when the target was last called.
        if (auto* t = refreshTimes[i].get())
            t->lastTime.store (juce::Time::getMillisecondCounter());

        switch (refreshMode)
        {
            case repaint:
                // The counter is raised before the callback, so code that runs in onRepaintRequest
                // already sees the new request.
                sc->numRepaintRequests.fetch_add (1);
                sc->onRepaintRequest();
                break;
            case changed: sc->changed(); break;
            case updateValueFromProcessorConnection: sc->updateValueFromProcessorConnection(); break;
            case resetValueToDefault: sc->restoreDefaultValue(); break;
            case loseFocus:   // the interface keeps no keyboard focus on script components yet
            case noAction:
            default: break;
        }
    }

    return juce::Result::ok();
}

juce::Array<juce::var> ScriptBroadcaster::ComponentRefreshItem::createChildArray() const
{
    juce::Array<juce::var> children;

    // Each child is a list of component, time object and mode text. The time object is shared and
    // not copied, so a child fetched once shows later refreshes too.
    if (auto* components = targetObject.getArray())
        for (int i = 0; i < components->size(); ++i)
            children.add (juce::Array<juce::var> { components->getReference (i), juce::var (refreshTimes[i].get()), juce::var (refreshTypeText) });

    return children;
}

//==============================================================================
ScriptBroadcaster::ComponentPropertyItem::ComponentPropertyItem (ScriptBroadcaster& b, const juce::var& components,
                                                                 const juce::Array<juce::Identifier>& ids, const Metadata& m,
                                                                 const juce::var& transform)
    : TargetBase (components, m), propertyIds (ids), transformFunction (makeTransform (b, transform, components))
{
}

// Writes one value to all configured properties of each component. Without a transform the value
// is the third argument; with one it is the function's result for that component.
juce::Result ScriptBroadcaster::ComponentPropertyItem::callSync (const juce::Array<juce::var>& args)
{
    auto* components = targetObject.getArray();

    if (! enabled || components == nullptr)
        return juce::Result::ok();

    auto setProperties = [this] (ScriptComponent& sc, const juce::var& value)
    {
        for (const auto& id : propertyIds)
        {
            // Checked again for each component, because a list can mix types with different
            // properties. Properties set before the failing one keep their new value.
            if (sc.getIndexForId (id) < 0)
                return juce::Result::fail ("illegal property " + id.toString());

            sc.handlePropertyChange (id, value, juce::sendNotification);
        }

        return juce::Result::ok();
    };

    if (transformFunction == nullptr)
    {
        // The first argument is the component whose property changed. It is skipped below, so
        // linked components do not write the value back to their source: with A, B and C in the
        // list, a change of A sets just B and C.
        const auto source = args[0];
        const auto value = args[2];

        for (const auto& c : *components)
            if (auto* sc = dynamic_cast<ScriptComponent*> (c.getObject()); sc != nullptr && ! (c == source))
                if (const auto r = setProperties (*sc, value); r.failed())
                    return r;

        return juce::Result::ok();
    }

    return applyTransformed (*transformFunction, *components, args, -1, setProperties);
}

juce::Array<juce::var> ScriptBroadcaster::ComponentPropertyItem::createChildArray() const
{
    juce::Array<juce::var> children;
    juce::StringArray names;

    for (const auto& id : propertyIds)
        names.add (id.toString());

    if (auto* components = targetObject.getArray())
    {
        for (const auto& c : *components)
        {
            // A separate object per component, although the property names are the same for all of
            // them.
            auto* o = new juce::DynamicObject();
            o->setProperty ("component", c);
            o->setProperty ("properties", stringArrayToVar (names));
            children.add (juce::var (o));
        }
    }

    return children;
}

//==============================================================================
ScriptBroadcaster::OtherBroadcasterTarget::OtherBroadcasterTarget (ScriptBroadcaster& from, ScriptBroadcaster& to,
                                                                   const juce::var& transform, bool synchronously, const Metadata& m)
    : TargetBase ({}, m),
      forwardSynchronously (synchronously),
      sender (&from),
      receiver (&to),
      transformFunction (from.getOwnerProcessor(), &from, transform, from.getNumArguments())
{
    // The holder is created even when no transform was passed; callSync asks it whether it can be
    // called.
    transformFunction.holdStrongReference();
    // The sender holds this target: a strong `this` would keep both alive for ever.
    transformFunction.setThisObjectFromPointer (&from);
}

// Passes the message on to another broadcaster, optionally changed by the transform. A deleted
// receiver is a failure, while a transform that returns no array ends the forwarding with success
// and can so be used as a filter.
juce::Result ScriptBroadcaster::OtherBroadcasterTarget::callSync (const juce::Array<juce::var>& args)
{
    auto* to = receiver.get();

    if (to == nullptr)
        return juce::Result::fail ("no broadcaster");

    // Broadcasters can be linked in a circle. Each nested hop runs with a depth one higher, and at
    // maxForwardDepth the chain is cut and reported. The result is still ok, so the sender's other
    // targets are not held up by it.
    const auto depth = getCurrentForwardDepth();

    if (depth >= maxForwardDepth)
    {
        to->reportForwardCycle();
        return juce::Result::ok();
    }

    // Must stay in scope for the transform and the forwarding alike, since either can send further
    // messages.
    const ScopedForwardDepth forwarded (depth + 1);

    // Without a callable transform the values are forwarded unchanged, packed as one array.
    if (! transformFunction.canCallNow())
        return forward (*to, juce::var (args));

    juce::var result;

    if (const auto r = transformFunction.callSync (args.getRawDataPointer(), args.size(), &result); r.failed())
        return r;

    // The transform may have deleted the receiver.
    if (auto* stillThere = receiver.get(); stillThere != nullptr && result.isArray())
        return forward (*stillThere, result);

    return juce::Result::ok();
}

juce::Result ScriptBroadcaster::OtherBroadcasterTarget::forward (ScriptBroadcaster& to, const juce::var& values)
{
    return to.sendMessageInternal (values, forwardSynchronously);
}

juce::Array<juce::var> ScriptBroadcaster::OtherBroadcasterTarget::createChildArray() const
{
    if (auto* to = receiver.get())
        return { juce::var (to) };

    return {};
}

//==============================================================================
ScriptBroadcaster::ModuleParameterSyncer::ModuleParameterSyncer (Processor& m, int index, const Metadata& md)
    : TargetBase ({}, md), module (&m), attributeIndex (index)
{
}

juce::Result ScriptBroadcaster::ModuleParameterSyncer::callSync (const juce::Array<juce::var>& args)
{
    // The last argument is the value, as in ComponentValueItem, but here an empty message gives 0.
    auto value = args.isEmpty() ? 0.0f : (float) parser_text::toDouble (args.getLast());

    // std::isnormal rejects NaN, infinity and subnormal numbers, so none of them reaches the
    // module. It rejects zero as well, which is harmless because the replacement is zero: 0.5
    // passes, 1e-40 becomes 0.
    if (! std::isnormal (value))
        value = 0.0f;

    // The module is held weakly; once it is deleted the target stays in place and has no effect.
    if (auto* m = module.get())
        m->setAttribute (attributeIndex, value, dispatch::DispatchType::async);

    return juce::Result::ok();
}

//==============================================================================
// Adding targets

bool ScriptBroadcaster::addListener (juce::var object, juce::var metadataValue, juce::var function)
{
    // Concerns broadcasters already attached to a realtime source. ScriptTarget::callSync still
    // copes with such a function by posting it to the script thread.
    if (realtimeMode && isCallable (function) && ! isRealtimeSafeFunction (function))
        reportScriptError ("You need to use inline functions in order to ensure realtime safe execution");

    if (! isCallable (function))
        reportScriptError ("addListener: the last argument must be a function; the target calls nothing");

    auto* target = new ScriptTarget (*this, object, Metadata (metadataValue, true), function);
    // Initialised before it is added, an order shared by the other methods below that initialise
    // their target.
    initialiseTarget (target);
    addTarget (target);
    return true;
}

bool ScriptBroadcaster::addDelayedListener (juce::var delayMs, juce::var object, juce::var metadataValue, juce::var function)
{
    const auto delay = api_wrapper::toIntSaturating (delayMs);

    // Zero and negative delays become an ordinary target, so a DelayedItem has a delay of at least
    // 1 ms.
    if (delay <= 0)
        return addListener (object, metadataValue, function);

    if (! isCallable (function))
        reportScriptError ("addDelayedListener: the last argument must be a function; the target calls nothing");

    // Unlike the other targets this one is added without an initialising call, so its function
    // first waits for a message.
    addTarget (new DelayedItem (*this, object, Metadata (metadataValue, true), function, delay));
    return true;
}

bool ScriptBroadcaster::addComponentValueListener (juce::var componentIds, juce::var metadataValue, juce::var transform)
{
    auto* target = new ComponentValueItem (*this, componentsToVar (findComponents (componentIds)), Metadata (metadataValue, true), transform);
    initialiseTarget (target);
    addTarget (target);
    return true;
}

bool ScriptBroadcaster::addComponentRefreshListener (juce::var componentIds, juce::var refreshType, juce::var metadataValue)
{
    const auto components = findComponents (componentIds);

    // Reported, yet the target is still added with an empty list, and calling it does nothing.
    if (components.isEmpty())
        reportScriptError ("Can't find components for the given componentId object");

    const auto typeText = refreshType.toString();

    if (ComponentRefreshItem::getRefreshMode (typeText) == ComponentRefreshItem::noAction)
        reportScriptError ("Unknown refresh mode: " + typeText);

    auto* target = new ComponentRefreshItem (componentsToVar (components), typeText, Metadata (metadataValue, true));
    initialiseTarget (target);
    addTarget (target);
    return true;
}

bool ScriptBroadcaster::addComponentPropertyListener (juce::var componentIds, juce::var propertyIdList, juce::var metadataValue,
                                                      juce::var transform)
{
    const auto components = findComponents (componentIds);
    const auto ids = getIdListFromVar (propertyIdList);

    // Wrapped in a function called on the spot so that return leaves both loops at once: the first
    // illegal property is reported and the rest are not checked.
    [&]
    {
        for (auto* c : components)
            for (const auto& id : ids)
                if (c->getIndexForId (id) < 0)
                    return reportScriptError ("illegal property: " + id.toString());
    }();

    // The plain path of ComponentPropertyItem reads fixed positions, 0 for the component and 2 for
    // the value, and so needs three arguments. A transform receives all values and can work with
    // any number.
    if (! isCallable (transform) && getNumArguments() != 3)
        reportScriptError ("A Component property target must be added to a broadcaster with three arguments (component, property, value)");

    auto* target = new ComponentPropertyItem (*this, componentsToVar (components), ids, Metadata (metadataValue, true), transform);
    initialiseTarget (target);
    addTarget (target);
    return true;
}

bool ScriptBroadcaster::addModuleParameterSyncer (juce::var moduleId, juce::var parameter, juce::var metadataValue)
{
    auto* module = findModule (moduleId.toString());

    if (module == nullptr)
    {
        reportScriptError ("Can't find module with ID " + moduleId.toString());
        return false;
    }

    // A name that is not an attribute, a negative index and NaN all miss the range check.
    int index = -1;

    // A juce::Identifier must not be built from an empty string, so a placeholder name takes its
    // place in the lookup.
    if (parameter.isString())
        index = module->getAttributeIndex (juce::Identifier (parameter.toString().isEmpty() ? juce::String ("_") : parameter.toString()));
    else if (! (parameter.isDouble() && ! std::isfinite (parser_text::toDouble (parameter))))
        index = api_wrapper::toIntSaturating (parameter);

    // The index is fixed here for the target's lifetime, as ModuleParameterSyncer passes it to
    // setAttribute without another check.
    if (! juce::isPositiveAndBelow (index, module->getNumAttributes()))
    {
        reportScriptError ("Can't find parameter " + parameter.toString());
        return false;
    }

    auto* target = new ModuleParameterSyncer (*module, index, Metadata (metadataValue, true));
    initialiseTarget (target);
    addTarget (target);
    // The flag belongs to the broadcaster and not to this target, so adding one syncer affects the
    // other targets as well.
    forceSynchronousExecution = true;
    return true;
}

} // namespace quor::ScriptingObjects
