// A test control that makes one allocation fail: armed with n, the n-th allocation of this
// thread from then on fails (malloc, calloc and realloc answer NULL, operator new throws
// std::bad_alloc, its nothrow form answers NULL) and the others succeed. Only the code linked
// into the test program counts (the library's objects and the test's own): the program is
// linked with --wrap for these symbols (the CMakeLists.txt beside this file), so the
// stand-ins' shared objects, which play the peers, allocate as they always do.
#pragma once

#include <cstdint>

namespace failing_allocations {

void arm(uint64_t n);
// Ends counting; whether the n-th allocation was reached (and failed).
bool disarm();

}  // namespace failing_allocations
