#pragma once

#include <atomic>
#include <functional>
#include <juce_core/juce_core.h>

namespace quor
{

/** A callable that holds its target weakly and does nothing once the target is gone.

    Reference-counted: a broadcaster that delivers from a snapshot of its listener list
    holds a reference to every item of the snapshot, so an item removed on another thread
    meanwhile stays alive (cancelled, never called again) until that delivery ends. */
template <typename ReturnType, typename... Args>
class SafeLambdaBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SafeLambdaBase>;

    ~SafeLambdaBase() override = default;

    /** Invokes the function when the target exists, else does nothing. */
    virtual ReturnType call (Args... args) = 0;

    /** True while the target exists. */
    virtual bool isValid() const = 0;

    /** True when the pointer is the target (never for null: removal by target uses it). */
    virtual bool matches (const void* object) const = 0;

    /** True when the object the target refers to is this one; a dead, cancelled or empty
        target counts as null, so isBoundTo (nullptr) finds the items to drop. */
    virtual bool isBoundTo (const void* object) const = 0;

    /** Drops the target: the lambda is invalid from now on and will be cleaned up. */
    virtual void cancel() = 0;
};

/** The safe lambda of a target type: the function takes the target by reference
    followed by the arguments. */
template <typename TargetType, typename ReturnType, typename... Args>
class SafeLambda : public SafeLambdaBase<ReturnType, Args...>
{
public:
    using Function = std::function<ReturnType (TargetType&, Args...)>;

    SafeLambda (TargetType* targetObject, Function f) : target (targetObject), function (std::move (f)) {}

    /** With the target gone, returns a value-initialised result without calling. */
    ReturnType call (Args... args) override
    {
        if (auto* t = get())
            return function (*t, args...);

        return ReturnType();
    }

    bool isValid() const override { return get() != nullptr; }
    bool matches (const void* object) const override { return object != nullptr && target.get() == object; }
    bool isBoundTo (const void* object) const override { return static_cast<const void*> (get()) == object; }
    void cancel() override { cancelled.store (true); }

private:
    TargetType* get() const { return cancelled.load() ? nullptr : target.get(); }

    std::atomic<bool> cancelled { false };
    juce::WeakReference<TargetType> target;
    Function function;
};

} // namespace quor
