#ifndef VRIQ_CORE_SESSION_NAMES_H
#define VRIQ_CORE_SESSION_NAMES_H

// Name handling shared by the session and server operations: the two delimiter sets of
// the directory client, bounded copies into the context's fixed name buffers, and the
// split of a server's full name into server part and tree.

#include <cstddef>
#include <cstdint>

// Typeless names below the tree base, and typed full names from the tree root.
inline constexpr char16_t DelimsTypeLess[] = u"01..+=*\\";
inline constexpr char16_t DelimsTyped[] = u"11..+=*\\";

// Units of s before its terminator, or `limit` when none comes within `limit` units.
size_t boundedLength(const char16_t* s, size_t limit);

// Copies src with its terminator into dst of `capacity` units. A src that does not fit is
// refused with VRIQ_ERR_BAD_PARAMETER and dst is left as it was: names are never cut.
int32_t copyName(char16_t* dst, size_t capacity, const char16_t* src);
template <size_t N>
int32_t copyName(char16_t (&dst)[N], const char16_t* src) {
  return copyName(dst, N, src);
}

// dst = "." + tree + "." (the base name of a context), refused like copyName.
int32_t makeTreeBase(char16_t* dst, size_t capacity, const char16_t* tree);
template <size_t N>
int32_t makeTreeBase(char16_t (&dst)[N], const char16_t* tree) {
  return makeTreeBase(dst, N, tree);
}

// Splits a server's full name as the directory client gives it (".CN=srv.O=org.T=tree."):
// one leading "." dropped; the units after ".t=" (else ".T=") are the tree, a final "."
// removed; what comes before the marker is the server. name is changed in place; *tree is
// NULL when there is no marker.
void splitServerName(char16_t* name, char16_t** server, char16_t** tree);

#endif
