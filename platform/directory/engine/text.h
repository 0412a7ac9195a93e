#ifndef KVR_ENGINE_TEXT_H
#define KVR_ENGINE_TEXT_H

// 16-bit text as the directory keeps it: bounded reads of caller strings, case folding
// for comparisons, byte blobs for the store, UTF-8 for tools.

#include <cstdint>
#include <string>
#include <vector>

namespace kvr {

using U16 = std::u16string;
using Bytes = std::vector<uint8_t>;

// Longest string accepted from a caller, in units.
constexpr size_t kMaxUnits = 32768;

// Copies a 0-ended caller string; false when NULL or longer than kMaxUnits.
bool readUnits(const char16_t* text, U16& out);

char16_t foldUnit(char16_t u);
U16 fold(const U16& s);
bool equalsFolded(const U16& a, const U16& b);

// Units little-endian, two bytes each.
Bytes toBlob(const U16& s);
U16 fromBlob(const void* data, size_t size);

U16 fromUtf8(const std::string& s);
std::string toUtf8(const U16& s);

}  // namespace kvr

#endif
