#!/usr/bin/env bash
# How long one `rollfile -a` takes against a stand-in server, next to
# `xdotool search --name '^wbsrv'` doing the same lookup, on a private Xvfb
# without a window manager. The commands run interleaved (one of each per
# round), so a busy machine slows all of them alike; the figures are medians
# and ratios against xdotool.
#   bench/rollfile_bench.sh [build-dir] [rounds]
# ROLLFILE=/path/to/another/rollfile compares a second build in the same run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
rounds="${2:-200}"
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

names=("rollfile -a" "rollfile -h" "xdotool search --name ^wbsrv" "/bin/true")
cmds=("$rollfile -a" "$rollfile -h" "xdotool search --name ^wbsrv" "/bin/true")
if [ -n "${ROLLFILE:-}" ]; then
  names+=("other rollfile -a")
  cmds+=("$ROLLFILE -a")
fi

# Times in microseconds, one file per command; $EPOCHREALTIME costs no process.
run_once() {
  local i="$1" t0 t1
  t0=$EPOCHREALTIME
  ${cmds[$i]} >/dev/null 2>&1 || true
  t1=$EPOCHREALTIME
  echo $(( ${t1/./} - ${t0/./} )) >>"$work/t$i"
}
for i in "${!cmds[@]}"; do for _ in 1 2 3 4 5; do run_once "$i"; done; : >"$work/t$i"; done
for _ in $(seq 1 "$rounds"); do
  for i in "${!cmds[@]}"; do run_once "$i"; done
done

median() { sort -n "$1" | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ref=$(median "$work/t2")
echo "display $DISPLAY, no window manager, $rounds interleaved rounds; median wall time per run"
for i in "${!cmds[@]}"; do
  m=$(median "$work/t$i")
  printf '%-32s %8.0f us   %5.2fx xdotool\n' "${names[$i]}" "$m" "$(echo "$m / $ref" | bc -l)"
done
echo "server received $(wc -l <"$work/server.log") requests"
