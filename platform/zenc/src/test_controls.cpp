/*
 * Gives tests C entry points to two process-wide atomics: a start result that they set and
 * zenc::test::forced_start_result reads, and a goodbye count that count_goodbye raises and they
 * read. The other two entry points pass straight to the module registry and the PBE settings.
 */
#include "test_controls.h"

#include <atomic>

#include "pbe.h"
#include "registry.h"
#include "zenc/qxrx_test.h"

namespace {

std::atomic<int32_t> g_start_result{0};
std::atomic<uint32_t> g_goodbyes{0};

}  // namespace

namespace zenc::test {

int32_t forced_start_result() { return g_start_result.load(); }
void count_goodbye() { g_goodbyes.fetch_add(1); }

}  // namespace zenc::test

extern "C" void QXRX_TestSetStartResult(int32_t result) { g_start_result.store(result); }

extern "C" uint32_t QXRX_TestGoodbyeCount(void) { return g_goodbyes.load(); }

extern "C" uint32_t QXRX_TestModuleStarted(uint32_t module) { return zenc::module_started(module) ? 1 : 0; }

extern "C" void QXRX_TestSetPbeStrength(uint32_t bits) { zenc::setPbeStrength(bits); }
