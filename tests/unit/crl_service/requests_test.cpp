/*
 * Builds revocation and CRL-issue requests byte by byte and checks how the two parsers accept or
 * refuse them. Writer produces the wire form: little-endian integers, counted and terminated
 * UTF-16 strings, and zero padding to four bytes. Each table runs well-formed payloads next to
 * ones broken in a single respect, and compares the return code. The output struct is preset with
 * a marker value, so a refused request can be seen to leave the checked field alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/revocation/revocation_requests.h"
#include "vriq/vriq_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvr::services::IssueCrlRequest;
using kvr::services::RevokeRequest;

// Every method appends to b and returns the writer, so calls chain in wire order. The low byte
// goes first and u32 sends its low half first: u32(1) gives 01 00 00 00.
struct Writer {
  Bytes b;
  Writer& u16(uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  Writer& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  // The count is in 16-bit units and leaves out the terminator, which is still written. "key"
  // takes 2 + 6 + 2 = 10 bytes, and an empty string takes 4.
  Writer& text(const std::u16string& s) {
    u16(uint16_t(s.size()));
    for (char16_t c : s) u16(c);
    return u16(0);
  }
  Writer& raw(const Bytes& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  // Aligns to the start of the whole buffer, not of the last field, and adds nothing when the size
  // is already a multiple of four.
  Writer& pad() {
    while (b.size() % 4) b.push_back(0);
    return *this;
  }
};

const Bytes kCert = {0x30, 0x03, 0x02, 0x01, 0x05};

// Lays out four words, the padded comment, the certificate's length and its padded bytes, then the
// trailer string. With "key" and kCert the certificate starts at 32, ends at 37 and is padded to
// 40; the empty trailer brings the total to 44.
Bytes revokeRequest(uint32_t version, uint32_t reason, uint32_t time, uint32_t reserved, const std::u16string& comment,
                    const Bytes& cert, const std::u16string& trailer = u"") {
  Writer w;
  w.u32(version).u32(reason).u32(time).u32(reserved).text(comment).pad();
  w.u32(uint32_t(cert.size())).raw(cert).pad().text(trailer);
  return w.b;
}

TEST(RevokeRequestParser, Shapes) {
  const Bytes good = revokeRequest(0, 1, 1700000000, 0, u"key", kCert);
  Bytes extra = good;
  extra.push_back(0);
  Bytes lengthPastEnd = good;
  // The length becomes 255 while only 12 bytes follow the field.
  lengthPastEnd[28] = 0xFF;  // the certificate length, after 16 + 10 bytes and the pad
  Bytes unterminated = revokeRequest(0, 1, 0, 0, u"k", kCert);
  // The four words take 16 bytes, the count 2 and "k" 2, so the terminator starts at 20.
  unterminated[20] = 1;  // the comment's terminating unit
  // Removing the last four bytes of good takes away exactly the empty trailer, so even an empty
  // string must be present. Reasons 7 and 8 lie inside the accepted range, which a plain upper
  // limit of 10 would let through.
  const struct {
    const char* name;
    Bytes payload;
    int32_t rc;
  } cases[] = {
      {"well formed", good, 0},
      {"every reason of a full CRL", revokeRequest(0, 10, 0, 0, u"", kCert), 0},
      {"version 1", revokeRequest(1, 1, 0, 0, u"", kCert), VRIQ_ERR_UNSUPPORTED},
      {"one byte more", extra, VRIQ_ERR_BAD_PARAMETER},
      {"cut before the trailer", Bytes(good.begin(), good.end() - 4), VRIQ_ERR_BAD_PARAMETER},
      {"cut inside the version", Bytes(good.begin(), good.begin() + 3), VRIQ_ERR_BAD_PARAMETER},
      {"empty", {}, VRIQ_ERR_BAD_PARAMETER},
      {"certificate length past the end", lengthPastEnd, VRIQ_ERR_BAD_PARAMETER},
      {"comment without its terminator", unterminated, VRIQ_ERR_BAD_PARAMETER},
      {"empty certificate", revokeRequest(0, 1, 0, 0, u"", {}), VRIQ_ERR_BAD_PARAMETER},
      {"trailing string not empty", revokeRequest(0, 1, 0, 0, u"", kCert, u"x"), VRIQ_ERR_BAD_PARAMETER},
      {"reserved word set", revokeRequest(0, 1, 0, 1, u"", kCert), VRIQ_ERR_BAD_PARAMETER},
      {"reason 7 is unassigned", revokeRequest(0, 7, 0, 0, u"", kCert), VRIQ_ERR_BAD_PARAMETER},
      {"reason 8 is for delta CRLs", revokeRequest(0, 8, 0, 0, u"", kCert), VRIQ_ERR_BAD_PARAMETER},
      {"reason 11", revokeRequest(0, 11, 0, 0, u"", kCert), VRIQ_ERR_BAD_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes exact = c.payload;  // exactly its size, for the sanitizers
    RevokeRequest r;
    // 0xEE is not a reason the parser accepts, so finding it afterwards means the field was not
    // written.
    r.reason = 0xEE;
    EXPECT_EQ(kvr::services::parseRevokeRequest(exact.data(), exact.size(), r), c.rc);
    if (c.rc != 0) { EXPECT_EQ(r.reason, 0xEEu); }  // nothing half-read
  }
  RevokeRequest r;
  ASSERT_EQ(kvr::services::parseRevokeRequest(good.data(), good.size(), r), 0);
  EXPECT_EQ(r.reason, 1u);
  EXPECT_EQ(r.time, 1700000000u);
  EXPECT_EQ(r.comment, u"key");
  // The size is the unpadded one: 5 bytes, not the 8 they take on the wire.
  EXPECT_EQ(Bytes(r.certificate.data, r.certificate.data + r.certificate.size), kCert);
}

// The request is a version word and a number that must be 0. Version 0 ends there, while version 1
// must go on with a non-empty DN and its padding.
TEST(IssueCrlRequestParser, Shapes) {
  const Bytes v1 = Writer{}.u32(1).u32(0).text(u"CN=CRL1.O=ACME").pad().b;
  const Bytes odd = Writer{}.u32(1).u32(0).text(u"CN=A").pad().b;   // 2 + 8 + 2: no pad
  // 8 + 10 = 18 bytes are padded to 20. The "padding missing" case cuts those two zeros off again
  // and must be refused, although the DN itself is complete.
  const Bytes three = Writer{}.u32(1).u32(0).text(u"CN=").pad().b;  // 2 + 6 + 2: padded by 2
  // The version and dn columns are compared only when rc is 0; in the failing rows they are
  // fillers.
  const struct {
    const char* name;
    Bytes payload;
    int32_t rc;
    uint32_t version;
    std::u16string dn;
  } cases[] = {
      {"version 1", v1, 0, 1, u"CN=CRL1.O=ACME"},
      {"version 1, padded", three, 0, 1, u"CN="},
      {"version 1, even", odd, 0, 1, u"CN=A"},
      {"version 0", Writer{}.u32(0).u32(0).b, 0, 0, u""},
      {"version 2", Writer{}.u32(2).u32(0).b, VRIQ_ERR_UNSUPPORTED, 0, u""},
      {"version 0 with more", Writer{}.u32(0).u32(0).u32(0).b, VRIQ_ERR_BAD_PARAMETER, 0, u""},
      {"version 1 without its DN", Writer{}.u32(1).u32(0).b, VRIQ_ERR_BAD_PARAMETER, 0, u""},
      {"version 1 with an empty DN", Writer{}.u32(1).u32(0).text(u"").b, VRIQ_ERR_BAD_PARAMETER, 0, u""},
      {"padding missing", Bytes(three.begin(), three.end() - 2), VRIQ_ERR_BAD_PARAMETER, 0, u""},
      {"number not 0", Writer{}.u32(0).u32(1).b, VRIQ_ERR_BAD_PARAMETER, 0, u""},
      {"short", Writer{}.u32(0).b, VRIQ_ERR_BAD_PARAMETER, 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes exact = c.payload;
    IssueCrlRequest r;
    r.version = 0xEE;
    EXPECT_EQ(kvr::services::parseIssueCrlRequest(exact.data(), exact.size(), r), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(r.version, c.version);
      // For version 0 this checks that the DN stays empty.
      EXPECT_EQ(r.dn, c.dn);
    } else {
      EXPECT_EQ(r.version, 0xEEu);
    }
  }
}

}  // namespace
