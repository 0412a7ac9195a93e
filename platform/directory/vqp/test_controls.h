#ifndef KVR_VQP_TEST_CONTROLS_H
#define KVR_VQP_TEST_CONTROLS_H

// The test controls as the PKI services see them (the C side is kvr/kvr_test_controls.h).

#include <cstddef>
#include <cstdint>

namespace kvr::vqp {

struct VerbControls {
  bool injectCode = false;
  int32_t code = 0;
  bool truncate = false;
  uint32_t keepBytes = 0;
  uint32_t maxVersion = 0xFFFFFFFFu;
};

// The controls for one request of the verb at the server; counted injections are used up.
VerbControls takeVerbControls(uint32_t serverId, uint32_t verb);

// Whether the next call of the directory-client function answers an injected code (*code),
// which is used up. Cheap while no such injection was made.
bool takeClientCode(const char* function, int32_t* code);

// Keeps the payload when recording is on for the server and verb.
void recordRequest(uint32_t serverId, uint32_t verb, const uint8_t* data, size_t size);

// Ends the process at once (SIGKILL) when KVRTestAbortCrlIssueAt asked for this step.
void abortCrlIssueIfAsked(uint32_t step);

}  // namespace kvr::vqp

#endif
