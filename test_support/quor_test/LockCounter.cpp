// Counts the blocking lock calls of one thread for ScopedLockCounter.
//
// Without a sanitizer, this file defines pthread_mutex_lock and the two blocking rwlock
// calls of the test program and forwards each to glibc's own entry, which glibc still
// exports under its __pthread_* name (at version GLIBC_2.2.5). The sanitizers intercept
// these functions themselves, so there nothing is defined and nothing counted.
#include "LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define QUOR_LOCKS_UNCOUNTED 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define QUOR_LOCKS_UNCOUNTED 1
 #endif
#endif

#if ! defined (QUOR_LOCKS_UNCOUNTED) && ! (defined (__GLIBC__) && defined (__x86_64__))
 #define QUOR_LOCKS_UNCOUNTED 1
#endif

namespace quor::test
{
namespace lock_counter_detail
{
__attribute__ ((tls_model ("initial-exec"))) thread_local int numLocks = 0;
// The calls made from the code of the object a counter for one object watches.
__attribute__ ((tls_model ("initial-exec"))) thread_local int numObjectLocks = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local int numActiveCounters = 0;
// The load address of the object a counter for one object watches, or nullptr.
__attribute__ ((tls_model ("initial-exec"))) thread_local const void* countedObject = nullptr;

const void* objectHolding (const void* address) noexcept
{
    Dl_info info {};
    return dladdr (address, &info) != 0 ? info.dli_fbase : nullptr;
}

// The dynamic loader's dladdr takes its own lock through glibc's internal entry, not through
// the pthread_mutex_lock defined below, so asking it here counts nothing more.
inline void count (const void* caller) noexcept
{
    if (numActiveCounters == 0)
        return;

    ++numLocks;

    if (countedObject != nullptr && objectHolding (caller) == countedObject)
        ++numObjectLocks;
}
} // namespace lock_counter_detail

ScopedLockCounter::ScopedLockCounter() noexcept
    : startCount (lock_counter_detail::numLocks), previousObject (lock_counter_detail::countedObject), countsOneObject (false)
{
    ++lock_counter_detail::numActiveCounters;
}

ScopedLockCounter::ScopedLockCounter (const void* addressInObject) noexcept
    : startCount (lock_counter_detail::numObjectLocks), previousObject (lock_counter_detail::countedObject), countsOneObject (true)
{
    ++lock_counter_detail::numActiveCounters;
    lock_counter_detail::countedObject = lock_counter_detail::objectHolding (addressInObject);
    foundObject = lock_counter_detail::countedObject != nullptr;
}

ScopedLockCounter::~ScopedLockCounter() noexcept
{
    --lock_counter_detail::numActiveCounters;
    lock_counter_detail::countedObject = previousObject;
}

int ScopedLockCounter::getNumLocks() const noexcept
{
    return (countsOneObject ? lock_counter_detail::numObjectLocks : lock_counter_detail::numLocks) - startCount;
}

bool ScopedLockCounter::isAvailable() noexcept
{
   #if defined (QUOR_LOCKS_UNCOUNTED)
    return false;
   #else
    return true;
   #endif
}

} // namespace quor::test

#if ! defined (QUOR_LOCKS_UNCOUNTED)

extern "C"
{
int quor_libc_mutex_lock (pthread_mutex_t*);
int quor_libc_rwlock_rdlock (pthread_rwlock_t*);
int quor_libc_rwlock_wrlock (pthread_rwlock_t*);
}

__asm__ (".symver quor_libc_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver quor_libc_rwlock_rdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__ (".symver quor_libc_rwlock_wrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    quor::test::lock_counter_detail::count (__builtin_return_address (0));
    return quor_libc_mutex_lock (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    quor::test::lock_counter_detail::count (__builtin_return_address (0));
    return quor_libc_rwlock_rdlock (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    quor::test::lock_counter_detail::count (__builtin_return_address (0));
    return quor_libc_rwlock_wrlock (lock);
}
}

#endif
