#!/usr/bin/env bash
# Runs each fuzz target (profile file parser, task-line reader, WinExec's
# command-line splitter) for the given number of seconds, starting from the
# seed corpus in fuzz/corpus. Built with clang in build-fuzz, apart from the
# main build. Without clang it says so and ends with status 0.
#   scripts/fuzz.sh [seconds-per-target]   (default 60)
# A crash leaves its input in build-fuzz/crashes and ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
targets=(profile taskline commandline)

if ! command -v clang++ >/dev/null; then
  echo "fuzz: SKIPPED: clang++ is not installed, so the fuzz targets were not run"
  exit 0
fi
mkdir -p build-fuzz
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# Can clang build a libFuzzer program here at all (its run time is a package of its own)?
probe="build-fuzz/probe"
printf '#include <cstdint>\n#include <cstddef>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n' >"$probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe.cpp" -o "$probe" >"$probe.log" 2>&1; then
  echo "fuzz: SKIPPED: clang++ cannot build libFuzzer programs here (is libclang-rt-dev installed?): $(head -1 "$probe.log")"
  exit 0
fi
if ! cmake -S fuzz -B build-fuzz "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ \
     -DCMAKE_BUILD_TYPE=RelWithDebInfo >build-fuzz/build.log 2>&1 ||
   ! cmake --build build-fuzz -j 2 >>build-fuzz/build.log 2>&1; then
  cat build-fuzz/build.log >&2
  echo "fuzz: the fuzz targets did not build" >&2
  exit 1
fi

mkdir -p build-fuzz/crashes
status=0
for t in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the seeds in the tree stay as they are.
  scratch="build-fuzz/corpus-$t"
  mkdir -p "$scratch"
  if build-fuzz/"${t}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=1024 \
       -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$t-" \
       "$scratch" "fuzz/corpus/$t" >"build-fuzz/$t.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/$t.log")
    echo "fuzz: $t: ${runs:-?} inputs in ${seconds}s, no failure"
  else
    tail -40 "build-fuzz/$t.log" >&2
    echo "fuzz: $t: FAILED; the input is in build-fuzz/crashes/" >&2
    status=1
  fi
done
exit $status
