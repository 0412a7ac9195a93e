#include "services/revocation/crl_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "kvr/kvr_test_controls.h"
#include "vqp/test_controls.h"
#include "vriq/vriq_codes.h"

namespace kvr::services {

namespace {

// An open folder, closed once.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  void reset(int next) {
    if (fd >= 0) ::close(fd);
    fd = next;
  }
};

bool safeFolderByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '=' || c == '.' ||
         c == '_' || c == '-';
}

// UTF-8 of 16-bit text; false for a unit below 0x20 or a lone surrogate.
bool utf8(const U16& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c < 0x20) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | c >> 6));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | c >> 12));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | c >> 18));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

// Opens (making it when absent) the folder name inside dir, never through a link.
int openFolder(int dir, const std::string& name) {
  if (::mkdirat(dir, name.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return ::fsync(fd) == 0;
}

// The process id of "<name>.tmp<pid>-<n>", 0 for any other file name.
pid_t writerOf(const std::string& file, const std::string& name) {
  const std::string prefix = name + ".tmp";
  if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) return 0;
  uint64_t pid = 0;
  size_t i = prefix.size();
  for (; i < file.size() && file[i] >= '0' && file[i] <= '9' && pid <= UINT32_MAX; ++i)
    pid = pid * 10 + uint64_t(file[i] - '0');
  if (i == prefix.size() || i >= file.size() || file[i] != '-' || ++i == file.size()) return 0;
  for (; i < file.size(); ++i)
    if (file[i] < '0' || file[i] > '9') return 0;
  return pid > 0 && pid <= INT32_MAX ? pid_t(pid) : 0;
}

// Removes the files of writes of name that were killed before their rename: those of a
// process that is gone, and this process's own (each of its writes ends with a rename or
// a removal).
void removeLeftovers(int dir, const std::string& name) {
  const int copy = ::dup(dir);
  DIR* folder = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (folder == nullptr) {
    if (copy >= 0) ::close(copy);
    return;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string file = entry->d_name;
    const pid_t writer = writerOf(file, name);
    if (writer != 0 && (writer == ::getpid() || (::kill(writer, 0) != 0 && errno == ESRCH)))
      ::unlinkat(dir, file.c_str(), 0);
  }
  ::closedir(folder);
}

}  // namespace

std::string volumeRoot(sqlite3* db) {
  const char* root = std::getenv("KVR_VOLUME_ROOT");
  if (root != nullptr && *root != 0) return root;
  const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
  if (file == nullptr || *file == 0) return std::string();
  return std::string(file) + ".volumes";
}

int32_t volumePath(const U16& volumeName, const U16& path, std::vector<std::string>& components) {
  std::string volume, text;
  if (volumeName.empty() || !utf8(volumeName, volume) || !utf8(path, text)) return VRIQ_ERR_BAD_PARAMETER;
  for (char& c : volume)
    if (!safeFolderByte(static_cast<unsigned char>(c))) c = '_';
  std::vector<std::string> out{volume};
  std::string part;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '/' && text[i] != '\\') {
      part.push_back(text[i]);
      continue;
    }
    if (part == "." || part == "..") return VRIQ_ERR_BAD_PARAMETER;
    if (!part.empty()) out.push_back(part);
    part.clear();
  }
  if (out.size() < 2) return VRIQ_ERR_BAD_PARAMETER;  // no file name
  components.swap(out);
  return 0;
}

int32_t checkVolumeFile(const std::string& root, const std::vector<std::string>& components) {
  if (root.empty() || components.size() < 2) return VRIQ_ERR_BAD_PARAMETER;
  auto failed = [] {
    return errno == ENOENT ? 0 : errno == ELOOP || errno == ENOTDIR ? VRIQ_ERR_BAD_PARAMETER : VRIQ_ERR_FAILURE;
  };
  Fd dir;
  dir.reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return failed();  // a folder still missing is made by the write
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    const int next = ::openat(dir.fd, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return failed();
    dir.reset(next);
  }
  struct stat st {};
  const bool folder =
      ::fstatat(dir.fd, components.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  return folder ? VRIQ_ERR_BAD_PARAMETER : 0;
}

int32_t writeVolumeFile(const std::string& root, const std::vector<std::string>& components,
                        const std::vector<uint8_t>& bytes) {
  if (root.empty() || components.size() < 2) return VRIQ_ERR_BAD_PARAMETER;
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return VRIQ_ERR_FAILURE;
  Fd dir;
  dir.reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) return VRIQ_ERR_FAILURE;
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    const int next = openFolder(dir.fd, components[i]);
    if (next < 0) return errno == ELOOP || errno == ENOTDIR ? VRIQ_ERR_BAD_PARAMETER : VRIQ_ERR_FAILURE;
    dir.reset(next);
  }
  const std::string& name = components.back();
  removeLeftovers(dir.fd, name);
  static std::atomic<unsigned> made{0};
  const std::string temporary = name + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++made);
  Fd file;
  file.reset(::openat(dir.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.fd < 0) return VRIQ_ERR_FAILURE;
  const bool written = writeAll(file.fd, bytes);
  file.reset(-1);
  if (written) vqp::abortCrlIssueIfAsked(KVR_TEST_CRL_FILE_WRITTEN);
  if (!written || ::renameat(dir.fd, temporary.c_str(), dir.fd, name.c_str()) != 0) {
    ::unlinkat(dir.fd, temporary.c_str(), 0);
    return VRIQ_ERR_FAILURE;
  }
  vqp::abortCrlIssueIfAsked(KVR_TEST_CRL_FILE_RENAMED);
  return 0;
}

}  // namespace kvr::services
