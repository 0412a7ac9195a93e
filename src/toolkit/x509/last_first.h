#ifndef VRIQ_TOOLKIT_X509_LAST_FIRST_H
#define VRIQ_TOOLKIT_X509_LAST_FIRST_H

// Lists that accessors count last-first (index 0 is the last one of the encoding) are
// built in the order of the encoding, in linear time, and read from the back. The callers
// check the index against the size first.

#include <cstddef>
#include <cstdint>
#include <vector>

template <class T>
size_t positionFromBack(const std::vector<T>& list, uint32_t index) {
  return list.size() - 1 - index;
}

template <class T>
const T& fromBack(const std::vector<T>& list, uint32_t index) {
  return list[positionFromBack(list, index)];
}

#endif
