// State behind the test controls of zenc/qxrx_test.h.
#pragma once

#include <cstdint>

namespace zenc::test {

// The result QXRX_Hello answers instead of starting, or 0.
int32_t forced_start_result();
void count_goodbye();

}  // namespace zenc::test
