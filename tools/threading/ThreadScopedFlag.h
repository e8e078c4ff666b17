#pragma once

namespace quor
{

/** A flag of one object that holds on the calling thread only, while a Scope of it lives.

    The shared-bool form (save the value, set it, put the saved value back) breaks when two
    threads overlap: the one that leaves last writes back what the other had set, and the
    flag can stay set for good. Here each scope is a record on its own thread's stack,
    linked to the scope it encloses, so one thread never sees or undoes another's.

    Threads: any, the audio thread included (no locks, no allocation). Scopes end in the
    reverse order of their start, as stack objects do; the flag object must outlive them.
*/
class ThreadScopedFlag
{
public:
    ThreadScopedFlag() = default;

    /** Sets the flag on the calling thread for the life of the scope. */
    class Scope
    {
    public:
        explicit Scope (const ThreadScopedFlag& flag) noexcept;
        ~Scope();

    private:
        friend class ThreadScopedFlag;
        const ThreadScopedFlag* const flag;
        Scope* const enclosing;

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

    /** True while a scope of this flag lives on the calling thread. */
    bool isSetOnThisThread() const noexcept;

private:
    ThreadScopedFlag (const ThreadScopedFlag&) = delete;
    ThreadScopedFlag& operator= (const ThreadScopedFlag&) = delete;
};

} // namespace quor
