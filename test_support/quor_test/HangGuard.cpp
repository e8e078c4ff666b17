/*
 * Runs a thread that sleeps until it is dismissed or the grace time ends, and in the second case
 * calls the rescue over and over until dismissed.
 */
#include "HangGuard.h"

#include <chrono>

namespace quor::test
{

HangGuard::HangGuard (std::function<void()> rescue, int graceMs)
{
    thread = std::thread ([this, rescue = std::move (rescue), graceMs]
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (wake.wait_for (lock, std::chrono::milliseconds (graceMs), [this] { return dismissed; }))
            return;

        fired = true;

        while (! dismissed)
        {
            if (rescue)
            {
                // Unlocked for the call, so that dismiss() need not wait for a slow rescue, and a
                // rescue may call it without a deadlock.
                lock.unlock();
                rescue();
                lock.lock();
            }

            wake.wait_for (lock, std::chrono::milliseconds (5), [this] { return dismissed; });
        }
    });
}

HangGuard::~HangGuard()
{
    dismiss();

    if (thread.joinable())
        thread.join();
}

void HangGuard::dismiss()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        dismissed = true;
    }

    wake.notify_all();
}

} // namespace quor::test
