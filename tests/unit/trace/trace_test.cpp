#include "core/trace/trace.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "core/binding/zqc_table.h"
#include "core/binding/zqs_host.h"

namespace {

struct Traced {
  uint32_t category;
  uint32_t flags;
  std::string format;
  std::string text;  // formatted, for 8-bit formats
};

std::vector<Traced> traced;

int32_t fakeTraceEx(uint32_t category, uint32_t flags, const char* format, va_list args) {
  Traced t{category, flags, format, {}};
  if (t.format.find("%U") == std::string::npos) {
    char out[1024];
    vsnprintf(out, sizeof out, format, args);
    t.text = out;
  }
  traced.push_back(t);
  return 7;
}

int32_t fakeTrace(uint32_t category, const char* format, va_list args) {
  return fakeTraceEx(category, 0xFFFF, format, args);
}

class Trace : public ::testing::Test {
 protected:
  void SetUp() override { traced.clear(); }
  void TearDown() override {
    ZQCFunctionTable[kZQSVTraceSlot] = nullptr;
    ZQCFunctionTable[kZQSVTraceExSlot] = nullptr;
  }
  void hostWithTraceEx() {
    ZQCFunctionTable[kZQSVTraceExSlot] = reinterpret_cast<void*>(&fakeTraceEx);
  }
};

TEST_F(Trace, OutsideTheHostNothingIsTraced) {
  EXPECT_EQ(TraceConvert(VRIQ_TRACE_CATEGORY, "x %d", 1), 0);
  EXPECT_EQ(UnicodeTraceConvert(VRIQ_TRACE_CATEGORY, "x %s", u"a"), 0);
  EXPECT_EQ(TraceConvertEx(VRIQ_TRACE_CATEGORY, 3, "x"), 0);
  EXPECT_TRUE(traced.empty());
}

TEST_F(Trace, PassesCategoryFlagsAndArguments) {
  hostWithTraceEx();
  EXPECT_EQ(TraceConvert(VRIQ_TRACE_CATEGORY, "rc=%d name=%s", -601, "CN=a"), 7);
  EXPECT_EQ(TraceConvertEx(9, 5, "%u", 12u), 7);
  ASSERT_EQ(traced.size(), 2u);
  EXPECT_EQ(traced[0].category, 242u);
  EXPECT_EQ(traced[0].flags, 128u);
  EXPECT_EQ(traced[0].text, "rc=-601 name=CN=a");
  EXPECT_EQ(traced[1].category, 9u);
  EXPECT_EQ(traced[1].flags, 5u);
  EXPECT_EQ(traced[1].text, "12");
}

TEST_F(Trace, CleansTheFormat) {
  hostWithTraceEx();
  const std::string long600(600, 'x');
  struct Case {
    bool unicode;
    std::string format;
    std::string sent;
  } cases[] = {
      {false, long600, long600.substr(0, 514)},
      {false, std::string(514, 'y'), std::string(514, 'y')},
      {false, "two\nwords\n", "two words "},
      {true, "a %s and %s, %d", "a %U and %U, %d"},
      {true, "s %%s 100%", "s %%U 100%"},
      {false, "keeps %s", "keeps %s"},
      {true, std::string(513, 'z') + "%s", std::string(513, 'z') + "%"},
  };
  for (const auto& c : cases) {
    traced.clear();
    if (c.unicode)
      UnicodeTraceConvertEx(VRIQ_TRACE_CATEGORY, 1, c.format.c_str(), u"x", u"y", 3);
    else
      TraceConvertEx(VRIQ_TRACE_CATEGORY, 1, c.format.c_str(), "s");
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].format, c.sent);
  }
}

TEST_F(Trace, HostWithoutTraceExGoesThroughZQSVTrace) {
  ZQCFunctionTable[kZQSVTraceSlot] = reinterpret_cast<void*>(&fakeTrace);
  ZQCFunctionTable[kZQSVTraceExSlot] = reinterpret_cast<void*>(&ZQSVTraceEx2Trace);
  EXPECT_EQ(TraceConvert(VRIQ_TRACE_CATEGORY, "n=%d", 4), 7);
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0].flags, 0xFFFFu);  // the flags were dropped on the way
  EXPECT_EQ(traced[0].text, "n=4");
}

}  // namespace
