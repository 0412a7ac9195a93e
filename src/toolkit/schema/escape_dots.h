#ifndef VRIQ_TOOLKIT_SCHEMA_ESCAPE_DOTS_H
#define VRIQ_TOOLKIT_SCHEMA_ESCAPE_DOTS_H

#include <cstddef>
#include <cstdint>

// Makes a value usable as one component of a dotted name: a backslash goes before every
// "." not already preceded by one (always before a leading "."). Works in place;
// `capacity` is the room of `s` in units, terminator included. A result that would not
// fit gives VRIQ_ERR_BUFFER_TOO_SMALL and leaves `s` as it was.
int32_t escapeDots(char16_t* s, size_t capacity);

#endif
