#ifndef VRIQ_TOOLKIT_FETCH_NET_CONNECTION_H
#define VRIQ_TOOLKIT_FETCH_NET_CONNECTION_H

// Plain TCP for the fetch routines: connect with a time limit, send everything, receive
// until the peer closes. Every wait is bounded by the limits below, and a reply by a size.

#include <cstdint>
#include <vector>

struct FetchLimits {
  uint32_t connectMs = 10000;  // connect, and the LDAP network timeout
  uint32_t waitMs = 30000;     // one send or receive, and one LDAP operation
  uint32_t totalMs = 300000;   // the whole exchange; the LDAP search's time limit
  uint32_t maxReply = 32u << 20;  // bytes of one reply, headers included
};

FetchLimits fetchLimits();
// For tests, which shorten the waits and the size.
void setFetchLimits(const FetchLimits& limits);

// makeConnection results besides 0.
inline constexpr int32_t kConnectHostNotFound = 1;
inline constexpr int32_t kConnectTimedOut = 3;
inline constexpr int32_t kConnectNoSocket = 4;
inline constexpr int32_t kConnectFailed = 5;
inline constexpr int32_t kConnectRefused = 6;

// The current errno.
int32_t WSAGetLastError();

// Opens an IPv4 stream to host (a name or a dotted address) at port; *socket is -1 on
// failure. 0 or one of the codes above.
int32_t makeConnection(int* socket, const char* host, uint16_t port);

// Sends the bytes whole (no SIGPIPE); 0 or the errno of the failure (ETIMEDOUT past the
// limits).
int32_t sendAll(int socket, const uint8_t* data, uint32_t length);

// Receives until the peer closes; 0, the errno of the failure (ETIMEDOUT when a wait or
// the whole exchange runs out), or VRIQ_ERR_SIZE_RANGE when the reply outgrows the limit.
int32_t receiveAll(int socket, std::vector<uint8_t>& reply);

#endif
