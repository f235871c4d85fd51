#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j 2 "$@"
# A few seconds of each fuzz target (skipped, with a message, without clang).
scripts/fuzz.sh 5
