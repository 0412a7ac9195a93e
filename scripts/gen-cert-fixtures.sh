#!/usr/bin/env bash
# Writes the generated certificate fixtures (DER, *.der) to tests/data/x509/ or to the
# folder given: every extension type the decoder knows, several key types, string types,
# signature digests and time forms. Keys are throw-away and are not kept.
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")/.." && pwd)/tests/data/x509}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl genrsa -out ca.key 2048 2>/dev/null
openssl req -new -x509 -key ca.key -subj "/C=US/O=Fixture Root/CN=Fixture Root CA" -days 3650 \
  -set_serial 1 -sha256 -out ca.pem 2>/dev/null

cat > ext.cnf <<'CNF'
[ all_extensions ]
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always,issuer:always
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment, dataEncipherment, keyAgreement, keyCertSign, cRLSign, encipherOnly, decipherOnly
basicConstraints = critical, CA:TRUE, pathlen:3
subjectAltName = @alt
issuerAltName = email:issuer@example.com, URI:http://issuer.example.com/, DNS:issuer.example.com
extendedKeyUsage = anyExtendedKeyUsage, serverAuth, clientAuth, codeSigning, emailProtection, timeStamping, OCSPSigning, 1.3.6.1.4.1.311.10.3.4
authorityInfoAccess = OCSP;URI:http://ocsp.example.com/, caIssuers;URI:http://ca.example.com/ca.crt, 1.3.6.1.5.5.7.48.5;DNS:repo.example.com
certificatePolicies = 2.5.29.32.0, 1.2.3.4, @policy_sect
crlDistributionPoints = URI:http://crl.example.com/a.crl
nameConstraints = permitted;DNS:example.com, excluded;IP:10.0.0.0/255.0.0.0
policyConstraints = requireExplicitPolicy:1, inhibitPolicyMapping:2
inhibitAnyPolicy = 1
policyMappings = 1.2.3.4:1.2.3.5
noCheck = ignored
2.5.29.16 = DER:3022800f32303236303130313030303030305a810f32303330303130313030303030305a
2.5.29.9 = DER:3011300f06035504343108060603550403
2.5.29.46 = DER:30243022a020a01e861c687474703a2f2f63726c2e6578616d706c652e636f6d2f642e63726c
2.16.840.1.555555.1.9.4.1 = DER:3003020101
2.5.29.20 = DER:020105
2.5.29.21 = DER:0a0101
2.5.29.23 = DER:06072a8648ce380201
2.5.29.24 = DER:180f32303236303130313030303030305a
2.5.29.27 = DER:020104
2.5.29.28 = DER:3000
2.5.29.29 = DER:3010a40e300c310a30080603550403130178
1.2.3.4.5.6.7 = critical, DER:0400
[ alt ]
email.1 = a@example.com
DNS.1 = www.example.com
DNS.2 = *.example.org
URI.1 = https://example.com/path
IP.1 = 192.168.1.10
IP.2 = 2001:db8::1
dirName.1 = dir_sect
RID.1 = 1.2.3.4.5
otherName.1 = 1.3.6.1.4.1.311.20.2.3;UTF8:user@example.com
[ policy_sect ]
policyIdentifier = 1.3.6.1.4.1.99999.1
CPS.1 = "http://cps.example.com/cps"
userNotice.1 = @notice_sect
userNotice.2 = @notice_only_text
[ notice_sect ]
explicitText = "UTF8:Explicit caf@E9@ text"
organization = "Example Organisation"
noticeNumbers = 1, 2, 300
[ notice_only_text ]
explicitText = "Only text"
[ dir_sect ]
C = DE
O = Dir Org
CN = Dir Name
[ leaf ]
basicConstraints = CA:FALSE
keyUsage = digitalSignature
subjectAltName = IP:10.0.0.1, IP:0:0:0:0:0:0:0:1
[ bad_san ]
subjectAltName = DER:3003890100
[ empty_bc ]
basicConstraints = DER:3000
keyUsage = DER:03030780 00
[ unused_ku ]
keyUsage = DER:030307ff80
CNF
sed -i 's/DER:03030780 00/DER:0303078000/' ext.cnf
sed -i "s/@E9@/$(printf '\xc3\xa9')/" ext.cnf

sign() {  # name subject extension-section key [extra x509 args...]
  local name=$1 subj=$2 section=$3 key=$4
  shift 4
  openssl req -new -key "$key" -subj "$subj" -out "$name.csr" 2>/dev/null
  openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -set_serial "0x$(openssl rand -hex 8)" \
    -days 825 -extfile ext.cnf -extensions "$section" -outform DER -out "$out/$name.der" "$@" 2>/dev/null
}

openssl genrsa -out rsa.key 2048 2>/dev/null
openssl genrsa -out rsa1025.key 1025 2>/dev/null
openssl ecparam -name prime256v1 -genkey -noout -out ec.key
openssl dsaparam -genkey -out dsa.key 2048 2>/dev/null
openssl genpkey -algorithm ed25519 -out ed.key 2>/dev/null

sign all-extensions "/C=US/ST=California/L=Springfield/O=Example Org/OU=Unit One/CN=all.example.com/emailAddress=admin@example.com" all_extensions rsa.key -sha256
sign sha1-leaf "/CN=sha1 leaf/serialNumber=12345/title=Dr/givenName=Ann/DC=example/DC=com" leaf rsa1025.key -sha1
sign md5-leaf "/CN=md5 leaf" leaf rsa.key -md5
sign ec-leaf "/O=EC Org/CN=ec leaf" leaf ec.key -sha384
sign dsa-leaf "/CN=dsa leaf" leaf dsa.key -sha256
sign ed-leaf "/CN=ed25519 leaf" leaf ed.key -sha512
sign bad-san "/CN=bad san" bad_san rsa.key -sha256
sign empty-bc "/CN=empty bc" empty_bc rsa.key -sha256
sign unused-ku "/CN=unused ku" unused_ku rsa.key -sha256

# Names in UTF8String, BMPString, T61String and multi-valued RDNs.
mask() { printf '[req]\ndistinguished_name=dn\nstring_mask=%s\n[dn]\n' "$1" >"mask-$1.cnf"; echo "mask-$1.cnf"; }
selfsigned() {  # name subject string-mask serial
  openssl req -new -x509 -key rsa.key -utf8 -subj "$2" -days 10 -set_serial "$4" -multivalue-rdn \
    -config "$(mask "$3")" -outform DER -out "$out/$1.der" 2>/dev/null
}
selfsigned utf8-names $'/C=DE/O=M\xc3\xbcnchen \xe2\x82\xac GmbH/CN=caf\xc3\xa9+OU=multi' utf8only 7
selfsigned bmp-names $'/CN=\xe4\xb8\xad\xe6\x96\x87/O=bmp \xc3\xa9' pkix 8
selfsigned t61-names $'/CN=caf\xc3\xa9/O=Acme@example' nombstr 9

# A version 1 certificate and one valid past 2050 (GeneralizedTime).
openssl x509 -req -in md5-leaf.csr -CA ca.pem -CAkey ca.key -set_serial 2 -days 30 -outform DER \
  -out "$out/v1.der" 2>/dev/null
openssl x509 -req -in md5-leaf.csr -CA ca.pem -CAkey ca.key -set_serial 3 -not_before 20240101000000Z \
  -not_after 20991231235959Z -outform DER -out "$out/after-2050.der" 2>/dev/null || \
openssl x509 -req -in md5-leaf.csr -CA ca.pem -CAkey ca.key -set_serial 3 -days 30000 -outform DER \
  -out "$out/after-2050.der" 2>/dev/null

openssl x509 -in ca.pem -outform DER -out "$out/fixture-root.der"
ls "$out"
