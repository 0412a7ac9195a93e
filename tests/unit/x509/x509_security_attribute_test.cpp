// The security-attribute extension: ratings, class, labels, malformed values.
#include <gtest/gtest.h>

#include <string>

#include "../names/text16.h"
#include "cert_build.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

// The content octets of the object identifier, without tag and length: 60 stands for 2.16, 86 48
// for 840 and A1 F4 23 for 555555.
const char* kSecurityAttributes = "60 86 48 01 A1 F4 23 01 09 04 01";

// The pieces of one well-formed extension value, each a complete DER element, so a test can swap a
// single piece and leave the rest intact. The numbers are nearly all different, which makes a
// rating read from the wrong place show up in the comparison.
struct Parts {
  Bytes version = hex("04 02 01 00");
  Bytes flag = hex("01 01 FF");
  Bytes label = tlv(0x13, octets("attrs"));
  Bytes uri = tlv(0x16, octets("http://sa"));
  Bytes kqEnforce = hex("01 01 FF");
  // The inner SEQUENCE is one pair of ratings inside a list of pairs. The second rating, 01 2C, is
  // 300 and needs two octets, so a reader that keeps only the low octet would return 44.
  Bytes kqCompusec = tlv(0x30, tlv(0x30, cat({hex("02 01 03"), hex("02 02 01 2C")})));
  Bytes kqCrypto = tlv(0x30, tlv(0x30, cat({hex("02 01 04"), hex("02 01 05")})));
  Bytes kqStorage = hex("02 01 06");
  Bytes cpCompusec = tlv(0x30, tlv(0x30, cat({hex("02 01 07"), hex("02 01 08")})));
  Bytes cpCrypto = tlv(0x30, tlv(0x30, cat({hex("02 01 09"), hex("02 01 0A")})));
  // Eleven written with a leading zero octet; two content octets are still accepted.
  Bytes cpStorage = hex("02 02 00 0B");
  Bytes certClass = hex("02 01 02");
  // The labels are encoded in the order root, registry, enterprise, while GetTalvorExtensionInfo
  // hands them out as root, enterprise, registry.
  Bytes eid = tlv(0xA3, cat({tlv(0x13, octets("root")), tlv(0x13, octets("reg")), tlv(0x13, octets("ent"))}));
  bool withEid = true;

  // Nests the pieces from the inside out, so the enclosing lengths follow whatever a test put in.
  // kqEnforce goes into both the [0] and the [1] group, so spoiling it spoils both.
  Bytes value() const {
    const Bytes kq = tlv(0xA0, cat({kqEnforce, kqCompusec, kqCrypto, kqStorage}));
    const Bytes cp = tlv(0xA1, cat({kqEnforce, cpCompusec, cpCrypto, cpStorage}));
    const Bytes cls = tlv(0xA2, cat({certClass, hex("01 01 FF")}));
    // Without the ID the [3] element is left out altogether, not encoded as empty.
    const Bytes glb = tlv(0x30, cat({kq, cp, cls, withEid ? eid : Bytes{}}));
    return tlv(0x30, cat({version, flag, label, uri, glb}));
  }
};

// A certificate carrying the given parts, already decoded. Decoding has to succeed even when the
// extension is malformed, because the fault is to be reported only by the calls that read the
// extension.
struct Decoded {
  CX509 x;
  explicit Decoded(const Parts& p, bool critical = false, bool present = true) {
    CertSpec spec;
    if (present) spec.extensions = {extension(kSecurityAttributes, p.value(), critical)};
    const Bytes der = spec.der();
    EXPECT_EQ(x.Decode(der.data(), static_cast<uint32_t>(der.size())), 0);
  }
  // Only the result matters here: 1 for a critical extension, 0 for one that is not critical, -1
  // when it is absent or malformed. Every output still gets real storage, since null outputs are
  // refused with an error of their own.
  int32_t info() const {
    const char16_t *v, *u;
    uint8_t e1, e2;
    uint16_t n[13];
    const uint8_t *l1, *l2, *l3;
    uint32_t s1, s2, s3;
    return x.GetTalvorExtensionInfo(&v, &u, &e1, &n[0], &n[1], &n[2], &n[3], &n[4], &e2, &n[5], &n[6], &n[7],
                                    &n[8], &n[9], &n[10], &l1, &s1, &l2, &s2, &l3, &s3);
  }
};

TEST(X509SecurityAttribute, AllFields) {
  Decoded d(Parts{}, true);
  const char16_t *version, *uri;
  uint8_t kqEnforce, cpEnforce;
  uint16_t kqCc, kqCr, kqMc, kqMr, kqKs, cpCc, cpCr, cpMc, cpMr, cpKs, cls;
  const uint8_t *root, *ent, *reg;
  uint32_t rootLen, entLen, regLen;
  ASSERT_EQ(d.x.GetTalvorExtensionInfo(&version, &uri, &kqEnforce, &kqCc, &kqCr, &kqMc, &kqMr, &kqKs, &cpEnforce,
                                       &cpCc, &cpCr, &cpMc, &cpMr, &cpKs, &cls, &root, &rootLen, &ent, &entLen,
                                       &reg, &regLen),
            1);  // critical
  EXPECT_EQ(utf8(version), "1.0");
  EXPECT_EQ(utf8(uri), "http://sa");
  EXPECT_EQ(kqEnforce, 0xFF);
  // In the order of the outputs: five values from the [0] group, five from the [1] group, then the
  // class.
  EXPECT_EQ((std::vector<uint16_t>{kqCc, kqCr, kqMc, kqMr, kqKs, cpCc, cpCr, cpMc, cpMr, cpKs, cls}),
            (std::vector<uint16_t>{3, 300, 4, 5, 6, 7, 8, 9, 10, 11, 2}));
  // A label comes back as its whole element, tag and length included: 13 04 and then the four
  // letters of "root".
  EXPECT_EQ(toHex(root, rootLen), "13 04 72 6F 6F 74");
  EXPECT_EQ(toHex(reg, regLen), "13 03 72 65 67");
  EXPECT_EQ(toHex(ent, entLen), "13 03 65 6E 74");
  EXPECT_EQ(d.x.TalvorExtensionKeyQCSRating(), 300);
  EXPECT_EQ(d.x.TalvorExtensionCryptoProKeyStorage(), 11);
  EXPECT_EQ(d.x.TalvorExtensionCertificateClass(), 2);
  // These compare addresses, not contents: the single getters must return the same pointers as the
  // combined call.
  EXPECT_EQ(d.x.TalvorExtensionEIDRootLabel(), root);
  EXPECT_EQ(d.x.TalvorExtensionEIDRegistryLabel(), reg);
  EXPECT_EQ(d.x.TalvorExtensionEIDEnterpriseLabel(), ent);
  EXPECT_EQ(Decoded(Parts{}).info(), 0);
}

// The octets 02 00 become the text "2.0". An omitted URI reads as an empty string, not as null,
// and does not make the extension malformed.
TEST(X509SecurityAttribute, VersionAndUri) {
  Parts p;
  p.version = hex("04 02 02 00");
  p.uri = {};
  Decoded d(p);
  EXPECT_EQ(utf8(d.x.TalvorExtensionVersion()), "2.0");
  EXPECT_EQ(utf8(d.x.TalvorExtensionURIReference()), "");
}

TEST(X509SecurityAttribute, AbsentOrMalformedGivesMinusOne) {
  Decoded absent(Parts{}, false, false);
  EXPECT_EQ(absent.x.TalvorExtensionVersion(), nullptr);
  EXPECT_EQ(absent.info(), -1);
  // Each entry starts out well formed and gets exactly one defect, so a failure points at one
  // check. The rating 01 00 00 would be 65536, one more than a uint16_t holds.
  std::vector<Parts> bad(9);
  bad[0].version = hex("04 01 01");                    // one version octet
  bad[1].withEid = false;                              // no enterprise ID
  bad[2].kqCompusec = tlv(0x30, tlv(0x30, cat({hex("02 01 03"), hex("02 03 01 00 00")})));  // rating of 3 octets
  bad[3].certClass = hex("02 00");                     // empty INTEGER
  bad[4].kqEnforce = hex("01 00");                     // BOOLEAN without its octet
  bad[5].uri = tlv(0x16, Bytes(1028, 'u'));            // URI too long
  bad[6].flag = hex("02 01 01");                       // not a BOOLEAN
  bad[7].kqStorage = hex("02 03 01 00 00");            // key storage of 3 octets
  bad[8].kqCrypto = tlv(0x30, {});                     // no first pair
  for (size_t i = 0; i < bad.size(); ++i) {
    Decoded d(bad[i]);
    EXPECT_EQ(d.info(), -1) << i;
    EXPECT_EQ(d.x.TalvorExtensionVersion(), nullptr) << i;
    // The extension is still listed under its own kind, although its contents could not be read.
    EXPECT_EQ(d.x.GetFirstExtension(nullptr, nullptr, nullptr, nullptr), CX509::X509EXT_SECURITY_ATTRIBUTES) << i;
  }
  // One character below the length refused above, which pins the limit at 1027.
  Parts ok;
  ok.uri = tlv(0x16, Bytes(1027, 'u'));
  EXPECT_EQ(Decoded(ok).info(), 0);
  // The extension itself is good here, so the error can come only from the null outputs.
  Decoded d(Parts{});
  EXPECT_EQ(d.x.GetTalvorExtensionInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr),
            VRIQ_ERR_BAD_PARAMETER);
}

}  // namespace
