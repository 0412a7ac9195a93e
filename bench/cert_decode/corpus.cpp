/*
 * Reads certificate files into memory as DER. A file that starts like PEM goes through OpenSSL's
 * PEM reader, and other content is taken as DER unchanged. Unreadable files and broken PEM become
 * empty buffers, which LoadFolder drops and LoadPem returns.
 */
#include "corpus.h"

#include <openssl/pem.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

Der readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Der(std::istreambuf_iterator<char>(in), {});
}

Der firstPemBlock(const Der& raw) {
  Der out;
  BIO* bio = BIO_new_mem_buf(raw.data(), static_cast<int>(raw.size()));
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long len = 0;
  if (PEM_read_bio(bio, &name, &header, &data, &len) == 1) out.assign(data, data + len);
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  BIO_free(bio);
  return out;
}

bool isPem(const Der& raw) {
  static const char kBegin[] = "-----BEGIN";
  return raw.size() > sizeof kBegin && std::equal(kBegin, kBegin + sizeof kBegin - 1, raw.begin());
}

}  // namespace

Der LoadPem(const std::string& path) { return firstPemBlock(readFile(path)); }

std::vector<Der> LoadFolder(const std::string& dir) {
  std::vector<std::string> paths;
  std::error_code ec;
  // With the error code a folder that cannot be opened yields no entries instead of throwing.
  // Directory order is unspecified, hence the sort, which keeps runs comparable.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".crt") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Der> out;
  for (const std::string& p : paths) {
    Der raw = readFile(p);
    Der der = isPem(raw) ? firstPemBlock(raw) : std::move(raw);
    if (!der.empty()) out.push_back(std::move(der));
  }
  return out;
}
