#ifndef VRIQ_TOOLKIT_X509_TEXT_ARENA_H
#define VRIQ_TOOLKIT_X509_TEXT_ARENA_H

// The display texts a decoded object's records point at (general names, OIDs outside the
// known table, qualifier strings, notice numbers), packed one after another in blocks that
// never move: a text stays where it is until Clear. Clear keeps the first block, so that an
// object reused for small certificates decodes without allocating; a large input adds
// blocks, each twice the one before up to 32 KB (the free tail of the last is what is lost).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class X509TextArena {
 public:
  // Room for `units` units at the end of the current block (a new block when it does not
  // fit). The caller writes its text there, then Commit keeps the first `used` units
  // (used <= units) plus nothing else: the text's terminating zero must be among them.
  // Throws std::bad_alloc.
  char16_t* Reserve(size_t units);
  void Commit(size_t used) { mUsed += used; }

  // A copy of `units` units followed by a terminating zero.
  const char16_t* Add(const char16_t* text, size_t units);

  // A copy of `n` octets, each widened to one unit, followed by a terminating zero.
  const char16_t* AddOctets(const uint8_t* p, size_t n);

  void Clear();

 private:
  static constexpr size_t kFirstBlock = 2048;
  static constexpr size_t kLargestBlock = 16 * 1024;

  struct Block {
    std::unique_ptr<char16_t[]> units;
    size_t size;
  };
  std::vector<Block> mBlocks;
  size_t mUsed = 0;  // units taken in the last block
};

#endif
