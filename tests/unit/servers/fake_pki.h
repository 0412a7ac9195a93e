#ifndef VRIQ_TESTS_SERVERS_FAKE_PKI_H
#define VRIQ_TESTS_SERVERS_FAKE_PKI_H

// A PKI service given by the test: the function-93 requests of the directory client answer
// from a queue of replies and are recorded.

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "directory_harness.h"
#include "kvr/zqc_vqp.h"

namespace vriqtest {

struct LittleEndian {
  std::vector<uint8_t> bytes;
  LittleEndian& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  LittleEndian& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  LittleEndian& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  LittleEndian& text(const std::u16string& s) {
    u16(static_cast<uint16_t>(s.size()));
    for (char16_t c : s) u16(c);
    return u16(0);
  }
};

struct FakePki {
  struct Answer {
    int32_t rc;
    std::vector<uint8_t> payload;
  };
  static inline std::deque<Answer> answers;
  static inline std::vector<std::vector<uint8_t>> requests;  // ping requests, or PKI headers + payload
  static inline std::vector<uint8_t> pending;                  // the reply of the exchange going on
  static inline size_t sent = 0;
  static inline bool exchange = false;

  static void reset() {
    answers.clear();
    requests.clear();
    exchange = false;
  }

  // Function 93 subfunction 1: one packet each way.
  static int32_t ping(uint32_t, uint32_t function, uint32_t length, const void* request, uint32_t capacity,
                      uint32_t* replyLength, void* reply) {
    const auto* p = static_cast<const uint8_t*>(request);
    requests.emplace_back(p, p + length);
    *replyLength = 0;
    if (function != 93 || answers.empty()) return -255;
    Answer a = answers.front();
    answers.pop_front();
    if (a.rc != 0) return a.rc;
    if (a.payload.size() > capacity) return -1213;
    if (!a.payload.empty()) std::memcpy(reply, a.payload.data(), a.payload.size());
    *replyLength = static_cast<uint32_t>(a.payload.size());
    return 0;
  }

  // Function 93 subfunction 2 for a request that fits one packet. The reply (completion
  // code `rc`, then the payload) goes out in as many packets as the reply areas need; the
  // library fetches the rest with header-only packets carrying the handle.
  static int32_t fragment(uint32_t, uint32_t function, uint32_t requestCount, const KVR_Fragment* request,
                          uint32_t replyCount, const KVR_Fragment* replies, uint32_t* replyLength) {
    std::vector<uint8_t> packet;
    for (uint32_t i = 0; i < requestCount; ++i) {
      const auto* p = static_cast<const uint8_t*>(request[i].data);
      packet.insert(packet.end(), p, p + request[i].length);
    }
    *replyLength = 0;
    if (function != 93 || packet.size() < 5 || packet[0] != 2) return -255;
    const bool first = packet[1] == 0xFF && packet[2] == 0xFF && packet[3] == 0xFF && packet[4] == 0xFF;
    if (first) {
      requests.push_back(packet);
      if (answers.empty()) return -255;
      Answer a = answers.front();
      answers.pop_front();
      LittleEndian code;
      code.u32(static_cast<uint32_t>(a.rc));
      pending = code.bytes;
      pending.insert(pending.end(), a.payload.begin(), a.payload.end());
      sent = 0;
      exchange = true;
    } else if (!exchange) {
      return -255;
    }
    size_t room = 0;
    for (uint32_t i = 0; i < replyCount; ++i) room += replies[i].length;
    if (room <= 8) return -1213;
    const size_t n = std::min(room - 8, pending.size() - sent);
    const bool last = sent + n == pending.size();
    LittleEndian out;
    out.u32(static_cast<uint32_t>(4 + n)).u32(last ? 0xFFFFFFFF : 1);
    out.bytes.insert(out.bytes.end(), pending.begin() + sent, pending.begin() + sent + n);
    sent += n;
    if (last) exchange = false;
    size_t at = 0;
    for (uint32_t i = 0; i < replyCount && at < out.bytes.size(); ++i) {
      const size_t k = std::min<size_t>(replies[i].length, out.bytes.size() - at);
      std::memcpy(replies[i].data, out.bytes.data() + at, k);
      at += k;
    }
    *replyLength = static_cast<uint32_t>(at);
    return 0;
  }
};

// A logged-in administrator context whose fragmented PKI requests FakePki answers.
class FakePkiTest : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    FakePki::reset();
    pki_ = std::make_unique<SlotOverride>(vriq::binding::kList_ZQCVQPRequestEx,
                                          reinterpret_cast<void*>(&FakePki::fragment));
    v_ = adminContext();
  }
  void TearDown() override {
    v_.reset();
    pki_.reset();
    DirectoryTest::TearDown();
  }
  std::unique_ptr<SlotOverride> pki_;
  std::unique_ptr<VRIQ> v_;
};

}  // namespace vriqtest

#endif
