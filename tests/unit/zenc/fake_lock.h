// A call lock that counts how often the provider released it.
#pragma once

#include "zenc/qxrx.h"

#include <atomic>

struct FakeLock {
  std::atomic<int> releases{0};
  static void unlock(void *self) { static_cast<FakeLock *>(self)->releases++; }
};
