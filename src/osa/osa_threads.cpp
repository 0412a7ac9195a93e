/*
 * Forwards thread calls to pthreads and builds a counting semaphore from a mutex, a condition and
 * a count. The OSA_SEMAPHORE handles and the reader-writer lock both rest on that semaphore. The
 * lock uses one with a count of 1 as its token: a writer takes it alone, while the first reader
 * takes it for all readers and the last one gives it back. Failures come back as POSIX error
 * numbers, except from OSA_AllocSemaphore, which returns OSA_ERR_FAILURE.
 */
#include "osa/osa_threads.h"

#include <sys/time.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>

#include "osa/osa_core.h"

int32_t OSA_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                           void* argument) {
  return pthread_create(thread, attributes, start, argument);
}
// Not an error code: nonzero means the same thread and 0 means different ones.
int32_t OSA_pthread_equal(pthread_t t1, pthread_t t2) { return pthread_equal(t1, t2); }
void OSA_pthread_exit(void* value) { pthread_exit(value); }
int32_t OSA_pthread_join(pthread_t thread, void** value) { return pthread_join(thread, value); }
int32_t OSA_pthread_kill(pthread_t thread, int32_t signal) { return pthread_kill(thread, signal); }
pthread_t OSA_pthread_self() { return pthread_self(); }

int32_t semx_init(semx_t* semaphore, uint32_t, int32_t count) {
  int32_t rc = pthread_mutex_init(&semaphore->mutex, nullptr);
  if (rc != 0) return rc;
  rc = pthread_cond_init(&semaphore->condition, nullptr);
  if (rc != 0) {
    // Undoes the first step, so a failed init leaves nothing to destroy.
    pthread_mutex_destroy(&semaphore->mutex);
    return rc;
  }
  semaphore->count = count;
  return 0;
}

int32_t semx_destroy(semx_t* semaphore) {
  int32_t rc = pthread_mutex_destroy(&semaphore->mutex);
  const int32_t condition = pthread_cond_destroy(&semaphore->condition);
  // Both parts are destroyed in any case; when both fail, the mutex's error is the one returned.
  if (rc == 0) rc = condition;
  semaphore->count = 0;
  return rc;
}

extern "C" {
// Gives the mutex back when a waiting thread is cancelled.
static void p_operation_cleanup(void* mutex) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex)); }
}

namespace {

// Waits while the count is 0, until the deadline when there is one; takes one on success.
int32_t takeOne(semx_t* semaphore, const timespec* deadline) {
  int32_t rc = pthread_mutex_lock(&semaphore->mutex);
  if (rc != 0) return rc;
  // Waiting on a condition is a cancellation point, and a cancelled thread holds the mutex again
  // when its cleanup runs; without this handler the mutex would stay locked. Push and pop may be
  // macros that open and close a block, so there must be no return between them.
  pthread_cleanup_push(p_operation_cleanup, &semaphore->mutex);
  // The count is tested again after each wake-up, because a wait can end without a post and
  // another thread may have taken the count first. An error such as ETIMEDOUT ends the loop with
  // nothing taken.
  while (rc == 0 && semaphore->count == 0) {
    rc = deadline == nullptr ? pthread_cond_wait(&semaphore->condition, &semaphore->mutex)
                             : pthread_cond_timedwait(&semaphore->condition, &semaphore->mutex, deadline);
  }
  if (rc == 0) --semaphore->count;
  // The 1 runs the handler, which is the normal unlock.
  pthread_cleanup_pop(1);
  return rc;
}

// Now plus the milliseconds, on the clock the condition waits on; carries whole seconds.
timespec deadlineAfter(int32_t milliseconds) {
  timeval now{};
  // semx_init gives the condition no attributes, so its timed waits follow the realtime clock that
  // gettimeofday reads; the two have to change together.
  gettimeofday(&now, nullptr);
  int64_t seconds = static_cast<int64_t>(now.tv_sec) + milliseconds / 1000;
  // At 10 s and 900,000 microseconds, 250 ms gives 1,150,000,000 ns, which the next two lines turn
  // into 11 s and 150,000,000 ns.
  int64_t nanoseconds = (static_cast<int64_t>(now.tv_usec) + (milliseconds % 1000) * 1000) * 1000;
  seconds += nanoseconds / 1000000000;
  nanoseconds %= 1000000000;
  if (nanoseconds < 0) {  // a negative time-out lies in the past, still a valid time
    // At 10.2 s, -1500 ms gives 9 s and -300,000,000 ns, corrected here to 8 s and 700,000,000 ns.
    nanoseconds += 1000000000;
    --seconds;
  }
  timespec deadline{};
  deadline.tv_sec = static_cast<time_t>(seconds < 0 ? 0 : seconds);
  deadline.tv_nsec = static_cast<long>(nanoseconds);
  return deadline;
}

}  // namespace

int32_t semx_wait(semx_t* semaphore) { return takeOne(semaphore, nullptr); }

int32_t semx_timedwait(semx_t* semaphore, int32_t milliseconds) {
  // The deadline is fixed before the mutex is taken, so time spent waiting for the mutex counts
  // too. A count above 0 is taken even when the deadline has passed.
  const timespec deadline = deadlineAfter(milliseconds);
  return takeOne(semaphore, &deadline);
}

int32_t semx_post(semx_t* semaphore) {
  int32_t rc = pthread_mutex_lock(&semaphore->mutex);
  if (rc != 0) return rc;
  ++semaphore->count;
  // One post adds one, so waking a single waiter is enough.
  rc = pthread_cond_signal(&semaphore->condition);
  pthread_mutex_unlock(&semaphore->mutex);
  return rc;
}

int32_t semx_getvalue(semx_t* semaphore, int32_t* count) {
  const int32_t rc = pthread_mutex_lock(&semaphore->mutex);
  if (rc != 0) return rc;
  *count = semaphore->count;
  return pthread_mutex_unlock(&semaphore->mutex);
}

int32_t OSA_AllocSemaphore(uint32_t, int32_t mustBeZero1, int32_t mustBeZero2, int32_t count,
                           OSA_SEMAPHORE** handle) {
  if (mustBeZero1 != 0 || mustBeZero2 != 0 || handle == nullptr) return OSA_ERR_FAILURE;
  auto* made = static_cast<OSA_SEMAPHORE*>(std::calloc(1, sizeof(OSA_SEMAPHORE)));
  auto* semaphore = static_cast<semx_t*>(std::calloc(1, sizeof(semx_t)));
  // semx_init runs only when both allocations worked. One failure path serves all cases, since
  // free accepts the null pointer of whichever is missing.
  if (made == nullptr || semaphore == nullptr || semx_init(semaphore, 0, count) != 0) {
    std::free(semaphore);
    std::free(made);
    return OSA_ERR_FAILURE;
  }
  made->semaphore = semaphore;
  *handle = made;
  return 0;
}

int32_t OSA_FreeSemaphore(OSA_SEMAPHORE* handle) {
  const int32_t rc = semx_destroy(handle->semaphore);
  if (rc != 0) return rc;  // still in use: freeing it would pull it from under the waiters
  std::free(handle->semaphore);
  std::free(handle);
  return 0;
}

int32_t OSA_PostSemaphore(OSA_SEMAPHORE* handle) { return semx_post(handle->semaphore); }
int32_t OSA_QuerySemaphore(OSA_SEMAPHORE* handle, int32_t* count) { return semx_getvalue(handle->semaphore, count); }

int32_t OSA_WaitOnSemaphore(OSA_SEMAPHORE* handle, int32_t milliseconds) {
  // Only -1 waits forever; 0 and other negative values give a deadline already reached, so a count
  // of 0 ends in ETIMEDOUT without a real wait.
  return milliseconds == -1 ? semx_wait(handle->semaphore) : semx_timedwait(handle->semaphore, milliseconds);
}

int32_t OSA_WaitForeverOnSemaphore(OSA_SEMAPHORE* handle) { return OSA_WaitOnSemaphore(handle, -1); }

int32_t OSA_rw_init(OSA_RWLOCK* lock) {
  const int32_t rc = pthread_mutex_init(&lock->guard, nullptr);
  if (rc != 0) return rc;
  lock->readers = 0;
  lock->writer = 0;
  return semx_init(&lock->main, 0, 1);
}

int32_t OSA_rw_destroy(OSA_RWLOCK* lock) {
  pthread_mutex_destroy(&lock->guard);
  lock->readers = 0;
  lock->writer = 0;
  return semx_destroy(&lock->main);
}

int32_t OSA_rw_rdlock(OSA_RWLOCK* lock) {
  int32_t rc = pthread_mutex_lock(&lock->guard);
  if (rc != 0) return rc;
  // The first reader waits for the token while holding the guard, so later readers queue on the
  // guard until the writer leaves. If the wait fails, the reader is taken off the count again.
  if (++lock->readers == 1) {
    rc = semx_wait(&lock->main);
    if (rc != 0) --lock->readers;
  }
  pthread_mutex_unlock(&lock->guard);
  return rc;
}

int32_t OSA_rw_wrlock(OSA_RWLOCK* lock) {
  const int32_t rc = semx_wait(&lock->main);
  // Set only once the token is held, because OSA_rw_unlock uses it to tell a writer's release from
  // a reader's.
  if (rc == 0) lock->writer = 1;
  return rc;
}

int32_t OSA_rw_unlock(OSA_RWLOCK* lock) {
  // The writer's path must not take the guard: a first reader may be holding it while it waits for
  // this very post, and both would then wait forever.
  if (lock->writer != 0) {
    // Cleared before the post, since the next writer may set it as soon as the token is free and a
    // later clear would wipe that out.
    lock->writer = 0;
    return semx_post(&lock->main);
  }
  int32_t rc = pthread_mutex_lock(&lock->guard);
  if (rc != 0) return rc;
  if (lock->readers == 0) {
    rc = EPERM;  // a post here would let two holders in
  } else if (--lock->readers == 0) {
    rc = semx_post(&lock->main);
  }
  pthread_mutex_unlock(&lock->guard);
  return rc;
}

// The change is not atomic: another writer can get in between the two calls, so data read under
// the write lock must be read again. If the second call fails, the caller holds no lock.
int32_t OSA_rw_wr2rdlock(OSA_RWLOCK* lock) {
  const int32_t rc = OSA_rw_unlock(lock);
  return rc != 0 ? rc : OSA_rw_rdlock(lock);
}
