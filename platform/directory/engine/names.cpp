/*
 * Splits dotted names into components, leaf first, and builds the canonical text and the sibling
 * key that entries are stored under. Parsing honours a caller's delimiter set, while the text
 * written back uses the default delimiters whatever the input used. Escapes are resolved while
 * parsing and put back by escapeValue, so values in between are held unescaped.
 */
#include "engine/names.h"

#include "vriq/vriq_codes.h"

namespace kvr {

namespace {

// Checks the default delimiters even when the caller has others, since rdnText writes types
// without escapes.
bool plainType(const U16& type) {
  for (char16_t u : type)
    if (u == u'.' || u == u'+' || u == u'=' || u == u'\\') return false;
  return true;
}

}  // namespace

bool parseDelimiters(const char16_t* set, Delimiters& out, U16& kept) {
  out = Delimiters{};
  kept = u"11..+=*\\";
  if (set == nullptr) return true;
  U16 s;
  // Each delimiter is taken from a fixed position, and units after the eighth are ignored.
  if (!readUnits(set, s) || s.size() < 8) return false;
  out.separator = s[2];
  out.plus = s[4];
  out.equals = s[5];
  out.escape = s[7];
  // parseName tests escape, then separator, then equals; a separator equal to the escape could not
  // split a name, and one equal to the equals sign would hide types.
  if (out.separator == out.escape || out.separator == out.equals) return false;
  kept = s.substr(0, 8);
  return true;
}

int32_t parseName(const U16& text, const Delimiters& d, ParsedName& out) {
  out = ParsedName{};
  size_t i = 0;
  if (!text.empty() && text[0] == d.separator) {
    out.absolute = true;
    i = 1;
  }
  if (i == text.size()) {
    // "" is the base itself; "." the tree root.
    return 0;
  }
  Rdn rdn;
  NamePart part;
  bool typed = false;
  bool escaped = false;  // the current part used an escape
  bool any = false;
  bool trailing = false;
  // Closes one type=value part. An empty value fails here, which is how "a..b" and "a+" are
  // refused.
  auto endPart = [&]() -> bool {
    if (part.value.empty() || (typed && part.type.empty())) return false;
    rdn.push_back(part);
    part = NamePart{};
    typed = false;
    escaped = false;
    return true;
  };
  for (; i < text.size(); ++i) {
    char16_t u = text[i];
    any = true;
    if (u == d.escape) {
      if (i + 1 >= text.size()) return VRIQ_ERR_NAME_SYNTAX;
      part.value.push_back(text[++i]);
      escaped = true;
    } else if (u == d.separator) {
      if (!endPart()) return VRIQ_ERR_NAME_SYNTAX;
      out.rdns.push_back(rdn);
      rdn.clear();
      // In "a.b." the last separator adds no component but marks the name as ending with the tree.
      if (i + 1 == text.size()) trailing = true;
      any = false;
    } else if (u == d.plus) {
      if (!endPart()) return VRIQ_ERR_NAME_SYNTAX;
    } else if (u == d.equals && !typed) {
      // A type is a plain word: stored names keep it unescaped.
      if (part.value.empty() || escaped || !plainType(part.value)) return VRIQ_ERR_NAME_SYNTAX;
      // What was gathered as a value turns out to be the type. A second equals sign is ordinary
      // text: "CN=a=b" gives type CN and value "a=b".
      part.type = part.value;
      part.value.clear();
      typed = true;
    } else {
      part.value.push_back(u);
    }
  }
  if (any) {
    if (!endPart()) return VRIQ_ERR_NAME_SYNTAX;
    out.rdns.push_back(rdn);
  }
  if (out.rdns.empty()) return VRIQ_ERR_NAME_SYNTAX;
  const Rdn& last = out.rdns.back();
  out.withTree = trailing || (last.size() == 1 && equalsFolded(last[0].type, u"T"));
  return 0;
}

U16 escapeValue(const U16& v) {
  U16 r;
  for (char16_t u : v) {
    if (u == u'.' || u == u'=' || u == u'+' || u == u'\\') r.push_back(u'\\');
    r.push_back(u);
  }
  return r;
}

U16 rdnText(const Rdn& rdn) {
  U16 r;
  for (size_t i = 0; i < rdn.size(); ++i) {
    if (i) r.push_back(u'+');
    if (!rdn[i].type.empty()) {
      r += fold(rdn[i].type);
      r.push_back(u'=');
    }
    r += escapeValue(rdn[i].value);
  }
  return r;
}

U16 rdnKey(const Rdn& rdn) {
  U16 r;
  for (size_t i = 0; i < rdn.size(); ++i) {
    // The \x01 between values keeps "AB"+"C" apart from "A"+"BC".
    if (i) r.push_back(u'\x01');
    r += fold(rdn[i].value);
  }
  return r;
}

}  // namespace kvr
