#pragma once

#include "scripting_base/api/WeakCallbackHolder.h"

#include <memory>

namespace quor::ScriptingObjects
{

/** Whether the value is a function a callback holder can call (script, inline or broadcaster). */
inline bool isCallableFunction (const juce::var& v)
{
    return dynamic_cast<WeakCallbackHolder::CallableObject*> (v.getObject()) != nullptr;
}

/** A script function held by an object that native code calls later: the holder is made
    for the owner, keeps its function alive, binds `this` to the owning object and is named
    for the debugger. set() builds the new holder apart and swaps it in under a short lock;
    get() hands out the current one, so a caller on another thread never reads a holder that
    is being replaced, and a queued call keeps its own copy.

    Threads: set, get and clear from any thread. */
class ScriptCallbackSlot
{
public:
    ScriptCallbackSlot (ScriptObjectOwner* owner, ApiClass* object, int numExpectedArgs)
        : current (std::make_shared<WeakCallbackHolder> (owner, object, juce::var::undefined(), numExpectedArgs))
    {
    }

    /** Replaces the held function; returns false (and keeps the old one) for a value that is
        not callable. */
    bool set (ScriptObjectOwner* owner, ApiClass* object, const juce::var& function, int numExpectedArgs,
              const char* debugName, bool highPriority = false)
    {
        if (! isCallableFunction (function))
            return false;

        auto next = std::make_shared<WeakCallbackHolder> (owner, object, function, numExpectedArgs);
        next->holdStrongReference();

        if (auto* rc = dynamic_cast<juce::ReferenceCountedObject*> (object))
            next->setThisObjectFromPointer (rc);

        if (auto* d = dynamic_cast<DebugableObjectBase*> (object))
            next->addDebugSource (d, debugName);

        next->setHighPriority (highPriority);
        swapIn (next);
        return true;
    }

    /** Empties the slot (the new holder has no function). */
    void clear (ScriptObjectOwner* owner, ApiClass* object)
    {
        auto next = std::make_shared<WeakCallbackHolder> (owner, object, juce::var::undefined(), current->expectedArgCount);
        swapIn (next);
    }

    std::shared_ptr<WeakCallbackHolder> get() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return current;
    }

    /** The holder when its function and its engine still exist, else null. */
    std::shared_ptr<WeakCallbackHolder> getLive (ScriptObjectOwner* owner) const
    {
        auto h = get();

        if (h != nullptr && h->isCallable() && owner != nullptr && owner->getCurrentScriptEngine() != nullptr)
            return h;

        return nullptr;
    }

private:
    void swapIn (std::shared_ptr<WeakCallbackHolder>& next)
    {
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            std::swap (current, next);
        }

        // next now holds the previous holder; it is released here, outside the lock.
    }

    mutable juce::SpinLock lock;
    std::shared_ptr<WeakCallbackHolder> current;
};

} // namespace quor::ScriptingObjects
