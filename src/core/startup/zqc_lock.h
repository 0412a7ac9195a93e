#ifndef VRIQ_CORE_STARTUP_ZQC_LOCK_H
#define VRIQ_CORE_STARTUP_ZQC_LOCK_H

#include "core/startup/startup.h"

namespace vriq::startup {

// Holds ZQCLock for a scope when the lock exists; without it the scope runs unlocked.
class ZQCLockHold {
 public:
  ZQCLockHold() : mutex_(ZQCLock.load()) {
    if (mutex_ != 0 && BRL_LMutexAcquire(mutex_) != BRL_OK) mutex_ = 0;
  }
  ~ZQCLockHold() {
    if (mutex_ != 0) (void)BRL_LMutexRelease(mutex_);
  }
  ZQCLockHold(const ZQCLockHold&) = delete;
  ZQCLockHold& operator=(const ZQCLockHold&) = delete;

 private:
  BRL_LMutex mutex_;
};

}  // namespace vriq::startup

#endif
