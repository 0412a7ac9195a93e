#!/usr/bin/env bash
# What libvriq.so exports, whole: its build marker, the three handle-level functions meant
# for other programs and, when the Java classes are built, one function per native method
# that javap lists on VRIQAPI; nothing else. Without javap no native may be exported.
#   library_exports.sh LIBRARY [JAVAP JAR]
set -euo pipefail
lib=$1 javap=${2:-} jar=${3:-}
prefix=Java_com_talvor_security_japi_pki_VRIQAPI_
expected=$(printf '%s\n' VeRsIoN_3_1_0_0_1_Release_20050815_1238 VRIQGetKMOCertificateName \
  VRIQGetHandleToUserKey VRIQGetHandleToServerKey)
if [[ -n "$javap" ]]; then
  natives=$("$javap" -p -cp "$jar" com.talvor.security.japi.pki.VRIQAPI |
    sed -n 's/.* native .* \(VRIQ[A-Za-z0-9]*\)(.*/\1/p')
  [[ -n "$natives" ]] || { echo "javap lists no natives"; exit 1; }
  expected+=$'\n'$(sed "s/^/$prefix/" <<<"$natives")
fi
expected=$(sort <<<"$expected")
exported=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort)
if [[ "$expected" != "$exported" ]]; then
  echo "expected (<) against exported (>):"
  diff <(echo "$expected") <(echo "$exported") || true
  exit 1
fi
echo "$(wc -l <<<"$exported") symbols exported, as expected"
