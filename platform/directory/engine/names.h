#ifndef KVR_ENGINE_NAMES_H
#define KVR_ENGINE_NAMES_H

// Dotted names: components leaf first, each one or more type=value parts joined by '+',
// a leading separator for an absolute name, a trailing separator or a final T= component
// for a name that ends with the tree, backslash escapes.

#include "engine/text.h"

namespace kvr {

struct NamePart {
  U16 type;  // empty when the name gave none
  U16 value;
};
using Rdn = std::vector<NamePart>;

struct ParsedName {
  bool absolute = false;
  bool withTree = false;  // the last component is the tree
  std::vector<Rdn> rdns;  // leaf first
};

struct Delimiters {
  char16_t separator = u'.';
  char16_t plus = u'+';
  char16_t equals = u'=';
  char16_t escape = u'\\';
};

// From an 8-unit delimiter set such as "11..+=*\\"; NULL gives the defaults.
bool parseDelimiters(const char16_t* set, Delimiters& out, U16& kept);

// 0 or VRIQ_ERR_NAME_SYNTAX.
int32_t parseName(const U16& text, const Delimiters& d, ParsedName& out);

// Canonical text of one component: TYPE=value parts with '.', '=', '+', '\' escaped.
U16 rdnText(const Rdn& rdn);
// Key that siblings must not share: the folded values.
U16 rdnKey(const Rdn& rdn);
U16 escapeValue(const U16& v);

}  // namespace kvr

#endif
