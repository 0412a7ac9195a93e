/*
 * Loads certificate files from a few folders into memory as path and DER bytes. loadCorpus calls
 * addFolder for each folder, and addFolder passes the files it picks by extension through
 * certificateBytes. A folder that cannot be opened adds nothing, so the corpus may be smaller on
 * some machines.
 */
#ifndef VRIQ_TESTS_UNIT_X509_CORPUS_H
#define VRIQ_TESTS_UNIT_X509_CORPUS_H

// The certificate corpus: Debian's roots, the PKITS certificates and our generated fixtures,
// each as its original DER bytes.

#include <openssl/pem.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct CorpusCert {
  std::string path;
  std::vector<uint8_t> der;
};

// A file that cannot be opened gives an empty vector and no error, so callers that depend on a
// file should check for that.
inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// PEM files give the bytes of their first block; anything else is taken as DER.
inline std::vector<uint8_t> certificateBytes(const std::string& path) {
  std::vector<uint8_t> raw = readFile(path);
  if (raw.size() > 10 && std::string(raw.begin(), raw.begin() + 10) == "-----BEGIN") {
    // The BIO reads from raw without copying it, so raw must live until BIO_free.
    BIO* bio = BIO_new_mem_buf(raw.data(), static_cast<int>(raw.size()));
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    std::vector<uint8_t> out;
    // If no block can be read, out stays empty. The pointers start as null, so the frees below are
    // harmless then.
    if (PEM_read_bio(bio, &name, &header, &data, &len) == 1) out.assign(data, data + len);
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    BIO_free(bio);
    return out;
  }
  return raw;
}

inline void addFolder(std::vector<CorpusCert>* out, const std::string& dir, const std::string& ext) {
  // With an error code the iterator's constructor does not throw for a missing folder; the loop
  // just has nothing to visit.
  std::error_code ec;
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ext) paths.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting gives the same sequence on each run.
  std::sort(paths.begin(), paths.end());
  for (const std::string& p : paths) out->push_back({p, certificateBytes(p)});
}

inline const char* kRootsDir = "/usr/share/ca-certificates/mozilla";
inline const char* kPkitsDir =
    "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/certs";

inline std::vector<CorpusCert> loadCorpus() {
  std::vector<CorpusCert> all;
  addFolder(&all, kRootsDir, ".crt");
  addFolder(&all, kPkitsDir, ".crt");
  addFolder(&all, std::string(VRIQ_TEST_DATA_DIR) + "/x509", ".der");
  return all;
}

#endif
