#ifndef VRIQ_BENCH_SERVICE_CRLS_H
#define VRIQ_BENCH_SERVICE_CRLS_H

// CRLs as the directory's PKI service issues them: a tree of its own in a temporary folder,
// the library's CreateOrganizationalCA, revocations of 16-octet serials (the service's own
// kind) with a reason code on nine in ten, and Issue CRL through the library; the CRL is
// read back from the volume file the service publishes. Made once at start-up (issuing
// 100,000 revocations takes some seconds), in a child process, so that nothing the tree
// sets up stays in the process that times the decoders.

#include <cstdint>
#include <vector>

#include "corpus.h"

struct ServiceCrl {
  uint32_t revocations;  // what the CRL was issued over
  Der der;
};

// One CRL per count, in that order (each count above the one before); empty when the tree,
// the CA or an issue fails (a line on stderr says which).
std::vector<ServiceCrl> IssueServiceCrls(const std::vector<uint32_t>& counts);

#endif
