// Dotted name -> DER Name: components, escapes, string types, rooms.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "der_build.h"
#include "core/binding/zqc_table.h"
#include "text16.h"
#include "toolkit/names/name_codec.h"
#include "vriq/vriq_codes.h"

namespace {

// Encodes dotted names and compares the result with DER put together by the builders in
// der_build.h. The usual path is encode(), which runs PKI_EncodeDN on a buffer of the wanted room
// and returns code, bytes and reported length in this struct; the length is kept on failure too,
// because it tells the size needed. Calls with null arguments or a room one short go straight to
// the library. The last test hooks the trace slot of the function table to see which tokens the
// encoder reads.
struct Encoded {
  int32_t rc;
  Bytes der;
  uint32_t length;
};

Encoded encode(const std::u16string& text, uint32_t flags = 0, uint32_t room = 8192) {
  Bytes out(room + 1, 0xEE);
  uint32_t length = 0;
  const int32_t rc = PKI_EncodeDN(flags, -1, text.c_str(), out.data(), room, &length);
  Encoded e{rc, {}, length};
  if (rc == 0) e.der.assign(out.begin(), out.begin() + length);
  return e;
}

struct Case {
  const char* what;
  std::u16string text;
  uint32_t flags;
  int32_t rc;
  Bytes der;
};

// A dot starts a new component only where a known token follows, so ".CN=a.b.O=x" has two. The
// string type follows the characters: letters, digits, spaces, dots and "=" give 13, "@" or a
// backslash 14, and units above 0x7F give 1E. UTF8String needs the 0xF00 bits to equal 0x100:
// 0x1100 qualifies, 0x300 does not. A lone surrogate has no UTF-8 form and fails there, yet passes
// as a plain 16-bit unit.
TEST(NameEncode, Table) {
  const Case cases[] = {
      {"two components; a dot before no token stays in the value", u".CN=a.b.O=x", 0, 0,
       name({rdn({atv(kCN, 0x13, octets("a.b"))}), rdn({atv(kO, 0x13, octets("x"))})})},
      {"escaped dot", u".CN=a\\.b", 0, 0, name({rdn({atv(kCN, 0x13, octets("a.b"))})})},
      {"escaped dot before a token", u".CN=a\\.O=x", 0, 0,
       name({rdn({atv(kCN, 0x13, octets("a.O=x"))})})},
      {"escaped backslash", u".CN=a\\\\b", 0, 0, name({rdn({atv(kCN, 0x14, octets("a\\b"))})})},
      {"token case ignored", u".cn=a", 0, 0, name({rdn({atv(kCN, 0x13, octets("a"))})})},
      {"ST= and S= alike", u".ST=x.S=y", 0, 0,
       name({rdn({atv("55 04 08", 0x13, octets("x"))}), rdn({atv("55 04 08", 0x13, octets("y"))})})},
      {"EM=", u".EM=a@b", 0, 0, name({rdn({atv("2A 86 48 86 F7 0D 01 09 01", 0x14, octets("a@b"))})})},
      {"name=", u".name=x", 0, 0, name({rdn({atv("55 04 29", 0x13, octets("x"))})})},
      {"tree", u".T=ACME", 0, 0,
       name({rdn({atv("60 86 48 01 A1 F4 23 01 01 04 01 81 35", 0x13, octets("ACME"))})})},
      {"printable letters digits spaces", u".CN=Ab 9", 0, 0, name({rdn({atv(kCN, 0x13, octets("Ab 9"))})})},
      {"T61String for an at sign", u".CN=a@b", 0, 0, name({rdn({atv(kCN, 0x14, octets("a@b"))})})},
      {"BMPString above 0x7F", u".CN=\u00E9", 0, 0, name({rdn({atv(kCN, 0x1E, hex("00 E9"))})})},
      {"UTF8String with 0x100", u".CN=a@\u00E9", 0x100, 0,
       name({rdn({atv(kCN, 0x0C, hex("61 40 C3 A9"))})})},
      {"UTF8String from the 0xF00 bits only", u".CN=a", 0x1100, 0,
       name({rdn({atv(kCN, 0x0C, octets("a"))})})},
      {"other bits keep the choice by characters", u".CN=a", 0x300, 0,
       name({rdn({atv(kCN, 0x13, octets("a"))})})},
      {"UTF-8 of three octets per unit kept whole", u".CN=\u20AC\u20AC", 0x100, 0,
       name({rdn({atv(kCN, 0x0C, hex("E2 82 AC E2 82 AC"))})})},
      {"surrogate pair", u".CN=\U0001F600", 0x100, 0, name({rdn({atv(kCN, 0x0C, hex("F0 9F 98 80"))})})},
      {"empty text", u"", 0, 0, hex("30 00")},
      {"no leading dot", u"CN=a", 0, VRIQ_ERR_NAME_SYNTAX, {}},
      {"no =", u".CN", 0, VRIQ_ERR_NAME_SYNTAX, {}},
      {"unknown token", u".XX=a", 0, VRIQ_ERR_NAME_SYNTAX, {}},
      {"trailing backslash", u".CN=a\\", 0, VRIQ_ERR_NAME_SYNTAX, {}},
      {"empty value", u".CN=", 0, VRIQ_ERR_NAME_NOT_FOUND, {}},
      {"empty value before a token", u".CN=.O=x", 0, VRIQ_ERR_NAME_NOT_FOUND, {}},
      {"lone surrogate in UTF-8", u".CN=\xD800", 0x100, VRIQ_ERR_NAME_NOT_FOUND, {}},
      {"lone surrogate as BMP", u".CN=\xD800", 0, 0, name({rdn({atv(kCN, 0x1E, hex("D8 00"))})})},
  };
  for (const Case& c : cases) {
    const Encoded e = encode(c.text, c.flags);
    EXPECT_EQ(e.rc, c.rc) << c.what;
    if (c.rc == 0) {
      EXPECT_EQ(toHex(e.der), toHex(c.der)) << c.what;
    }
  }
}

TEST(NameEncode, ValueOf2048UnitsIsTooLong) {
  EXPECT_EQ(encode(u".CN=" + std::u16string(2047, u'a')).rc, 0);
  EXPECT_EQ(encode(u".CN=" + std::u16string(2048, u'a')).rc, VRIQ_ERR_BUFFER_TOO_SMALL);
  // 2046 letters and an escaped dot are 2048 units of text but a value of 2047, so the limit
  // counts units after the escapes are resolved.
  EXPECT_EQ(encode(u".CN=" + std::u16string(2046, u'a') + u"\\.").rc, 0);
}

// 300 is 0x12C and needs the length octets 82 01 2C. The elements around it hold 309, 313 and 317
// octets, so all four nested lengths take the long form.
TEST(NameEncode, LongValueGetsLongFormLengths) {
  const std::string v(300, 'a');
  const Encoded e = encode(u".CN=" + utf16(v));
  ASSERT_EQ(e.rc, 0);
  EXPECT_EQ(toHex(e.der), toHex(name({rdn({atv(kCN, 0x13, octets(v))})})));
}

TEST(NameEncode, RoomExactlyAndOneShort) {
  const Encoded full = encode(u".C=US.O=Acme.CN=web");
  ASSERT_EQ(full.rc, 0);
  const uint32_t size = full.length;
  const Encoded exact = encode(u".C=US.O=Acme.CN=web", 0, size);
  EXPECT_EQ(exact.rc, 0);
  EXPECT_EQ(exact.der, full.der);
  // encode() allocates one octet more than the room, so this direct call uses a buffer of its own
  // to check that a refusal leaves it untouched.
  Bytes out(size, 0xEE);
  uint32_t length = 0;
  EXPECT_EQ(PKI_EncodeDN(0, -1, u".C=US.O=Acme.CN=web", out.data(), size - 1, &length),
            VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, size);
  for (uint32_t i = 0; i < size; ++i) EXPECT_EQ(out[i], 0xEE);  // nothing written
  length = 0;
  // A null buffer with no room serves as a size query. The value takes 3 octets and the type 5,
  // and three headers of 2 octets bring the 8 to 14.
  EXPECT_EQ(PKI_EncodeDN(0, -1, u".CN=a", nullptr, 0, &length), VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 14u);
}

TEST(NameEncode, NullArguments) {
  uint8_t out[16];
  uint32_t length;
  EXPECT_EQ(PKI_EncodeDN(0, -1, nullptr, out, 16, &length), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(PKI_EncodeDN(0, -1, u".CN=a", out, 16, nullptr), VRIQ_ERR_BAD_PARAMETER);
}

}  // namespace

namespace {

// Tokens the encoder reports in its "incoming token" trace.
std::vector<std::u16string> tracedTokens;

int32_t recordTokenTrace(uint32_t, uint32_t, const char* format, va_list args) {
  // The argument may be read as UTF-16 text only once the format is known to start with this
  // message, since other traces carry arguments of other types. The text is copied, so it outlasts
  // the call.
  if (std::strstr(format, "getNameOID: incoming token is %U") == format) {
    tracedTokens.emplace_back(va_arg(args, const char16_t*));
  }
  return 0;
}

}  // namespace

// The expected tokens keep their case and the "=". The unknown "XX=" is expected as well, so the
// trace has to come before the lookup that rejects it.
TEST(NameEncode, TracesTheIncomingTokenAsWritten) {
  struct TokenCase {
    std::u16string text;
    int32_t rc;
    std::vector<std::u16string> tokens;
  };
  const TokenCase cases[] = {
      {u".cn=a", 0, {u"cn="}},
      {u".ST=x.O=y", 0, {u"ST=", u"O="}},
      {u".XX=a", VRIQ_ERR_NAME_SYNTAX, {u"XX="}},
  };
  ZQCFunctionTable[kZQSVTraceExSlot].store(reinterpret_cast<void*>(&recordTokenTrace));
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    tracedTokens.clear();
    const int32_t rc = encode(c.text).rc;
    EXPECT_EQ(rc, c.rc);
    // Each token once, though the size pass and the writing pass both read it.
    EXPECT_EQ(tracedTokens, c.tokens);
  }
  // The table is shared by the whole process, so the hook is removed before other tests run; the
  // EXPECT checks above do not leave the test early and skip this.
  ZQCFunctionTable[kZQSVTraceExSlot].store(nullptr);
}
