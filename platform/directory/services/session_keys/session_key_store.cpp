/*
 * Holds the agreed session keys in one process-wide map, where each access takes the same mutex
 * and copies 32 bytes in or out.
 */
#include "services/session_keys/session_key_store.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "zenc_protocol/secret_bytes.h"

namespace kvr::services {

namespace {

struct Keys {
  std::mutex lock;
  std::map<std::pair<uint32_t, uint32_t>, zenc_protocol::SecretBytes> byConnection;
};

Keys& keys() {
  static Keys* k = new Keys;  // connections may close while the process exits
  return *k;
}

}  // namespace

void putSessionKey(uint32_t connection, uint32_t type, const uint8_t key[32]) {
  Keys& k = keys();
  std::lock_guard<std::mutex> hold(k.lock);
  k.byConnection[{connection, type}] = zenc_protocol::SecretBytes(key, 32);
}

bool getSessionKey(uint32_t connection, uint32_t type, uint8_t out[32]) {
  Keys& k = keys();
  std::lock_guard<std::mutex> hold(k.lock);
  auto it = k.byConnection.find({connection, type});
  if (it == k.byConnection.end()) return false;
  // Copied under the lock, so the caller's key stays valid if another thread replaces or drops the
  // entry.
  std::memcpy(out, it->second.data(), 32);
  return true;
}

void dropSessionKeys(uint32_t connection) {
  Keys& k = keys();
  std::lock_guard<std::mutex> hold(k.lock);
  // Pairs sort by connection first, so one connection's keys are adjacent: for 7 the walk starts
  // at {7, 0} and stops at the first entry of a higher connection.
  auto it = k.byConnection.lower_bound({connection, 0});
  while (it != k.byConnection.end() && it->first.first == connection) it = k.byConnection.erase(it);
}

}  // namespace kvr::services
