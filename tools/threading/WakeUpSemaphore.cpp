/*
 * Wraps a process-private POSIX semaphore, whose timed wait turns a relative time into an absolute
 * deadline.
 */
#include "tools/threading/WakeUpSemaphore.h"

#include <ctime>

namespace quor
{

WakeUpSemaphore::WakeUpSemaphore() noexcept { sem_init (&semaphore, 0, 0); }

WakeUpSemaphore::~WakeUpSemaphore() { sem_destroy (&semaphore); }

void WakeUpSemaphore::post() noexcept { sem_post (&semaphore); }

bool WakeUpSemaphore::wait (int milliseconds) noexcept
{
    timespec t {};
    clock_gettime (CLOCK_REALTIME, &t);
    t.tv_sec += milliseconds / 1000;
    t.tv_nsec += (long) (milliseconds % 1000) * 1000000L;

    // sem_timedwait rejects nanoseconds of a full second or more: 1500 ms added at 0.7 s gives
    // 1200000000, carried to 200000000.
    if (t.tv_nsec >= 1000000000L)
    {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }

    return sem_timedwait (&semaphore, &t) == 0;
}

} // namespace quor
