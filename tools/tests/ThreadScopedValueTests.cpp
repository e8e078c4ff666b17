// A value an owner holds on one thread while its scope lives: the innermost scope of an owner
// counts, another owner's scopes are passed over, and a second thread inside a scope of the
// same owner at the same time sees only its own value.
#include "tools/threading/ThreadScopedValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace thread_scoped_value_tests
{
struct Owner
{
};

using Scope = quor::ThreadScopedValue<Owner, int>;

int valueOf (const Owner& o)
{
    const auto* scope = Scope::find (o);
    return scope != nullptr ? scope->value : -1;
}

TEST (ThreadScopedValue, TheInnermostScopeOfTheOwnerOnThisThreadCounts)
{
    Owner a, b;
    EXPECT_EQ (valueOf (a), -1);

    {
        const Scope outer (a, 1);
        EXPECT_EQ (valueOf (a), 1);

        {
            const Scope other (b, 7);
            EXPECT_EQ (valueOf (a), 1) << "another owner's scope is passed over";
            EXPECT_EQ (valueOf (b), 7);

            const Scope inner (a, 2);
            EXPECT_EQ (valueOf (a), 2);
        }

        EXPECT_EQ (valueOf (a), 1);
        EXPECT_EQ (valueOf (b), -1);
    }

    EXPECT_EQ (valueOf (a), -1);
}

// The other thread enters its scope while this thread's lives, and reads while both live.
TEST (ThreadScopedValue, AnotherThreadsScopeOfTheSameOwnerIsNeverSeen)
{
    Owner owner;
    std::atomic<int> step { 0 };
    int seenThere = 0, seenThereBefore = 0;

    const Scope here (owner, 1);

    std::thread there ([&] {
        seenThereBefore = valueOf (owner);
        const Scope own (owner, 2);
        step.store (1);

        while (step.load() != 2)
            std::this_thread::yield();

        seenThere = valueOf (owner);
    });

    while (step.load() != 1)
        std::this_thread::yield();

    EXPECT_EQ (valueOf (owner), 1) << "the other thread's scope showed here";
    step.store (2);
    there.join();

    EXPECT_EQ (seenThereBefore, -1) << "this thread's scope showed there";
    EXPECT_EQ (seenThere, 2);
    EXPECT_EQ (valueOf (owner), 1);
}
} // namespace thread_scoped_value_tests
