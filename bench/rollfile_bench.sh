#!/usr/bin/env bash
# How long one `rollfile -a` takes against a stand-in server, next to
# `xdotool search --name '^wbsrv'` doing the same lookup, on a private Xvfb.
#   bench/rollfile_bench.sh [build-dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-desktop}"
runs="${2:-200}"
rollfile="$build/servertools/rollfile/rollfile"
standin="$build/tests/servertools/wbsrv_standin"
for f in "$rollfile" "$standin"; do
  [ -x "$f" ] || { echo "not built: $f (cmake --build $build --target rollfile wbsrv_standin)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is not installed" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for n in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  export DISPLAY=":$n"
  break
done
[ -n "${DISPLAY:-}" ] && [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] || { echo "could not start Xvfb" >&2; exit 1; }

# A few ordinary windows besides the server, so the lookup has something to walk.
for i in 1 2 3 4 5; do "$standin" --title "other $i" >/dev/null & pids+=($!); done
coproc SERVER { exec "$standin" --title "wbsrv bench" --log "$work/server.log"; }
pids+=("$SERVER_PID")
read -r -t 10 line <&"${SERVER[0]}" && [ "$line" = ready ] || { echo "stand-in did not start" >&2; exit 1; }

echo "display $DISPLAY, $runs runs each"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 10 --runs "$runs" "$rollfile -a" "xdotool search --name '^wbsrv'"
else
  measure() {
    local start end
    start=$(date +%s%N)
    for _ in $(seq 1 "$runs"); do "$@" >/dev/null; done
    end=$(date +%s%N)
    printf '%-40s %8.3f ms per run\n' "$*" "$(echo "($end - $start) / $runs / 1000000" | bc -l)"
  }
  measure "$rollfile" -a
  measure xdotool search --name '^wbsrv'
fi
echo "server received $(wc -l <"$work/server.log") requests"
