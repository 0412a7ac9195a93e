#ifndef VRIQ_EXAMPLES_USER_KEY_DEMO_SECRETS_H
#define VRIQ_EXAMPLES_USER_KEY_DEMO_SECRETS_H

// The demo leg's secrets: the file's password made afresh (in a file only its owner may
// read), the demo user's login password read from its file, and the password widened for
// the library.

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace demo_user_key {

// Each secret's room is sized before it goes in: a growing string would leave an unwiped
// copy of what it held so far.

// 24 random bytes as hex: the file's password, in a file only its owner may read.
inline bool freshPassword(const std::string& path, std::string& password) {
  unsigned char random[24];
  if (RAND_bytes(random, sizeof random) != 1) return false;
  static const char digits[] = "0123456789abcdef";
  OPENSSL_cleanse(password.data(), password.size());
  password.assign(2 * sizeof random, '0');
  for (size_t i = 0; i < sizeof random; ++i) {
    password[2 * i] = digits[random[i] >> 4];
    password[2 * i + 1] = digits[random[i] & 0xF];
  }
  OPENSSL_cleanse(random, sizeof random);
  (void)unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  const bool ok = write(fd, password.data(), password.size()) == static_cast<ssize_t>(password.size());
  return close(fd) == 0 && ok;
}

// The whole file (at most 4 KiB), read straight into its room.
inline bool readSecret(const std::string& path, std::string& secret) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && st.st_size >= 0 && st.st_size <= 4096;
  OPENSSL_cleanse(secret.data(), secret.size());
  secret.assign(ok ? static_cast<size_t>(st.st_size) : 0, '\0');
  size_t got = 0;
  while (ok && got < secret.size()) {
    const ssize_t n = read(fd, secret.data() + got, secret.size() - got);
    ok = n > 0;
    if (ok) got += static_cast<size_t>(n);
  }
  return close(fd) == 0 && ok;
}

// ASCII text as 16-bit units.
inline std::u16string widenSecret(const std::string& text) {
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<unsigned char>(text[i]);
  return out;
}

}  // namespace demo_user_key

#endif
