#!/usr/bin/env python3
"""Writes the OCSP request fuzzer's seeds from PKITS certificates: one option byte, a
length-prefixed requestor name, then length-prefixed certificates (lengths big-endian)."""
import os
import struct
import sys

VECTORS = "/usr/lib/python3/dist-packages/cryptography_vectors/x509"
PKITS = VECTORS + "/PKITS_data/certs"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../data/fuzz/ocsp_request")


def field(data):
    return struct.pack(">H", len(data)) + data


def cert(name):
    with open(os.path.join(PKITS, name), "rb") as f:
        return f.read()


def pem_cert(path):
    """The DER of a PEM certificate file."""
    import base64
    with open(path) as f:
        text = f.read()
    body = text.split("-----BEGIN CERTIFICATE-----")[1].split("-----END CERTIFICATE-----")[0]
    return base64.b64decode("".join(body.split()))


def main():
    os.makedirs(OUT, exist_ok=True)
    chain = [cert("ValidCertificatePathTest1EE.crt"), cert("GoodCACert.crt"), cert("TrustAnchorRootCertificate.crt")]
    seeds = {
        "three_unsigned": (0x00, b"", chain),
        "first_only": (0x01, b"", chain[:2]),
        "utf8_requestor": (0x02 | 0x08 | 0x40, ".CN=Pr\u00fcfer.O=Example".encode(), chain[:2]),
        "signed_with_signer": (0x02 | 0x04 | 0x10 | 0x80, b"", chain),
        "service_locator": (0x02 | 0x04 | 0x20, b"", [pem_cert(VECTORS + "/custom/aia_ocsp.pem")] + chain[1:2]),
        "bad_name": (0x02 | 0x08 | 0x40, b"CN=no leading dot", chain[:1]),
    }
    for name, (options, requestor, certs) in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bytes([options]) + field(requestor) + b"".join(field(c) for c in certs))


if __name__ == "__main__":
    sys.exit(main())
