#ifndef VRIQ_TESTS_UNIT_CRL_CRL_CORPUS_H
#define VRIQ_TESTS_UNIT_CRL_CRL_CORPUS_H

// The CRL corpus: every CRL of PKITS, the CRLs of the cryptography vectors' custom folder
// and our generated fixtures, each as its DER bytes.

#include <string>
#include <vector>

#include "../x509/corpus.h"
#include "../x509/openssl_names.h"

inline const char* kPkitsCrlDir = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/crls";
inline const char* kCustomDir = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/custom";

inline std::vector<CorpusCert> loadCrlCorpus() {
  std::vector<CorpusCert> all;
  addFolder(&all, kPkitsCrlDir, ".crl");
  std::vector<CorpusCert> custom;
  addFolder(&custom, kCustomDir, ".pem");
  addFolder(&custom, kCustomDir, ".der");
  for (CorpusCert& c : custom) {
    if (c.path.find("crl") != std::string::npos && c.path.find("cdp_") == std::string::npos) {
      all.push_back(std::move(c));
    }
  }
  addFolder(&all, std::string(VRIQ_TEST_DATA_DIR) + "/crl", ".der");
  return all;
}

inline std::vector<uint8_t> crlFixture(const std::string& name) {
  return readFile(std::string(VRIQ_TEST_DATA_DIR) + "/crl/" + name);
}

#endif
