#ifndef VRIQ_TOOLKIT_UNICODE_MONOCASE_TABLES_H
#define VRIQ_TOOLKIT_UNICODE_MONOCASE_TABLES_H

// Folding tables, indexed by the unit minus the first unit of the range.
// Their contents come from scripts/gen_monocase.py.
namespace vriq::unicode {

extern const char16_t kMonoCaseLow[1536];     // U+0000-U+05FF
extern const char16_t kMonoCaseGeorgian[38];  // U+10A0-U+10C5
extern const char16_t kMonoCaseCircled[26];   // U+24B6-U+24CF
extern const char16_t kMonoCaseCompat[439];   // U+FE30-U+FFE6

}  // namespace vriq::unicode

#endif
