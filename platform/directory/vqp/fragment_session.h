#ifndef KVR_VQP_FRAGMENT_SESSION_H
#define KVR_VQP_FRAGMENT_SESSION_H

// The server half of a fragmented PKI request (function 93, subfunction 2) on one
// connection: reassembles the request from its packets, acknowledging each until the
// message is whole, has it answered, and hands the answer back in reply packets.
//
// Request packets: a 33-byte header {2, handle FF FF FF FF, max fragment size, message size,
// three zero words, verb, reply room} followed by the first message bytes, then
// continuation packets {2, handle of our last reply} with the next bytes. The message is
// the 20 bytes from header offset 13 (zero words, verb, reply room) plus the payload.
// Reply packets: {fragment length, handle} then, in the first data packet only, the
// completion code; the last one carries the handle FF FF FF FF.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kvr::vqp {

constexpr size_t kMaxPacket = 522;
constexpr uint32_t kMaxFragmentData = 514;  // bytes after the handle in one reply packet
constexpr uint32_t kMinFragmentData = 8;
constexpr uint32_t kLastHandle = 0xFFFFFFFFu;
constexpr size_t kRequestHeaderSize = 33;
constexpr size_t kContinuationHeaderSize = 5;
constexpr size_t kMessageOffset = 13;        // where the counted message starts in the header
constexpr uint32_t kMessageHeadSize = 20;    // zero words, verb, reply room
constexpr uint32_t kMaxMessageSize = 4u << 20;

struct WholeRequest {
  uint32_t verb;
  uint32_t replyRoom;
  const uint8_t* payload;
  size_t payloadSize;
};

struct PkiAnswer {
  int32_t code = 0;
  std::vector<uint8_t> payload;
};

using RequestDispatcher = std::function<PkiAnswer(const WholeRequest&)>;

class FragmentSession {
 public:
  // One packet in, one reply packet out. 0, or KVR_ERR_REQUEST_FAILED for a packet that does
  // not belong to the exchange (which is then abandoned). The dispatcher runs once, when the
  // request is whole.
  int32_t accept(const uint8_t* packet, size_t size, const RequestDispatcher& dispatch,
                 std::vector<uint8_t>& reply);

  bool idle() const { return phase_ == Phase::Idle; }
  void reset();

 private:
  enum class Phase { Idle, Receiving, Replying };

  int32_t startRequest(const uint8_t* packet, size_t size, const RequestDispatcher& dispatch,
                       std::vector<uint8_t>& reply);
  int32_t continueRequest(const uint8_t* data, size_t size, const RequestDispatcher& dispatch,
                          std::vector<uint8_t>& reply);
  void answer(const RequestDispatcher& dispatch, std::vector<uint8_t>& reply);
  void acknowledge(std::vector<uint8_t>& reply);
  void replyPacket(std::vector<uint8_t>& reply);
  uint32_t newHandle();

  Phase phase_ = Phase::Idle;
  uint32_t handle_ = 0;      // handle of our last reply that was not the last one
  uint32_t handleSeed_ = 0;
  uint32_t maxFragment_ = kMaxFragmentData;
  uint32_t messageSize_ = 0;
  std::vector<uint8_t> message_;
  int32_t code_ = 0;
  bool codeSent_ = false;
  std::vector<uint8_t> replyData_;
  size_t replySent_ = 0;
};

}  // namespace kvr::vqp

#endif
