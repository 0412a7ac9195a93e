#include "core/cinterface/handle_registry.h"

#include <mutex>
#include <new>
#include <vector>

namespace vriq::cinterface {

namespace {

constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = (1u << 11) - 1;
constexpr uint32_t kMaxCells = kIndexMask;  // index + 1 must stay within the index bits

struct Cell {
  VRIQ* object = nullptr;
  uint32_t generation = 0;
  bool used = false;
};

struct Registry {
  std::mutex mutex;
  std::vector<Cell> cells;
  std::vector<uint32_t> freeCells;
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
  try {
    uint32_t index;
    if (!r.freeCells.empty()) {
      index = r.freeCells.back();
      r.freeCells.pop_back();
    } else {
      if (r.cells.size() >= kMaxCells) return VRIQ_ERR_NO_MEMORY;
      r.freeCells.reserve(r.cells.size() + 1);  // so that the release can never fail
      r.cells.emplace_back();
      index = static_cast<uint32_t>(r.cells.size() - 1);
    }
    Cell& c = r.cells[index];
    c.used = true;
    c.object = nullptr;
    *handle = makeHandle(index, c.generation);
    return 0;
  } catch (const std::bad_alloc&) {
    return VRIQ_ERR_NO_MEMORY;
  }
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
  c->generation = (c->generation + 1) & kGenerationMask;
  r.freeCells.push_back(static_cast<uint32_t>(c - r.cells.data()));
  return object;
}

VRIQ* contextOf(VRIQ_HANDLE handle) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  Cell* c = find(r, handle);
  return c != nullptr ? c->object : nullptr;
}

}  // namespace vriq::cinterface
