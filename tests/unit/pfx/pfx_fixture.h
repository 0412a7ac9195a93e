// Certificates and keys the openssl command made (tests/data/pfx): a root CA, an
// intermediate CA under it, a leaf under the intermediate with a subject key identifier and
// one without, and a second leaf for mismatches. Each test gets the crypto client started,
// a context and a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crypto/qxr_client.h"
#include "crypto/stubs/qxr_calls.h"
#include "test_support/child_process.h"
#include "zenc/qxrx_test_keys.h"

namespace pfxtest {

using Bytes = std::vector<uint8_t>;

inline Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// The openssl command found on PATH.
inline std::string opensslProgram() {
  static const std::string path = [] {
    const char* env = std::getenv("PATH");
    std::string dirs = env != nullptr ? env : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string candidate = dirs.substr(start, end - start) + "/openssl";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return std::string("/usr/bin/openssl");
  }();
  return path;
}

// openssl with these arguments; a failure is a test failure.
inline Outcome openssl(std::vector<std::string> args) {
  args.insert(args.begin(), opensslProgram());
  Outcome r = runProgram(args);
  EXPECT_EQ(r.exit_code, 0) << args[1] << ": " << r.err;
  return r;
}

// The keys and certificates of tests/data/pfx (made by its make-fixtures.sh).
class Material {
 public:
  static const Material& get() {
    static Material m;
    return m;
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  Bytes der(const std::string& name) const { return readBytes(path(name + ".der")); }
  Bytes pkcs8(const std::string& name) const { return readBytes(path(name + ".p8")); }
  std::string dir = std::string(VRIQ_TEST_DATA_DIR) + "/pfx";
};

class PfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m().der("root").empty());
    char pattern[] = "/tmp/vriq-pfx-case-XXXXXX";
    mDir = mkdtemp(pattern);
    ASSERT_EQ(QXR_Init(&mWord), 0);
    ASSERT_EQ(QXR_CreateContext(0, &mContext), 0);
  }
  void TearDown() override {
    QXR_DestroyContext(mContext);
    QXR_ShutdownAll();
    std::error_code ignored;
    std::filesystem::remove_all(mDir, ignored);
  }
  static const Material& m() { return Material::get(); }
  uint32_t importKey(const std::string& name) {
    const Bytes der = m().pkcs8(name);
    uint32_t key = 0;
    EXPECT_EQ(QXRX_TestImportPrivateKey(mContext, der.data(), static_cast<uint32_t>(der.size()), &key), 0);
    return key;
  }
  std::string file(const std::string& name) const { return mDir + "/" + name; }

  std::string mDir;
  uint32_t mWord = 0, mContext = 0;
};

}  // namespace pfxtest
