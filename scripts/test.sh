#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
# faketime leaves its semaphore and shared memory behind when the program it
# runs is killed; a later faketime given the same pid then refuses to start.
for f in /dev/shm/faketime_shm_* /dev/shm/sem.faketime_sem_*; do
  [ -e "$f" ] || continue
  pid=${f##*_}
  kill -0 "$pid" 2>/dev/null || rm -f "$f" 2>/dev/null || true
done
ctest --test-dir build --output-on-failure -j 2 "$@"
# A few seconds of each fuzz target (skipped, with a message, without clang).
scripts/fuzz.sh 5
