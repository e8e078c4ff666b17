/*
 * Tracks which thread is running work for which target, and guards the weak references to targets
 * with the same lock. A worker claims a target, runs its call with the lock free, and releases it;
 * revoke cuts off new claims and then waits for those held by other threads.
 */
#include "Dispatchable.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quor
{

namespace
{
struct BoundWorkState
{
    struct Running
    {
        const Dispatchable* target;
        std::thread::id thread;
    };

    std::mutex lock;
    std::condition_variable runningChanged;
    std::vector<Running> running;

    // The caller's own claims do not count: a target revoked from inside its own work would
    // otherwise wait for itself forever.
    bool runsElsewhere (const Dispatchable& target) const
    {
        for (const auto& r : running)
            if (r.target == &target && r.thread != std::this_thread::get_id())
                return true;

        return false;
    }
};

BoundWorkState& getBoundWorkState()
{
    // Never destroyed: targets that are destroyed at exit still find it.
    static auto* state = new BoundWorkState();
    return *state;
}
} // namespace

Dispatchable::~Dispatchable()
{
    // Under the lock that the loading thread reads these references with.
    auto& state = getBoundWorkState();
    const std::lock_guard<std::mutex> sl (state.lock);
    masterReference.clear();
}

juce::WeakReference<Dispatchable> Dispatchable::BoundWork::refer (Dispatchable* target)
{
    auto& state = getBoundWorkState();
    const std::lock_guard<std::mutex> sl (state.lock);
    return juce::WeakReference<Dispatchable> (target);
}

Dispatchable* Dispatchable::BoundWork::get (const juce::WeakReference<Dispatchable>& ref)
{
    auto& state = getBoundWorkState();
    const std::lock_guard<std::mutex> sl (state.lock);
    return ref.get();
}

Dispatchable* Dispatchable::BoundWork::claim (const juce::WeakReference<Dispatchable>& ref)
{
    auto& state = getBoundWorkState();
    const std::lock_guard<std::mutex> sl (state.lock);
    auto* t = ref.get();

    if (t == nullptr || t->isWaitingForDeletion())
        return nullptr;

    // Recorded under the same lock as the read, so a revoke either clears the reference first or
    // sees this entry and waits.
    state.running.push_back ({ t, std::this_thread::get_id() });
    return t;
}

void Dispatchable::BoundWork::release (Dispatchable* claimed)
{
    if (claimed == nullptr)
        return;

    auto& state = getBoundWorkState();

    {
        const std::lock_guard<std::mutex> sl (state.lock);
        const auto me = std::this_thread::get_id();

        for (auto it = state.running.begin(); it != state.running.end(); ++it)
        {
            if (it->target == claimed && it->thread == me)
            {
                // One entry per release: a thread that claimed the same target twice stays listed
                // until its second release.
                state.running.erase (it);
                break;
            }
        }
    }

    state.runningChanged.notify_all();
}

void Dispatchable::BoundWork::revoke (Dispatchable& target)
{
    auto& state = getBoundWorkState();
    std::unique_lock<std::mutex> sl (state.lock);
    // Clearing comes first so that no later claim through an existing reference succeeds; the wait
    // gives up the lock, which lets release remove its entry.
    target.masterReference.clear();
    state.runningChanged.wait (sl, [&] { return ! state.runsElsewhere (target); });
}

} // namespace quor
