#!/usr/bin/env python3
"""Writes the seeds of the pki_request fuzz targets: requests of each verb as senders
write them (tests/data/fuzz/pki_request_verbN/)."""
import os
import struct
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "fuzz")


class W:
    def __init__(self):
        self.b = bytearray()

    def u32(self, *vs):
        for v in vs:
            self.b += struct.pack("<I", v)
        return self

    def u16(self, v):
        self.b += struct.pack("<H", v)
        return self

    def pad(self):
        while len(self.b) % 4:
            self.b.append(0)
        return self

    def text(self, s):
        self.u16(len(s))
        for c in s:
            self.u16(ord(c))
        return self.u16(0)

    def record(self, flags, value=b""):
        self.u32(flags, len(value))
        self.b += value
        return self.pad()


def alt_names():
    other = bytes.fromhex("a00b06032a0304a0040c026869")  # otherName 1.2.3.4, UTF8String "hi"
    block = bytearray(struct.pack("<H", 5))
    block += struct.pack("<HH", 2, 6) + "a.b".encode("utf-16-le")
    block += struct.pack("<HH", 7, 4) + bytes([10, 1, 2, 3])
    block += struct.pack("<HH", 8, 5) + bytes([0x2A, 3, 4, 5, 6]) + b"\0"
    directory = ".CN=x.O=y".encode("utf-16-le")
    block += struct.pack("<HH", 4, len(directory)) + directory
    block += struct.pack("<HH", 0, len(other)) + other + (b"\0" if len(other) % 2 else b"")
    return bytes(block)


EKU = bytes.fromhex("30130603551d25040c300a06082b06010505070301")


def tail(w, subject, with_list, alt=True):
    w.text(subject).pad()
    w.record(0, bytes([0x00, 0x06])).record(0x100).record(0, alt_names() if alt else b"").record(0x400)
    if with_list:
        w.u32(1).record(0, EKU)


def verb2():
    out = {}
    for version in (1, 2, 3):
        w = W().u32(version, 1, 2048, 0, 0, 8, 0, 1700000000, 2000000000)
        tail(w, ".CN=OrgCA.O=ACME.T=ACME", version == 3)
        w.text("OrgCA")
        if version >= 2:
            w.text("CN=SRV1.O=ACME.T=ACME")
        out["version_%d" % version] = bytes(w.b)
    return out


def verb3():
    out = {}
    for version, pad in ((2, False), (3, False), (3, True), (4, True)):
        w = W().u32(version, 1, 2048, 1, 7, 0x1114, 4, 0, 1700000000, 1800000000)
        tail(w, ".CN=srv1.O=ACME", version == 4)
        w.text("").text("IP AG 10\\.1\\.2\\.3")
        if pad:
            w.pad()
        if version >= 3:
            w.text("CN=SRV1.O=ACME.T=ACME")
        out["version_%d%s" % (version, "_padded" if pad else "")] = bytes(w.b)
    return out


def verb4():
    out = {}
    csr = bytes.fromhex("3081a130") + bytes(range(7))  # any bytes: the reader does not decode them
    for version in (1, 2):
        w = W().u32(version, len(csr))
        w.b += csr
        second = "CN=SRV1".encode("utf-16-le")
        w.pad().u32(len(second))
        w.b += second
        w.pad().u32(0)
        w.u32(4, 0, 1700000000, 1800000000)
        tail(w, "CN=web.O=ACME", version == 2)
        w.text("")
        out["version_%d" % version] = bytes(w.b)
    return out


def main():
    for verb, seeds in ((2, verb2()), (3, verb3()), (4, verb4())):
        folder = os.path.join(root, "pki_request_verb%d" % verb)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
