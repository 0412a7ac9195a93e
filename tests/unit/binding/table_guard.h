/*
 * Provides the fixture that clears the function table and its flag around each test, and a helper
 * for calling a function without spelling out its arguments.
 */
#ifndef VRIQ_TESTS_BINDING_TABLE_GUARD_H
#define VRIQ_TESTS_BINDING_TABLE_GUARD_H

#include <gtest/gtest.h>

#include "core/binding/zqc_binding.h"

// Every test starts and ends with an unbound, empty table.
class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    ZQCFunctionsLoaded = 0;
    for (auto& s : ZQCFunctionTable) s = nullptr;
  }
};

// Deduces the parameter types from the function pointer and value-initialises each one, so
// integers arrive as 0 and pointers as null.
template <typename Ret, typename... Args>
Ret callWithDefaults(Ret (*fn)(Args...)) {
  return fn(Args{}...);
}

#endif
