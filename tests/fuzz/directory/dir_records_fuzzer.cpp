// Change records and batched reads against a small tree. A modify that fails must leave
// the tree as it was; a read hands out records whose pointers stay inside the caller's
// buffer, batch after batch, until a read reports no values.
//
// Input: byte 0 the buffer size for the read, byte 1 the record count, then per record
// an operation, a syntax, an attribute choice and the value's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "engine/impl.h"
#include "engine/provision.h"

namespace {

using kvr::U16;

// Traps instead of using assert, so a broken rule stops the run in builds with NDEBUG too.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Reads past the end give zeros and leave p alone, so callers need no length checks and even an
// empty input yields a complete, repeatable case.
struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  uint32_t word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{byte()} << (8 * i);
    return v;
  }
};

const char16_t* const kAttributes[] = {u"Description", u"ACL", u"Object Class", u"CN", u"Replica",
                                       u"Telephone Number", u"Path", u"Network Address"};
// Mixes entries that setUp and freshTarget create with special, absent and malformed names, so
// references both resolve and fail.
const char16_t* const kNames[] = {u"CN=SRV1.O=ACME", u".[Public].", u"[Root]", u"O=ACME",
                                  u"CN=t.O=ACME", u"no.such.entry", u"bad..name", u"CN=x\\"};
const uint32_t kSyntaxes[] = {KVR_SYNTAX_DN,      KVR_SYNTAX_STRING,      KVR_SYNTAX_INTEGER,
                              KVR_SYNTAX_OCTETS,  KVR_SYNTAX_NET_ADDRESS, KVR_SYNTAX_PATH,
                              KVR_SYNTAX_REPLICA, KVR_SYNTAX_ACL,         KVR_SYNTAX_CLASS,
                              KVR_SYNTAX_TIME,    77};
const uint32_t kOperations[] = {KVR_MOD_ADD_ATTRIBUTE, KVR_MOD_ADD_VALUE, KVR_MOD_REMOVE_VALUE,
                                KVR_MOD_REPLACE_VALUE, KVR_MOD_CLEAR_ATTRIBUTE, 9};

// Owns everything the records point to.
struct Arena {
  // Deques, because push_back at the end leaves existing elements where they are. In a vector,
  // growth would move them and break the pointers already handed to records.
  std::deque<U16> strings;
  std::deque<std::vector<uint8_t>> bytes;
  std::deque<KVR_Path> paths;
  std::deque<KVR_ACL> acls;
  std::deque<KVR_Replica> replicas;
  std::deque<KVR_NetAddress> addresses;

  const char16_t* text(Input& in) {
    // Below 0x80 the byte picks a fixed name: 0x0A is 10 % 8 = 2, so "[Root]". From 0x80 up, a
    // string of 0 to 23 units is built from the input, with zeros turned into dots so it does not
    // end early.
    uint8_t pick = in.byte();
    if (pick < 0x80) return kNames[pick % (sizeof kNames / sizeof kNames[0])];
    U16 s;
    for (size_t k = in.byte() % 24; k > 0; --k) {
      char16_t u = static_cast<char16_t>(in.byte());
      s.push_back(u == 0 ? u'.' : u);
    }
    strings.push_back(s);
    return strings.back().c_str();
  }
  // Returns a pointer that the arena or a constant table owns. The size stays 4 for text and
  // structures; only the plain bytes branch replaces it with the real length.
  const void* value(Input& in, uint32_t syntax, uint32_t& size) {
    size = 4;
    switch (syntax) {
      case KVR_SYNTAX_DN: case KVR_SYNTAX_STRING: case KVR_SYNTAX_CLASS: return text(in);
      case KVR_SYNTAX_OCTETS: case KVR_SYNTAX_INTEGER: case KVR_SYNTAX_TIME: default: {
        size_t n = syntax == KVR_SYNTAX_OCTETS ? in.byte() % 64 : 4;
        // At least 4 bytes are allocated even for shorter octet values: a length byte of 66 gives
        // n = 2, so 4 bytes exist and a size of 2 is reported. The pointer is therefore not null
        // for n = 0.
        std::vector<uint8_t> b(n < 4 ? 4 : n);
        for (size_t i = 0; i < n; ++i) b[i] = in.byte();
        bytes.push_back(b);
        size = static_cast<uint32_t>(n);
        return bytes.back().data();
      }
      case KVR_SYNTAX_NET_ADDRESS: {
        // The declared length is one input byte, 255 at most, so it fits in the 256 bytes whatever
        // it says. Only the first 20 come from the input; the rest stay zero.
        std::vector<uint8_t> b(256);
        uint32_t length = in.byte();
        for (size_t i = 0; i < 20; ++i) b[i] = in.byte();
        bytes.push_back(b);
        addresses.push_back(KVR_NetAddress{in.byte(), length, bytes.back().data()});
        return &addresses.back();
      }
      case KVR_SYNTAX_PATH: {
        uint32_t space = in.byte();
        const char16_t* volume = text(in);
        // Braced initialisers are evaluated left to right, which keeps the order of input reads
        // fixed, here and in the other structures.
        paths.push_back(KVR_Path{space, volume, text(in)});
        return &paths.back();
      }
      case KVR_SYNTAX_REPLICA: {
        const char16_t* server = text(in);
        replicas.push_back(KVR_Replica{server, in.byte()});
        return &replicas.back();
      }
      case KVR_SYNTAX_ACL: {
        uint32_t rights = in.byte();
        const char16_t* attr = in.byte() & 1 ? u"[Entry Rights]" : text(in);
        acls.push_back(KVR_ACL{rights, attr, text(in)});
        return &acls.back();
      }
    }
  }
};

KVR_CONTEXT g_context = KVR_NO_CONTEXT;

// Runs once per process and builds the fixed part of the tree in memory. Each resolve points the
// shared context at the parent for the create that follows, so the organization has to exist
// before the server below it.
void setUp() {
  check(kvr::provision::openStore(":memory:") == 0);
  check(kvr::provision::initTree(u"ACME") == 0);
  check(kvr::provision::systemContext(g_context) == 0);
  KVR_Value cls{KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS, 0, 4, u"Object Class", 0, 0, u"Organization"};
  check(kvr::impl::ZQCResolveName(g_context, 0x44, u".") == 0);
  check(kvr::impl::ZQCCreateEntry(g_context, u"O=ACME", 1, &cls) == 0);
  cls.value = u"VQP Server";
  check(kvr::impl::ZQCResolveName(g_context, 0x44, u"O=ACME") == 0);
  check(kvr::impl::ZQCCreateEntry(g_context, u"CN=SRV1", 1, &cls) == 0);
}

// The entry the records change, made afresh for every input.
void freshTarget() {
  // Removes what the previous input left behind. The remove call names no entry: it acts on the
  // one just resolved in the context.
  if (kvr::impl::ZQCResolveName(g_context, 0x44, u"CN=t.O=ACME") == 0) check(kvr::impl::ZQCRemoveEntry(g_context) == 0);
  KVR_Value cls{KVR_MOD_ADD_ATTRIBUTE, KVR_SYNTAX_CLASS, 0, 4, u"Object Class", 0, 0, u"USER"};
  KVR_Value text{KVR_MOD_ADD_VALUE, KVR_SYNTAX_STRING, 0, 4, u"Description", 0, 0, u"first"};
  KVR_Value records[] = {cls, text};
  check(kvr::impl::ZQCResolveName(g_context, 0x44, u"O=ACME") == 0);
  check(kvr::impl::ZQCCreateEntry(g_context, u"CN=t", 2, records) == 0);
  // Leaves the context on the new entry, which the later modify and both reads rely on, as none of
  // them names its target.
  check(kvr::impl::ZQCResolveName(g_context, 0x44, u"CN=t.O=ACME") == 0);
}

// Tests the start address against a half-open range, so a pointer equal to lo + size is outside.
bool inside(const void* p, const uint8_t* lo, size_t size) {
  auto* b = static_cast<const uint8_t*>(p);
  return b >= lo && b < lo + size;
}

void readBack(uint32_t bufferSize, uint32_t infoType) {
  // Declared outside the loop because every batch gets the same request object by address, so what
  // one read records in it is there for the next.
  KVR_ReadRequest all{0, nullptr, {0, 0, 0}};
  // Two spare words cover the rounding and the shifted start: for 20 bytes there are 4 words, or
  // 32 bytes, and the buffer covers bytes 4 to 23.
  std::vector<uint64_t> storage(bufferSize / 8 + 2);
  // An unaligned start: the engine aligns within what it was given.
  auto* buffer = reinterpret_cast<uint8_t*>(storage.data()) + (bufferSize & 7);
  for (int batch = 0;; ++batch) {
    // Turns a read that never reports its end into a crash instead of a hang.
    check(batch < 100000);
    uint32_t count = 0;
    int32_t rc = kvr::impl::ZQCReadToBuffer(g_context, &all, infoType, bufferSize, bufferSize, buffer, &count);
    if (rc != 0) {
      check(count == 0);
      return;
    }
    if (count == 0) return;
    // Records start at the first 8-byte boundary in the buffer: a start of 0x1004 rounds up to
    // 0x1008.
    auto* records = reinterpret_cast<const KVR_Value*>((reinterpret_cast<uintptr_t>(buffer) + 7) & ~uintptr_t{7});
    check(inside(records, buffer, bufferSize));
    // The records are contiguous, so checking the first and the last covers the start of those
    // between.
    check(inside(records + count - 1, buffer, bufferSize));
    for (uint32_t i = 0; i < count; ++i) {
      check(inside(records[i].attributeName, buffer, bufferSize));
      // Value pointers count only in a values read, and only when the record claims a non-empty
      // value.
      if (infoType == KVR_INFO_VALUES && records[i].value != nullptr && records[i].valueSize != 0)
        check(inside(records[i].value, buffer, bufferSize));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  Input in{data, size};
  freshTarget();
  // Gives 16 to 1036 bytes in steps of 4, so small sizes force many batches or a refused read.
  uint32_t bufferSize = 16 + in.byte() * 4u;
  uint32_t count = in.byte() % 9;
  // Must outlive the modify call, since the records hold bare pointers into it.
  Arena arena;
  std::vector<KVR_Value> records(count);
  for (KVR_Value& r : records) {
    r = KVR_Value{};
    r.operation = kOperations[in.byte() % (sizeof kOperations / sizeof kOperations[0])];
    r.syntax = kSyntaxes[in.byte() % (sizeof kSyntaxes / sizeof kSyntaxes[0])];
    uint8_t a = in.byte();
    // Attribute bytes from 0xF0 up take a name from the arena; lower ones pick from the table, so
    // 10 gives "Object Class".
    r.attributeName = a < 0xF0 ? kAttributes[a % (sizeof kAttributes / sizeof kAttributes[0])] : arena.text(in);
    r.value = arena.value(in, r.syntax, r.valueSize);
  }
  // Taken after freshTarget, so the only change between the two dumps can come from the modify
  // itself.
  std::string before = kvr::provision::dump();
  int32_t rc = kvr::impl::ZQCModifyEntry(g_context, count, records.data());
  if (rc != 0) check(kvr::provision::dump() == before);
  // Reads back after a failed modify as well; the entry must be readable either way.
  readBack(bufferSize, KVR_INFO_VALUES);
  readBack(bufferSize, KVR_INFO_NAMES);
  return 0;
}
