#include "engine/values.h"

#include <cstring>

#include "engine/sql.h"
#include "engine/statements.h"

namespace kvr {

namespace {

// Upper limit for one octet value, 16 MiB.
constexpr size_t kMaxOctets = 16u * 1024 * 1024;

bool units(const void* p, U16& out) { return readUnits(static_cast<const char16_t*>(p), out); }

// Special ACL subjects, kept in their dotted form.
bool specialSubject(const U16& s, U16& out) {
  U16 t = s;
  if (!t.empty() && t.front() == u'.') t.erase(0, 1);
  if (!t.empty() && t.back() == u'.') t.pop_back();
  if (equalsFolded(t, u"[Public]")) { out = u".[Public]."; return true; }
  if (equalsFolded(t, u"[Root]")) { out = u".[Root]."; return true; }
  return false;
}

void putU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The length in front keeps neighbouring fields apart: without it "ab" followed by "c" would give
// the same key as "a" followed by "bc".
void putUnits(Bytes& b, const U16& s) {
  Bytes t = toBlob(s);
  putU32(b, static_cast<uint32_t>(t.size()));
  b.insert(b.end(), t.begin(), t.end());
}
// A resolved name is keyed by its entry id, so different spellings of one entry compare equal. An
// unresolved one is keyed by its folded text. The leading letter keeps the two forms from being
// mistaken for each other.
void putName(Bytes& b, const Value& v, const U16& text) {
  if (v.ref != 0) {
    b.push_back('r');
    putU32(b, static_cast<uint32_t>(v.ref));
  } else {
    b.push_back('t');
    putUnits(b, fold(text));
  }
}

}  // namespace

// Copies everything out of the caller's memory, so the Value does not depend on the record
// afterwards. Names are resolved relative to the context's base. One that does not resolve is kept
// as text with ref 0, except for a replica's server. On an error out may be partly filled and
// should not be used.
int32_t valueFromRecord(Engine& e, const Context& c, const KVR_Value& r, Value& out) {
  out = Value{};
  if (!units(r.attributeName, out.attr) || out.attr.empty()) return VRIQ_ERR_BAD_PARAMETER;
  out.syntax = r.syntax;
  auto resolveName = [&](const U16& text) {
    int64_t id = 0;
    if (!text.empty() && e.resolveForContext(c, text, id) == 0) return id;
    return int64_t{0};
  };
  switch (r.syntax) {
    case KVR_SYNTAX_DN:
      if (!units(r.value, out.s1) || out.s1.empty()) return VRIQ_ERR_BAD_PARAMETER;
      out.ref = resolveName(out.s1);
      return 0;
    case KVR_SYNTAX_STRING:
    case KVR_SYNTAX_CLASS:
      if (!units(r.value, out.s1)) return VRIQ_ERR_BAD_PARAMETER;
      if (r.syntax == KVR_SYNTAX_CLASS && out.s1.empty()) return VRIQ_ERR_BAD_PARAMETER;
      return 0;
    case KVR_SYNTAX_INTEGER:
    case KVR_SYNTAX_TIME:
      if (r.value == nullptr) return VRIQ_ERR_BAD_PARAMETER;
      // memcpy is used because the caller's pointer need not be aligned for the type; the
      // structures below are read the same way.
      std::memcpy(&out.num, r.value, 4);
      return 0;
    case KVR_SYNTAX_OCTETS:
      // A null pointer is accepted only with size 0, which makes an empty value.
      if ((r.value == nullptr && r.valueSize != 0) || r.valueSize > kMaxOctets) return VRIQ_ERR_BAD_PARAMETER;
      if (r.valueSize) out.data.assign(static_cast<const uint8_t*>(r.value), static_cast<const uint8_t*>(r.value) + r.valueSize);
      return 0;
    case KVR_SYNTAX_NET_ADDRESS: {
      if (r.value == nullptr) return VRIQ_ERR_BAD_PARAMETER;
      KVR_NetAddress a;
      std::memcpy(&a, r.value, sizeof a);
      if ((a.address == nullptr && a.length) || a.length > 64) return VRIQ_ERR_BAD_PARAMETER;
      out.num = a.addressType;
      if (a.length) out.data.assign(a.address, a.address + a.length);
      return 0;
    }
    case KVR_SYNTAX_PATH: {
      if (r.value == nullptr) return VRIQ_ERR_BAD_PARAMETER;
      KVR_Path p;
      std::memcpy(&p, r.value, sizeof p);
      if (!units(p.volume, out.s1) || !units(p.path, out.s2)) return VRIQ_ERR_BAD_PARAMETER;
      out.num = p.nameSpace;
      // The volume may be empty, unlike a DN; ref is then 0.
      out.ref = resolveName(out.s1);
      return 0;
    }
    case KVR_SYNTAX_REPLICA: {
      if (r.value == nullptr) return VRIQ_ERR_BAD_PARAMETER;
      KVR_Replica p;
      std::memcpy(&p, r.value, sizeof p);
      if (!units(p.serverName, out.s1) || out.s1.empty()) return VRIQ_ERR_BAD_PARAMETER;
      // Only the low byte is kept: 0x0102 is stored as 0x02.
      out.num = p.replicaType & 0xFF;
      out.ref = resolveName(out.s1);
      // A replica has to name an existing entry that isServer accepts, so its ref is never 0 once
      // stored.
      if (out.ref == 0 || !e.isServer(out.ref)) return KVR_ERR_ENTRY_NOT_FOUND;
      return 0;
    }
    case KVR_SYNTAX_ACL: {
      if (r.value == nullptr) return VRIQ_ERR_BAD_PARAMETER;
      KVR_ACL a;
      std::memcpy(&a, r.value, sizeof a);
      if (!units(a.attributeName, out.s1) || out.s1.empty() || !units(a.subjectName, out.s2) ||
          out.s2.empty())
        return VRIQ_ERR_BAD_PARAMETER;
      out.num = a.privileges;
      U16 special;
      // Special subjects are tested before name resolution, so they are not looked up in the tree.
      // Their ref stays 0, and the fixed spelling gives one key for all forms.
      if (specialSubject(out.s2, special)) out.s2 = special;
      else out.ref = resolveName(out.s2);
      return 0;
    }
    default:
      return VRIQ_ERR_BAD_PARAMETER;
  }
}

// Builds the bytes that insertValue stores and findValue compares, so both sides must go through
// here. Flags are left out and do not affect equality. Changing a form makes values already stored
// impossible to find.
Bytes matchKey(const Value& v) {
  Bytes b;
  switch (v.syntax) {
    case KVR_SYNTAX_DN:
      putName(b, v, v.s1);
      break;
    case KVR_SYNTAX_STRING:
    case KVR_SYNTAX_CLASS:
      // Strings and class names are equal regardless of case.
      b = toBlob(fold(v.s1));
      break;
    case KVR_SYNTAX_INTEGER:
    case KVR_SYNTAX_TIME:
      putU32(b, v.num);
      break;
    case KVR_SYNTAX_OCTETS:
      b = v.data;
      break;
    case KVR_SYNTAX_NET_ADDRESS:
      putU32(b, v.num);
      b.insert(b.end(), v.data.begin(), v.data.end());
      break;
    case KVR_SYNTAX_PATH:
      putU32(b, v.num);
      putName(b, v, v.s1);
      // The path is not folded, so two paths that differ in case are different values.
      putUnits(b, v.s2);
      break;
    case KVR_SYNTAX_REPLICA:
      // The replica type is not part of the key: one server counts as the same replica whatever
      // its type.
      putName(b, v, v.s1);
      break;
    case KVR_SYNTAX_ACL:
      // Privileges belong to the key, so the same subject and attribute with other privileges is a
      // separate value.
      putU32(b, v.num);
      putUnits(b, fold(v.s1));
      putName(b, v, v.s2);
      break;
    default:
      break;
  }
  return b;
}

// Columns are read by position, so the order must agree with both SELECT lists in loadValues.
static Value rowToValue(Stmt& st) {
  Value v;
  v.id = st.integer(0);
  v.attr = st.units(1);
  v.syntax = static_cast<uint32_t>(st.integer(2));
  v.flags = static_cast<uint32_t>(st.integer(3));
  v.num = static_cast<uint32_t>(st.integer(4));
  v.s1 = st.units(5);
  v.s2 = st.units(6);
  v.ref = st.isNull(7) ? 0 : st.integer(7);
  v.data = st.blob(8);
  return v;
}

std::vector<Value> loadValues(Engine& e, int64_t entry, const U16* attr) {
  std::vector<Value> r;
  Stmt st(e.db, attr ? sql::kLoadAttribute : sql::kLoadValues);
  st.bind(1, entry);
  if (attr) st.bind(2, fold(*attr));
  while (st.step() == SQLITE_ROW) r.push_back(rowToValue(st));
  return r;
}

bool insertValue(Engine& e, int64_t entry, const Value& v) {
  Stmt st(e.db, sql::kInsertValue);
  st.bind(1, entry).bind(2, v.attr).bind(3, fold(v.attr)).bind(4, int64_t{v.syntax});
  st.bind(5, int64_t{v.flags}).bind(6, int64_t{v.num}).bind(7, v.s1).bind(8, v.s2);
  if (v.ref) st.bind(9, v.ref); else st.bindNull(9);
  // Octets match on their data: a copy in match would hold them twice.
  st.bind(10, v.data).bind(11, v.syntax == KVR_SYNTAX_OCTETS ? Bytes{} : matchKey(v));
  return st.run();
}

int64_t findValue(Engine& e, int64_t entry, const Value& v) {
  const bool octets = v.syntax == KVR_SYNTAX_OCTETS;
  Stmt st(e.db, octets ? sql::kFindOctets : sql::kFindValue);
  st.bind(1, entry).bind(2, fold(v.attr)).bind(3, int64_t{v.syntax}).bind(4, octets ? v.data : matchKey(v));
  return st.step() == SQLITE_ROW ? st.integer(0) : 0;
}

bool deleteValue(Engine& e, int64_t id) {
  Stmt st(e.db, sql::kDeleteValue);
  return st.bind(1, id).run();
}

bool deleteAttribute(Engine& e, int64_t entry, const U16& attr) {
  Stmt st(e.db, sql::kDeleteAttribute);
  return st.bind(1, entry).bind(2, fold(attr)).run();
}

uint32_t attributeSyntax(Engine& e, int64_t entry, const U16& attr) {
  Stmt st(e.db, sql::kAttributeSyntax);
  st.bind(1, entry).bind(2, fold(attr));
  return st.step() == SQLITE_ROW ? static_cast<uint32_t>(st.integer(0)) : 0;
}

// Builds the name from the tree as it is now, so a renamed entry shows its new name. If the entry
// is gone, the text as given is used.
U16 referredName(Engine& e, const Value& v, const U16& text) {
  if (v.ref != 0 && e.exists(v.ref)) return e.fullName(v.ref);
  return text;
}

// ---- packing ----

namespace {

// Rounds up to a multiple of 8: 0 stays 0, 5 becomes 8, 8 stays 8.
constexpr size_t align8(size_t n) { return (n + 7) & ~size_t{7}; }

// Counts the terminating zero: three units take 8 bytes.
size_t unitsBytes(const U16& s) { return (s.size() + 1) * 2; }

struct Layout {
  uint32_t syntax;
  U16 a, b;      // strings the value points to
  Bytes bytes;   // octets or address bytes
  uint32_t num;
  size_t payload;  // bytes needed behind the record, aligned pieces
  uint32_t valueSize;
};

// Measures a value before anything is written. payload is the space used with each piece rounded
// up, while valueSize is the unrounded size reported to the caller: a DN of 4 units has a
// valueSize of 10 and a payload of 16. payload must cover all that writeRecord places for the same
// syntax, since Heap does not check for room.
Layout layoutOf(Engine& e, const Value& v) {
  Layout l{v.syntax, {}, {}, {}, v.num, 0, 0};
  switch (v.syntax) {
    case KVR_SYNTAX_DN:
      l.a = referredName(e, v, v.s1);
      l.payload = align8(unitsBytes(l.a));
      l.valueSize = static_cast<uint32_t>(unitsBytes(l.a));
      break;
    case KVR_SYNTAX_STRING:
    case KVR_SYNTAX_CLASS:
      l.a = v.s1;
      l.payload = align8(unitsBytes(l.a));
      l.valueSize = static_cast<uint32_t>(unitsBytes(l.a));
      break;
    case KVR_SYNTAX_INTEGER:
    case KVR_SYNTAX_TIME:
      // The 4-byte number takes a whole 8-byte piece.
      l.payload = 8;
      l.valueSize = 4;
      break;
    case KVR_SYNTAX_OCTETS:
      l.bytes = v.data;
      l.payload = align8(v.data.size());
      l.valueSize = static_cast<uint32_t>(v.data.size());
      break;
    case KVR_SYNTAX_NET_ADDRESS:
      l.bytes = v.data;
      l.payload = align8(sizeof(KVR_NetAddress)) + align8(v.data.size());
      l.valueSize = static_cast<uint32_t>(sizeof(KVR_NetAddress) + v.data.size());
      break;
    case KVR_SYNTAX_PATH:
      l.a = referredName(e, v, v.s1);
      l.b = v.s2;
      l.payload = align8(sizeof(KVR_Path)) + align8(unitsBytes(l.a)) + align8(unitsBytes(l.b));
      l.valueSize = static_cast<uint32_t>(sizeof(KVR_Path) + unitsBytes(l.a) + unitsBytes(l.b));
      break;
    case KVR_SYNTAX_REPLICA:
      l.a = referredName(e, v, v.s1);
      l.payload = align8(sizeof(KVR_Replica)) + align8(unitsBytes(l.a));
      l.valueSize = static_cast<uint32_t>(sizeof(KVR_Replica) + unitsBytes(l.a));
      break;
    case KVR_SYNTAX_ACL:
      l.a = v.s1;
      l.b = v.ref ? referredName(e, v, v.s2) : v.s2;
      l.payload = align8(sizeof(KVR_ACL)) + align8(unitsBytes(l.a)) + align8(unitsBytes(l.b));
      l.valueSize = static_cast<uint32_t>(sizeof(KVR_ACL) + unitsBytes(l.a) + unitsBytes(l.b));
      break;
    default:
      break;
  }
  return l;
}

// Writes from the top of [low, high) downwards.
struct Heap {
  uint8_t* top;
  uint8_t* place(const void* data, size_t n) {
    top -= align8(n);
    if (n) std::memcpy(top, data, n);
    return top;
  }
  const char16_t* placeUnits(const U16& s) {
    top -= align8((s.size() + 1) * 2);
    auto* p = reinterpret_cast<char16_t*>(top);
    for (size_t i = 0; i < s.size(); ++i) p[i] = s[i];
    p[s.size()] = 0;
    return p;
  }
};

// Strings and bytes are placed before the structure that points to them, because their addresses
// must be known first. Without the value, the cleared record keeps a null value and size 0, and
// only the attribute name is written.
void writeRecord(const Value& v, const Layout& l, bool withValue, KVR_Value* rec, Heap& heap) {
  std::memset(rec, 0, sizeof *rec);
  rec->syntax = v.syntax;
  rec->flags = v.flags;
  rec->attributeName = heap.placeUnits(v.attr);
  if (!withValue) return;
  rec->valueSize = l.valueSize;
  switch (v.syntax) {
    case KVR_SYNTAX_DN:
    case KVR_SYNTAX_STRING:
    case KVR_SYNTAX_CLASS:
      rec->value = heap.placeUnits(l.a);
      break;
    case KVR_SYNTAX_INTEGER:
    case KVR_SYNTAX_TIME:
      rec->value = heap.place(&l.num, 4);
      break;
    case KVR_SYNTAX_OCTETS:
      // An empty value gets a non-null pointer with size 0 and takes no space.
      rec->value = l.bytes.empty() ? heap.top : heap.place(l.bytes.data(), l.bytes.size());
      break;
    case KVR_SYNTAX_NET_ADDRESS: {
      KVR_NetAddress a{l.num, static_cast<uint32_t>(l.bytes.size()), nullptr};
      a.address = l.bytes.empty() ? nullptr : heap.place(l.bytes.data(), l.bytes.size());
      rec->value = heap.place(&a, sizeof a);
      break;
    }
    case KVR_SYNTAX_PATH: {
      // Braced initialisers are evaluated left to right, so the volume is placed first and the
      // path below it.
      KVR_Path p{l.num, heap.placeUnits(l.a), heap.placeUnits(l.b)};
      rec->value = heap.place(&p, sizeof p);
      break;
    }
    case KVR_SYNTAX_REPLICA: {
      KVR_Replica p{heap.placeUnits(l.a), l.num};
      rec->value = heap.place(&p, sizeof p);
      break;
    }
    case KVR_SYNTAX_ACL: {
      KVR_ACL a{l.num, heap.placeUnits(l.a), heap.placeUnits(l.b)};
      rec->value = heap.place(&a, sizeof a);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Trims the buffer to 8-byte bounds at both ends. With an address of 1003 and a size of 100,
// packing starts at 1008, the remaining 95 bytes are cut to 88 and the end is 1096. A buffer too
// small to align leaves no room, and add then returns false.
RecordPacker::RecordPacker(void* buffer, size_t size) {
  auto addr = reinterpret_cast<uintptr_t>(buffer);
  uintptr_t aligned = (addr + 7) & ~uintptr_t{7};
  size_t skip = aligned - addr;
  size = size > skip ? size - skip : 0;
  begin_ = front_ = reinterpret_cast<uint8_t*>(aligned);
  back_ = begin_ + (size & ~size_t{7});
}

// Records grow upwards from the front as an array while their data grows downwards from the back,
// until the gap is too small. The room is checked before anything is written, so on false the
// buffer and the count are as they were, and the same value can go into another buffer.
bool RecordPacker::add(Engine& e, const Value& v, bool withValue) {
  Layout l = layoutOf(e, v);
  size_t need = sizeof(KVR_Value) + align8(unitsBytes(v.attr)) + (withValue ? l.payload : 0);
  if (static_cast<size_t>(back_ - front_) < need) return false;
  Heap heap{back_};
  writeRecord(v, l, withValue, reinterpret_cast<KVR_Value*>(front_), heap);
  back_ = heap.top;
  front_ += sizeof(KVR_Value);
  ++count_;
  return true;
}

// Makes a single record in storage of its own, sized to fit, with the data at the end as in add.
// The record and its pointers lie inside out.storage and are valid only as long as that memory is.
void buildRecord(Engine& e, const Value& v, RecordHolder& out) {
  Layout l = layoutOf(e, v);
  size_t need = sizeof(KVR_Value) + align8(unitsBytes(v.attr)) + l.payload;
  // Storage is counted in 8-byte words, and the extra one covers any remainder of the division: a
  // need of 40 gives 6 words, or 48 bytes.
  out.storage.assign(need / 8 + 1, 0);
  auto* base = reinterpret_cast<uint8_t*>(out.storage.data());
  Heap heap{base + out.storage.size() * 8};
  auto* rec = reinterpret_cast<KVR_Value*>(base);
  writeRecord(v, l, true, rec, heap);
  out.record = rec;
}

}  // namespace kvr
