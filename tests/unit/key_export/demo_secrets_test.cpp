// The demo leg's secrets leave no copy behind: every block handed back to operator delete
// while they are made, read and widened is kept here and searched for a piece of the secret.
// A program of its own, as it replaces the global operator delete.

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "user_key/demo_secrets.h"

namespace {

// What the blocks held when they were freed (bounded, no allocation of its own).
constexpr size_t kRoom = 1 << 20;
unsigned char freed[kRoom];
size_t freedUsed = 0;
bool keeping = false;

void keep(void* p) {
  if (!keeping || p == nullptr) return;
  const size_t n = malloc_usable_size(p);
  if (freedUsed + n > kRoom) return;
  std::memcpy(freed + freedUsed, p, n);
  freedUsed += n;
}

// Whether eight units of text in a row (as bytes, or as 16-bit units) are among the freed blocks.
bool pieceFreed(const std::string& text) {
  if (text.size() < 8) return false;
  for (size_t at = 0; at + 8 <= text.size(); ++at) {
    unsigned char wide[16];
    for (size_t i = 0; i < 8; ++i) {
      wide[2 * i] = static_cast<unsigned char>(text[at + i]);
      wide[2 * i + 1] = 0;
    }
    for (size_t i = 0; i + 16 <= freedUsed; ++i)
      if (std::memcmp(freed + i, text.data() + at, 8) == 0 || std::memcmp(freed + i, wide, 16) == 0) return true;
  }
  return false;
}

std::string folder() {
  char tmpl[] = "/tmp/demo-secrets-XXXXXX";
  const char* made = mkdtemp(tmpl);
  return made != nullptr ? made : "";
}

TEST(DemoSecrets, PasswordFileIsTheOwnersFromTheStartAndNoCopyOfTheSecretsIsLeftInFreedMemory) {
  const std::string dir = folder();
  ASSERT_FALSE(dir.empty());
  const std::string path = dir + "/user.p12.password";
  {
    std::FILE* old = std::fopen(path.c_str(), "w");  // an older file, readable by all
    ASSERT_NE(old, nullptr);
    std::fputs("old", old);
    std::fclose(old);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  }
  const mode_t mask = umask(0);  // the mode is the program's, not the umask's
  std::string password, read;
  std::u16string wide;
  keeping = true;
  bool made = demo_user_key::freshPassword(path, password);
  made = made && demo_user_key::readSecret(path, read);
  if (made) wide = demo_user_key::widenSecret(password);
  keeping = false;
  umask(mask);
  ASSERT_TRUE(made);

  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(password.size(), 48u);
  EXPECT_EQ(password.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(read, password);
  EXPECT_EQ(wide.size(), password.size());
  for (size_t i = 0; i < wide.size(); ++i) EXPECT_EQ(wide[i], char16_t(password[i]));
  EXPECT_FALSE(pieceFreed(password)) << "a piece of the password was freed unwiped";
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace

// New and delete over malloc, so that the blocks kept are the ones freed.
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  keep(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  keep(p);
  std::free(p);
}
void operator delete[](void* p) noexcept {
  keep(p);
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  keep(p);
  std::free(p);
}
