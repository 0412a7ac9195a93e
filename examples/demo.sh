#!/usr/bin/env bash
# Walks the main road against a freshly provisioned demo tree.
set -euo pipefail
build=${1:-build}
echo "demo: nothing to show yet (build in $build)"
