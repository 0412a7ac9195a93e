#!/usr/bin/env bash
# Provisions a fresh demo tree and walks the main road through the library against it.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
demo=$build/demo
admin=$build/bin/kvr-admin

rm -rf "$demo"
mkdir -p "$demo"
umask 077
export KVR_TREE_DB=$demo/tree.db
export KVR_VOLUME_ROOT=$demo/volumes

# No built-in password: take the caller's, or make one for this demo tree only.
if [[ -z "${DEMO_ADMIN_PASSWORD:-}" ]]; then
  DEMO_ADMIN_PASSWORD=$(openssl rand -hex 16)
fi
export DEMO_ADMIN_PASSWORD
printf '%s' "$DEMO_ADMIN_PASSWORD" >"$demo/admin.password"

echo "== provisioning the demo tree ACME in $KVR_TREE_DB"
# provision FOLDER: the tree of KVR_TREE_DB; its demo user's password goes to
# FOLDER/demo-user.password, so that each tree keeps the password of its own demo user.
provision() {
"$admin" init ACME
"$admin" add-org ACME
"$admin" add-container O=ACME PKI
"$admin" add-server O=ACME SRV1
"$admin" add-address CN=SRV1.O=ACME 10.1.2.3 --port 524 --cost 10 --dns srv1.acme.test --dns pki.acme.test
"$admin" add-address CN=SRV1.O=ACME 10.1.2.4 --port 524 --cost 20 --dns srv1-b.acme.test
"$admin" local-server CN=SRV1.O=ACME
"$admin" add-replica O=ACME CN=SRV1.O=ACME 0
"$admin" add-user O=ACME admin --password-env DEMO_ADMIN_PASSWORD
# The demo user logs in itself to export its key; its password too is made for this tree.
DEMO_USER_PASSWORD=$(openssl rand -hex 16)
export DEMO_USER_PASSWORD
printf '%s' "$DEMO_USER_PASSWORD" >"$1/demo-user.password"
"$admin" add-user O=ACME demo-user --password-env DEMO_USER_PASSWORD
# It reads the replicas (to find its key-generation server), its own certificates and the CA's.
"$admin" grant O=ACME Replica CN=demo-user.O=ACME 2
"$admin" grant CN=demo-user.O=ACME "[All Attributes Rights]" CN=demo-user.O=ACME 2
"$admin" grant O=ACME "[Entry Rights]" CN=admin.O=ACME 16
"$admin" grant O=ACME "[All Attributes Rights]" CN=admin.O=ACME 32
"$admin" add-security CN=admin.O=ACME CN=SRV1.O=ACME
"$admin" grant CN=Security "[All Attributes Rights]" CN=demo-user.O=ACME 2
"$admin" add-entry O=ACME CN=SYS Volume
}
provision "$demo"

echo "== the tree"
"$admin" dump

# A certificate request for the CA leg to have issued.
openssl req -new -newkey rsa:2048 -nodes -keyout "$demo/request-key.pem" -subj "/CN=www.acme.test/O=ACME" \
  -outform DER -out "$demo/request.der" 2>/dev/null
# And one for the revocation leg to have issued and revoked.
openssl req -new -newkey rsa:2048 -nodes -keyout "$demo/revoke-request-key.pem" -subj "/CN=old.acme.test/O=ACME" \
  -outform DER -out "$demo/revoke-request.der" 2>/dev/null

for step in "$build"/bin/demo-*; do
  [[ -x "$step" ]] || continue
  echo "== $(basename "$step")"
  "$step" ACME CN=admin.O=ACME "$demo/admin.password" CN=SRV1.O=ACME
done

# The Java walk-through, on a tree of its own made the same way, when the build has Java.
if [[ -x "$build/java/demo-java" ]]; then
  echo "== the Java walk-through, in $demo/java"
  mkdir -p "$demo/java"
  cp "$demo/admin.password" "$demo/java/admin.password"
  (
    export KVR_TREE_DB=$demo/java/tree.db KVR_VOLUME_ROOT=$demo/java/volumes
    provision "$demo/java" >/dev/null
    "$build/java/demo-java" ACME CN=admin.O=ACME "$demo/java/admin.password" CN=SRV1.O=ACME
  )
fi

# The first steps of the README's "Using the library", built with its commands: a C program
# and, with Java, a Java program, each logging in to its tree as that tree's demo user and
# printing the CA.
src=$(cd "$(dirname "$0")/.." && pwd)
steps=$build/first-steps
mkdir -p "$steps"
echo "== first steps from C (examples/first-steps/print_ca.c), as the demo user"
cc -std=c11 -Wall -Wextra -I"$src/include" -I"$src/src" -I"$src/platform/vriqt/include" -I"$build/generated" \
  "$src/examples/first-steps/print_ca.c" "$build/lib/libvriq_static.a" -L"$build/lib" \
  -lvriqt -lqxr2 -lbrl -lldap -lstdc++ -ldl -lpthread -Wl,-rpath,"$build/lib" -o "$steps/print-ca"
"$steps/print-ca" ACME CN=demo-user.O=ACME "$demo/demo-user.password"

if [[ -x "$build/java/demo-java" ]]; then
  echo "== first steps from Java (examples/first-steps/PrintCA.java), as the demo user of $demo/java"
  javac -cp "$build/java/vriq.jar" -d "$steps" "$src/examples/first-steps/PrintCA.java"
  KVR_TREE_DB=$demo/java/tree.db java -Xcheck:jni -Djava.library.path="$build/lib" \
    -cp "$build/java/vriq.jar:$steps" PrintCA ACME CN=demo-user.O=ACME "$demo/java/demo-user.password"
fi

echo
echo "demo tree: $KVR_TREE_DB (administrator CN=admin.O=ACME, password in $demo/admin.password)"
