#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/context/vriq.h"
#include "core/servers/server_search.h"
#include "kvr/zqc.h"

namespace {

// Only the pointers are stored, so both strings must outlive the record.
KVR_Value value(uint32_t flags, const char16_t* attribute, const char16_t* text) {
  KVR_Value r{};
  r.syntax = KVR_SYNTAX_STRING;
  r.flags = flags;
  r.attributeName = attribute;
  r.value = text;
  return r;
}

// The base is zeroed so that count starts at 0. The destructor frees just the first count names,
// so it relies on the callback raising count only for a name it has stored.
struct State : serverSearchState {
  State() : serverSearchState{} {}
  ~State() {
    for (uint32_t i = 0; i < count; ++i) std::free(names[i]);
  }
};

TEST(ServerReadCB, OnlyNamingValuesThatArePresentCount) {
  const struct {
    uint32_t flags;
    bool kept;
  } cases[] = {{0, false}, {KVR_VALUE_NAMING, false}, {KVR_VALUE_PRESENT, false},
               {KVR_VALUE_NAMING | KVR_VALUE_PRESENT, true}, {0xFF, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    State s;
    const KVR_Value r = value(c.flags, u"CN", u"SRV1");
    EXPECT_EQ(VRIQ::ServerReadCB(1, &r, &s), 0);
    ASSERT_EQ(s.count, c.kept ? 1u : 0u);
    if (c.kept) { EXPECT_EQ(std::u16string(s.names[0]), u"CN=SRV1"); }
  }
}

TEST(ServerReadCB, ANameOfAnyLengthAndAFullState) {
  State s;
  const std::u16string attribute(40, u'a'), text(300, u'v');
  const KVR_Value r = value(KVR_VALUE_NAMING | KVR_VALUE_PRESENT, attribute.c_str(), text.c_str());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(VRIQ::ServerReadCB(1, &r, &s), 0);
  // 40 + 1 + 300 = 341 units, stored uncut even in the last slot, index 255.
  EXPECT_EQ(std::u16string(s.names[255]), attribute + u"=" + text);
  // The 257th name has no room: the search is stopped rather than cut short silently.
  EXPECT_EQ(VRIQ::ServerReadCB(1, &r, &s), VRIQ_ERR_BAD_PARAMETER);
  // The refused call leaves count alone, which also keeps the State destructor inside the array.
  EXPECT_EQ(s.count, 256u);
}

}  // namespace
