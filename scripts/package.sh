#!/usr/bin/env bash
# Builds the Debian package of the kit from the build tree and checks it with
# lintian: scripts/package.sh [OUTPUT-DIR] (default: build/). Fails when
# lintian reports an error; its warnings are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build}")
scripts/deps.sh
scripts/build.sh
mkdir -p "$out"
rm -f "$out"/tikora_*.deb
(cd build && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/tikora_*.deb)
echo "built $deb"
lintian --fail-on error --tag-display-limit 0 "$deb"
