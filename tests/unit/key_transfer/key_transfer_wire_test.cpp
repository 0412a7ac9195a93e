// Read Key and Write Key requests against bytes worked out by hand from the message
// layout, and the two reply readers on whole, short and odd replies.
#include "user/key_transfer/key_transfer_wire.h"
#include "vriq/vriq_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vriq::user;

namespace {

// Checks key-transfer messages in both directions: request builders fill a KeyRequest that is
// compared with literal little-endian bytes, and reply readers are fed literal bytes and checked
// for result code and output. The request cases share one table, where kind picks the builder and
// decides whether text and keyType or the write fields are used. This helper copies just the first
// length bytes, so storage beyond the message never enters a comparison.
std::vector<uint8_t> bytesOf(const KeyRequest& r) { return {r.bytes.data(), r.bytes.data() + r.length}; }

// In a read request the name length counts bytes with the terminator: u"AB" gives (2 + 1) * 2 = 6,
// and the CA/server form adds two zero bytes so that the next number starts at offset 16. The user
// form ends unpadded after the name. A write request puts a 16-bit unit count before a name
// instead, and an absent name still takes four zero bytes.
TEST(KeyTransferWire, RequestsMatchHandWorkedBytes) {
  const uint8_t wrapped3[] = {0xAA, 0xBB, 0xCC};
  const uint8_t wrapped4[] = {1, 2, 3, 4};
  const uint8_t cert[] = {0x30, 0x00};
  // These bytes already begin with a 4-byte length, 1, so the message holds them without another
  // length, padded from 5 bytes to 8.
  const uint8_t chain[] = {1, 0, 0, 0, 0x30};
  struct Case {
    const char* name;
    int kind;  // 0 user read, 1 CA/server read, 2 write
    const char16_t* text;
    uint32_t keyType;
    WriteKeyFields write;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"read user key", 0, u"ab", 0, {}, {0x00, 0x01, 0, 0, 6, 0, 0, 0, 'a', 0, 'b', 0, 0, 0}},
      {"read CA key, name ends aligned", 1, u"C", kKeyTypeCa, {},
       {0x02, 0x01, 0, 0, 4, 0, 0, 0, 'C', 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0}},
      {"read server key, padded name", 1, u"AB", kKeyTypeServer, {},
       {0x02, 0x01, 0, 0, 6, 0, 0, 0, 'A', 0, 'B', 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
      {"write CA key, no extra data, no host server",
       2, nullptr, 0,
       {0x101, 0x10, kKeyTypeCa, u"C", nullptr, wrapped3, 3, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
       {0x01, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0,  // code, flags, type, mode
        1, 0, 'C', 0, 0, 0, 0, 0,                                  // owner, pad
        0, 0, 0, 0,                                                // no name
        3, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0,                           // wrapped key, pad
        0, 0, 0, 0, 0, 0, 0, 0,                                    // counts
        0, 0, 0, 0, 0, 0, 0, 0}},                                  // no extra, no host server
      {"write server key with certificate and chain",
       2, nullptr, 0,
       {0x100, 0, kKeyTypeServer, nullptr, u"S", wrapped4, 4, 2, 1, cert, 2, chain, 5, nullptr, 0, nullptr},
       {0x00, 0x01, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,  // code, flags, type, mode
        0, 0, 0, 0,                                           // no owner
        1, 0, 'S', 0, 0, 0, 0, 0,                             // name, pad
        4, 0, 0, 0, 1, 2, 3, 4,                               // wrapped key
        2, 0, 0, 0, 1, 0, 0, 0,                               // counts
        2, 0, 0, 0, 0x30, 0, 0, 0,                            // certificate, pad
        1, 0, 0, 0, 0x30, 0, 0, 0,                            // chain block, pad
        0, 0, 0, 0}},                                         // no extra name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyRequest r;
    const int32_t rc = c.kind == 0   ? buildReadUserKeyRequest(c.text, r)
                       : c.kind == 1 ? buildReadKeyRequest(c.text, c.keyType, r)
                                     : buildWriteKeyRequest(c.write, r);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(bytesOf(r), c.expected);
  }
}

// 70000 units do not fit the 16-bit count of a write request, which ends at 65535. A read request
// has a 4-byte length field, so there the refusal has to come from a limit check.
TEST(KeyTransferWire, RequestsRefuseBadFields) {
  KeyRequest r;
  std::u16string longName(70000, u'x');
  EXPECT_EQ(buildReadKeyRequest(longName.c_str(), kKeyTypeCa, r), VRIQ_ERR_BAD_PARAMETER);
  WriteKeyFields f;
  f.wrappedLength = 4;  // and no bytes
  EXPECT_EQ(buildWriteKeyRequest(f, r), VRIQ_ERR_BAD_PARAMETER);
  // Resetting clears the bad wrapped-key length, so this refusal can come from the name alone.
  f = WriteKeyFields{};
  f.name = longName.c_str();
  EXPECT_EQ(buildWriteKeyRequest(f, r), VRIQ_ERR_BAD_PARAMETER);
}

// The status is a signed little-endian number: 10 FB FF FF is 0xFFFFFB10, or -1264. It is returned
// although nothing follows it, so it has to be examined before a data block is required.
TEST(KeyTransferWire, ReadKeyReply) {
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    int32_t rc;
    std::vector<uint8_t> wrapped;
  } cases[] = {
      {"whole", {0, 0, 0, 0, 3, 0, 0, 0, 7, 8, 9}, 0, {7, 8, 9}},
      {"service status passed on", {0x10, 0xFB, 0xFF, 0xFF}, VRIQ_ERR_SESSION_KEY_STALE, {}},
      {"data block cut short", {0, 0, 0, 0, 3, 0, 0, 0, 7, 8}, VRIQ_ERR_BAD_PARAMETER, {}},
      {"no data block", {0, 0, 0, 0}, VRIQ_ERR_BAD_PARAMETER, {}},
      {"no status", {0, 0}, VRIQ_ERR_BAD_PARAMETER, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t* w = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(readReadKeyReply(c.reply.data(), uint32_t(c.reply.size()), &w, &n), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(std::vector<uint8_t>(w, w + n), c.wrapped);
    }
  }
}

TEST(KeyTransferWire, WriteKeyReplyNameIsCutAndTerminated) {
  auto reply = [](uint32_t status, uint16_t count, size_t units) {
    std::vector<uint8_t> r{uint8_t(status), uint8_t(status >> 8), uint8_t(status >> 16), uint8_t(status >> 24)};
    r.push_back(uint8_t(count));
    r.push_back(uint8_t(count >> 8));
    for (size_t i = 0; i < units; ++i) r.insert(r.end(), {'x', 0});
    return r;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    int32_t rc;
    size_t kept;
  } cases[] = {
      {"short name", reply(0, 3, 3), 0, 3},
      {"name of 300 units cut at 255", reply(0, 300, 300), 0, 255},
      {"units missing", reply(0, 3, 2), VRIQ_ERR_BAD_PARAMETER, 2},
      {"status -1264 passed on", reply(uint32_t(VRIQ_ERR_SESSION_KEY_STALE), 0, 0), VRIQ_ERR_SESSION_KEY_STALE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char16_t name[kReturnedNameUnits];
    // With no zero in the buffer beforehand, the terminator found below must have been written by
    // the reader.
    std::fill(std::begin(name), std::end(name), u'?');
    EXPECT_EQ(readWriteKeyReply(c.reply.data(), uint32_t(c.reply.size()), name), c.rc);
    // A reply that breaks off still leaves a terminated name of the units that did arrive, 2 of
    // the 3 announced.
    if (c.rc == 0 || c.rc == VRIQ_ERR_BAD_PARAMETER) {
      EXPECT_EQ(std::u16string(name), std::u16string(c.kept, u'x'));
    }
  }
  EXPECT_EQ(readWriteKeyReply(reply(0, 0, 0).data(), 4, nullptr), 0);  // not a server key: status only
}

}  // namespace
