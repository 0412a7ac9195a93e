/*
 * Works on files through descriptors and explicit offsets, so no transfer depends on a file
 * position left by another call. OSA_OpenFile is the one place that reserves a file and fills the
 * record; the copy and the whole-file read open through it, and the OpenFile destructor closes for
 * them on each way out. OSA_WriteFile takes no reservation: it fills a temporary file and renames
 * it into place.
 */
#include "osa/osa_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kBlock = 4096;
constexpr mode_t kCreateMode = 0600;

// The strict comparison keeps a place for the terminator: with a room of 256, a path of 255
// characters fits and one of 256 does not.
bool fits(const char* path, uint32_t room) { return path != nullptr && std::strlen(path) < room; }

struct FreeBuffer {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeBuffer>;

// Closes a layer file when it leaves scope.
struct OpenFile {
  // Starting at -1 lets the destructor run after a failed or skipped open without closing a
  // descriptor that is not ours.
  OSA_FILE file{{}, -1};
  ~OpenFile() {
    if (file.fd >= 0) OSA_CloseFile(&file);
  }
};

// Accepts up to 4,294,967,295 bytes, the most 32 bits can hold; a descriptor that cannot seek,
// such as a pipe, fails too. The size is stored on success only.
int32_t sizeOfOpen(int fd, uint32_t* size) {
  const off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0 || static_cast<uint64_t>(end) > std::numeric_limits<uint32_t>::max()) return -1;
  *size = static_cast<uint32_t>(end);
  return 0;
}

// Every byte of the buffer from the offset, in blocks of at most 4,096 bytes.
int32_t writeBlocks(OSA_FILE* file, const uint8_t* data, uint32_t size) {
  for (uint32_t done = 0; done < size;) {
    // A size of 10,000 goes out as blocks of 4,096, 4,096 and 1,808 bytes.
    const uint32_t block = size - done > kBlock ? kBlock : size - done;
    uint32_t written = 0;
    if (OSA_WriteBytes(file, done, data + done, block, &written) != 0) return -1;
    done += block;
  }
  return 0;
}

int32_t readBlocks(OSA_FILE* file, uint8_t* data, uint32_t size) {
  for (uint32_t done = 0; done < size;) {
    const uint32_t block = size - done > kBlock ? kBlock : size - done;
    uint32_t read = 0;
    // A short count means the file ended before the expected size, so it is a failure here
    // although OSA_ReadBytes returns 0 for it.
    if (OSA_ReadBytes(file, done, data + done, block, &read) != 0 || read != block) return -1;
    done += block;
  }
  return 0;
}

// Compares device and inode, so two names of one file match even through a symbolic or hard link.
// A missing file gives false, which lets OSA_CopyFile create a new destination.
bool sameFile(const char* a, const char* b) {
  struct stat x {}, y{};
  if (stat(a, &x) != 0 || stat(b, &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int32_t OSA_ExpandPath(const char* src, char* dst, uint32_t room) {
  if (dst == nullptr || room == 0) return -1;
  if (!fits(src, room)) {
    dst[0] = '\0';
    return -1;
  }
  std::memcpy(dst, src, std::strlen(src) + 1);
  return 0;
}

int32_t OSA_OpenFile(const char* path, uint32_t mode, OSA_FILE* file) {
  // Set before the first check, so after any failure the record reads as closed and OSA_CloseFile
  // refuses it.
  file->fd = -1;
  if (!fits(path, OSA_PATH_ROOM)) return -1;
  std::memcpy(file->path, path, std::strlen(path) + 1);
  const bool readOnly = (mode & OSA_FILE_READ_ONLY) != 0;
  int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  // With the read-only bit as well, a missing file is created empty, but an existing one is not
  // truncated.
  if ((mode & OSA_FILE_CREATE) != 0) flags |= O_CREAT;
  const int fd = open(path, flags, kCreateMode);
  if (fd < 0) return -1;
  // Truncated only once reserved, so a file another holder has open keeps its contents.
  if (flock(fd, (readOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0 ||
      ((mode & OSA_FILE_CREATE) != 0 && !readOnly && ftruncate(fd, 0) != 0)) {
    close(fd);
    return -1;
  }
  file->fd = fd;
  return 0;
}

int32_t OSA_CreateFile(const char* path, uint32_t mode, OSA_FILE* file) {
  return OSA_OpenFile(path, mode | OSA_FILE_CREATE, file);
}

int32_t OSA_CloseFile(OSA_FILE* file) {
  if (file->fd < 0) return -1;
  // The lock belongs to the open file description, which a forked child may share; unlocking
  // explicitly ends the reservation even while such a copy stays open.
  flock(file->fd, LOCK_UN);
  const int32_t rc = close(file->fd);
  file->fd = -1;
  return rc;
}

int32_t OSA_ReadBytes(OSA_FILE* file, uint32_t offset, void* buffer, uint32_t length, uint32_t* count) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  // One pread may return less than asked, so the loop goes on until the length or the end of the
  // file. Reading 100 bytes at offset 50 of a 120-byte file gives a count of 70 and the result 0.
  // On an error the count is left as it was.
  while (done < length) {
    const ssize_t n = pread(file->fd, out + done, length - done, static_cast<off_t>(offset) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return static_cast<int32_t>(n);
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  *count = done;
  return 0;
}

int32_t OSA_WriteBytes(OSA_FILE* file, uint32_t offset, const void* buffer, uint32_t length, uint32_t* count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < length) {
    const ssize_t n = pwrite(file->fd, in + done, length - done, static_cast<off_t>(offset) + done);
    if (n < 0 && errno == EINTR) continue;
    // Leaving the loop instead of returning still stores the count, so the caller learns how many
    // bytes went out before the failure.
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  *count = done;
  return done == length ? 0 : -1;
}

int32_t OSA_GetFileSize(const char* path, uint32_t* size) {
  *size = 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int32_t rc = sizeOfOpen(fd, size);
  close(fd);
  return rc;
}

// Tests by opening for reading, so a file that exists but may not be read also gives -1.
int32_t OSA_FileExist(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  close(fd);
  return 0;
}

int32_t OSA_DeleteFile(const char* path) { return unlink(path); }

int32_t OSA_Mkdir(const char* path) { return mkdir(path, 0700); }

int32_t OSA_CopyFile(const char* destination, const char* source) {
  if (!fits(destination, OSA_PATH_ROOM) || !fits(source, OSA_PATH_ROOM)) return -1;
  // Truncating the destination would first empty the source.
  if (std::strcmp(destination, source) == 0 || sameFile(destination, source)) return -1;
  // The buffer is taken before the destination is opened, so running out of memory leaves an
  // existing destination untouched.
  Buffer buffer(static_cast<uint8_t*>(std::malloc(kBlock)));
  if (!buffer) return OSA_ERR_COPY_NO_MEMORY;
  uint32_t size = 0;
  OpenFile in, out;
  // The order matters: the source must be measured and reserved before the destination is opened,
  // because 0x48 contains OSA_FILE_CREATE without the read-only bit and that open truncates.
  if (OSA_GetFileSize(source, &size) != 0 || OSA_OpenFile(source, OSA_FILE_READ_ONLY, &in.file) != 0 ||
      OSA_OpenFile(destination, 0x48, &out.file) != 0) {
    return -1;
  }
  for (uint32_t done = 0; done < size;) {
    const uint32_t block = size - done > kBlock ? kBlock : size - done;
    uint32_t moved = 0;
    if (OSA_ReadBytes(&in.file, done, buffer.get(), block, &moved) != 0 || moved != block) return -1;
    if (OSA_WriteBytes(&out.file, done, buffer.get(), block, &moved) != 0) return -1;
    done += block;
  }
  return 0;
}

int32_t OSA_ReadFile(const char* path, uint8_t** buffer, uint32_t* size) {
  uint32_t length = 0;
  OpenFile in;
  if (OSA_OpenFile(path, OSA_FILE_READ_ONLY, &in.file) != 0 || sizeOfOpen(in.file.fd, &length) != 0) return -1;
  // malloc(0) may return null, which would look like a lack of memory; one byte gives an empty
  // file a real buffer.
  Buffer data(static_cast<uint8_t*>(std::malloc(length == 0 ? 1 : length)));
  if (!data || readBlocks(&in.file, data.get(), length) != 0) return -1;
  *buffer = data.release();
  *size = length;
  return 0;
}

int32_t OSA_WriteFile(const char* path, const void* data, uint32_t size) {
  if (!fits(path, OSA_PATH_ROOM)) return -1;
  // The temporary file sits in the same folder because rename cannot cross file systems.
  std::string temporary = std::string(path) + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return -1;
  OSA_FILE file{{}, fd};
  int32_t rc = writeBlocks(&file, static_cast<const uint8_t*>(data), size);
  // Synced before the rename, otherwise a crash could leave the final name on contents that never
  // reached the disk.
  if (rc == 0 && fsync(fd) != 0) rc = -1;
  if (close(fd) != 0) rc = -1;
  if (rc == 0 && rename(temporary.c_str(), path) != 0) rc = -1;
  if (rc != 0) {
    unlink(temporary.c_str());
    return rc;
  }
  const int folder = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {  // the rename itself reaches the disk
    fsync(folder);
    close(folder);
  }
  return 0;
}
