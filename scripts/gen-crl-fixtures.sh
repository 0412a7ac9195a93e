#!/usr/bin/env bash
# Writes the generated CRL fixtures (DER, *.der) to tests/data/crl/ or to the folder given,
# made with `openssl ca -gencrl`: every entry extension openssl can write (reason codes,
# invalidity dates, hold instructions), the CRL extensions (CRL number, authority key
# identifier, issuer alternative names, issuing distribution points of both name kinds
# with all their flags, delta CRL indicator, freshest CRL, an unknown one), version 1 and
# 2, several signature digests. Keys are throw-away and are not kept.
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")/.." && pwd)/tests/data/crl}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl genrsa -out ca.key 2048 2>/dev/null
openssl req -new -x509 -key ca.key -subj "/C=US/ST=Texas/O=Fixture CRL Issuer/OU=Revocation/CN=Fixture CRL CA" \
  -days 3650 -set_serial 1 -sha256 -out ca.pem 2>/dev/null

cat > ca.cnf <<'CNF'
[ ca ]
default_ca = fixture
[ fixture ]
dir = .
database = $dir/index.txt
crlnumber = $dir/crlnumber
certificate = $dir/ca.pem
private_key = $dir/ca.key
default_md = sha256
default_crl_days = 30
new_certs_dir = $dir/certs
policy = anything
[ anything ]
commonName = supplied
[ full_exts ]
authorityKeyIdentifier = keyid:always, issuer:always
issuerAltName = email:crl@example.com, URI:http://crl.example.com/, DNS:crl.example.com
issuingDistributionPoint = critical, @idp_full
freshestCRL = URI:http://crl.example.com/delta.crl
1.2.3.4.5.6.7 = DER:0403414243
[ idp_full ]
fullname = URI:http://crl.example.com/full.crl, DNS:crl.example.com
onlyuser = TRUE
onlysomereasons = keyCompromise, CACompromise, superseded
[ delta_exts ]
2.5.29.27 = critical, DER:020104
issuingDistributionPoint = critical, @idp_relative
[ idp_relative ]
relativename = rdn
onlyCA = TRUE
indirectCRL = TRUE
[ rdn ]
CN = Partition 7
[ aa_exts ]
issuingDistributionPoint = critical, @idp_aa
[ idp_aa ]
fullname = dirName:idp_dir
onlyAA = TRUE
[ idp_dir ]
O = Fixture
CN = Attribute Authorities
CNF

# new_ca DIR: a fresh database for one CRL.
new_ca() {
  rm -rf db && mkdir -p db/certs && cp ca.cnf ca.key ca.pem db/
  : > db/index.txt
  echo 1000 > db/crlnumber
}

# leaf SERIAL: a certificate of the fixture CA with that serial (hex), in db/SERIAL.pem.
leaf() {
  openssl req -new -newkey rsa:1024 -nodes -keyout /dev/null -subj "/CN=leaf $1" -out db/$1.csr 2>/dev/null
  openssl x509 -req -in db/$1.csr -CA ca.pem -CAkey ca.key -set_serial "0x$1" -days 30 -out db/$1.pem 2>/dev/null
}

revoke() {  # SERIAL [ca revoke options...]
  local serial=$1
  shift
  leaf "$serial"
  (cd db && openssl ca -config ca.cnf -revoke "$serial.pem" "$@" 2>/dev/null >/dev/null)
}

gencrl() {  # NAME [ca gencrl options...]
  local name=$1
  shift
  (cd db && openssl ca -config ca.cnf -gencrl -out crl.pem "$@" 2>/dev/null)
  openssl crl -in db/crl.pem -outform DER -out "$out/$name.der"
}

# Every reason openssl writes, with invalidity dates and hold instructions, and an entry
# without extensions; all CRL extensions of a full CRL.
new_ca
revoke 01
revoke 02 -crl_reason unspecified
revoke 03 -crl_compromise 20230102030405Z
revoke 04 -crl_CA_compromise 20220304050607Z
revoke 05 -crl_reason affiliationChanged
revoke 06 -crl_reason superseded
revoke 07 -crl_reason cessationOfOperation
revoke 08 -crl_hold holdInstructionReject
revoke 09 -crl_hold holdInstructionCallIssuer
revoke 7FFFFFFFFFFFFFFFFF0A -crl_reason keyCompromise
gencrl full -crlexts full_exts

# A delta CRL with a relative-name distribution point, for CA certificates only.
new_ca
revoke 11 -crl_reason superseded
revoke 12 -crl_compromise 20240229235959Z
gencrl delta -crlexts delta_exts -crlhours 6

# Attribute authorities only (a flag the decoder does not report) with a directory name.
new_ca
gencrl attribute-authorities -crlexts aa_exts

# Version 1: no CRL extensions and no CRL number; sha1 and md5 signatures.
new_ca
rm db/crlnumber
sed -i 's/^crlnumber/#crlnumber/' db/ca.cnf
revoke 21
revoke 22
revoke 23
gencrl v1-sha1 -md sha1
gencrl v1-md5 -md md5

# Version 2 with a CRL number only and no entries.
new_ca
gencrl empty -md sha384
