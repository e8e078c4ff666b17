#pragma once

#include "scripting_base/api/ScriptingObject.h"
#include "tools/threading/ReadWriteSpinLock.h"

namespace quor::ScriptingObjects
{

/** "ThreadSafeStorage" (Engine.createThreadSafeStorage): one value slot shared by several
    threads, typically a background task or an audio-rate callback writing a result that the
    interface reads.

    Writers (clear, store, storeWithCopy) replace the whole value under the write side of the
    lock; load waits for the read side; tryLoad gives up at once and returns the caller's
    default, so a time-critical reader never blocks. A default from tryLoad means "not
    available right now", not "empty".

    Threads: any thread may call any method. The replaced value is released after the lock
    is left, so freeing a large array never happens under it. storeWithCopy makes its deep
    copy before the lock is taken and refuses a value that refers to itself or nests too
    deeply with a located error, leaving the stored value as it was.
*/
class ScriptThreadSafeStorage : public ConstScriptingObject
{
public:
    explicit ScriptThreadSafeStorage (ScriptObjectOwner* owner);
    ~ScriptThreadSafeStorage() override;

    juce::Identifier getObjectName() const override { static const juce::Identifier id ("ThreadSafeStorage"); return id; }

    void clear();
    void store (juce::var value);
    void storeWithCopy (juce::var value);
    juce::var load();
    juce::var tryLoad (juce::var defaultValue);

    /** The lock that guards the value: native code that must change the value in several
        steps holds its write side meanwhile (readers then wait, tryLoad gives its default). */
    ReadWriteSpinLock& getLock() noexcept { return lock; }

private:
    /** Swaps the value in under the write lock; the old value leaves in newValue. */
    void replace (juce::var& newValue);

    ReadWriteSpinLock lock;
    juce::var value;

    JUCE_DECLARE_NON_COPYABLE (ScriptThreadSafeStorage)
};

} // namespace quor::ScriptingObjects
