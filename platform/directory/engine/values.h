#ifndef KVR_ENGINE_VALUES_H
#define KVR_ENGINE_VALUES_H

// Values between caller records, the store and the caller's buffers.

#include "engine/store.h"

namespace kvr {

// A caller's record into a store value; names resolve relative to the context's base.
// 0 or VRIQ_ERR_BAD_PARAMETER.
int32_t valueFromRecord(Engine& e, const Context& c, const KVR_Value& r, Value& out);

// What makes two values of one attribute the same value.
Bytes matchKey(const Value& v);

std::vector<Value> loadValues(Engine& e, int64_t entry, const U16* attr);
bool insertValue(Engine& e, int64_t entry, const Value& v);
int64_t findValue(Engine& e, int64_t entry, const Value& v);
bool deleteValue(Engine& e, int64_t id);
bool deleteAttribute(Engine& e, int64_t entry, const U16& attr);
// The syntax of the attribute on that entry, 0 when absent.
uint32_t attributeSyntax(Engine& e, int64_t entry, const U16& attr);

// The name a value refers to, as readers see it.
U16 referredName(Engine& e, const Value& v, const U16& text);

// Lays records out in a caller buffer: the record array from the front, what they point
// to from the back.
class RecordPacker {
 public:
  RecordPacker(void* buffer, size_t size);
  // False when the record does not fit; nothing is written then.
  bool add(Engine& e, const Value& v, bool withValue);
  uint32_t count() const { return count_; }

 private:
  uint8_t* begin_;
  uint8_t* front_;
  uint8_t* back_;
  uint32_t count_ = 0;
};

// One record on its own (search callbacks); the record lives in the holder.
struct RecordHolder {
  std::vector<uint64_t> storage;
  const KVR_Value* record = nullptr;
};
void buildRecord(Engine& e, const Value& v, RecordHolder& out);

}  // namespace kvr

#endif
