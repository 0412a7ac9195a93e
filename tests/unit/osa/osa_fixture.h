/*
 * Gives a test its own scratch folder and the means to name, write and read files there,
 * independent of the calls under test. A derived fixture that overrides SetUp has to call this one
 * before it uses path().
 */
#ifndef VRIQ_TESTS_OSA_FIXTURE_H
#define VRIQ_TESTS_OSA_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A fresh folder under the system's temporary folder, removed with its contents.
class OsaFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "osa-XXXXXX").string();
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real name
    // only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    // With an error code remove_all reports instead of throwing out of the teardown.
    std::error_code ignored;
    std::filesystem::remove_all(mDir, ignored);
  }

  std::string path(const std::string& name) const { return (mDir / name).string(); }

  static void writeText(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string readText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path mDir;
};

#endif
