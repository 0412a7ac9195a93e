#!/usr/bin/env python3
"""Generates the MonoCase folding tables (src/toolkit/unicode/monocase_tables.cpp).

The folding predates later Unicode versions: the low range keeps the capitals that gained
lower-case forms afterwards as fixed points, the compatibility range maps each form to the
single character it stands for. Python's unicodedata gives the base data; the rules below
pin the entries that differ from it, and the counts are checked so that a different
unicodedata cannot change the tables unnoticed.

Usage: scripts/gen_monocase.py [output.cpp]   (default: the committed file)
"""
import os
import sys
import unicodedata


def even(lo, hi):
    return list(range(lo, hi + 1, 2))


# Capitals whose lower-case mappings came later: they fold to themselves.
LOW_FIXED = set(
    [0x01A6, 0x01F1, 0x01F2, 0x01F4, 0x01F6, 0x01F7, 0x01F8]
    + even(0x01FA, 0x0232)
    + [0x023A, 0x023B, 0x023D, 0x023E, 0x0241, 0x0243, 0x0244, 0x0245, 0x0246]
    + even(0x0248, 0x024E)
    + [0x0370, 0x0372, 0x0376, 0x037F, 0x03CF, 0x03D8, 0x03F4, 0x03F7, 0x03F9, 0x03FA,
       0x03FD, 0x03FE, 0x03FF, 0x0400, 0x040D, 0x048A, 0x048C, 0x048E, 0x04C0, 0x04CD]
    + even(0x04D0, 0x052E))
LOW_SPECIAL = {0x0130: 0x0069, 0x03D2: 0x03C5, 0x03D3: 0x03CD, 0x03D4: 0x03CB}
LOW_REGULAR_COUNT = 351

HIGH_FIXED = set(
    list(range(0xFE45, 0xFE49)) + [0xFE53, 0xFE67] + list(range(0xFE6C, 0xFE70))
    + [0xFE73, 0xFE75] + list(range(0xFEF5, 0xFEFF))
    + [0xFF5F, 0xFF60, 0xFFBF, 0xFFC0, 0xFFC1, 0xFFC8, 0xFFC9, 0xFFD0, 0xFFD1, 0xFFD8,
       0xFFD9, 0xFFDD, 0xFFDE, 0xFFDF])
# The spacing voiced marks, not the combining ones of newer decompositions; and two units
# without a decomposition that the folding moves all the same.
HIGH_SPECIAL = {0xFF9E: 0x309B, 0xFF9F: 0x309C, 0xFEFF: 0xFEFE, 0xFF00: 0xFE00}
HIGH_FIXED_COUNT = 36

RANGES = [  # name, first, last
    ("kMonoCaseLow", 0x0000, 0x05FF),
    ("kMonoCaseGeorgian", 0x10A0, 0x10C5),
    ("kMonoCaseCircled", 0x24B6, 0x24CF),
    ("kMonoCaseCompat", 0xFE30, 0xFFE6),
]


def low_table():
    table = []
    regular = 0
    for u in range(0x0000, 0x0600):
        if u in LOW_SPECIAL:
            table.append(LOW_SPECIAL[u])
            continue
        lower = chr(u).lower()
        if u in LOW_FIXED:
            assert lower != chr(u), "fixed point U+%04X has no lower case" % u
            table.append(u)
            continue
        if lower != chr(u):
            assert len(lower) == 1, "U+%04X lowers to more than one unit" % u
            regular += 1
            table.append(ord(lower))
        else:
            table.append(u)
    assert len(LOW_FIXED) == 117, len(LOW_FIXED)
    assert regular == LOW_REGULAR_COUNT, regular
    return table


def compat_target(u, low):
    d = unicodedata.decomposition(chr(u))
    assert d.startswith("<"), "U+%04X: no compatibility decomposition" % u
    cps = [int(x, 16) for x in d.split()[1:]]
    if len(cps) == 2:
        # Arabic marks on a space or a tatweel: the mark is what the form stands for.
        assert cps[0] in (0x0020, 0x0640) and 0x064B <= cps[1] <= 0x0652, (hex(u), d)
        return cps[1]
    assert len(cps) == 1, (hex(u), d)
    t = cps[0]
    return low[t] if t < len(low) else t


def compat_table(low):
    table = []
    for u in range(0xFE30, 0xFFE7):
        if u in HIGH_SPECIAL:
            table.append(HIGH_SPECIAL[u])
        elif u in HIGH_FIXED:
            table.append(u)
        else:
            table.append(compat_target(u, low))
    fixed = sum(1 for i, v in enumerate(table) if v == 0xFE30 + i)
    assert fixed == HIGH_FIXED_COUNT, fixed
    assert table[0xFF21 - 0xFE30] == 0x0061 and table[0xFE30 - 0xFE30] == 0x2025
    assert table[0xFFA0 - 0xFE30] == 0x3164 and table[0xFFA1 - 0xFE30] == 0x3131
    return table


def offset_table(first, last, delta, capital, small):
    # Checked by name: newer versions lower the Georgian capitals to another script.
    table = []
    for u in range(first, last + 1):
        want = unicodedata.name(chr(u)).replace(capital, small)
        assert unicodedata.name(chr(u + delta)) == want, hex(u)
        table.append(u + delta)
    return table


def emit(name, first, values):
    out = ["const char16_t %s[%d] = {  // U+%04X-U+%04X" % (name, len(values), first,
                                                            first + len(values) - 1)]
    for i in range(0, len(values), 8):
        out.append("  " + " ".join("0x%04X," % v for v in values[i:i + 8]))
    out.append("};")
    return "\n".join(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "src", "toolkit", "unicode", "monocase_tables.cpp")
    low = low_table()
    tables = {
        "kMonoCaseLow": low,
        "kMonoCaseGeorgian": offset_table(0x10A0, 0x10C5, 0x30, "CAPITAL LETTER", "LETTER"),
        "kMonoCaseCircled": offset_table(0x24B6, 0x24CF, 0x1A, "CAPITAL", "SMALL"),
        "kMonoCaseCompat": compat_table(low),
    }
    parts = [
        "// Generated by scripts/gen_monocase.py; do not edit.",
        '#include "toolkit/unicode/monocase_tables.h"',
        "",
        "namespace vriq::unicode {",
        "",
    ]
    for name, first, last in RANGES:
        assert len(tables[name]) == last - first + 1
        parts.append(emit(name, first, tables[name]))
        parts.append("")
    parts.append("}  // namespace vriq::unicode")
    with open(path, "w") as f:
        f.write("\n".join(parts) + "\n")


if __name__ == "__main__":
    main()
