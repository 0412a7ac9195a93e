#ifndef VRIQ_CA_DEFAULT_CERTS_ASC_TO_UNI_H
#define VRIQ_CA_DEFAULT_CERTS_ASC_TO_UNI_H

// 8-bit text widened unit by unit into 16-bit units, the terminator included; a byte above
// 0x7F becomes the unit of the same value (Latin-1). out must hold strlen(in) + 1 units.
// Returns out.
char16_t* AscToUni(const char* in, char16_t* out);

#endif
