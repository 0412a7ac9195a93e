// The library's readers of CA replies and key material values. The first byte picks the
// reader, the rest is the input, in a buffer of exactly its size. Contract: only the
// documented codes, every view inside the input, nothing kept on failure.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ca/kmo/kmo_chain.h"
#include "ca/kmo/kmo_names.h"
#include "ca/org_ca/org_ca_request.h"
#include "core/pki_requests/key_pair_request.h"
#include "core/pki_requests/sign_certificate.h"
#include "vriq/vriq_codes.h"

namespace {

// Aborts in every build, whereas assert would vanish under NDEBUG.
void require(bool ok) {
  if (!ok) std::abort();
}

bool inside(const uint8_t* p, uint32_t n, const uint8_t* base, size_t size) {
  return p >= base && p + n <= base + size;
}

void signReply(const uint8_t* d, size_t n) {
  const uint8_t* cert = nullptr;
  uint32_t length = 0;
  const int32_t rc = vriq::pki::readSignCertificateReply(d, static_cast<uint32_t>(n), 1, &cert, &length);
  require(rc == 0 || rc == VRIQ_ERR_BAD_PARAMETER || rc == VRIQ_ERR_VERSION_MISMATCH);
  // cert starts as null, so this also catches a reader that sets the pointer and then fails.
  require(rc == 0 ? inside(cert, length, d, n) : cert == nullptr);
  const int32_t v = vriq::ca::readVersionReply(d, static_cast<uint32_t>(n), 2);
  require(v == 0 || v == VRIQ_ERR_BAD_PARAMETER || v == VRIQ_ERR_VERSION_MISMATCH);
}

void keyPairReply(const uint8_t* d, size_t n) {
  vriq::pki::KeyPairReply r;
  const int32_t rc = vriq::pki::readKeyPairReply(d, static_cast<uint32_t>(n), 3, r);
  require(rc == 0 || rc == VRIQ_ERR_BAD_PARAMETER || rc == VRIQ_ERR_VERSION_MISMATCH);
  if (rc != 0) {
    require(r.elementA == nullptr && r.block == nullptr);
    return;
  }
  require(inside(r.elementA, r.lengthA, d, n) && inside(r.block, r.blockLength, d, n));
  require(r.elementA == r.block + 4);
  size_t units = 0;
  while (units < 256 && r.name[units] != 0) ++units;
  require(units < 256);
  // Without the name the same block comes out of any reply the full read takes.
  vriq::pki::KeyPairReply u;
  require(vriq::pki::readKeyPairReply(d, static_cast<uint32_t>(n), 3, u, vriq::pki::ReplyName::kNotRead) == 0);
  require(u.block == r.block && u.blockLength == r.blockLength && u.elementA == r.elementA && u.name[0] == 0);
}

// Cuts the input into length-prefixed values, checks how each one is read, then assembles a chain
// from those accepted.
void chainValues(const uint8_t* d, size_t n) {
  // Values of up to 255 bytes each, the length byte first.
  std::vector<vriq::ca::ChainValue> values;
  size_t i = 0;
  while (i < n) {
    const uint32_t len = d[i++];
    // A length beyond the remaining input is cut to what is left. After a length byte of 9 with
    // one byte remaining, take is 1 and the reader must refuse it.
    const uint32_t take = static_cast<uint32_t>(len <= n - i ? len : n - i);
    vriq::ca::ChainValue v;
    if (vriq::ca::readChainValue(d + i, take, v)) {
      // Four bytes precede the DER, so a six-byte value gives a length of 2 at offset 4, and a
      // four-byte value an empty one.
      require(v.length == take - 4 && v.der == d + i + 4);
      values.push_back(v);
    } else {
      // Being shorter than four bytes is the only permitted ground for refusal; the content must
      // not matter.
      require(take < 4);
    }
    i += take;
  }
  std::vector<uint8_t> block;
  uint32_t count = 0, root = 0;
  vriq::ca::assembleChain(values, block, &count, &root);
  require(count <= values.size() && block.size() % 4 == 0);
  require(root <= values.size());
}

void kmoName(const uint8_t* d, size_t n) {
  // The extra unit stays zero and terminates the name. Five input bytes give three units: two
  // filled, one zero, with the odd byte dropped.
  std::vector<char16_t> dn(n / 2 + 1, 0);
  std::memcpy(dn.data(), d, (n / 2) * 2);
  char16_t out[256];
  const int32_t rc = vriq::ca::certificateNameOf(dn.data(), out, 256);
  require(rc == 0 || rc == VRIQ_ERR_NAME_PART_MISSING || rc == VRIQ_ERR_BUFFER_TOO_SMALL);
  if (rc == 0) {
    size_t units = 0;
    while (units < 256 && out[units] != 0) ++units;
    require(units < 256);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> input(data + 1, data + size);  // exactly its size
  const uint8_t* d = input.empty() ? nullptr : input.data();
  switch (data[0] % 4) {
    // A one-byte input leaves nothing after the selector, so d is null; data then serves as a
    // non-null pointer with size 0.
    case 0: signReply(d ? d : data, input.size()); break;
    case 1: keyPairReply(d ? d : data, input.size()); break;
    case 2: chainValues(d ? d : data, input.size()); break;
    default: kmoName(d ? d : data, input.size()); break;
  }
  return 0;
}
