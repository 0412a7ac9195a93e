#!/usr/bin/env python3
"""Writes the hand-made seeds of the certificate, CRL and name fuzz targets: long lists of
one extension, zero octets in text general names, negative and overlong path lengths, a
BMPString user notice, binary name values, and certificate and CRL fields out of order or
repeated.

usage: make-decoder-seeds.py   (writes next to this script, into cert/, crl/, name_decode/)
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def tlv(tag, body):
    n = len(body)
    if n < 0x80:
        head = bytes([tag, n])
    else:
        size = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([tag, 0x80 | len(size)]) + size
    return head + body


def h(text):
    return bytes.fromhex(text)


def seq(*parts):
    return tlv(0x30, b"".join(parts))


SHA1_RSA = seq(h("06 09 2A 86 48 86 F7 0D 01 01 05"), h("05 00"))
UTC = seq(tlv(0x17, b"200101000000Z"), tlv(0x17, b"300101000000Z"))


def name(*atvs):
    return seq(*(tlv(0x31, a) for a in atvs))


def atv(oid_hex, tag, value):
    return seq(tlv(0x06, h(oid_hex)), tlv(tag, value))


CN = "55 04 03"
PLAIN = name(atv(CN, 0x13, b"seed"))


def rsa_key():
    modulus = b"\x00\xc1" + b"\x5a" * 127
    rsa = seq(tlv(0x02, modulus), h("02 03 01 00 01"))
    return seq(seq(h("06 09 2A 86 48 86 F7 0D 01 01 01"), h("05 00")), tlv(0x03, b"\x00" + rsa))


def extension(oid_hex, value, critical=False):
    return seq(tlv(0x06, h(oid_hex)), h("01 01 FF") if critical else b"", tlv(0x04, value))


def certificate(extensions, subject=PLAIN, trailing=b""):
    tbs = seq(h("A0 03 02 01 02"), h("02 01 2A"), SHA1_RSA, PLAIN, UTC, subject, rsa_key(),
              tlv(0xA3, seq(*extensions)) if extensions else b"", trailing)
    return seq(tbs, SHA1_RSA, h("03 05 00 01 02 03 04"))


def crl(fields):
    """fields: what follows thisUpdate inside the TBSCertList."""
    tbs = seq(h("02 01 01"), SHA1_RSA, PLAIN, tlv(0x17, b"200101000000Z"), fields)
    return seq(tbs, SHA1_RSA, h("03 05 00 01 02 03 04"))


def arc(i):
    """The identifier 1.2.3.i."""
    body = h("2A 03") + (bytes([i]) if i < 0x80 else bytes([0x80 | (i >> 7), i & 0x7F]))
    return tlv(0x06, body)


POLICIES, EKU, AIA, SAN, BC, DP, IDP = ("55 1D 20", "55 1D 25", "2B 06 01 05 05 07 01 01", "55 1D 11",
                                        "55 1D 13", "55 1D 1F", "55 1D 1C")
CPS = h("06 08 2B 06 01 05 05 07 02 01")
NOTICE = h("06 08 2B 06 01 05 05 07 02 02")
OCSP = h("06 08 2B 06 01 05 05 07 30 01")
URI_WITH_ZERO = tlv(0x86, b"http://bank.example/\x00.attacker.test")


def cert_seeds():
    many = 1000
    notice = seq(seq(tlv(0x16, b"org"), seq(*(tlv(0x02, bytes([0x10 | k >> 8, k & 0xFF])) for k in range(many)))),
                 tlv(0x1E, "caf\u00e9 \u20ac".encode("utf-16-be")))
    qualifiers = [seq(CPS, tlv(0x16, b"http://cps/%d" % j)) for j in range(many)]
    return {
        "long-policies.der": certificate([extension(POLICIES, seq(*(seq(arc(i)) for i in range(many))))]),
        "long-purposes.der": certificate([extension(EKU, seq(*(arc(i) for i in range(many))))]),
        "long-qualifiers-and-notice-numbers.der": certificate(
            [extension(POLICIES, seq(seq(arc(1), seq(seq(NOTICE, notice), *qualifiers))))]),
        "long-access-descriptions.der": certificate(
            [extension(AIA, seq(*(seq(OCSP, tlv(0x86, b"http://o/%d" % i)) for i in range(many))))]),
        "bmp-explicit-text.der": certificate(
            [extension(POLICIES, seq(seq(arc(1), seq(seq(NOTICE, seq(tlv(0x1E, "Notice \u00e9".encode("utf-16-be"))))))))]),
        "san-dns-zero-octet.der": certificate(
            [extension(SAN, seq(tlv(0x82, b"www.bank.example\x00.attacker.test"), tlv(0x81, b"a@b\x00c")))]),
        "aia-uri-zero-octet.der": certificate([extension(AIA, seq(seq(OCSP, URI_WITH_ZERO)))]),
        "dp-uri-zero-octet.der": certificate(
            [extension(DP, seq(seq(tlv(0xA0, tlv(0xA0, URI_WITH_ZERO))), seq(tlv(0xA2, URI_WITH_ZERO))))]),
        "pathlen-negative.der": certificate([extension(BC, h("30 09 01 01 FF 02 04 FF FF FF FF"), True)]),
        "pathlen-int-min.der": certificate([extension(BC, h("30 09 01 01 FF 02 04 80 00 00 00"), True)]),
        "pathlen-overlong.der": certificate([extension(BC, h("30 0A 01 01 FF 02 05 00 80 00 00 00"), True)]),
        "tbs-second-extensions-field.der": certificate(
            [extension(BC, h("30 00"))], trailing=tlv(0xA3, seq(extension("55 1D 0F", h("03 02 05 A0"), True)))),
        "binary-name-values.der": certificate(
            [], name(atv(CN, 0x13, b"x"), atv("55 04 2D", 0x03, h("00 41 00 FF")), atv(CN, 0x04, h("00 00")))),
    }


def crl_seeds():
    next_update = tlv(0x17, b"200201000000Z")
    revoked = seq(seq(h("02 01 2A"), tlv(0x17, b"200101000000Z")))
    exts = tlv(0xA0, seq(extension("55 1D 14", h("02 01 07"))))
    idp = tlv(0xA0, seq(extension(IDP, seq(tlv(0xA0, tlv(0xA0, URI_WITH_ZERO))), True)))
    return {
        "extensions-before-entries.der": crl(next_update + exts + revoked),
        "extensions-before-entries-no-next-update.der": crl(exts + revoked),
        "two-entry-lists.der": crl(next_update + revoked + revoked + exts),
        "element-after-extensions.der": crl(next_update + revoked + exts + h("05 00")),
        "idp-uri-zero-octet.der": crl(next_update + revoked + idp),
    }


def name_seeds():
    return {
        "bit-string-value.der": name(atv("55 04 2D", 0x03, h("00 41 00 FF"))),
        "octet-string-zero-octets.der": name(atv(CN, 0x04, h("00 AB 00")), atv(CN, 0x13, b"y")),
    }


def main():
    for folder, seeds in (("cert", cert_seeds()), ("crl", crl_seeds()), ("name_decode", name_seeds())):
        for file, der in seeds.items():
            with open(os.path.join(HERE, folder, file), "wb") as out:
                out.write(der)


if __name__ == "__main__":
    main()
