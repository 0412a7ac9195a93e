#!/usr/bin/env bash
# Keys and certificates of the PFX tests: a root CA, an intermediate CA under it, a leaf
# under the intermediate with a subject key identifier and one without (same key), and
# another leaf for mismatches. Each as .key (PEM), .p8 (PKCS#8 DER), .pem and .der.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
o() { openssl "$@" 2>/dev/null; }
printf 'basicConstraints=critical,CA:TRUE\nsubjectKeyIdentifier=hash\n' > "$work/ca.ext"
printf 'basicConstraints=CA:FALSE\nsubjectKeyIdentifier=hash\n' > "$work/leaf.ext"
printf 'basicConstraints=CA:FALSE\nsubjectKeyIdentifier=none\nauthorityKeyIdentifier=none\n' > "$work/noski.ext"
for k in root inter leaf other; do
  o genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$k.key"
  o pkcs8 -topk8 -nocrypt -outform DER -in "$k.key" -out "$k.p8"
done
o req -x509 -new -key root.key -subj "/O=PFX Test/CN=PFX Root" -days 7300 -out root.pem
sign() {  # name key subject issuer extensions serial
  o req -new -key "$2.key" -subj "$3" -out "$work/$1.csr"
  o x509 -req -in "$work/$1.csr" -CA "$4.pem" -CAkey "$4.key" -set_serial "$6" -days 7300 -extfile "$work/$5" -out "$1.pem"
}
sign inter inter "/O=PFX Test/CN=PFX Intermediate" root ca.ext 2
sign leaf leaf "/O=PFX Test/CN=PFX Leaf" inter leaf.ext 3
sign noski leaf "/O=PFX Test/CN=PFX Leaf Plain" inter noski.ext 4
sign other other "/O=PFX Test/CN=PFX Other" inter leaf.ext 5
for c in root inter leaf noski other; do o x509 -in "$c.pem" -outform DER -out "$c.der"; done
