// Counts the blocking lock calls of one thread for ScopedLockCounter. Without a sanitizer,
// this file defines the pthread lock functions of the test program and forwards each to the
// C library's own implementation (glibc's __pthread_* entry points), which stays the one that
// locks; the sanitizers intercept these functions themselves, so then nothing is defined.
#include "LockCounter.h"

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define QUOR_LOCKS_OWNED_BY_SANITIZER 1
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define QUOR_LOCKS_OWNED_BY_SANITIZER 1
 #endif
#endif

#if ! defined (QUOR_LOCKS_OWNED_BY_SANITIZER)
 #include <pthread.h>
 #include <time.h>
#endif

namespace quor::test
{
namespace lock_counter_detail
{
// initial-exec: reading these must never call into the dynamic loader from inside a lock call.
__attribute__ ((tls_model ("initial-exec"))) thread_local int numLocks = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local int numActiveCounters = 0;

inline void count() noexcept
{
    if (numActiveCounters > 0)
        ++numLocks;
}
} // namespace lock_counter_detail

ScopedLockCounter::ScopedLockCounter() noexcept : startCount (lock_counter_detail::numLocks)
{
    ++lock_counter_detail::numActiveCounters;
}

ScopedLockCounter::~ScopedLockCounter() noexcept
{
    --lock_counter_detail::numActiveCounters;
}

int ScopedLockCounter::getNumLocks() const noexcept
{
    return lock_counter_detail::numLocks - startCount;
}

bool ScopedLockCounter::canCount() noexcept
{
#if defined (QUOR_LOCKS_OWNED_BY_SANITIZER)
    return false;
#else
    return true;
#endif
}

} // namespace quor::test

#if ! defined (QUOR_LOCKS_OWNED_BY_SANITIZER)

// glibc keeps its own entry points under these names, in a version that is not the default
// one: the names below are bound to it explicitly.
__asm__ (".symver quor_libc_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver quor_libc_rwlock_rdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__ (".symver quor_libc_rwlock_wrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");

extern "C"
{
int quor_libc_mutex_lock (pthread_mutex_t*);
int quor_libc_rwlock_rdlock (pthread_rwlock_t*);
int quor_libc_rwlock_wrlock (pthread_rwlock_t*);

int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    quor::test::lock_counter_detail::count();
    return quor_libc_mutex_lock (mutex);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    quor::test::lock_counter_detail::count();
    return quor_libc_rwlock_rdlock (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    quor::test::lock_counter_detail::count();
    return quor_libc_rwlock_wrlock (lock);
}
}

#endif
