#ifndef VRIQ_OSA_OSA_THREADS_H
#define VRIQ_OSA_OSA_THREADS_H

// Threads, counting semaphores and read-write locks of the OS layer, over POSIX mutexes and
// condition variables. Results are the POSIX error numbers; OSA_AllocSemaphore's own failure
// is OSA_ERR_FAILURE.

#include <pthread.h>

#include <cstdint>

// Thin wrappers: each passes its arguments to the POSIX function of the same name.
int32_t OSA_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                           void* argument);
int32_t OSA_pthread_equal(pthread_t t1, pthread_t t2);
[[noreturn]] void OSA_pthread_exit(void* value);
int32_t OSA_pthread_join(pthread_t thread, void** value);
int32_t OSA_pthread_kill(pthread_t thread, int32_t signal);
pthread_t OSA_pthread_self();

// A counting semaphore; fields in this order.
struct semx_t {
  pthread_mutex_t mutex;
  pthread_cond_t condition;
  int32_t count;
};

int32_t semx_init(semx_t* semaphore, uint32_t ignored, int32_t count);
int32_t semx_destroy(semx_t* semaphore);
// Waits while the count is 0, then takes one. The mutex is given back also when the wait
// fails or the thread is cancelled.
int32_t semx_wait(semx_t* semaphore);
// As semx_wait, waiting at most the milliseconds; a timed-out wait returns ETIMEDOUT and
// takes nothing.
int32_t semx_timedwait(semx_t* semaphore, int32_t milliseconds);
int32_t semx_post(semx_t* semaphore);
int32_t semx_getvalue(semx_t* semaphore, int32_t* count);

// Four words, of which only the last, the semaphore, is used.
struct OSA_SEMAPHORE {
  uint32_t unused[3];
  semx_t* semaphore;
};

// OSA_ERR_FAILURE for a nonzero second or third argument, a null out pointer or no memory.
int32_t OSA_AllocSemaphore(uint32_t ignored, int32_t mustBeZero1, int32_t mustBeZero2, int32_t count,
                           OSA_SEMAPHORE** handle);
// Destroys the semaphore and, when that succeeds, frees the handle and the semaphore.
int32_t OSA_FreeSemaphore(OSA_SEMAPHORE* handle);
int32_t OSA_PostSemaphore(OSA_SEMAPHORE* handle);
int32_t OSA_QuerySemaphore(OSA_SEMAPHORE* handle, int32_t* count);
// -1 waits as long as needed; any other value is a time-out in milliseconds.
int32_t OSA_WaitOnSemaphore(OSA_SEMAPHORE* handle, int32_t milliseconds);
int32_t OSA_WaitForeverOnSemaphore(OSA_SEMAPHORE* handle);

// The main lock is held while anybody reads or writes. The last reader releases it, which
// need not be the thread that took it, so it is a binary semaphore.
struct OSA_RWLOCK {
  semx_t main;
  pthread_mutex_t guard;  // protects readers
  uint32_t readers;
  uint32_t writer;
};

int32_t OSA_rw_init(OSA_RWLOCK* lock);
int32_t OSA_rw_destroy(OSA_RWLOCK* lock);
int32_t OSA_rw_rdlock(OSA_RWLOCK* lock);
int32_t OSA_rw_wrlock(OSA_RWLOCK* lock);
// Releases a writer, or one reader; EPERM when nobody holds the lock.
int32_t OSA_rw_unlock(OSA_RWLOCK* lock);
// Unlock, then read-lock: another thread can get in between.
int32_t OSA_rw_wr2rdlock(OSA_RWLOCK* lock);

#endif
