#pragma once

#include <juce_core/juce_core.h>

namespace quor
{

/** The depth budget of script work on the calling thread: script calls, parser recursion
    and the evaluation of nested nodes all spend the one native stack, so each checks
    the same thing, the stack still free below the current frame.

    The budget is the thread's real stack (its bounds are read once per thread) less a
    reserve kept for the native code that runs between two checks (API methods, value
    conversions, raising and catching the error): a quarter of the stack, at least
    128 KB and at most 1 MB. A script call or a parser step finding less room than the
    reserve raises a located "Stack overflow" (calls) or "Script nesting too deep"
    (parsing); the evaluation of nested nodes may go half a reserve further before it
    raises "Script nesting too deep". Either way well before the stack ends.

    Script calls are also counted: at most maxCallDepth nest on one thread (names are
    looked up along the callers' scopes, so deeper recursions get slow before they get
    useful). Script threads are started with scriptThreadStackSize, which gives real
    scripts the full count; threads with smaller stacks get proportionally fewer.

    Threads: all state is per thread; every function may be called from any thread.
*/
struct ScriptStackBudget
{
    /** The stack size to start a thread that runs scripts with. */
    static constexpr size_t scriptThreadStackSize = 32 * 1024 * 1024;

    /** Nested script calls allowed on one thread. */
    static constexpr int maxCallDepth = 10000;

    /** The error raised where parsing or evaluating nested nodes meets the budget. */
    static constexpr const char* nestingTooDeepText = "Script nesting too deep";

    static constexpr size_t minimumReserve = 128 * 1024;
    static constexpr size_t maximumReserve = 1024 * 1024;

    /** True when the calling thread has used up its budget for script calls and parser
        recursion. Cheap: one thread-local read and a comparison. */
    static bool isExhausted() noexcept
    {
        auto* limit = stackLimit;

        if (limit == nullptr)
            limit = findStackLimit();

        return static_cast<const char*> (__builtin_frame_address (0)) < limit;
    }

    /** The check of nested nodes between two calls: it allows half of the reserve more,
        so that a runaway recursion always meets the call check ("Stack overflow") first. */
    static bool isNestingExhausted() noexcept
    {
        auto* limit = stackLimit;

        if (limit == nullptr)
            limit = findStackLimit();

        return static_cast<const char*> (__builtin_frame_address (0)) < limit - reserveBytes / 2;
    }

    /** Counts a script call on the calling thread; false (and nothing counted) when the
        call would pass maxCallDepth or the stack budget is spent. */
    static bool enterCall() noexcept
    {
        if (callDepth >= maxCallDepth || isExhausted())
            return false;

        ++callDepth;
        return true;
    }

    /** Ends a call that enterCall() counted. */
    static void leaveCall() noexcept { --callDepth; }

    /** Bytes left above the reserve on the calling thread (0 when exhausted). */
    static size_t getRemainingBytes() noexcept;

    /** The reserve kept on the calling thread, in bytes. */
    static size_t getReserveBytes() noexcept;

    /** For a thread where nothing may allocate (the audio thread): reading a thread's stack
        bounds allocates, so while they are unknown the stack is taken to reach
        assumedStackSize below the current frame. Call it before the thread's first check. */
    static void assumeBoundsWithoutAllocating() noexcept;

    /** A stack of unknown bounds is taken to reach this far below the first check. */
    static constexpr size_t assumedStackSize = 512 * 1024;

private:
    // The lowest frame address work may reach on this thread; null until first read.
    static inline thread_local const char* stackLimit = nullptr;
    static inline thread_local size_t reserveBytes = 0;
    static inline thread_local int callDepth = 0;

    static const char* findStackLimit() noexcept;
};

} // namespace quor
