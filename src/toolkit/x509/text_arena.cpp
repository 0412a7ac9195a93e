#include "toolkit/x509/text_arena.h"

#include <algorithm>
#include <cstring>

char16_t* X509TextArena::Reserve(size_t units) {
  if (!mBlocks.empty() && mBlocks.back().size - mUsed >= units) return mBlocks.back().units.get() + mUsed;
  const size_t grown = mBlocks.empty() ? kFirstBlock : std::min(2 * mBlocks.back().size, kLargestBlock);
  const size_t size = std::max(grown, units);
  mBlocks.reserve(mBlocks.size() + 1);  // so that a failed push leaves no block unowned
  mBlocks.push_back(Block{std::unique_ptr<char16_t[]>(new char16_t[size]), size});
  mUsed = 0;
  return mBlocks.back().units.get();
}

const char16_t* X509TextArena::Add(const char16_t* text, size_t units) {
  char16_t* at = Reserve(units + 1);
  if (units != 0) std::memcpy(at, text, units * sizeof(char16_t));
  at[units] = 0;
  Commit(units + 1);
  return at;
}

const char16_t* X509TextArena::AddOctets(const uint8_t* p, size_t n) {
  char16_t* at = Reserve(n + 1);
  for (size_t i = 0; i < n; ++i) at[i] = p[i];
  at[n] = 0;
  Commit(n + 1);
  return at;
}

void X509TextArena::Clear() {
  if (mBlocks.size() > 1 || (!mBlocks.empty() && mBlocks.front().size != kFirstBlock)) {
    // Keep a first block of the usual size only; what a large input added goes.
    const bool keepFirst = mBlocks.front().size == kFirstBlock;
    mBlocks.resize(keepFirst ? 1 : 0);
  }
  mUsed = 0;
}
