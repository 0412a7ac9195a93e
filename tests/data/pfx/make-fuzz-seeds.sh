#!/usr/bin/env bash
# Seeds of the PFX loader's fuzz target (password "fuzz"): a user key with its certificate
# and a two-certificate chain, plain and with the legacy algorithms; a CA key with its
# self-signed certificate; a key alone. Small keys keep the seeds small.
set -euo pipefail
cd "$(dirname "$0")/../fuzz/pfx_load"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
o() { openssl "$@" 2>/dev/null; }
for k in root inter leaf; do o genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$work/$k.key"; done
printf 'basicConstraints=critical,CA:TRUE\n' > "$work/ca.ext"
o req -x509 -new -key "$work/root.key" -subj "/CN=Fuzz Root" -days 3650 -out "$work/root.pem"
o req -new -key "$work/inter.key" -subj "/CN=Fuzz Inter" -out "$work/inter.csr"
o x509 -req -in "$work/inter.csr" -CA "$work/root.pem" -CAkey "$work/root.key" -set_serial 2 -days 3650 \
  -extfile "$work/ca.ext" -out "$work/inter.pem"
o req -new -key "$work/leaf.key" -subj "/CN=Fuzz Leaf" -out "$work/leaf.csr"
o x509 -req -in "$work/leaf.csr" -CA "$work/inter.pem" -CAkey "$work/inter.key" -set_serial 3 -days 3650 \
  -out "$work/leaf.pem"
cat "$work/inter.pem" "$work/root.pem" > "$work/chain.pem"
e() { o pkcs12 -export -passout pass:fuzz "$@"; }
e -keypbe NONE -certpbe NONE -inkey "$work/leaf.key" -in "$work/leaf.pem" -certfile "$work/chain.pem" -out user_plain.p12
e -legacy -inkey "$work/leaf.key" -in "$work/leaf.pem" -certfile "$work/chain.pem" -out user_legacy.p12
e -keypbe NONE -certpbe NONE -inkey "$work/root.key" -in "$work/root.pem" -out ca_plain.p12
e -keypbe NONE -nocerts -inkey "$work/leaf.key" -out key_alone.p12
