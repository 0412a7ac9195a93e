#ifndef VRIQ_TOOLKIT_X509_RECORD_LIST_H
#define VRIQ_TOOLKIT_X509_RECORD_LIST_H

// A list of decoded records that never move once appended: they are kept in chunks of a
// fixed size, so that a hostile count never copies the list while it grows, and found by
// index in constant time. An empty list holds no memory, so that making an object of
// lists never allocates (and never throws); clear keeps the first chunk for the next
// decode of a reused object. Records are trivially destructible views and texts.

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

template <class T>
class X509RecordList {
  static_assert(std::is_trivially_destructible_v<T>, "records are dropped without destruction");

 public:
  X509RecordList() = default;
  X509RecordList(const X509RecordList&) = delete;
  X509RecordList& operator=(const X509RecordList&) = delete;

  bool empty() const { return mSize == 0; }
  size_t size() const { return mSize; }

  T& operator[](size_t i) { return *at(i); }
  const T& operator[](size_t i) const { return *at(i); }
  T& front() { return *at(0); }
  const T& front() const { return *at(0); }
  T& back() { return *at(mSize - 1); }
  const T& back() const { return *at(mSize - 1); }

  // A new record, value-initialized, at the end. Throws std::bad_alloc, leaving the list as
  // it was.
  T& emplace_back() {
    if (mSize == mChunks.size() * kChunk) {
      mChunks.reserve(mChunks.size() + 1);  // so that a failed push leaves no chunk unowned
      mChunks.push_back(std::make_unique_for_overwrite<Slot[]>(kChunk));
    }
    T* record = ::new (static_cast<void*>(&mChunks[mSize / kChunk][mSize % kChunk])) T();
    ++mSize;
    return *record;
  }

  void clear() {
    mSize = 0;
    if (mChunks.size() > 1) mChunks.resize(1);
  }

  // Empties the list and releases its memory.
  void release() {
    mSize = 0;
    std::vector<std::unique_ptr<Slot[]>>().swap(mChunks);
  }

 private:
  static constexpr size_t kChunk = 16;
  struct Slot {
    alignas(T) unsigned char bytes[sizeof(T)];
  };

  T* at(size_t i) const {
    return std::launder(reinterpret_cast<T*>(mChunks[i / kChunk][i % kChunk].bytes));
  }

  std::vector<std::unique_ptr<Slot[]>> mChunks;
  size_t mSize = 0;
};

#endif
