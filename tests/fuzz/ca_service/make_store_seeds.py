#!/usr/bin/env python3
"""Writes the seeds of store_certificates_request_fuzzer: Store Certificates requests as the
library sends them (tests/data/fuzz/store_certificates_request/)."""
import os
import struct

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "fuzz",
                   "store_certificates_request")


class W:
    def __init__(self):
        self.b = bytearray()

    def u32(self, *vs):
        for v in vs:
            self.b += struct.pack("<I", v)
        return self

    def pad(self):
        while len(self.b) % 4:
            self.b.append(0)
        return self

    def text(self, s):
        self.b += struct.pack("<H", len(s)) + s.encode("utf-16-le") + b"\0\0"
        return self

    def entry(self, der, pad=True):
        self.u32(len(der))
        self.b += der
        return self.pad() if pad else self


def fake_der(n):
    return bytes([0x30, 0x81, n - 3]) + bytes(range(n - 3))


def head(version, dn, count, root):
    return W().u32(version, 0x100).text(dn).pad().u32(count, root)


seeds = {
    "empty": b"",
    # Leading certificate, then a chain block that ends unpadded.
    "chain_block": head(0, "CN=web - SRV1.OU=Servers.O=ACME", 3, 2).entry(fake_der(37))
    .entry(fake_der(41)).entry(fake_der(43), pad=False).b,
    # No leading certificate, one further.
    "further_only": head(0, "web - CN=SRV1.OU=Servers.O=ACME", 2, 1).entry(b"").entry(fake_der(50)).b,
    # Version 1 with an extra name.
    "extra_name": head(1, "CN=a\\.b - SRV1.O=ACME", 2, 1).entry(fake_der(33)).entry(fake_der(35))
    .pad().text("extra").b,
}

os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes(data))
