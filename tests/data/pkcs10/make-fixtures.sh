#!/usr/bin/env bash
# Writes the PKCS#10 request fixtures (DER) into this folder and the fuzz seeds of
# tests/data/fuzz/pkcs10. Keys are throw-away and are not kept.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seeds=$here/../fuzz/pkcs10
mkdir -p "$seeds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl genrsa -out rsa2048.key 2048 2>/dev/null
openssl genrsa -out rsa1024.key 1024 2>/dev/null
openssl genrsa -3 -out rsa3072.key 3072 2>/dev/null
openssl ecparam -name prime256v1 -genkey -noout -out ec.key 2>/dev/null

subject="/C=US/ST=Utah/L=Provo/O=Request Fixtures/OU=Unit Tests/CN=req.example.com/emailAddress=ops@example.com"
req() { openssl req -new -outform DER "$@" 2>/dev/null; }
req -sha1 -key rsa2048.key -subj "$subject" -out "$here/sha1-rsa2048.der"
req -md5 -key rsa1024.key -subj "/O=Request Fixtures/CN=md5 request" -out "$here/md5-rsa1024.der"
req -sha1 -key rsa3072.key -subj "/CN=exponent three/O=Request Fixtures" \
  -addext "subjectAltName=DNS:req.example.com,DNS:www.req.example.com" \
  -addext "keyUsage=digitalSignature" -out "$here/sha1-rsa3072-e3-extensions.der"
req -sha1 -utf8 -key rsa2048.key -subj "/O=Caf$(printf '\xc3\xa9') Fixtures/CN=$(printf '\xe4\xb8\xad') request" \
  -out "$here/sha1-utf8-subject.der"
# The default digest: SHA-256 under its PKCS#1 identifier.
req -key rsa2048.key -subj "/CN=default digest" -out "$here/sha256-default.der"
req -sha1 -key ec.key -subj "/O=Request Fixtures/CN=ec request" -out "$here/sha1-ec.der"

cp "$here/sha1-rsa2048.der" "$here/md5-rsa1024.der" "$here/sha1-rsa3072-e3-extensions.der" \
  "$here/sha1-ec.der" "$here/sha256-default.der" "$seeds/"
echo "fixtures written to $here"
