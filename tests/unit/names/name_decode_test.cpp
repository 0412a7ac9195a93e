// DER Name -> name text: tokens, string types, rooms, hostile input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "der_build.h"
#include "text16.h"
#include "toolkit/names/name_codec.h"
#include "vriq/vriq_codes.h"

namespace {

// Feeds hand-built DER names to the decoder and checks the result code, the text and the flag
// word. The usual path is decode(), which supplies a buffer of the wanted room and gathers the
// outcome in this struct, with one() building a name around a single attribute value. Tests of
// null arguments, of writes past the room and of a bare run of RDNs call the library directly,
// because decode() cannot express them. The table holds the rules for values and syntax, the later
// tests mainly the limits on size.
struct Decoded {
  int32_t rc;
  std::string text;
  uint32_t flags;
};

Decoded decode(const Bytes& der, uint32_t room = kCertNameRoom, uint32_t flags = 0) {
  std::vector<char16_t> buf(room + 1, u'#');
  // Braced initialisers are evaluated from left to right, so the flags copied at the end of the
  // list are those left by the call at its start.
  Decoded d{PKI_DecodeCertNames(der.data(), static_cast<uint32_t>(der.size()), buf.data(), room,
                                &flags),
            "", flags};
  // The text stays empty after a failure, since what the buffer then holds is not part of the
  // check.
  if (d.rc == 0) d.text = utf8(buf.data());
  return d;
}

Bytes one(const std::string& oid, uint8_t tag, const Bytes& value) {
  return name({rdn({atv(oid, tag, value)})});
}

// A null text on a successful case means that only the result code is compared in the loop.
struct Case {
  const char* what;
  Bytes der;
  int32_t rc;
  const char* text;
};

// The hex form covers the whole encoding, tag and length included: an OCTET STRING holding "o" is
// 04 01 6F and reads "#04016F". A type without a token is spelled by its arcs: 55 04 63 gives 0x55
// = 2 * 40 + 5, then 4 and 99. The length 85 01 00 00 00 00 is 2^32, which would wrap to 0 in 32
// bits, and must be refused.
TEST(NameDecode, Table) {
  // 300 units lie beyond the cut at 256. With an FF octet appended the same value must fail, so
  // the octets after the cut are validated as well.
  const std::string longUtf8(300, 'a');
  const Case cases[] = {
      {"empty name", hex("30 00"), 0, ""},
      {"DER order, joined by dots",
       name({rdn({atv(kC, 0x13, octets("US"))}), rdn({atv(kO, 0x13, octets("Acme"))}),
             rdn({atv(kCN, 0x0C, octets("web"))})}),
       0, "C=US.O=Acme.CN=web"},
      {"multi-valued RDN flattened",
       name({rdn({atv(kCN, 0x13, octets("a")), atv(kOU, 0x13, octets("b"))})}), 0, "CN=a.OU=b"},
      {"teletex octets as Latin-1", one(kCN, 0x14, hex("41 E9")), 0, "CN=A\xC3\xA9"},
      {"BMPString high octet first", one(kCN, 0x1E, hex("00 41 00 42")), 0, "CN=AB"},
      {"BMPString odd last octet dropped", one(kCN, 0x1E, hex("00 41 00")), 0, "CN=A"},
      {"UTF8String", one(kCN, 0x0C, hex("C3 A9 E2 82 AC F0 9F 98 80")), 0,
       "CN=\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"UTF8String cut at 256 units", one(kCN, 0x0C, octets(longUtf8)), 0, nullptr},
      {"dot inside a value is not escaped", one(kCN, 0x13, octets("a.b")), 0, "CN=a.b"},
      {"type without a token", one("55 04 63", 0x13, octets("x")), 0, "OID{2 5 4 99}=x"},
      {"tree token", one("60 86 48 01 A1 F4 23 01 01 04 01 81 35", 0x13, octets("t")), 0, "T=t"},
      {"state token S=", one("55 04 08", 0x13, octets("x")), 0, "S=x"},
      {"e-mail token E=", one("2A 86 48 86 F7 0D 01 09 01", 0x16, octets("a@b")), 0, "E=a@b"},
      {"DC token", one("09 92 26 89 93 F2 2C 64 01 19", 0x16, octets("org")), 0, "DC=org"},
      {"dmdName token", one("55 04 36", 0x13, octets("d")), 0, "dmdName=d"},
      {"empty value", one(kCN, 0x13, {}), 0, "CN="},
      {"OCTET STRING value in hex form", one(kCN, 0x04, octets("o")), 0, "CN=#04016F"},
      {"OCTET STRING with zero octets", one(kCN, 0x04, hex("00 AB 00")), 0, "CN=#040300AB00"},
      {"BIT STRING value in hex form", one("55 04 2D", 0x03, hex("00 41 00 FF")), 0,
       "x500UniqueIdentifier=#0304004100FF"},
      {"empty OCTET STRING", one(kCN, 0x04, {}), 0, "CN=#0400"},
      {"BIT STRING without its unused-bits octet", one("55 04 2D", 0x03, {}), VRIQ_ERR_DECODE, nullptr},
      {"UniversalString refused", one(kCN, 0x1C, hex("00 00 00 41")), VRIQ_ERR_DECODE, nullptr},
      {"UTCTime value refused", one(kCN, 0x17, octets("x")), VRIQ_ERR_DECODE, nullptr},
      {"constructed string refused", one(kCN, 0x2C, hex("0C 01 41")), VRIQ_ERR_DECODE, nullptr},
      {"context tag refused", one(kCN, 0x8C, octets("a")), VRIQ_ERR_DECODE, nullptr},
      {"overlong C0 80", one(kCN, 0x0C, hex("C0 80")), VRIQ_ERR_DECODE, nullptr},
      {"overlong C1 81", one(kCN, 0x0C, hex("C1 81")), VRIQ_ERR_DECODE, nullptr},
      {"overlong E0 80 80", one(kCN, 0x0C, hex("E0 80 80")), VRIQ_ERR_DECODE, nullptr},
      {"UTF-8 surrogate", one(kCN, 0x0C, hex("ED A0 80")), VRIQ_ERR_DECODE, nullptr},
      {"truncated UTF-8", one(kCN, 0x0C, hex("41 E2 82")), VRIQ_ERR_DECODE, nullptr},
      {"bad UTF-8 after the cut", one(kCN, 0x0C, cat({octets(longUtf8), hex("FF")})),
       VRIQ_ERR_DECODE, nullptr},
      {"UTF-8 zero unit", one(kCN, 0x0C, hex("41 00 42")), VRIQ_ERR_DECODE, nullptr},
      {"printable zero octet", one(kCN, 0x13, hex("41 00")), VRIQ_ERR_DECODE, nullptr},
      {"BMP zero unit", one(kCN, 0x1E, hex("00 41 00 00")), VRIQ_ERR_DECODE, nullptr},
      {"empty RDN", hex("30 02 31 00"), VRIQ_ERR_DECODE, nullptr},
      {"RDN not a SET", hex("30 09 30 07 06 03 55 04 03 13 00"), VRIQ_ERR_DECODE, nullptr},
      {"attribute without value", hex("30 09 31 07 30 05 06 03 55 04 03"), VRIQ_ERR_DECODE, nullptr},
      {"attribute not a SEQUENCE", hex("30 0B 31 09 31 07 06 03 55 04 03 13 00"), VRIQ_ERR_DECODE,
       nullptr},
      {"type not an identifier", one("", 0x13, octets("x")), VRIQ_ERR_DECODE, nullptr},
      {"type of 16 contents octets", one("2A 86 48 86 F7 0D 01 09 01 01 01 01 01 01 01 01", 0x13,
                                         octets("x")),
       VRIQ_ERR_DECODE, nullptr},
      {"length past the data", hex("30 0A 31 08 30 06 06 03 55 04 03"), VRIQ_ERR_DECODE, nullptr},
      {"length overflow", hex("30 85 01 00 00 00 00"), VRIQ_ERR_DECODE, nullptr},
      {"indefinite name", hex("30 80 00 00"), VRIQ_ERR_DECODE, nullptr},
      {"value encoding above 514 octets", one(kCN, 0x13, Bytes(512, 'a')), VRIQ_ERR_DECODE,
       nullptr},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(c.der);
    EXPECT_EQ(d.rc, c.rc) << c.what;
    if (c.rc == 0 && c.text != nullptr) {
      EXPECT_EQ(d.text, c.text) << c.what;
    }
  }
  // The text is compared here because the table checks only the code for this case: 3 units of
  // "CN=" and 256 of the value remain.
  const Decoded cut = decode(one(kCN, 0x0C, octets(longUtf8)));
  EXPECT_EQ(cut.text, "CN=" + std::string(256, 'a'));
}

// The room of 1024 keeps the text limit out of the way, so the first two checks meet only the
// limit on the encoding. In the default room the text is 3 + 509 = 512 units, and the room test
// below shows that four more than the text are needed: 516 is above 514.
TEST(NameDecode, LongestEightBitValueFitsItsBuffer) {
  // 4 header octets + 509 contents + 1 = 514: accepted; one octet more is refused.
  EXPECT_EQ(decode(one(kCN, 0x13, Bytes(509, 'a')), 1024).rc, 0);
  // 4 + 510 + 1 = 515, one above the limit.
  EXPECT_EQ(decode(one(kCN, 0x13, Bytes(510, 'a')), 1024).rc, VRIQ_ERR_DECODE);
  // In the usual room of 514 the separator after such a value no longer fits.
  EXPECT_EQ(decode(one(kCN, 0x13, Bytes(509, 'a'))).rc, VRIQ_ERR_BUFFER_TOO_SMALL);
}

// 255 letters and one emoji make 257 UTF-16 units, because the emoji is a surrogate pair. A cut at
// exactly 256 would keep the first half of the pair, so the whole pair is dropped and 255 units
// remain.
TEST(NameDecode, CutNeverSplitsASurrogatePair) {
  Bytes v = octets(std::string(255, 'a'));
  const Bytes emoji = hex("F0 9F 98 80");
  v.insert(v.end(), emoji.begin(), emoji.end());
  const Decoded d = decode(one(kCN, 0x0C, v));
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.text, "CN=" + std::string(255, 'a'));
}

// The bit 0x100 is added to the caller's word, not stored over it: 0x1 becomes 0x101 for a
// UTF8String and stays 0x1 for a PrintableString.
TEST(NameDecode, FlagWordGetsUtf8BitOnlyForUtf8Values) {
  EXPECT_EQ(decode(one(kCN, 0x0C, octets("a")), kCertNameRoom, 0x1).flags, 0x101u);
  EXPECT_EQ(decode(one(kCN, 0x13, octets("a")), kCertNameRoom, 0x1).flags, 0x1u);
  uint32_t none = 0;
  char16_t buf[16];
  const Bytes der = one(kCN, 0x0C, octets("a"));
  // The value is a UTF8String on purpose: this is the case where the bit would be written, and a
  // null flag pointer has to be tolerated.
  EXPECT_EQ(PKI_DecodeCertNames(der.data(), der.size(), buf, 16, nullptr), 0);
  (void)none;
}

// "CN=a" has 4 units but needs a room of 8, and "CN=#040100" has 10 and needs 14. The room must
// therefore exceed the finished text by four units, and a caller that sizes its buffer by the text
// alone is refused.
TEST(NameDecode, RoomIsCheckedAtEveryStep) {
  const Bytes der = one(kCN, 0x13, octets("a"));
  EXPECT_EQ(decode(der, 7).rc, VRIQ_ERR_BUFFER_TOO_SMALL);
  const Decoded ok = decode(der, 8);
  EXPECT_EQ(ok.rc, 0);
  EXPECT_EQ(ok.text, "CN=a");
  for (uint32_t room = 1; room < 7; ++room) EXPECT_EQ(decode(der, room).rc, VRIQ_ERR_BUFFER_TOO_SMALL);
  // The hex form of a binary value takes two units per octet of its encoding, and the "#".
  const Bytes binary = one(kCN, 0x04, hex("00"));
  EXPECT_EQ(decode(binary, 13).rc, VRIQ_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(decode(binary, 14).text, "CN=#040100");
}

TEST(NameDecode, NeverWritesPastTheRoom) {
  const Bytes der = name({rdn({atv(kCN, 0x13, octets("abcdef"))}), rdn({atv(kO, 0x1E, hex("00 41 00 42"))})});
  for (uint32_t room = 1; room < 40; ++room) {
    // Eight units beyond the stated room act as a guard zone, and a changed '#' there betrays a
    // write past the end.
    std::vector<char16_t> buf(room + 8, u'#');
    // The result is ignored because the rule holds for refusals and successes alike; rooms from 1
    // to 39 lie on both sides of the 14-unit text "CN=abcdef.O=AB".
    PKI_DecodeCertNames(der.data(), der.size(), buf.data(), room, nullptr);
    for (uint32_t i = room; i < buf.size(); ++i) ASSERT_EQ(buf[i], u'#') << "room " << room;
  }
}

TEST(NameDecode, BadParameters) {
  char16_t buf[8];
  const Bytes der = hex("30 00");
  EXPECT_EQ(PKI_DecodeCertNames(nullptr, 2, buf, 8, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(PKI_DecodeCertNames(der.data(), 2, nullptr, 8, nullptr), VRIQ_ERR_BAD_PARAMETER);
  EXPECT_EQ(PKI_DecodeCertNames(der.data(), 2, buf, 0, nullptr), VRIQ_ERR_BAD_PARAMETER);
  // The null pointer is refused even with a length of 0, so an empty run still needs a valid
  // address.
  EXPECT_EQ(PKI_DecodeRelativeDistinguishedName(nullptr, 0, buf, 8, nullptr), VRIQ_ERR_BAD_PARAMETER);
}

TEST(NameDecode, RunOfRdnsWithoutEnclosingElement) {
  // Just the SETs one after another, without the SEQUENCE header that name() would put around
  // them.
  const Bytes rdns = cat({rdn({atv(kC, 0x13, octets("US"))}), rdn({atv(kCN, 0x13, octets("x"))})});
  char16_t buf[32];
  ASSERT_EQ(PKI_DecodeRelativeDistinguishedName(rdns.data(), rdns.size(), buf, 32, nullptr), 0);
  EXPECT_EQ(utf8(buf), "C=US.CN=x");
}

TEST(NameDecode, EveryTruncationIsRefused) {
  const Bytes der = name({rdn({atv(kC, 0x13, octets("US"))}), rdn({atv(kO, 0x0C, octets("Acme"))}),
                          rdn({atv(kCN, 0x1E, hex("00 41"))})});
  // The complete name must decode first, or the refusals below could come from a faulty fixture.
  ASSERT_EQ(decode(der).rc, 0);
  // The outer length still announces the full size, so a prefix of 1 to size - 1 octets must be
  // refused as malformed, even when it ends between two RDNs.
  for (size_t n = 1; n < der.size(); ++n) {
    Bytes cut(der.begin(), der.begin() + n);
    EXPECT_EQ(decode(cut).rc, VRIQ_ERR_DECODE) << n;
  }
}

}  // namespace
