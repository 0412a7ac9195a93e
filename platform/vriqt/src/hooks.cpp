/*
 * Keeps the two process-wide hooks and calls through them. Each is an atomic pointer that is null
 * until set, so it can be changed while other threads trace or read lists.
 */
#include "hooks.h"

#include "vriq/vriq_codes.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<VRIQT_TraceFunction> trace_hook{nullptr};
std::atomic<VRIQT_ReadCRLFunction> read_crl_hook{nullptr};

template <typename Hook>
int32_t setHook(std::atomic<Hook> &slot, Hook hook) {
  // A refused null leaves the earlier hook in place; only a release clears it.
  if (hook == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  slot.store(hook);
  return 0;
}
}  // namespace

namespace vriqt {

void trace(const char *format, ...) {
  // Loaded once, so a release between the test and the call cannot turn it into a null call.
  VRIQT_TraceFunction hook = trace_hook.load();
  if (hook == nullptr) return;
  va_list args;
  va_start(args, format);
  hook(kTraceCategory, kTraceFlags, format, args);
  va_end(args);
}


}  // namespace vriqt

extern "C" int32_t VRIQT_SetTrace(VRIQT_TraceFunction trace) { return setHook(trace_hook, trace); }

extern "C" int32_t VRIQT_ReleaseTrace(void) {
  trace_hook.store(nullptr);
  return 0;
}

extern "C" int32_t VRIQT_SetReadCRL(VRIQT_ReadCRLFunction reader) { return setHook(read_crl_hook, reader); }

extern "C" int32_t VRIQT_ReleaseReadCRL(void) {
  read_crl_hook.store(nullptr);
  return 0;
}

extern "C" int32_t VRIQT_ReadCRL(const char16_t *objectDN, uint32_t directoryContext, crl_List **list) {
  if (objectDN == nullptr || list == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *list = nullptr;
  // From here on the caller's list is null unless the reader succeeds; the reader's own code is
  // returned unchanged.
  VRIQT_ReadCRLFunction reader = read_crl_hook.load();
  if (reader == nullptr) {
    vriqt::trace("VRIQT: no CRL reader is set.");
    return VRIQ_ERR_FAILURE;
  }
  int32_t rc = reader(objectDN, list, 0, directoryContext, 0);
  if (rc != 0 && *list != nullptr) {
    // A failing reader may leave the lists it did read; they are ours now.
    VRIQT_FreeCRLList(*list);
    *list = nullptr;
  }
  return rc;
}

extern "C" void VRIQT_FreeCRLList(crl_List *list) {
  if (list == nullptr) return;
  crl_ListNode *node = list->first;
  while (node != nullptr) {
    // Read before the node is freed. position is not freed, since it points to the same memory as
    // buffer.
    crl_ListNode *next = node->next;
    std::free(node->buffer);
    std::free(node);
    node = next;
  }
  // Last, because the first node's pointer lives inside it.
  std::free(list);
}
