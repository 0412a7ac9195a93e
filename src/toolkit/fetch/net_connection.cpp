/*
 * Carries one TCP exchange under time and size limits. makeConnection resolves the name, connects
 * in non-blocking mode and hands out a blocking socket; sendAll and receiveAll then alternate a
 * bounded poll with a non-blocking transfer. The limits are the only shared state: they sit behind
 * a mutex and are copied at the start of each operation, so a change made meanwhile affects later
 * operations only.
 */
#include "toolkit/fetch/net_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "core/trace/trace.h"
#include "vriq/vriq_codes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kChunk = 30720;

std::mutex& limitsMutex() {
  static std::mutex m;
  return m;
}

// Touch the result only with limitsMutex held.
FetchLimits& limitsStore() {
  static FetchLimits limits;
  return limits;
}

// Milliseconds left until the deadline, at most `cap`; 0 when it has passed.
int remainingMs(Clock::time_point deadline, uint32_t cap) {
  // The cast truncates, so less than one millisecond left already counts as passed.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(left, cap));
}

// Waits for the events within the limits: 0 when they came, else the errno (ETIMEDOUT).
int32_t waitFor(int socket, short events, Clock::time_point deadline, uint32_t waitMs) {
  for (;;) {
    // Computed again after an interrupted poll, so repeated signals cannot push the wait past the
    // deadline.
    const int ms = remainingMs(deadline, waitMs);
    if (ms == 0) return ETIMEDOUT;
    pollfd p{socket, events, 0};
    const int n = poll(&p, 1, ms);
    // Error and hang-up events also end the wait with 0; the caller's next socket call reports
    // what happened.
    if (n > 0) return 0;
    if (n == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
}

bool resolveIPv4(const char* host, in_addr& address) {
  if (host == nullptr || host[0] == 0) return false;
  addrinfo hints{};
  // Only IPv4 results are asked for, which is what makes the cast to sockaddr_in valid. The first
  // address is the one used, and it is copied out before the list is freed.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// 0 when connected within the limit, else the errno.
int32_t connectWithin(int socket, in_addr address, uint16_t port, uint32_t limitMs) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr = address;
  // The original flags are kept to restore blocking mode after success. On failure they are not
  // restored, as makeConnection closes the socket.
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
  if (connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    if (errno != EINPROGRESS) return errno;
    if (int32_t rc = waitFor(socket, POLLOUT, Clock::now() + std::chrono::milliseconds(limitMs), limitMs)) return rc;
    // Writability only says that the attempt has ended; SO_ERROR tells whether it succeeded or
    // was, for instance, refused.
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    if (error != 0) return error;
  }
  return fcntl(socket, F_SETFL, flags) == 0 ? 0 : errno;
}

// Errors other than these two share one code: ENETUNREACH becomes kConnectFailed.
int32_t connectCode(int32_t error) {
  if (error == ETIMEDOUT) return kConnectTimedOut;
  if (error == ECONNREFUSED) return kConnectRefused;
  return kConnectFailed;
}

}  // namespace

FetchLimits fetchLimits() {
  std::lock_guard<std::mutex> hold(limitsMutex());
  return limitsStore();
}

void setFetchLimits(const FetchLimits& limits) {
  std::lock_guard<std::mutex> hold(limitsMutex());
  limitsStore() = limits;
}

// Meaningful only right after the failed call, since later library calls may overwrite errno.
int32_t WSAGetLastError() { return errno; }

int32_t makeConnection(int* socketOut, const char* host, uint16_t port) {
  if (socketOut == nullptr) return kConnectFailed;
  *socketOut = -1;
  TraceConvert(VRIQ_TRACE_CATEGORY, "makeConnection -- hostname %s\n", host != nullptr ? host : "");
  in_addr address{};
  if (!resolveIPv4(host, address)) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "gethostbyname returned NULL.");
    return kConnectHostNotFound;
  }
  TraceConvert(VRIQ_TRACE_CATEGORY, "addr -- %x.\n", static_cast<unsigned>(address.s_addr));
  // Close-on-exec keeps the descriptor out of programs the process starts.
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "socket() returned -1.");
    return kConnectNoSocket;
  }
  const int32_t error = connectWithin(s, address, port, fetchLimits().connectMs);
  if (error != 0) {
    TraceConvert(VRIQ_TRACE_CATEGORY, "connect() failed -- WSAGetLastError %d.", static_cast<int>(error));
    close(s);
    // error was saved as a value, so close cannot disturb it through errno.
    return connectCode(error);
  }
  *socketOut = s;
  return 0;
}

int32_t sendAll(int socket, const uint8_t* data, uint32_t length) {
  const FetchLimits limits = fetchLimits();
  const auto deadline = Clock::now() + std::chrono::milliseconds(limits.totalMs);
  uint32_t sent = 0;
  while (sent < length) {
    if (int32_t rc = waitFor(socket, POLLOUT, deadline, limits.waitMs)) return rc;
    // MSG_DONTWAIT keeps a blocking socket from stalling here beyond the limits. EAGAIN then
    // simply leads back to the wait, and a partial send advances sent.
    const ssize_t n = send(socket, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno;
    }
    sent += static_cast<uint32_t>(n);
  }
  return 0;
}

// Appends to reply without clearing it, so bytes already there count toward maxReply. After a
// failure, what arrived earlier stays in it.
int32_t receiveAll(int socket, std::vector<uint8_t>& reply) {
  const FetchLimits limits = fetchLimits();
  const auto deadline = Clock::now() + std::chrono::milliseconds(limits.totalMs);
  std::vector<uint8_t> chunk(kChunk);
  for (;;) {
    if (int32_t rc = waitFor(socket, POLLIN, deadline, limits.waitMs)) return rc;
    const ssize_t n = recv(socket, chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno;
    }
    if (n == 0) return 0;
    // Checked before the bytes are stored: at the default limit a reply of 33554432 bytes passes,
    // and one more byte is refused.
    if (reply.size() + static_cast<size_t>(n) > limits.maxReply) return VRIQ_ERR_SIZE_RANGE;
    reply.insert(reply.end(), chunk.data(), chunk.data() + n);
  }
}
