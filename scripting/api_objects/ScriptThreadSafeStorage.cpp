/*
 * Keeps one value that is exchanged by swapping under a spin lock, so writers hold the lock only
 * for the swap. Both clear and the store methods prepare their var first and pass it to replace,
 * then drop the old value when that var goes out of scope.
 */
#include "scripting/api_objects/ScriptThreadSafeStorage.h"

#include "scripting/api_objects/ApiMethodWrapper.h"
#include "scripting_base/builtins/ScriptValueGraph.h"

namespace quor::ScriptingObjects
{

ScriptThreadSafeStorage::ScriptThreadSafeStorage (ScriptObjectOwner* owner)
    : ConstScriptingObject (owner, 0)
{
    using S = ScriptThreadSafeStorage;
    api_wrapper::add<&S::clear> (*this, "clear");
    api_wrapper::add<&S::store> (*this, "store");
    api_wrapper::add<&S::storeWithCopy> (*this, "storeWithCopy");
    api_wrapper::add<&S::load> (*this, "load");
    api_wrapper::add<&S::tryLoad> (*this, "tryLoad");
}

ScriptThreadSafeStorage::~ScriptThreadSafeStorage()
{
    juce::var none;
    replace (none);
    ScriptValueGraph::release (none);
}

void ScriptThreadSafeStorage::replace (juce::var& newValue)
{
    ReadWriteSpinLock::ScopedWriteLock sl (lock);
    std::swap (value, newValue);
}

void ScriptThreadSafeStorage::clear()
{
    juce::var none;
    replace (none);
}

void ScriptThreadSafeStorage::store (juce::var v)
{
    replace (v);
}

void ScriptThreadSafeStorage::storeWithCopy (juce::var v)
{
    juce::var copy;

    if (v.isString())
    {
        // Building the string from its raw characters gives it its own storage; a plain
        // juce::String copy would share the reference-counted text with the original.
        copy = juce::String (v.toString().toRawUTF8());
    }
    else
    {
        if (! ScriptValueGraph::checkCopyable (v, "storeWithCopy"))
            return;

        copy = ScriptValueGraph::copyDeeply (v);
    }

    replace (copy);
}

juce::var ScriptThreadSafeStorage::load()
{
    ReadWriteSpinLock::ScopedReadLock sl (lock);
    // The returned copy is made before the lock is left, but an array or object inside it is still
    // shared with the slot.
    return value;
}

juce::var ScriptThreadSafeStorage::tryLoad (juce::var defaultValue)
{
    ReadWriteSpinLock::ScopedTryReadLock sl (lock);
    return sl.ok() ? value : defaultValue;
}

} // namespace quor::ScriptingObjects
