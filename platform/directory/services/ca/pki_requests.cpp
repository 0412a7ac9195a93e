/*
 * Reads the payloads of the three issuing requests and the alternative-name block into plain
 * structs. Each request parser takes the version first, since it decides which fields follow, and
 * then chains the cursor's reads with && in wire order, so the first failing read stops the rest.
 * The result is built in a local and handed over only when the payload was read to its last byte,
 * so a refused payload leaves the caller's struct unchanged.
 */
#include "services/ca/pki_requests.h"

#include "services/common/payload_cursor.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

constexpr uint32_t kMaxExtensions = 256;    // a claim, bounded before it sizes anything
constexpr uint32_t kMaxBlockEntries = 256;
constexpr uint16_t kMaxAltNameType = 8;

[[nodiscard]] bool record(Cursor& c, ExtensionRecord& out) {
  uint32_t length = 0;
  return c.u32(out.flags) && c.u32(length) && c.bytes(length, out.value) && c.pad();
}

[[nodiscard]] bool extensionList(Cursor& c, std::vector<ExtensionRecord>& out) {
  uint32_t count = 0;
  // A record takes at least 8 bytes, its flags and its length, so a count the remaining bytes
  // cannot hold is refused before the resize: 3 records need 24 bytes, and 20 left are too few.
  if (!c.u32(count) || count > kMaxExtensions || size_t(count) * 8 > c.left()) return false;
  out.resize(count);
  for (ExtensionRecord& r : out)
    if (!record(c, r)) return false;
  return true;
}

[[nodiscard]] bool times(Cursor& c, CertificateFields& f) {
  return c.u32(f.signatureAlgorithm) && c.u32(f.flags) && c.u32(f.validFrom) && c.u32(f.validTo);
}

// Subject and pad, the four records and, when the version has it, the extension list.
[[nodiscard]] bool certificateTail(Cursor& c, bool withList, CertificateFields& f) {
  // The four records are on the wire in every version, even when they carry no value; only the
  // list depends on the version.
  return c.counted(f.subject) && c.pad() && record(c, f.keyUsage) && record(c, f.basicConstraints) &&
         record(c, f.altNames) && record(c, f.securityAttribute) && (!withList || extensionList(c, f.extensions));
}

[[nodiscard]] bool lengthPrefixed(Cursor& c, ByteView& out) {
  uint32_t length = 0;
  return c.u32(length) && c.bytes(length, out) && c.pad();
}

[[nodiscard]] bool keyPairBlock(Cursor& c, KeyPairBlock& out) {
  uint32_t count = 0;
  if (!lengthPrefixed(c, out.request) || !lengthPrefixed(c, out.second) || !c.u32(count) ||
      count > kMaxBlockEntries || size_t(count) * 4 > c.left())
    return false;
  out.entries.resize(count);
  for (ByteView& e : out.entries)
    if (!lengthPrefixed(c, e)) return false;
  return true;
}

// The version word: VRIQ_ERR_UNSUPPORTED outside the versions the reader knows.
int32_t versionOf(Cursor& c, uint32_t lowest, uint32_t highest, uint32_t& version) {
  // A payload too short for the version word is malformed, not unsupported.
  if (!c.u32(version)) return VRIQ_ERR_BAD_PARAMETER;
  return version < lowest || version > highest ? VRIQ_ERR_UNSUPPORTED : 0;
}

// The last counted string, which must end exactly at the end of the payload.
[[nodiscard]] bool lastString(Cursor& c, std::u16string& out) { return c.counted(out) && c.atEnd(); }

}  // namespace

int32_t parseCreateCaRequest(const uint8_t* payload, size_t size, CreateCaRequest& out) {
  Cursor c(payload, size);
  CreateCaRequest r;
  int32_t rc = versionOf(c, 1, 3, r.version);
  if (rc != 0) return rc;
  bool ok = c.u32(r.keyType) && c.u32(r.keySize) && c.u32(r.privateKeyFlags) && c.u32(r.publicKeyFlags) &&
            times(c, r.cert) && certificateTail(c, r.version == 3, r.cert);
  // Exactly one of the two branches runs, as versionOf let only 1 to 3 through; whichever string
  // comes last must also end the payload.
  if (ok && r.version == 1) ok = lastString(c, r.caName);
  if (ok && r.version >= 2) ok = c.counted(r.caName) && lastString(c, r.directoryServer);
  if (!ok) return VRIQ_ERR_BAD_PARAMETER;
  out = std::move(r);
  return 0;
}

int32_t parseKeyPairRequest(const uint8_t* payload, size_t size, KeyPairRequest& out) {
  Cursor c(payload, size);
  KeyPairRequest r;
  int32_t rc = versionOf(c, 2, 4, r.version);
  if (rc != 0) return rc;
  bool ok = c.u32(r.keyType) && c.u32(r.keySize) && c.u32(r.keyPairType) && c.u32(r.privateKeyFlags) &&
            c.u32(r.publicKeyFlags) && times(c, r.cert) && certificateTail(c, r.version == 4, r.cert) &&
            c.counted(r.userDN) && c.pad();
  if (ok && r.version == 2) ok = lastString(c, r.certificateName);
  if (ok && r.version >= 3) {
    // Senders differ on the pad after the certificate name: the rights server is read
    // where it ends exactly at the payload end, right after the name or after its pad.
    ok = c.counted(r.certificateName);
    const uint8_t* afterName = c.position();
    if (ok && !lastString(c, r.rightsServer)) {
      // The first try can leave the cursor beyond the name, so the second starts again from the
      // saved position.
      c.reset(afterName);
      // After a name that already ends on a multiple of 4 the pad is empty, and a second try would
      // only repeat the first. A name ending at offset 102 has its pad up to 104.
      ok = c.pad() && c.position() != afterName && lastString(c, r.rightsServer);
    }
  }
  if (!ok) return VRIQ_ERR_BAD_PARAMETER;
  out = std::move(r);
  return 0;
}

int32_t parseSignRequest(const uint8_t* payload, size_t size, SignRequest& out) {
  Cursor c(payload, size);
  SignRequest r;
  int32_t rc = versionOf(c, 1, 2, r.version);
  if (rc != 0) return rc;
  bool ok = keyPairBlock(c, r.block) && times(c, r.cert) && certificateTail(c, r.version == 2, r.cert) &&
            lastString(c, r.keyGenerationServer);
  if (!ok) return VRIQ_ERR_BAD_PARAMETER;
  out = std::move(r);
  return 0;
}

int32_t parseAltNameBlock(ByteView block, std::vector<AltName>& out) {
  Cursor c(block.data, block.size);
  uint16_t count = 0;
  // Type and length take 4 bytes per name, which bounds the count before the vector is sized.
  if (!c.u16(count) || size_t(count) * 4 > c.left()) return VRIQ_ERR_BAD_PARAMETER;
  std::vector<AltName> names(count);
  for (AltName& n : names) {
    uint16_t length = 0;
    if (!c.u16(n.type) || !c.u16(length)) return VRIQ_ERR_BAD_PARAMETER;
    // Tested before the value is read, so an unknown type is reported as unsupported even when its
    // value runs past the block.
    if (n.type > kMaxAltNameType) return VRIQ_ERR_UNSUPPORTED;
    ByteView skip;
    // The byte after an odd length is stepped over, which keeps names at even offsets: a length of
    // 5 takes 6 bytes.
    if (!c.bytes(length, n.value) || ((length & 1) && !c.bytes(1, skip))) return VRIQ_ERR_BAD_PARAMETER;
  }
  if (!c.atEnd()) return VRIQ_ERR_BAD_PARAMETER;
  out.swap(names);
  return 0;
}

}  // namespace kvr::services
