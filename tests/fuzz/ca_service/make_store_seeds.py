#!/usr/bin/env python3
"""Writes the seeds of store_certificates_request_fuzzer: Store Certificates requests as the
library sends them (tests/data/fuzz/store_certificates_request/)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_seeds import W  # noqa: E402

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "fuzz",
                   "store_certificates_request")


def entry(w, der, pad=True):
    w.u32(len(der))
    w.b += der
    return w.pad() if pad else w


def fake_der(n):
    return bytes([0x30, 0x81, n - 3]) + bytes(range(n - 3))


def head(version, dn, count, root):
    return W().u32(version, 0x100).text(dn).pad().u32(count, root)


def chain_block():
    w = head(0, "CN=web - SRV1.OU=Servers.O=ACME", 3, 2)
    for der in (fake_der(37), fake_der(41)):
        entry(w, der)
    return entry(w, fake_der(43), pad=False).b  # a chain block ends unpadded


def further_only():
    w = head(0, "web - CN=SRV1.OU=Servers.O=ACME", 2, 1)
    entry(w, b"")
    return entry(w, fake_der(50)).b


def extra_name(name):
    w = head(1, "CN=a\\.b - SRV1.O=ACME", 2, 1)
    entry(w, fake_der(33))
    entry(w, fake_der(35))
    return w.pad().text(name).b


def main():
    seeds = {"empty": b"", "chain_block": chain_block(), "further_only": further_only(),
             "extra_name": extra_name("extra")}
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes(data))


if __name__ == "__main__":
    main()
