/*
 * Builds certificates by nesting DER elements from the inside out. Each list is made by repeating
 * one small encoded entry, then certificateWith wraps it as the only extension of an otherwise
 * fixed certificate. The finished size is passed to altNamesOfSize, which searches for a
 * subjectAltName list that gives the same total.
 */
#include "hostile.h"

#include <string>

#include "test_support/der.h"
#include "test_support/hex.h"

namespace {

constexpr int kEntries = 20000;

// A version 3 certificate around one extension (the signature is not real).
Der certificateWith(const std::string& oidHex, const Bytes& value) {
  const Bytes algorithm = hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 05 05 00");
  const Bytes name = tlv(0x30, tlv(0x31, tlv(0x30, cat({hex("06 03 55 04 03"), tlv(0x13, octets("bench"))}))));
  const Bytes validity = tlv(0x30, cat({tlv(0x17, octets("200101000000Z")), tlv(0x17, octets("300101000000Z"))}));
  // The leading zero octet keeps the INTEGER positive, since 0xC1 has its top bit set. The 128
  // octets after it make a 1024-bit modulus.
  Bytes modulus = {0x00, 0xC1};
  modulus.resize(129, 0x5A);
  const Bytes rsa = tlv(0x30, cat({tlv(0x02, modulus), hex("02 03 01 00 01")}));
  const Bytes key = tlv(0x30, cat({hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00"), tlv(0x03, cat({hex("00"), rsa}))}));
  const Bytes extension = tlv(0x30, cat({tlv(0x06, hex(oidHex)), tlv(0x04, value)}));
  const Bytes tbs = tlv(0x30, cat({hex("A0 03 02 01 02 02 01 01"), algorithm, name, validity, name, key,
                                   tlv(0xA3, tlv(0x30, extension))}));
  return tlv(0x30, cat({tbs, algorithm, hex("03 05 00 01 02 03 04")}));
}

Bytes repeated(const Bytes& one, size_t count) {
  Bytes out;
  out.reserve(one.size() * count);
  for (size_t i = 0; i < count; ++i) out.insert(out.end(), one.begin(), one.end());
  return out;
}

// dNSName entries of 15 octets, the last one widened until the certificate has `size`
// octets; empty when no count fits (it always does for the sizes built here).
Der altNamesOfSize(size_t size) {
  const Bytes entry = tlv(0x82, octets("a.example.org"));
  // The size must be well above 16 entries, 240 octets, or this unsigned subtraction wraps; the
  // smallest list built here already has 60,000.
  size_t count = size / entry.size() - 16;  // room for the headers
  size_t pad = 0;
  // Each round builds the certificate and corrects the guess. For 100,315 octets the count starts
  // at 6,671 and gives 100,395, which is too large; six rounds of one entry less give 100,305. The
  // 10 octets still missing are fewer than an entry, so they widen the last name, and the next
  // round matches.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const Bytes last = tlv(0x82, octets(std::string(13 + pad, 'b')));
    const Der der = certificateWith("55 1D 11", tlv(0x30, cat({repeated(entry, count), last})));
    if (der.size() == size) return der;
    if (der.size() > size) {
      count -= 1;
      pad = 0;
    } else if (size - der.size() >= entry.size()) {
      count += (size - der.size()) / entry.size();
    } else {
      pad += size - der.size();
    }
  }
  return {};
}

Bytes policies(int count) { return tlv(0x30, repeated(hex("30 03 06 01 2A"), count)); }

}  // namespace

std::vector<HostilePair> BuildHostileSet() {
  const Bytes cpsQualifier = hex("30 0D 06 08 2B 06 01 05 05 07 02 01 16 01 61");
  const Bytes ocsp = hex("30 0D 06 08 2B 06 01 05 05 07 30 01 86 01 61");
  const Bytes serverAuth = hex("06 08 2B 06 01 05 05 07 03 01");
  const Bytes numbers = tlv(0x30, repeated(hex("02 01 07"), kEntries));
  const Bytes notice = tlv(0x30, tlv(0x30, cat({tlv(0x16, octets("org")), numbers})));
  const std::string n = std::to_string(kEntries);
  struct Built {
    std::string key;
    std::string name;
    Der der;
  } built[] = {
      {"policies", n + " policies", certificateWith("55 1D 20", policies(kEntries))},
      {"purposes", n + " purposes", certificateWith("55 1D 25", tlv(0x30, repeated(serverAuth, kEntries)))},
      {"qualifiers", n + " policy qualifiers",
       certificateWith("55 1D 20", tlv(0x30, tlv(0x30, cat({hex("06 01 2A"), tlv(0x30, repeated(cpsQualifier, kEntries))}))))},
      {"notice_numbers", n + " notice numbers",
       certificateWith("55 1D 20",
                       tlv(0x30, tlv(0x30, cat({hex("06 01 2A"),
                                                tlv(0x30, tlv(0x30, cat({hex("06 08 2B 06 01 05 05 07 02 02"), notice})))}))))},
      {"access_descriptions", n + " access descriptions", certificateWith("2B 06 01 05 05 07 01 01", tlv(0x30, repeated(ocsp, kEntries)))},
      {"policies_1MB", "1 MB of policies", certificateWith("55 1D 20", policies(200000))},
  };
  std::vector<HostilePair> out;
  for (Built& b : built) {
    // The twin is built first, because the size of b.der is needed before the next line moves it
    // away.
    Der twin = altNamesOfSize(b.der.size());
    out.push_back({b.key, b.name, std::move(b.der), std::move(twin)});
  }
  return out;
}
