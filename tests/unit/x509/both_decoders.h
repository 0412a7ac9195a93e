#ifndef VRIQ_TESTS_UNIT_X509_BOTH_DECODERS_H
#define VRIQ_TESTS_UNIT_X509_BOTH_DECODERS_H

// One certificate decoded by libcrypto and by CX509, for the tests that compare the two.

#include <openssl/x509.h>

#include <string>

#include "corpus.h"
#include "test_support/der.h"
#include "toolkit/x509/cx509.h"

struct Both {
  X509* x = nullptr;
  CX509 ours;
  int32_t rc = -1;
  explicit Both(const Bytes& der) {
    const unsigned char* p = der.data();
    x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    rc = ours.Decode(der.data(), static_cast<uint32_t>(der.size()));
  }
  explicit Both(const std::string& fixture) : Both(readFile(std::string(VRIQ_TEST_DATA_DIR) + "/x509/" + fixture)) {}
  ~Both() { X509_free(x); }
  Both(const Both&) = delete;
  Both& operator=(const Both&) = delete;
};

#endif
