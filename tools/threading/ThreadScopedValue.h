#pragma once

namespace quor
{

/** A value that an owner holds on the calling thread only, while a scope of it lives: work
    deep inside a job asks which value the innermost scope of its owner on this thread gives
    (the generation of the job it is part of, the database a rebuild fills).

    A shared member that the job sets and clears would be read by another thread working for
    the same owner at the same time, which then takes the job's value for its own. Here each
    scope is a record on its own thread's stack, linked to the scope it encloses, so one
    thread never sees another's.

    Threads: any, the audio thread included (no locks, no allocation). Scopes end in the
    reverse order of their start, as stack objects do; the owner must outlive them.
*/
template <typename Owner, typename Value>
class ThreadScopedValue
{
public:
    ThreadScopedValue (const Owner& scopeOwner, Value scopeValue) noexcept
        : owner (scopeOwner), value (scopeValue), enclosing (innermost)
    {
        innermost = this;
    }

    ~ThreadScopedValue() { innermost = enclosing; }

    ThreadScopedValue (const ThreadScopedValue&) = delete;
    ThreadScopedValue& operator= (const ThreadScopedValue&) = delete;

    /** The innermost scope of o on the calling thread, or nullptr. */
    static const ThreadScopedValue* find (const Owner& o) noexcept
    {
        for (auto* scope = innermost; scope != nullptr; scope = scope->enclosing)
            if (&scope->owner == &o)
                return scope;

        return nullptr;
    }

    const Owner& owner;
    const Value value;

private:
    const ThreadScopedValue* const enclosing;

    static inline thread_local const ThreadScopedValue* innermost = nullptr;
};

} // namespace quor
