// Feeds wrapped keys to the server's unwrap: the input is a declared DER length (4 bytes)
// and the padded plaintext, wrapped here under the connection's session key, so the checks
// after the key wrap's own (length, padding, PKCS#8) see whatever the input holds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/session_keys/session_key_service.h"
#include "services/session_keys/session_key_store.h"
#include "zenc_protocol/wrap_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const bool ready = [] {
    kvr::services::putSessionKey(7, 0, key);
    return true;
  }();
  (void)ready;
  if (size < 4) return 0;
  std::vector<uint8_t> plain(data + 4, data + size);
  if (plain.size() < 16) plain.resize(16, 0);
  plain.resize((plain.size() + 7) / 8 * 8, 0);
  const uint8_t iv[8] = {0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6};
  zenc_protocol::SecretBytes wrapped;
  if (!zenc_protocol::keyWrap(true, key, iv, plain.data(), plain.size(), wrapped)) return 0;
  std::vector<uint8_t> blob = {zenc_protocol::kWrapFormat, 3};
  blob.insert(blob.end(), iv, iv + 8);
  blob.insert(blob.end(), data, data + 4);
  blob.insert(blob.end(), wrapped.begin(), wrapped.end());
  zenc_protocol::PkeyPtr out;
  (void)kvr::services::unwrapKeyFromConnection(7, blob.data(), blob.size(), out);
  return 0;
}
