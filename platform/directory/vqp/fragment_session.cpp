/*
 * Runs a fragmented exchange as a state machine going from Idle through Receiving to Replying and
 * back. The handle in each packet steers accept: the last-packet marker starts a request, the
 * current handle continues one, and others fail. Message bytes gather in message_ until the
 * announced size is reached; answer then dispatches the request, and replyPacket hands out
 * replyData_ one piece per incoming packet. A failure or the last reply piece resets the session.
 */
#include "vqp/fragment_session.h"

#include <algorithm>

#include "vqp/wire_le.h"
#include "vriq/vriq_codes.h"

namespace kvr::vqp {

namespace {
constexpr uint8_t kSubfunction = 2;
}

// handleSeed_ is kept, so handles go on changing from one request to the next, and maxFragment_ is
// set anew by startRequest. clear() alone would keep the buffers' capacity, hence the
// shrink_to_fit calls.
void FragmentSession::reset() {
  phase_ = Phase::Idle;
  handle_ = 0;
  messageSize_ = 0;
  message_.clear();
  message_.shrink_to_fit();
  code_ = 0;
  codeSent_ = false;
  replyData_.clear();
  replyData_.shrink_to_fit();
  replySent_ = 0;
}

uint32_t FragmentSession::newHandle() {
  // Any value but the last-packet marker; a fresh one per packet, so a stale continuation
  // is told apart from the current one.
  do {
    // On wrap-around, 0xFFFFFFFE is followed by 1, since both the marker and 0 are skipped.
    ++handleSeed_;
  } while (handleSeed_ == kLastHandle || handleSeed_ == 0);
  return handle_ = handleSeed_;
}

int32_t FragmentSession::accept(const uint8_t* packet, size_t size,
                                const RequestDispatcher& dispatch, std::vector<uint8_t>& reply) {
  reply.clear();
  // The size test stands first so that packet[0] and the handle are read only when those bytes
  // exist.
  if (size < kContinuationHeaderSize || size > kMaxPacket || packet[0] != kSubfunction) {
    reset();
    return KVR_ERR_REQUEST_FAILED;
  }
  uint32_t handle = loadU32(packet + 1);
  int32_t rc;
  if (handle == kLastHandle) {
    // A new request; whatever was in progress is abandoned by the client.
    reset();
    rc = startRequest(packet, size, dispatch, reply);
  } else if (phase_ != Phase::Idle && handle == handle_) {
    rc = continueRequest(packet + kContinuationHeaderSize, size - kContinuationHeaderSize,
                         dispatch, reply);
  } else {
    rc = KVR_ERR_REQUEST_FAILED;
  }
  if (rc != 0) {
    // This also applies to a packet with a stale handle: the exchange in progress is dropped, and
    // the client has to start over.
    reset();
    reply.clear();
  }
  return rc;
}

int32_t FragmentSession::startRequest(const uint8_t* packet, size_t size,
                                      const RequestDispatcher& dispatch,
                                      std::vector<uint8_t>& reply) {
  // 33 bytes cover the header reads below and put at least 33 - 13 = 20 bytes into message_, the
  // whole head that answer reads later. A 33-byte packet announcing 20 bytes is a complete request
  // with an empty payload.
  if (size < kRequestHeaderSize) return KVR_ERR_REQUEST_FAILED;
  uint32_t maxFragment = loadU32(packet + 5);
  uint32_t messageSize = loadU32(packet + 9);
  // The first reply packet spends 4 bytes on the completion code, so a minimum of 8 leaves room
  // for data and each fetch makes progress.
  if (maxFragment < kMinFragmentData) return KVR_ERR_REQUEST_FAILED;
  if (messageSize < kMessageHeadSize || messageSize > kMaxMessageSize)
    return KVR_ERR_REQUEST_FAILED;
  if (loadU32(packet + 13) != 0 || loadU32(packet + 17) != 0 || loadU32(packet + 21) != 0)
    return KVR_ERR_REQUEST_FAILED;
  size_t carried = size - kMessageOffset;
  if (carried > messageSize) return KVR_ERR_REQUEST_FAILED;

  maxFragment_ = std::min(maxFragment, kMaxFragmentData);
  messageSize_ = messageSize;
  // Grow with what arrives, not with what the header claims.
  message_.reserve(std::min<size_t>(messageSize, 4 * kMaxPacket));
  message_.assign(packet + kMessageOffset, packet + size);
  phase_ = Phase::Receiving;
  if (message_.size() == messageSize_)
    answer(dispatch, reply);
  else
    acknowledge(reply);
  return 0;
}

int32_t FragmentSession::continueRequest(const uint8_t* data, size_t size,
                                         const RequestDispatcher& dispatch,
                                         std::vector<uint8_t>& reply) {
  // While receiving, message_ is shorter than messageSize_, so the subtraction below cannot wrap.
  if (phase_ == Phase::Receiving) {
    // A header-only packet while bytes are still owed would be acknowledged forever.
    if (size == 0 || size > messageSize_ - message_.size()) return KVR_ERR_REQUEST_FAILED;
    message_.insert(message_.end(), data, data + size);
    if (message_.size() == messageSize_)
      answer(dispatch, reply);
    else
      acknowledge(reply);
    return 0;
  }
  // Replying: the client only fetches.
  if (size != 0) return KVR_ERR_REQUEST_FAILED;
  replyPacket(reply);
  return 0;
}

void FragmentSession::acknowledge(std::vector<uint8_t>& reply) {
  WireWriter w(reply);
  w.u32(4);
  w.u32(newHandle());
}

void FragmentSession::answer(const RequestDispatcher& dispatch, std::vector<uint8_t>& reply) {
  // The payload points into message_, which is released only after dispatch returns; a dispatcher
  // that needs the bytes longer must copy them.
  WholeRequest request;
  request.verb = loadU32(message_.data() + 12);
  request.replyRoom = loadU32(message_.data() + 16);
  request.payload = message_.data() + kMessageHeadSize;
  request.payloadSize = message_.size() - kMessageHeadSize;
  PkiAnswer result = dispatch(request);
  code_ = result.code;
  replyData_ = std::move(result.payload);
  if (replyData_.size() > request.replyRoom) {
    // Never more than the client said it can hold.
    code_ = VRIQ_ERR_BUFFER_TOO_SMALL;
    replyData_.clear();
  }
  message_.clear();
  message_.shrink_to_fit();
  codeSent_ = false;
  replySent_ = 0;
  phase_ = Phase::Replying;
  // The first reply piece goes out in answer to the packet that completed the request, with no
  // separate acknowledgement.
  replyPacket(reply);
}

void FragmentSession::replyPacket(std::vector<uint8_t>& reply) {
  // With a limit of 514, a 1000-byte reply goes out as 510 bytes beside the code and then 490 with
  // the last-packet marker. An empty reply is one packet holding just the code.
  size_t room = maxFragment_ - (codeSent_ ? 0 : 4);
  size_t piece = std::min(room, replyData_.size() - replySent_);
  bool last = replySent_ + piece == replyData_.size();
  // newHandle also records the value in handle_, which the client's next fetch must present.
  uint32_t handle = last ? kLastHandle : newHandle();
  WireWriter w(reply);
  w.u32(uint32_t(4 + (codeSent_ ? 0 : 4) + piece));
  w.u32(handle);
  if (!codeSent_) w.u32(uint32_t(code_));
  w.bytes(replyData_.data() + replySent_, piece);
  codeSent_ = true;
  replySent_ += piece;
  // Must come last, because reset empties replyData_ and clears the counters used above.
  if (last) reset();
}

}  // namespace kvr::vqp
