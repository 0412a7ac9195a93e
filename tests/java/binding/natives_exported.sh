#!/usr/bin/env bash
# Every native method that javap lists on VRIQAPI is exported by libvriq.so, and the
# library exports no native the class does not declare.
set -euo pipefail
javap=$1 jar=$2 lib=$3
declared=$("$javap" -p -cp "$jar" com.talvor.security.japi.pki.VRIQAPI |
  sed -n 's/.* native .* \(VRIQ[A-Za-z0-9]*\)(.*/\1/p' | sort)
exported=$(nm -D --defined-only "$lib" |
  sed -n 's/.* T Java_com_talvor_security_japi_pki_VRIQAPI_\(VRIQ[A-Za-z0-9]*\)$/\1/p' | sort)
[[ -n "$declared" ]] || { echo "javap lists no natives"; exit 1; }
if [[ "$declared" != "$exported" ]]; then
  diff <(echo "$declared") <(echo "$exported") || true
  exit 1
fi
echo "$(wc -l <<<"$declared") natives declared and exported"
