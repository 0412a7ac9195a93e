/*
 * Keeps the process-wide tables through which tests steer and observe the PKI verbs: injected
 * codes, truncated replies, version caps and recorded requests. The KVRTest functions at the end
 * fill the tables, and the functions in kvr::vqp consult them as requests are served, using up
 * counted entries. Both sides share one Controls object under a single mutex, plus two atomics
 * that are read without it. After static destruction the serving side acts as if the tables were
 * empty, while the test calls that need them return KVR_ERR_REQUEST_FAILED.
 */
#include "vqp/test_controls.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kvr/kvr_test_controls.h"
#include "vqp/pki_config.h"
#include "vqp/static_state.h"
#include "vqp/vqp_impl.h"
#include "vriq/vriq_codes.h"

namespace kvr::vqp {

namespace {

constexpr uint32_t kAnyServer = 0;
constexpr size_t kMaxRecorded = 4096;

using Key = std::pair<uint32_t, uint32_t>;  // server, verb

// value holds either a completion code, cast to unsigned and back, or the number of bytes to keep.
struct Injection {
  uint32_t value;
  uint32_t remaining;  // 0: until reset
};

struct Recorded {
  uint32_t server;
  uint32_t verb;
  std::vector<uint8_t> bytes;
};

struct Controls {
  std::mutex lock;
  std::map<Key, Injection> codes;
  std::map<Key, Injection> truncations;
  std::map<std::string, Injection> clientCodes;
  std::map<Key, uint32_t> caps;
  std::set<Key> recording;
  std::vector<Recorded> recorded;
};


// Set while a client-function injection may be pending, so that calls skip the lock.
std::atomic<bool> clientCodesMade{false};

// The step of an Issue CRL at which the process ends (0: none).
std::atomic<uint32_t> crlAbortStep{0};

// The server's own entry first, then the one for every server.
template <typename Map>
typename Map::iterator findFor(Map& map, uint32_t server, uint32_t verb) {
  // An exact entry hides the general one. With entries for {5, 14} and {0, 14}, server 5 gets its
  // own until that is used up, then falls back to the general one.
  auto it = map.find({server, verb});
  if (it == map.end()) it = map.find({kAnyServer, verb});
  return it;
}

bool use(std::map<Key, Injection>& map, uint32_t server, uint32_t verb, uint32_t& value) {
  auto it = findFor(map, server, verb);
  if (it == map.end()) return false;
  value = it->second.value;
  // With remaining 2, the first use leaves 1 and the second reaches 0 and erases the entry. A
  // stored 0 is tested before the decrement, so it cannot wrap. The value is copied out first
  // because erase destroys it.
  if (it->second.remaining != 0 && --it->second.remaining == 0) map.erase(it);
  return true;
}

bool matches(const Recorded& r, uint32_t server, uint32_t verb) {
  return r.verb == verb && (server == kAnyServer || r.server == server);
}

// Runs work on the controls under their lock; no state (the layer is gone) or no memory
// becomes the code a test control returns.
template <typename Work>
int32_t withControls(Work work) {
  // The try block encloses the lock guard, so the mutex is already released when an allocation
  // failure in work is turned into a code.
  try {
    Controls* state = StaticState<Controls>::get();
    if (!state) return KVR_ERR_REQUEST_FAILED;
    std::lock_guard<std::mutex> hold(state->lock);
    return work(*state);
  } catch (const std::bad_alloc&) {
    return KVR_ERR_NO_MEMORY;
  }
}

}  // namespace

VerbControls takeVerbControls(uint32_t serverId, uint32_t verb) {
  Controls* state = StaticState<Controls>::get();
  if (!state) return VerbControls();
  Controls& c = *state;
  std::lock_guard<std::mutex> hold(c.lock);
  VerbControls out;
  uint32_t value;
  // Code and truncation are counted separately, and one call uses up one of each. Call this once
  // per request, or counted injections run out early.
  if (use(c.codes, serverId, verb, value)) {
    out.injectCode = true;
    out.code = int32_t(value);
  }
  if (use(c.truncations, serverId, verb, value)) {
    out.truncate = true;
    out.keepBytes = value;
  }
  // Caps carry no count: they stay until removed or reset.
  auto cap = findFor(c.caps, serverId, verb);
  if (cap != c.caps.end()) out.maxVersion = cap->second;
  return out;
}

bool takeClientCode(const char* function, int32_t* code) {
  // The flag is never cleared, not even by a reset; from the first injection on, each call takes
  // the lock.
  if (!clientCodesMade.load(std::memory_order_acquire)) return false;
  Controls* state = StaticState<Controls>::get();
  if (!state) return false;
  std::lock_guard<std::mutex> hold(state->lock);
  auto it = state->clientCodes.find(function);
  if (it == state->clientCodes.end()) return false;
  *code = int32_t(it->second.value);
  if (it->second.remaining != 0 && --it->second.remaining == 0) state->clientCodes.erase(it);
  return true;
}

void recordRequest(uint32_t serverId, uint32_t verb, const uint8_t* data, size_t size) {
  Controls* state = StaticState<Controls>::get();
  if (!state) return;
  Controls& c = *state;
  std::lock_guard<std::mutex> hold(c.lock);
  if (!c.recording.count({serverId, verb}) && !c.recording.count({kAnyServer, verb})) return;
  // When full, new requests are dropped rather than old ones, so indexes already handed out keep
  // their meaning.
  if (c.recorded.size() >= kMaxRecorded) return;
  c.recorded.push_back({serverId, verb, std::vector<uint8_t>(data, data + size)});
}

void abortCrlIssueIfAsked(uint32_t step) {
  if (step != 0 && crlAbortStep.load(std::memory_order_acquire) == step) ::kill(::getpid(), SIGKILL);
}

}  // namespace kvr::vqp

namespace kvr::impl {

using namespace kvr::vqp;

int32_t KVRTestInjectCode(uint32_t server, uint32_t verb, int32_t code, uint32_t times) {
  return withControls([&](Controls& c) {
    // Replaces an earlier injection for the same key, including what was left of its count.
    c.codes[{server, verb}] = {uint32_t(code), times};
    return 0;
  });
}

int32_t KVRTestInjectClientCode(const char* function, int32_t code, uint32_t times) {
  if (function == nullptr || code == 0) return VRIQ_ERR_BAD_PARAMETER;
  return withControls([&](Controls& c) {
    c.clientCodes[function] = {uint32_t(code), times};
    // Set only after the entry is in the map, so a failed insertion leaves the fast path in place.
    clientCodesMade.store(true, std::memory_order_release);
    return 0;
  });
}

int32_t KVRTestInjectTruncatedReply(uint32_t server, uint32_t verb, uint32_t keepBytes,
                                    uint32_t times) {
  return withControls([&](Controls& c) {
    c.truncations[{server, verb}] = {keepBytes, times};
    return 0;
  });
}

int32_t KVRTestCapVersion(uint32_t server, uint32_t verb, uint32_t maxVersion) {
  return withControls([&](Controls& c) {
    // This value is the default of VerbControls::maxVersion, meaning no cap. Removing a server's
    // cap exposes the one for every server again, if there is one.
    if (maxVersion == 0xFFFFFFFFu)
      c.caps.erase({server, verb});
    else
      c.caps[{server, verb}] = maxVersion;
    return 0;
  });
}

int32_t KVRTestRecordRequests(uint32_t server, uint32_t verb, uint32_t on) {
  return withControls([&](Controls& c) {
    // Switching off removes just this key: requests already kept remain, and a recording for every
    // server still covers this one.
    if (on)
      c.recording.insert({server, verb});
    else
      c.recording.erase({server, verb});
    return 0;
  });
}

int32_t KVRTestRecordedRequestCount(uint32_t server, uint32_t verb, uint32_t* count) {
  if (!count) return VRIQ_ERR_BAD_PARAMETER;
  return withControls([&](Controls& c) {
    uint32_t n = 0;
    for (const Recorded& r : c.recorded) n += matches(r, server, verb);
    *count = n;
    return 0;
  });
}

int32_t KVRTestRecordedRequest(uint32_t server, uint32_t verb, uint32_t index, uint32_t capacity,
                               void* buffer, uint32_t* length) {
  if (!length || (!buffer && capacity)) return VRIQ_ERR_BAD_PARAMETER;
  return withControls([&](Controls& c) {
    uint32_t n = 0;
    for (const Recorded& r : c.recorded) {
      if (!matches(r, server, verb)) continue;
      // Counts matching records only: for index 2, two matches are passed over and the third is
      // copied.
      if (n++ != index) continue;
      *length = uint32_t(r.bytes.size());
      // The length is already set here, so a call with capacity 0 and no buffer learns the size
      // needed.
      if (r.bytes.size() > capacity) return VRIQ_ERR_BUFFER_TOO_SMALL;
      if (!r.bytes.empty()) std::memcpy(buffer, r.bytes.data(), r.bytes.size());
      return 0;
    }
    return VRIQ_ERR_BAD_PARAMETER;
  });
}

int32_t KVRTestSetPkiConfig(uint32_t server, const KVR_PkiConfig* config) {
  // Server 0 stands for every server in the tables above, but a configuration belongs to one
  // server.
  if (server == 0) return VRIQ_ERR_BAD_PARAMETER;
  try {
    return storePkiConfig(server, config);
  } catch (const std::bad_alloc&) {
    return KVR_ERR_NO_MEMORY;
  }
}

int32_t KVRTestGetPkiConfig(uint32_t server, KVR_PkiConfig* config) {
  if (server == 0 || !config) return VRIQ_ERR_BAD_PARAMETER;
  try {
    return loadPkiConfig(server, *config);
  } catch (const std::bad_alloc&) {
    return KVR_ERR_NO_MEMORY;
  }
}

int32_t KVRTestAbortCrlIssueAt(uint32_t step) {
  // Step 0 is accepted and disarms the abort.
  if (step > KVR_TEST_CRL_FILE_RENAMED) return VRIQ_ERR_BAD_PARAMETER;
  crlAbortStep.store(step, std::memory_order_release);
  return 0;
}

int32_t KVRTestResetControls() {
  // Done outside the lock, so the abort is disarmed even when the tables are gone. Stored PKI
  // configurations are not touched by a reset.
  crlAbortStep.store(0, std::memory_order_release);
  return withControls([&](Controls& c) {
    c.codes.clear();
    c.truncations.clear();
    c.clientCodes.clear();
    c.caps.clear();
    c.recording.clear();
    c.recorded.clear();
    return 0;
  });
}

}  // namespace kvr::impl
