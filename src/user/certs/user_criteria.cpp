/*
 * Decides whether a decoded certificate meets a set of search criteria. meetsCriteria runs the
 * given tests one after another and stops at the first that fails. Two tests have helpers:
 * keyUsageOf finds the key-usage extension and hands its raw bytes to keyUsageMatches, and validAt
 * compares the validity dates with a time. Nothing is kept between calls.
 */
#include "user/certs/user_criteria.h"

#include <cstring>

#include "toolkit/unicode/sec_uni.h"
#include "toolkit/x509/x509_time.h"

namespace vriq::user {

namespace {

constexpr uint8_t kMaxUnusedBits = 7;

// The first key-usage extension decides. A certificate without one, or an invalid extension met
// before it, gives false, so the test fails even when no bits are asked for.
bool keyUsageOf(CX509& x509, uint32_t bits) {
  uint32_t length = 0;
  const uint8_t* value = nullptr;
  for (uint32_t type = x509.GetFirstExtension(nullptr, nullptr, &length, &value); type != CX509::X509EXT_NONE;
       type = x509.GetNextExtension(nullptr, nullptr, &length, &value)) {
    if (type == CX509::X509EXT_KEY_USAGE) return keyUsageMatches(value, length, bits);
    if (type == CX509::X509EXT_INVALID) return false;
  }
  return false;
}

// Validity in 64-bit seconds, so that certificates valid past 2038 are compared right.
bool validAt(const CX509& x509, int32_t time) {
  const int64_t start = UTCTMtoSeconds(*x509.GetStartDate());
  const int64_t end = UTCTMtoSeconds(*x509.GetEndDate());
  // Both ends are inclusive: a time equal to the start or the end still counts as valid.
  return start <= time && time <= end;
}

}  // namespace

bool keyUsageMatches(const uint8_t* value, uint32_t valueLength, uint32_t bits) {
  if (value == nullptr || valueLength < 3) return false;
  const uint8_t length = value[1];
  const uint8_t unused = value[2];
  // The declared length must fit the buffer before value[3] or value[4] is read: length 2 needs 4
  // bytes in all, length 3 needs 5.
  if (unused > kMaxUnusedBits || valueLength < 2u + length) return false;
  // Clears the unused low bits: with unused = 5, 0xFF >> 5 is 0x07 and << 5 gives 0xE0, so only
  // the top three bits are compared.
  const auto mask = static_cast<uint8_t>((0xFFu >> unused) << unused);
  const auto high = static_cast<uint8_t>(bits >> 8);
  const auto low = static_cast<uint8_t>(bits);
  // With a single bit octet only the high octet of bits is compared; the low one is not looked at.
  if (length == 2) return (value[3] & mask) == (high & mask);
  if (length == 3) return value[3] == high && (value[4] & mask) == (low & mask);
  return false;
}

bool meetsCriteria(CX509& x509, const CertCriteria& c) {
  // The lengths are compared first, so memcmp runs only over serials of equal length.
  if (c.serial != nullptr && (x509.GetSerialNumberLen() != c.serialLength ||
                              std::memcmp(x509.GetSerialNumber(), c.serial, c.serialLength) != 0))
    return false;
  if (c.keyAlgorithm != 0 && x509.GetPublicKeyAlgorithmType() != c.keyAlgorithm) return false;
  if (c.minKeySize != 0 && x509.GetKeySize() < c.minKeySize) return false;
  if (c.maxKeySize != 0 && x509.GetKeySize() > c.maxKeySize) return false;
  if (c.keyUsageTest != 0 && !keyUsageOf(x509, c.keyUsage & 0xFFFF)) return false;
  if (c.issuerDN != nullptr && SEC_unicmp(x509.GetIssuerName(), c.issuerDN) != 0) return false;
  if (c.subjectDN != nullptr && SEC_unicmp(x509.GetSubjectName(), c.subjectDN) != 0) return false;
  if (c.time != 0 && !validAt(x509, c.time)) return false;
  return true;
}

}  // namespace vriq::user
