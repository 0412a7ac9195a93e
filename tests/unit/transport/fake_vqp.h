#ifndef VRIQ_TESTS_CORE_FAKE_VQP_H
#define VRIQ_TESTS_CORE_FAKE_VQP_H

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "core/binding/zqc_binding.h"
#include "kvr/zqc.h"

// Scripts name only the fields they need.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using Bytes = std::vector<uint8_t>;

// One reply packet the fake server sends back.
struct ScriptedReply {
  uint32_t handle = 0xFFFFFFFF;
  std::optional<int32_t> code;  // the completion code field, when this packet carries it
  Bytes data;
  int32_t clientRc = 0;                    // the directory client's own answer
  std::optional<uint32_t> fragmentLength;  // instead of the true one
  std::optional<uint32_t> reportedLength;  // instead of the bytes written
};

inline void putLE(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline uint32_t getLE(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A server behind the function table's ZQCVQPRequestEx and ZQCVQPRequest slots.
struct FakeVqp {
  static inline std::deque<ScriptedReply> script;
  static inline std::vector<Bytes> packets;  // each request packet as sent
  static inline std::vector<uint32_t> replyRoom;
  static inline uint32_t connection = 0;
  // Sent once the script is used up, for a server that never ends its reply.
  static inline std::optional<ScriptedReply> forever;
  // A client still asking after this many packets has lost count.
  static constexpr size_t kPatience = 10000;

  static int32_t requestEx(uint32_t conn, uint32_t function, uint32_t requestCount,
                           const KVR_Fragment* requests, uint32_t replyCount,
                           const KVR_Fragment* replies, uint32_t* replyLength) {
    EXPECT_EQ(function, 93u);
    connection = conn;
    Bytes packet;
    for (uint32_t i = 0; i < requestCount; ++i) {
      const auto* p = static_cast<const uint8_t*>(requests[i].data);
      packet.insert(packet.end(), p, p + requests[i].length);
    }
    packets.push_back(packet);
    uint32_t room = 0;
    for (uint32_t i = 0; i < replyCount; ++i) room += replies[i].length;
    replyRoom.push_back(room);
    if (script.empty() && (!forever || packets.size() > kPatience)) {
      ADD_FAILURE() << "no reply scripted for packet " << packets.size();
      return -999;
    }
    ScriptedReply r = script.empty() ? *forever : script.front();
    if (!script.empty()) script.pop_front();
    if (r.clientRc != 0) return r.clientRc;
    Bytes body;
    body.insert(body.end(), {uint8_t(r.handle), uint8_t(r.handle >> 8), uint8_t(r.handle >> 16),
                             uint8_t(r.handle >> 24)});
    if (r.code) putLE(body, static_cast<uint32_t>(*r.code));
    body.insert(body.end(), r.data.begin(), r.data.end());
    Bytes wire;
    putLE(wire, r.fragmentLength.value_or(static_cast<uint32_t>(body.size())));
    wire.insert(wire.end(), body.begin(), body.end());
    size_t at = 0;
    for (uint32_t i = 0; i < replyCount && at < wire.size(); ++i) {
      const size_t n = std::min<size_t>(replies[i].length, wire.size() - at);
      std::memcpy(replies[i].data, wire.data() + at, n);
      at += n;
    }
    *replyLength = r.reportedLength.value_or(static_cast<uint32_t>(at));
    return 0;
  }

  static void install() {
    reset();
    ZQCFunctionTable[23] = reinterpret_cast<void*>(&requestEx);
    ZQCFunctionsLoaded = 1;
  }
  static void reset() {
    ZQCFunctionsLoaded = 0;
    for (auto& s : ZQCFunctionTable) s = nullptr;
    script.clear();
    forever.reset();
    packets.clear();
    replyRoom.clear();
  }
};

inline Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

#endif
