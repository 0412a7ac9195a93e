#!/usr/bin/env python3
"""Writes the seed inputs of vqp93_fuzzer into tests/data/fuzz/vqp93."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "data", "fuzz", "vqp93")


def record(packet, flags=0):
    return struct.pack("<BH", flags, len(packet)) + packet


def header(verb, payload_size, room=65536):
    return struct.pack("<BIIIIIIII", 2, 0xFFFFFFFF, 514, 20 + payload_size, 0, 0, 0, verb, room)


def ping(option, mask):
    return struct.pack("<BII", 1, option, mask)


def cont(data=b""):
    return b"\x02\0\0\0\0" + data  # the handle is filled in by flag 1


seeds = {
    "ping_full": record(ping(1, 0x9EF)) + record(ping(0, 2)),
    "verb14": record(header(14, 4) + struct.pack("<I", 0)),
    "split_1000": record(header(200, 1000) + bytes(489)) + record(cont(bytes(511)), 1)
    + record(cont(), 1),
    "reply_5000": record(header(201, 4) + struct.pack("<I", 1250))
    + b"".join(record(cont(), 1) for _ in range(10)),
    "close_midway": record(header(200, 1000) + bytes(489)) + record(cont(bytes(511)), 3),
}
os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
