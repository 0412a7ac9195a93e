// PKI ASCII text in both directions, and its trace.
#include "toolkit/text/pki_ascii.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/binding/zqc_table.h"
#include "core/binding/zqs_host.h"
#include "vriq/vriq_codes.h"

namespace {

// Printable units stand for themselves and others become a bracketed code of four hexadecimal
// digits. The size counts the terminator: 1 for "A", 6 for "[00E9]" and 1 more make 8.
TEST(PkiAscii, ToText) {
  const char16_t s[] = {0x41, 0xE9, 0};
  char out[16];
  ASSERT_EQ(UnicodeToPKIASCII(s, out, sizeof out), 0);
  EXPECT_STREQ(out, "A[00E9]");
  EXPECT_EQ(UnicodeToPKIASCIIStringSize(s), 8u);
  ASSERT_EQ(UnicodeToPKIASCII(u"\x1F~\xABCD", out, sizeof out), 0);
  EXPECT_STREQ(out, "[001F]~[ABCD]");
  ASSERT_EQ(UnicodeToPKIASCII(u"", out, 1), 0);
  EXPECT_STREQ(out, "");
  // A null text is sized like an empty one, with room for the terminator alone, although the
  // conversion itself refuses null.
  EXPECT_EQ(UnicodeToPKIASCIIStringSize(nullptr), 1u);
  EXPECT_EQ(UnicodeToPKIASCIIStringSize(u""), 1u);
}

TEST(PkiAscii, ToTextRoom) {
  char out[16];
  // "[00E9]" is six characters, so the terminator makes seven the least room.
  EXPECT_EQ(UnicodeToPKIASCII(u"\xE9", out, 6), VRIQ_ERR_FAILURE);
  EXPECT_EQ(UnicodeToPKIASCII(u"\xE9", out, 7), 0);
  EXPECT_EQ(UnicodeToPKIASCII(u"ab", out, 2), VRIQ_ERR_FAILURE);  // no room for the terminator
  EXPECT_EQ(UnicodeToPKIASCII(u"ab", out, 3), 0);
  EXPECT_EQ(UnicodeToPKIASCII(nullptr, out, 3), VRIQ_ERR_FAILURE);
  EXPECT_EQ(UnicodeToPKIASCII(u"a", nullptr, 3), VRIQ_ERR_FAILURE);
  EXPECT_EQ(UnicodeToPKIASCII(u"a", out, 0), VRIQ_ERR_FAILURE);
  // The size that UnicodeToPKIASCIIStringSize gives is always enough.
  const char16_t mixed[] = {u'x', 0x7F, 0x20, 0x100, u'y', 0xFFFF, 0};
  std::vector<char> buf(UnicodeToPKIASCIIStringSize(mixed));
  EXPECT_EQ(UnicodeToPKIASCII(mixed, buf.data(), static_cast<uint32_t>(buf.size())), 0);
  // One byte less must fail, which shows that the computed size is exact for this text and not
  // merely large enough.
  EXPECT_EQ(UnicodeToPKIASCII(mixed, buf.data(), static_cast<uint32_t>(buf.size() - 1)),
            VRIQ_ERR_FAILURE);
}

struct BackCase {
  const char* text;
  std::u16string units;
};

// A bracket opens a code of up to four hexadecimal digits, and further characters up to the
// closing bracket are dropped. A closing bracket with no open code is ordinary text. The last row
// shows that a byte above 0x7F is widened as unsigned, giving 0x00E9 and not 0xFFE9.
const BackCase kBack[] = {
    {"A[00E9]", u"A\u00E9"},
    {"[0000]x", u"x"},         // a zero code gives no unit
    {"[12345]z", u"\u1234z"},  // the fifth digit and the bracket are dropped
    {"[12345678]z", u"\u1234z"},
    {"[]a", u"a"},
    {"[41", u"A"},  // a code still open at the end
    {"[", u""},
    {"[zz]b", u"b"},  // no hexadecimal digit: nothing
    {"[4g]", u"\u0004"},
    {"a]b", u"a]b"},
    {"\xE9", u"\u00E9"},
};

TEST(PkiAscii, FromText) {
  for (const BackCase& c : kBack) {
    char16_t out[32];
    const int32_t n = PKIASCIIToUnicode(c.text, out);
    // The returned count leaves out the terminator, which the next comparison relies on to find
    // the end of out.
    ASSERT_EQ(n, static_cast<int32_t>(c.units.size())) << c.text;
    EXPECT_EQ(std::u16string(out), c.units) << c.text;
  }
  char16_t out[4];
  EXPECT_EQ(PKIASCIIToUnicode(nullptr, out), 0);
  EXPECT_EQ(PKIASCIIToUnicode("a", nullptr), 0);
}

TEST(PkiAscii, FromTextBounded) {
  char16_t out[4] = {u'#', u'#', u'#', u'#'};
  // The room is counted in units and includes the terminator, so "abc" needs four. On failure
  // nothing may be written past the three units offered.
  EXPECT_EQ(PKIASCIIToUnicodeLen("abc", out, 3), VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(out[3], u'#');
  EXPECT_EQ(PKIASCIIToUnicodeLen("abc", out, 4), 3);
  EXPECT_EQ(PKIASCIIToUnicodeLen("", out, 0), VRIQ_ERR_BUFFER_TOO_SMALL);
  // Room is measured against the decoded units, not the twelve characters of text: two units and a
  // terminator fit in three.
  EXPECT_EQ(PKIASCIIToUnicodeLen("[0041][0042]", out, 3), 2);
}

// Every unit but "[" comes back: a bracket stands for itself and then opens a code.
TEST(PkiAscii, RoundTrip) {
  std::u16string s;
  for (char16_t u = 1; u < 0x200; ++u)
    if (u != u'[') s += u;
  s += u"\uFFFF\u1234";
  std::vector<char> text(UnicodeToPKIASCIIStringSize(s.c_str()));
  ASSERT_EQ(UnicodeToPKIASCII(s.c_str(), text.data(), static_cast<uint32_t>(text.size())), 0);
  // Decoding never needs more units than there are characters, so the text's own size, terminator
  // included, is enough for the unbounded call.
  std::vector<char16_t> back(text.size());
  ASSERT_EQ(PKIASCIIToUnicode(text.data(), back.data()), static_cast<int32_t>(s.size()));
  EXPECT_EQ(std::u16string(back.data()), s);
}

// Filled by fakeTraceEx and emptied in SetUp, so each test sees just its own trace lines.
std::vector<std::string> traced;

// Stands in for the host's trace function. It expands the format with its arguments as a real host
// would, so a stray percent sign reaching it as format would change the recorded text.
int32_t fakeTraceEx(uint32_t category, uint32_t flags, const char* format, va_list args) {
  char out[1024];
  std::vsnprintf(out, sizeof out, format, args);
  traced.push_back(std::to_string(category) + ":" + out);
  return 1;
}

class PkiAsciiTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    traced.clear();
    // The trace call is reached through this table slot, so the fake must be in place before a
    // test calls PKIASCIIprintf.
    ZQCFunctionTable[kZQSVTraceExSlot] = reinterpret_cast<void*>(&fakeTraceEx);
  }
  // The table outlives the fixture; clearing the slot keeps later tests from tracing into the
  // fake.
  void TearDown() override { ZQCFunctionTable[kZQSVTraceExSlot] = nullptr; }
};

TEST_F(PkiAsciiTrace, TracesTheTextInPkiAscii) {
  // Eight characters of format plus seven of converted text, less the two of "%s", make 13. The
  // newline is traced as a space, which keeps the length the same.
  EXPECT_EQ(PKIASCIIprintf("name=%s\n", u"A\u00E9"), 8 + 7 - 2);
  EXPECT_EQ(PKIASCIIprintf("empty=%s", u""), 8);
  EXPECT_EQ(PKIASCIIprintf("null=%s", nullptr), 7);
  ASSERT_EQ(traced.size(), 3u);
  EXPECT_EQ(traced[0], "242:name=A[00E9] ");
  EXPECT_EQ(traced[1], "242:empty=");
  EXPECT_EQ(traced[2], "242:null=");
}

TEST_F(PkiAsciiTrace, OtherConversionsAreTracedAsText) {
  // Only the first "%s" takes the argument. The second one, "%d" and "%n" must come through as
  // plain text, because no argument exists for them, and "%%" becomes a single percent sign.
  PKIASCIIprintf("%d %n %s %s 100%%", u"x");
  // A percent sign at the very end has no conversion letter after it, so this checks that reading
  // stops at the terminator.
  PKIASCIIprintf("no argument %", u"x");
  ASSERT_EQ(traced.size(), 2u);
  EXPECT_EQ(traced[0], "242:%d %n x %s 100%");
  EXPECT_EQ(traced[1], "242:no argument %");
}

}  // namespace
