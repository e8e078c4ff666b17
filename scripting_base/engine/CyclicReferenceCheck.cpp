/*
 * Walks the values reachable from a script root and stops at the first container found to hold
 * itself, directly or through others. ScriptRoot::walkCycleCheck() passes the root properties and
 * then the namespaces to CheckState::checkValue(), which goes down depth first and records parent
 * and child pairs through addReference(). Functions take part with the locals or call scope kept
 * from a call, which are taken out for the walk. One CheckState is shared by the whole walk. A
 * false result travels up and ends it, whether it came from a cycle, a limit or a stop request.
 */
#include "scripting_base/engine/ScriptFunctions.h"

namespace quor
{

using CycleCheck = QuorJavascriptEngine::CyclicReferenceCheckBase;

namespace cycle_check_detail
{
    bool holdsContainer (const juce::var& v) noexcept { return v.isObject() || v.isArray(); }

    /** The check's value equality: arrays by identity, anything else as juce::var compares
        (objects by identity too). */
    bool sameValue (const juce::var& a, const juce::var& b)
    {
        // juce::var compares arrays by content, so two separate arrays that both hold [1] would
        // pass for one and report a cycle that is not there.
        if (a.isArray() && b.isArray())
            return a.getArray() == b.getArray();

        return a == b;
    }

    bool isEmptySlot (const juce::var& v) noexcept { return v.isVoid(); }
    bool isEmptySlot (const juce::NamedValueSet& values) noexcept { return values.isEmpty(); }

    /** Gives what a walk took from its holder back when the walk ends, unless a newer call
        left something there meanwhile: dropped by the walk, a cycle among the values would be
        reached from nowhere, and the engine's teardown could not empty it. */
    template <typename Kept>
    struct GiveBackOnExit
    {
        GiveBackOnExit (juce::SpinLock& holderLock, Kept& holderSlot) : lock (holderLock), slot (holderSlot)
        {
            // The lock covers only the swap, not the walk, so a call that stores new values
            // meanwhile does not spin until the walk ends. The slot is left empty, which is what
            // the destructor tests for.
            const juce::SpinLock::ScopedLockType sl (lock);
            std::swap (taken, slot);
        }

        ~GiveBackOnExit()
        {
            const juce::SpinLock::ScopedLockType sl (lock);

            // If a newer call filled the slot, the old values stay in taken. That member is
            // destroyed after this body, when the lock is already released, so freeing them does
            // not happen under the spin lock.
            if (isEmptySlot (slot))
                std::swap (taken, slot);
        }

        juce::SpinLock& lock;
        Kept& slot;
        Kept taken;

        JUCE_DECLARE_NON_COPYABLE (GiveBackOnExit)
    };
} // namespace cycle_check_detail

//==============================================================================
const void* CycleCheck::getIdentity (const juce::var& v) noexcept
{
    // Arrays are asked for first because getObject() gives null for them. Values that are neither
    // array nor object share the null identity.
    if (auto* a = v.getArray())
        return a;

    return v.getObject();
}

CycleCheck::Reference::Reference (const juce::var& parentValue, const juce::String& parentName, const juce::var& childValue,
                                  const juce::String& childName)
    : parent (parentValue), child (childValue), parentId (parentName), childId (childName)
{
    if (! isEmpty())
        description = "Reference: " + parentId + " -> " + childId;
}

bool CycleCheck::Reference::isEmpty() const noexcept
{
    return parent.isVoid() && child.isVoid() && parentId.isEmpty() && childId.isEmpty();
}

bool CycleCheck::Reference::operator== (const Reference& other) const noexcept
{
    return cycle_check_detail::sameValue (parent, other.parent) && cycle_check_detail::sameValue (child, other.child);
}

//==============================================================================
bool CycleCheck::CheckState::isCheckable (const juce::var& value)
{
    using cycle_check_detail::holdsContainer;

    if (! holdsContainer (value))
        return false;

    // A participant counts even without container properties, because what it holds (locals, a
    // call scope) shows up only in its own walk.
    if (dynamic_cast<CyclicReferenceCheckBase*> (value.getObject()) != nullptr)
        return true;

    if (auto* o = value.getDynamicObject())
    {
        // A cycle needs a container inside a container, so an object with only numbers and strings
        // is left out. For arrays likewise, [1, 2] is skipped and [[1]] is walked.
        for (const auto& p : o->getProperties())
            if (holdsContainer (p.value))
                return true;

        return false;
    }

    if (auto* a = value.getArray())
        for (const auto& element : *a)
            if (holdsContainer (element))
                return true;

    return false;
}

bool CycleCheck::CheckState::storeUnlessKnown (const Reference& r)
{
    const auto key = std::make_pair (getIdentity (r.parent), getIdentity (r.child));

    // A pair reached by a second route is not stored again, and the walk goes on: with a.x and a.y
    // both holding c, a -> c is kept once.
    if (! knownPairs.insert (key).second)
        return true;

    // Indirect pairs are stored too, so the list grows faster than the nesting: a chain a, b, c, d
    // gives 6 pairs (a-b, a-c, b-c, a-d, b-d, c-d). The limit bounds that growth.
    if (references.size() >= maxReferences)
    {
        depthExceeded = true;
        cycleText = tooManyReferencesText;
        return false;
    }

    // The index is noted before the add, while size() is still the position the new entry will
    // get.
    referencesByChild[key.second].push_back (references.size());
    references.add (r);
    return true;
}

bool CycleCheck::CheckState::addReference (const juce::var& parent, const juce::String& parentId, const juce::var& child,
                                           const juce::String& childId)
{
    // Every holder of the parent now holds the child too; one that is the child itself closes
    // the cycle. The pairs stored meanwhile (when parent and child are one) come after.
    if (auto found = referencesByChild.find (getIdentity (parent)); found != referencesByChild.end())
    {
        // The count is fixed before the loop, as storing can append to this same list when parent
        // and child are one.
        const auto holders = found->second.size();

        for (size_t i = 0; i < holders; ++i)
        {
            // Copied rather than referenced, since storeUnlessKnown() adds to references and may
            // move its elements.
            const auto holder = references.getReference (found->second[i]);
            const Reference derived (holder.parent, holder.parentId, child, childId);

            // With a.b = b and b.a = a, a -> b is stored first. Adding b -> a then finds the
            // holder a and derives a -> a, reported as "Reference: a -> a.b.a". The empty test
            // comes first because two void values would also compare equal.
            if (! derived.isEmpty() && cycle_check_detail::sameValue (derived.child, derived.parent))
            {
                cycleText = derived.description;
                references.clear();
                referencesByChild.clear();
                knownPairs.clear();
                return false;
            }

            if (! storeUnlessKnown (derived))
                return false;

            // The vector may have moved while storing.
            found = referencesByChild.find (getIdentity (parent));
        }
    }

    // The direct pair is stored without a test against itself. For a.self = a the first call
    // stores a -> a, and the nested checkValue() adds it again, finds that holder and reports the
    // cycle.
    return storeUnlessKnown (Reference (parent, parentId, child, childId));
}

bool CycleCheck::CheckState::checkValue (const juce::var& value, const juce::String& id)
{
    ++numValuesChecked;

    // Only a value that was walked to its end gives its level back below; going past maxDepth ends
    // the whole walk.
    if (++depth > maxDepth)
    {
        depthExceeded = true;
        return false;
    }

    if (auto* participant = dynamic_cast<CyclicReferenceCheckBase*> (value.getObject()))
        if (! participant->walkCycleCheck (*this, id))
            return false;

    const auto checkChild = [&] (const juce::var& child, const juce::String& childId)
    {
        // The reference is added before the descent. This order stops the recursion at a cycle,
        // where descending first would go round until maxDepth.
        return ! isCheckable (child) || (addReference (value, id, child, childId) && checkValue (child, childId));
    };

    if (auto* o = value.getDynamicObject())
    {
        // A copy, because the nested walk can change the object: FunctionObject::walkCycleCheck()
        // removes a property from its scope.
        const auto properties = o->getProperties();

        for (const auto& p : properties)
            if (! checkChild (p.value, id + "." + p.name.toString()))
                return false;
    }
    else if (auto* a = value.getArray())
    {
        const auto elements = *a;

        for (int i = 0; i < elements.size(); ++i)
            if (! checkChild (elements.getReference (i), id + "[" + juce::String (i) + "]"))
                return false;
    }

    --depth;
    return true;
}

//==============================================================================
bool ScriptRoot::walkCycleCheck (CheckState& state, const juce::String&)
{
    state.sendStatus ("Checking root variables");
    const auto properties = getProperties();

    for (const auto& p : properties)
        if (! state.checkValue (p.value, p.name.toString()) || state.shouldStop())
            return false;

    // The id becomes the prefix of the names in the report, such as "rootNamespace.x" for a
    // constant x.
    return getSpecialData().walkCycleCheck (state, "rootNamespace");
}

//==============================================================================
void ScriptRoot::JavascriptNamespace::prepareCycleCheck()
{
    const auto prepare = [] (const juce::var& v)
    {
        if (auto* participant = dynamic_cast<CyclicReferenceCheckBase*> (v.getObject()))
            participant->prepareCycleCheck();
    };

    for (const auto& c : constObjects)
        prepare (c.value);

    for (int i = 0; i < varRegister.getNumUsedRegisters(); ++i)
        prepare (varRegister.getValueReference (i));

    for (auto* f : inlineFunctions)
        f->prepareCycleCheck();
}

bool ScriptRoot::JavascriptNamespace::walkCycleCheck (CheckState& state, const juce::String& id)
{
    state.sendStatus ("Checking namespace " + id);
    const auto prefix = id + ".";
    const auto constants = constObjects;

    for (const auto& c : constants)
        if (! state.checkValue (c.value, prefix + c.name.toString()) || state.shouldStop())
            return false;

    for (int i = 0; i < varRegister.getNumUsedRegisters(); ++i)
    {
        // Copied out of the register, so the value being walked stays alive if the register is
        // written meanwhile.
        const auto value = varRegister.getValueReference (i);

        if (! state.checkValue (value, prefix + varRegister.getRegisterName (i).toString()) || state.shouldStop())
            return false;
    }

    for (auto* f : inlineFunctions)
        if (! f->walkCycleCheck (state, f->name.toString()) || state.shouldStop())
            return false;

    return true;
}

//==============================================================================
void ScriptRoot::QuorSpecialData::prepareCycleCheck()
{
    JavascriptNamespace::prepareCycleCheck();

    for (auto* ns : namespaces)
        ns->prepareCycleCheck();
}

bool ScriptRoot::QuorSpecialData::walkCycleCheck (CheckState& state, const juce::String& id)
{
    state.sendStatus ("Checking root namespace");

    // The qualified call walks the root namespace's own values; without the qualifier this method
    // would call itself.
    if (! JavascriptNamespace::walkCycleCheck (state, id) || state.shouldStop())
        return false;

    const auto numNamespaces = namespaces.size();

    for (int i = 0; i < numNamespaces; ++i)
    {
        if (state.progress != nullptr)
            *state.progress = (double) i / (double) numNamespaces;

        auto* ns = namespaces[i].get();

        if (ns == nullptr || ! ns->walkCycleCheck (state, ns->id.toString()) || state.shouldStop())
            return false;
    }

    return true;
}

//==============================================================================
void ScriptRoot::InlineFunction::Object::keepLocalsForCycleCheck()
{
    // Fetched before the lock is taken, so the lock is held only for the assignment.
    const auto locals = getCallingThreadLocals();
    const juce::SpinLock::ScopedLockType sl (cycleCheckLock);
    cycleCheckLocals = locals;
}

bool ScriptRoot::InlineFunction::Object::walkCycleCheck (CheckState& state, const juce::String& id)
{
    const cycle_check_detail::GiveBackOnExit<juce::NamedValueSet> kept (cycleCheckLock, cycleCheckLocals);
    enableCycleCheck = false;
    const auto prefix = id + ".";

    for (const auto& local : kept.taken)
        if (! state.checkValue (local.value, prefix + local.name.toString()) || state.shouldStop())
            return false;

    return true;
}

//==============================================================================
bool ScriptRoot::FunctionObject::walkCycleCheck (CheckState& state, const juce::String& id)
{
    const cycle_check_detail::GiveBackOnExit<juce::var> kept (lastCallScopeLock, lastCallScope);
    cycleCheckEnabled = false;
    const auto& scopeValue = kept.taken;
    auto* scope = scopeValue.getDynamicObject();

    // A function with no kept scope has nothing to check and counts as passed.
    if (scope == nullptr)
        return true;

    if (! state.addReference (juce::var (this), id, scopeValue, "scope"))
        return false;

    // If "this" is the object that holds the function, object -> function -> scope -> object would
    // be reported as a cycle. It has to go before checkValue(), which copies the scope's
    // properties, and it is removed from the kept scope itself.
    scope->removeProperty ("this");
    return state.checkValue (scopeValue, id) && ! state.shouldStop();
}

} // namespace quor
