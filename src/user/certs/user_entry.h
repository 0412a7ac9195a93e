#ifndef VRIQ_USER_CERTS_USER_ENTRY_H
#define VRIQ_USER_CERTS_USER_ENTRY_H

// How the user-certificate operations reach the user entry: the preferred directory server
// first, then resolve (kResolveDefault) and authenticate; and one attribute read in 64 KiB
// batches, walked value by value until the visitor asks to stop, the rest of the iteration
// drained on every exit.

#include <cstdint>
#include <string>
#include <vector>

#include "core/context/vriq.h"
#include "core/pki_requests/directory_steps.h"
#include "kvr/zqc.h"
#include "osa/no_memory.h"
#include "user/records/info_record.h"
#include "vriq/vriq_codes.h"

namespace vriq::user {

inline constexpr uint32_t kUserReadSize = 65536;

// The operations on the user entry (certificates, nicknames) answer an allocation failure
// as the directory client's reads do: KVR_ERR_NO_MEMORY.
template <typename Body>
[[nodiscard]] int32_t entryOperation(Body&& body) {
  return noMemoryAs(KVR_ERR_NO_MEMORY, body);
}

// The key requests to the key server (key identifiers, key transfer) answer it as the
// library does: VRIQ_ERR_NO_MEMORY.
template <typename Body>
[[nodiscard]] int32_t keyRequest(Body&& body) {
  return noMemoryAs(VRIQ_ERR_NO_MEMORY, body);
}

// Connects to mDefaultDSReplicaServerDN when one is set (result unused); with
// authenticate, authenticates after a successful connect (result unused as well).
void connectPreferred(VRIQ& v, bool authenticate);

// Walks the values of one attribute of the current entry; visit(const KVR_Value&) returns
// true to stop. 0, KVR_ERR_NO_MEMORY, or the first failing read (-603 for an absent
// attribute on the first read).
template <typename Visit>
int32_t walkAttribute(KVR_CONTEXT c, const char16_t* attribute, Visit visit) {
  const char16_t* attributes[] = {attribute, nullptr};
  pki::ValueReader reader(c, attributes, KVR_INFO_VALUES, kUserReadSize);
  if (!reader.allocated()) return KVR_ERR_NO_MEMORY;
  for (;;) {
    const int32_t rc = reader.next();
    if (rc != 0 || reader.count() == 0) return rc;
    for (uint32_t i = 0; i < reader.count(); ++i)
      if (visit(reader.values()[i])) return 0;  // the reader drains the rest
  }
}

// One info value as read, kept whole for an exact removal.
struct InfoValue {
  uint32_t status = 0;
  std::u16string serverDN;
  std::u16string path;  // the stored units
  std::vector<uint8_t> expanded;
  InfoRecord record;  // points into expanded
};

// Reads an info value: false for a value that is not a path or whose record does not
// unpack or parse (such a value is skipped). initialRoom as unpackInfoRecord takes it (0:
// the usual 64 KiB).
bool readInfoValue(const KVR_Value& value, size_t initialRoom, InfoValue& out);

// The info value of the nickname among the user's records: 0 with found set or not, or the
// read's code.
int32_t findInfoValue(KVR_CONTEXT c, const char16_t* nickname, size_t roomFactor, InfoValue& out, bool& found);

// The path value record of an info value, pointing into it.
KVR_Path pathOf(const InfoValue& v);

// A certificate value's signature equals the record's data.
bool signatureMatches(const uint8_t* signature, uint32_t signatureLength, const InfoRecord& r);

}  // namespace vriq::user

#endif
