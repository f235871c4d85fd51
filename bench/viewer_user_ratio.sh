#!/usr/bin/env bash
# The log viewer as a user meets it: the real program on an X display with
# ShowLogWindow=1, from its start until the viewer is mapped, less the same
# with a one-line log (the rest of starting up), against `wc -l` of the
# large log. Goal: at most 3x. The three run interleaved (one of each per
# round) on a private Xvfb without a window manager; figures are medians.
#   bench/viewer_user_ratio.sh [build-dir] [lines (1000000)] [rounds (9)]
# Exit status 1 when the ratio misses the goal.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
lines="${2:-1000000}"
rounds="${3:-9}"
goal=3
tikora="$build/scheduler/tikora"
shown="$build/bench/viewer_shown"
for f in "$tikora" "$shown"; do
  [ -x "$f" ] || { echo "not built: $f (cmake --build $build --target Tikora viewer_shown)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

work="$(mktemp -d)"
xpid=
cleanup() {
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fifo="$work/display"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xpid=$!
read -r -t 20 n <"$fifo" || { echo "could not start Xvfb" >&2; exit 1; }
export DISPLAY=":$n" TZ=UTC
unset QT_QPA_PLATFORM

# Two Windows directories alike but for the log's length.
for kind in large small; do
  mkdir -p "$work/$kind/windows" "$work/$kind/run"
  chmod 700 "$work/$kind/run"
  printf '[Options]\nShowLogWindow=1\nErrorLevel=2\n' > "$work/$kind/windows/TIKORA.INI"
done
awk -v n="$lines" 'BEGIN {
  for (i = 0; i < n; i++)
    printf "Wed Dec 16 %02d:%02d:%02d 2026: Task `nightly %d'"'"' completed.\r\n", int(i / 3600) % 24, int(i / 60) % 60, i % 60, i
}' > "$work/large/windows/tikora.log"
printf 'Wed Dec 16 08:00:00 2026: * Tikora started. *\r\n' > "$work/small/windows/tikora.log"
log="$work/large/windows/tikora.log"

show() {  # kind -> seconds until the viewer is mapped
  WINDIR="$work/$1/windows" HOME="$work/$1" XDG_RUNTIME_DIR="$work/$1/run" \
    "$shown" "Tikora - tikora.log" "$tikora"
}
count() {
  local t0 t1
  t0=$EPOCHREALTIME
  wc -l "$log" >/dev/null
  t1=$EPOCHREALTIME
  echo "$t0 $t1" | awk '{printf "%.6f\n", $2 - $1}'
}
# One unmeasured round warms the caches.
show large >/dev/null; show small >/dev/null; count >/dev/null
: >"$work/large.t"; : >"$work/small.t"; : >"$work/wc.t"
for _ in $(seq 1 "$rounds"); do
  show large >>"$work/large.t"
  show small >>"$work/small.t"
  count >>"$work/wc.t"
done

median() { sort -g "$1" | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
large=$(median "$work/large.t")
small=$(median "$work/small.t")
wc=$(median "$work/wc.t")
ratio=$(awk -v a="$large" -v b="$small" -v c="$wc" 'BEGIN {printf "%.2f", (a - b) / c}')
printf '%s lines, %d interleaved rounds, display %s without a window manager\n' "$lines" "$rounds" "$DISPLAY"
printf 'viewer mapped: %.0f ms with the large log, %.0f ms with one line; wc -l: %.0f ms\n' \
  "$(echo "$large * 1000" | bc -l)" "$(echo "$small * 1000" | bc -l)" "$(echo "$wc * 1000" | bc -l)"
printf 'the large log costs %.2fx wc -l (goal at most %dx)\n' "$ratio" "$goal"
[ "$(echo "$ratio <= $goal" | bc)" -eq 1 ]
