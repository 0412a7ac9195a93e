#include <gtest/gtest.h>

#include <string>

#include "toolkit/schema/schema_names.h"

namespace {

// The names holding backslashes and blanks, where a spelling slip is easiest.
TEST(SchemaNames, DelicateSpellings) {
  EXPECT_EQ(std::u16string(U_SLASH_CHARACTERS), std::u16string(u"/") + char16_t(0x5C));
  EXPECT_EQ(std::u16string(U_ESCAPE_DELIMITER), std::u16string(1, char16_t(0x5C)));
  EXPECT_EQ(std::u16string(U_IDENTIFIER), u" - ");
  EXPECT_EQ(std::u16string(U_DS_DOT_PUBLIC_NAME), u".[Public].");
  EXPECT_EQ(std::u16string(UA_KVRPKI_TREE_CA_DN), u"KVRPKI:Tree CA DN");
}

}  // namespace
