// Names against libcrypto, and the DER round trip (decode, encode, decode) as a property.
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <random>
#include <string>
#include <vector>

#include "der_build.h"
#include "text16.h"
#include "toolkit/names/name_codec.h"
#include "vriq/vriq_codes.h"

namespace {

// An attribute type as the encoder, the decoder and libcrypto each see it. The two tokens can
// differ, so expected text is built from shown, never from token.
struct Type {
  const char16_t* token;  // encoder input token
  const char16_t* shown;  // decoder output token
  const char* oid;
};
const Type kTypes[] = {
    {u"CN=", u"CN=", "2.5.4.3"},     {u"O=", u"O=", "2.5.4.10"},
    {u"OU=", u"OU=", "2.5.4.11"},    {u"C=", u"C=", "2.5.4.6"},
    {u"L=", u"L=", "2.5.4.7"},       {u"ST=", u"S=", "2.5.4.8"},
    {u"S=", u"S=", "2.5.4.8"},       {u"EM=", u"E=", "1.2.840.113549.1.9.1"},
    {u"street=", u"street=", "2.5.4.9"}, {u"T=", u"T=", "2.16.840.1.555555.1.1.4.1.181"},
    {u"DC=", u"DC=", "0.9.2342.19200300.100.1.25"},
    {u"uniqueID=", u"uniqueID=", "0.9.2342.19200300.100.1.1"},
    {u"serialNumber=", u"serialNumber=", "2.5.4.5"}, {u"title=", u"title=", "2.5.4.12"},
    {u"givenName=", u"givenName=", "2.5.4.42"},       {u"dmdName=", u"dmdName=", "2.5.4.54"},
    {u"userPassword=", u"userPassword=", "2.5.4.35"},
    {u"houseIdentifier=", u"houseIdentifier=", "2.5.4.51"},
};

// type points into kTypes, and value holds the raw text before escaping.
struct Attr {
  const Type* type;
  std::u16string value;
};

// Gives 1 to 12 units, so a value is never empty. Without withDelimiters, picks 0 and 1 fall
// through to the ASCII set instead of giving a dot or backslash.
std::u16string randomValue(std::mt19937& rng, bool withDelimiters) {
  static const std::u16string ascii = u"abcXYZ019 '()+,-/:=?@_*#";
  // All of these fit in one 16-bit unit, so picking a single unit cannot split a surrogate pair.
  static const std::u16string wide = u"\u00E9\u00FC\u20AC\u4E2D\uFB01";
  std::u16string v;
  const int n = 1 + static_cast<int>(rng() % 12);
  for (int i = 0; i < n; ++i) {
    const uint32_t pick = rng() % 20;
    if (withDelimiters && pick == 0) v += u'.';
    else if (withDelimiters && pick == 1) v += u'\\';
    else if (pick == 2) v += wide[rng() % wide.size()];
    else v += ascii[rng() % ascii.size()];
  }
  return v;
}

std::u16string escaped(const std::u16string& v) {
  std::u16string out;
  for (char16_t c : v) {
    if (c == u'.' || c == u'\\') out += u'\\';
    out += c;
  }
  return out;
}

// Failure gives an empty string, so callers look at rc before they trust the text.
std::u16string decodeText(const Bytes& der, int32_t* rc, uint32_t* flags) {
  char16_t buf[kCertNameRoom];
  *rc = PKI_DecodeCertNames(der.data(), der.size(), buf, kCertNameRoom, flags);
  return *rc == 0 ? std::u16string(buf) : std::u16string();
}

Bytes encodeText(const std::u16string& text, uint32_t flags, int32_t* rc) {
  uint32_t length = 0;
  *rc = PKI_EncodeDN(flags, -1, text.c_str(), nullptr, 0, &length);
  // The sizing call has no buffer and is expected to fail with this code while it reports the
  // length. Any other result ends here with rc as it was.
  if (*rc != VRIQ_ERR_BUFFER_TOO_SMALL) return {};
  Bytes out(length);
  *rc = PKI_EncodeDN(flags, -1, text.c_str(), out.data(), length, &length);
  return out;
}

// The last argument 1 forces the numeric form, so the comparison does not depend on which names
// libcrypto knows.
std::string dotted(const ASN1_OBJECT* obj) {
  char buf[128];
  OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return buf;
}

TEST(NameRoundTrip, EncodeDecodeEncodeAgreesWithLibcrypto) {
  // A fixed seed makes a failing iteration come up again on the next run.
  std::mt19937 rng(20261227);
  for (int iteration = 0; iteration < 600; ++iteration) {
    // Delimiters come every third iteration and the UTF-8 flag every second, so all four
    // combinations occur.
    const bool withDelimiters = iteration % 3 == 0;
    const uint32_t flags = iteration % 2 ? kNameFlagUTF8 : 0;
    std::vector<Attr> attrs;
    const int n = 1 + static_cast<int>(rng() % 6);
    std::u16string input, expected;
    for (int i = 0; i < n; ++i) {
      Attr a{&kTypes[rng() % std::size(kTypes)], randomValue(rng, withDelimiters)};
      // Input has a dot before every attribute, expected text only between them. EM with the value
      // a.b goes in as .EM=a\.b and should come out as E=a.b.
      input += u"." + std::u16string(a.type->token) + escaped(a.value);
      if (i) expected += u".";
      expected += std::u16string(a.type->shown) + a.value;
      attrs.push_back(a);
    }
    int32_t rc;
    const Bytes der = encodeText(input, flags, &rc);
    ASSERT_EQ(rc, 0) << utf8(input);

    // libcrypto reads the same attributes and writes the same DER back.
    const unsigned char* p = der.data();
    X509_NAME* name = d2i_X509_NAME(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(X509_NAME_entry_count(name), n);
    for (int i = 0; i < n; ++i) {
      const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
      EXPECT_EQ(dotted(X509_NAME_ENTRY_get_object(e)), attrs[i].type->oid);
      const ASN1_STRING* s = X509_NAME_ENTRY_get_data(e);
      // Without the flag the string type is left open and only the text is compared.
      if (flags) {
        EXPECT_EQ(ASN1_STRING_type(s), V_ASN1_UTF8STRING);
      }
      unsigned char* u = nullptr;
      const int len = ASN1_STRING_to_UTF8(&u, s);
      ASSERT_GE(len, 0);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(u), len), utf8(attrs[i].value));
      OPENSSL_free(u);
    }
    unsigned char* again = nullptr;
    const int againLen = i2d_X509_NAME(name, &again);
    // Equality also shows that the parsed name took up the whole of der, with no octets left over.
    EXPECT_EQ(Bytes(again, again + againLen), der);
    OPENSSL_free(again);
    X509_NAME_free(name);

    uint32_t seen = 0;
    const std::u16string text = decodeText(der, &rc, &seen);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(utf8(text), utf8(expected));
    EXPECT_EQ(seen, flags);
    // CN with the value x.O=y prints as CN=x.O=y, just like two attributes.
    if (withDelimiters) continue;  // the text no longer tells such values apart
    // Decoded text lacks the leading dot that the encoder needs, so it is put back.
    const Bytes der2 = encodeText(u"." + text, flags, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(der2, der);
    EXPECT_EQ(utf8(decodeText(der2, &rc, &seen)), utf8(text));
  }
}

// Deliberate difference: libcrypto's one-line form escapes and orders differently; ours is
// DER order joined by "." with no escaping, and our own tokens.
TEST(NameRoundTrip, TextIsDerOrderUnescapedWithOwnTokens) {
  X509_NAME* name = X509_NAME_new();
  X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("US"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "ST", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("N.Y."), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "emailAddress", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("a@b.c"), -1, -1, 0);
  // No entry follows for it to join, so a set argument of 1 still gives CN its own RDN; -1 would
  // merge it with the e-mail entry.
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("x+y"), -1, -1, 1);
  unsigned char* der = nullptr;
  const int len = i2d_X509_NAME(name, &der);
  X509_NAME_free(name);
  int32_t rc;
  uint32_t flags = 0;
  const std::u16string text = decodeText(Bytes(der, der + len), &rc, &flags);
  OPENSSL_free(der);
  ASSERT_EQ(rc, 0);
  // In the double dot the first belongs to the value N.Y. and the second is the separator.
  EXPECT_EQ(utf8(text), "C=US.S=N.Y..E=a@b.c.CN=x+y");
}

}  // namespace
