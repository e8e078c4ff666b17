#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <vector>
#include "scripting_base/builtins/ExactType.h"

namespace quor
{

/** The scope object of one call of a script function: "this", the parameters, the captured
    values and then the vars of the body, as its properties.

    A name is looked up along the callers' scope objects too, so a lookup passes over a run
    of callers whose names cannot include it in one step (the call records keep a mask of
    those names, see ScriptRoot::EvaluationScope). That holds only while those objects gain
    no name. A caller's object, suspended while its callee runs, gains one only through
    setProperty (a callee writing this.x, an API object that was handed the scope): this
    class counts every such gain, and every removal, in one shape generation that the
    skipping lookups compare. The running call's own vars and the layout of a call that
    has not started yet are stored with setOwnProperty, which counts nothing: no live
    call's skip covers the object then (callees start after the var is there).

    It also records whether its first properties are still a function's call layout (no
    property was removed since the layout was checked), so that the object of a finished
    call can serve the next one without its names being compared again.
*/
class ScriptCallScope final : public juce::DynamicObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptCallScope>;

    /** The scope objects of one engine that are alive. A scope that a value kept after its
        call ended (its "this" handed on, stored in one of its own vars) may hold itself
        through that value, and then nothing the engine can reach holds it: the engine's
        teardown finds such scopes here. Entering and leaving happen where a scope is made
        and freed, never per call (a call reuses a spare scope).

        Threads: any thread makes and frees scopes; the list is guarded by a spin lock. */
    class Registry final : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Registry>;

        /** Values holding the scopes alive now (a scope being freed meanwhile is left out).
            Only where no script runs: the values count as holders of the scopes. */
        std::vector<juce::var> getLiveScopes();

    private:
        friend class ScriptCallScope;
        juce::SpinLock lock;
        ScriptCallScope* first = nullptr;
    };

    /** A scope entered in the registry (none: not entered) until it is freed. */
    explicit ScriptCallScope (Registry* registry = nullptr);
    ~ScriptCallScope() override; // out of line: the class's type description is made once (isExactType)

    void setProperty (const juce::Identifier& name, const juce::var& value) override
    {
        if (! getProperties().contains (name))
            noteShapeChange();

        juce::DynamicObject::setProperty (name, value);
    }

    void removeProperty (const juce::Identifier& name) override
    {
        noteShapeChange();
        layoutIntact = false;
        juce::DynamicObject::removeProperty (name);
    }

    /** Stores a property of the running call itself, or of a call that has not started. */
    void setOwnProperty (const juce::Identifier& name, const juce::var& value) { getProperties().set (name, value); }

    /** Drops every property of a finished call but keeps the room they took, so that the
        next call stores as many again (its layout and the vars its body declares) without
        allocating: removing them one by one would give the room back, as
        juce::NamedValueSet shrinks its storage on each removal. The values must be
        released before (ScriptValueGraph), so nothing is freed here either. */
    void clearKeepingRoom() noexcept;

    /** Makes room for this many properties in all (where allocating is allowed). */
    void reserveProperties (int numProperties);

    /** The object as a call scope, by one type comparison; null for any other object. */
    static ScriptCallScope* fromObject (juce::ReferenceCountedObject* o) noexcept
    {
        return isExactType<ScriptCallScope> (o) ? static_cast<ScriptCallScope*> (o) : nullptr;
    }

    static juce::uint32 getShapeGeneration() noexcept { return shapeGeneration.load (std::memory_order_relaxed); }
    static void noteShapeChange() noexcept { shapeGeneration.fetch_add (1, std::memory_order_relaxed); }

    /** The layout version of the function (FunctionObject) that the first properties follow,
        valid while layoutIntact is set. */
    int layoutVersion = -1;
    bool layoutIntact = false;

private:
    static inline std::atomic<juce::uint32> shapeGeneration { 0 };

    /** The array that holds the properties, for what juce::NamedValueSet does not offer. */
    juce::Array<juce::NamedValueSet::NamedValue>& getPropertyStorage() noexcept;

    Registry::Ptr registry;
    ScriptCallScope* previous = nullptr; // the neighbours in the registry, under its lock
    ScriptCallScope* next = nullptr;
};

} // namespace quor
