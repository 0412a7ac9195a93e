#include "core/cinterface/handle_registry.h"
#include "osa/no_memory.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace vriq::cinterface {

namespace {

constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = (1u << 11) - 1;
constexpr uint32_t kMaxCells = kIndexMask;  // index + 1 must stay within the index bits
constexpr uint32_t kNoCell = UINT32_MAX;

struct Cell {
  VRIQ* object = nullptr;
  uint32_t nextFree = kNoCell;
  uint16_t generation = 0;
  bool used = false;
};

// Cells are handed out oldest first: every index is used once before any freed cell comes
// back, and freed cells come back in the order they were freed. A stale handle therefore
// names a live context again only after all cells went through every generation (2^31
// contexts), not after one cell did. The free queue runs through the cells, so a release
// never allocates.
struct Registry {
  std::mutex mutex;
  std::vector<Cell> cells;
  uint32_t freeHead = kNoCell;
  uint32_t freeTail = kNoCell;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: handles may be freed at exit
  return *r;
}

VRIQ_HANDLE makeHandle(uint32_t index, uint32_t generation) {
  return static_cast<VRIQ_HANDLE>(((generation & kGenerationMask) << kIndexBits) | (index + 1));
}

// The cell a live handle names, or NULL. Holds the registry lock.
Cell* find(Registry& r, VRIQ_HANDLE handle) {
  const auto bits = static_cast<uint32_t>(handle);
  if (handle == 0 || handle == VRIQ_FAILED_HANDLE || (bits >> 31) != 0) return nullptr;
  const uint32_t slot = bits & kIndexMask;
  if (slot == 0 || slot > r.cells.size()) return nullptr;
  Cell& c = r.cells[slot - 1];
  if (!c.used || c.generation != ((bits >> kIndexBits) & kGenerationMask)) return nullptr;
  return &c;
}

}  // namespace

int32_t reserveHandle(VRIQ_HANDLE* handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  uint32_t index;
  if (r.cells.size() < kMaxCells) {
    const int32_t grown = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
      r.cells.emplace_back();
      return 0;
    });
    if (grown != 0) return grown;
    index = static_cast<uint32_t>(r.cells.size() - 1);
  } else if (r.freeHead != kNoCell) {
    index = r.freeHead;
    r.freeHead = r.cells[index].nextFree;
    if (r.freeHead == kNoCell) r.freeTail = kNoCell;
  } else {
    return VRIQ_ERR_NO_MEMORY;
  }
  Cell& c = r.cells[index];
  c.used = true;
  c.object = nullptr;
  c.nextFree = kNoCell;
  *handle = makeHandle(index, c.generation);
  return 0;
}

void attachHandle(VRIQ_HANDLE handle, VRIQ* object) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (Cell* c = find(r, handle)) c->object = object;
}

VRIQ* releaseHandle(VRIQ_HANDLE handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  Cell* c = find(r, handle);
  if (c == nullptr) return nullptr;
  VRIQ* object = c->object;
  c->object = nullptr;
  c->used = false;
  c->generation = static_cast<uint16_t>((c->generation + 1) & kGenerationMask);
  const auto index = static_cast<uint32_t>(c - r.cells.data());
  if (r.freeTail == kNoCell) {
    r.freeHead = index;
  } else {
    r.cells[r.freeTail].nextFree = index;
  }
  r.freeTail = index;
  return object;
}

VRIQ* contextOf(VRIQ_HANDLE handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  Cell* c = find(r, handle);
  return c != nullptr ? c->object : nullptr;
}

}  // namespace vriq::cinterface
