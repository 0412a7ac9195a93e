#ifndef VRIQ_TOOLKIT_NAMES_NAME_ATTRIBUTE_TYPES_H
#define VRIQ_TOOLKIT_NAMES_NAME_ATTRIBUTE_TYPES_H

// The attribute types of certificate name text: a token such as "CN=" paired with the DER
// encoding of its object identifier (identifier 06, length, contents).

#include <cstddef>
#include <cstdint>

struct NameAttributeType {
  const char16_t* token;  // ends with "="
  uint8_t tokenLength;    // units, the "=" included
  uint8_t derLength;
  uint8_t der[15];
};

// The row whose whole encoding equals der[0..length), or null.
const NameAttributeType* FindNameTypeByEncoding(const uint8_t* der, uint32_t length);
// The row whose token (or accepted alias, "ST=" and "EM=") equals token[0..length) without
// regard to case; length counts the "=". Null without a row.
const NameAttributeType* FindNameTypeByToken(const char16_t* token, size_t length);

// Longest token of the table, "=" included; a token candidate longer than this has no row.
inline constexpr size_t kLongestNameToken = 28;

#endif
