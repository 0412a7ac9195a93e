#!/usr/bin/env bash
# Writes the certificate-list fixtures into this folder: a three-level chain (root,
# intermediate, leaf) and an unrelated self-signed certificate (DER), the bag that
# `openssl crl2pkcs7 -nocrl` makes of the chain (DER), the same certificates in a BER bag
# of indefinite lengths, and the fuzz seeds of tests/data/fuzz/pkcs7 and
# tests/data/fuzz/netscape. Keys are throw-away and are not kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seeds=$here/../fuzz/pkcs7
nsseeds=$here/../fuzz/netscape
mkdir -p "$seeds" "$nsseeds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > ext.cnf <<'CNF'
[ ca ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ leaf ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
subjectAltName = DNS:chain-leaf.example.com
CNF

for k in root intermediate leaf unrelated; do openssl genrsa -out $k.key 2048 2>/dev/null; done
openssl req -new -x509 -key root.key -subj "/C=US/O=Chain Fixtures/CN=Chain Root" -days 7300 \
  -set_serial 1 -extensions ca -config ext.cnf -out root.pem 2>/dev/null
openssl req -new -x509 -key unrelated.key -subj "/O=Elsewhere/CN=Unrelated Root" -days 7300 \
  -set_serial 9 -extensions ca -config ext.cnf -out unrelated.pem 2>/dev/null
openssl req -new -key intermediate.key -subj "/C=US/O=Chain Fixtures/CN=Chain Intermediate" \
  -out intermediate.csr 2>/dev/null
openssl x509 -req -in intermediate.csr -CA root.pem -CAkey root.key -set_serial 2 -days 3650 \
  -extfile ext.cnf -extensions ca -out intermediate.pem 2>/dev/null
openssl req -new -key leaf.key -subj "/C=US/O=Chain Fixtures/CN=chain-leaf.example.com" \
  -out leaf.csr 2>/dev/null
openssl x509 -req -in leaf.csr -CA intermediate.pem -CAkey intermediate.key -set_serial 3 \
  -days 825 -extfile ext.cnf -extensions leaf -out leaf.pem 2>/dev/null
openssl verify -CAfile root.pem -untrusted intermediate.pem leaf.pem >/dev/null

for c in root intermediate leaf unrelated; do openssl x509 -in $c.pem -outform DER -out "$here/$c.der"; done
# Bag order: root, intermediate, leaf.
cat root.pem intermediate.pem leaf.pem > chain.pem
openssl crl2pkcs7 -nocrl -certfile chain.pem -outform DER -out "$here/chain-der.p7b"

python3 - "$here" "$seeds" "$nsseeds" <<'PY'
import sys, pathlib
here, seeds, nsseeds = (pathlib.Path(p) for p in sys.argv[1:4])

def tlv(tag, body):
    n = len(body)
    if n < 0x80:
        head = bytes([n])
    else:
        ln = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([0x80 | len(ln)]) + ln
    return bytes([tag]) + head + body

def indef(tag, body):
    return bytes([tag, 0x80]) + body + b"\x00\x00"

certs = [(here / f"{n}.der").read_bytes() for n in ("root", "intermediate", "leaf")]
signed_data = bytes.fromhex("06092A864886F70D010702")
data = bytes.fromhex("06092A864886F70D010701")
# ContentInfo, SignedData and the certificates field all in indefinite form.
ber = indef(0x30, signed_data + indef(0xA0, indef(0x30,
      tlv(0x02, b"\x01") + tlv(0x31, b"") + indef(0x30, data) +
      indef(0xA0, b"".join(certs)) + tlv(0x31, b""))))
(here / "chain-ber.p7b").write_bytes(ber)

(seeds / "chain-der.p7b").write_bytes((here / "chain-der.p7b").read_bytes())
(seeds / "chain-ber.p7b").write_bytes(ber)
(seeds / "leaf.der").write_bytes(certs[2])

netscape = bytes.fromhex("06096086480186F8420205")
seq = tlv(0x30, netscape + tlv(0xA0, tlv(0x30, certs[2] + certs[1] + certs[0])))
(nsseeds / "chain.der").write_bytes(seq)
(nsseeds / "no-certificates.der").write_bytes(tlv(0x30, netscape))
(nsseeds / "indefinite.der").write_bytes(indef(0x30, netscape + indef(0xA0, indef(0x30, certs[2]))))
PY
echo "fixtures written to $here"
