#!/usr/bin/env bash
# `tikora --list` of 10,000 tasks against `tikora --check` of the same file:
# both read and check every entry, the list also finds each next start.
# Goal: the list at most 5x the check. The two run interleaved (one of each
# per round), so a busy machine slows both alike; the figures are medians.
#   bench/list_ratio.sh [tikora program] [rounds]
# OTHER=/path/to/another/tikora measures an older build in the same run.
# Exit status 1 when the ratio misses the goal.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tikora="${1:-$here/build/scheduler/tikora}"
rounds="${2:-11}"
goal=5
[ -x "$tikora" ] || { echo "not built: $tikora (cmake --build build --target Tikora)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export WINDIR="$work/windows" HOME="$work" TZ="${TZ:-Europe/Berlin}"
unset DISPLAY
mkdir -p "$WINDIR"
printf '[windows]\nprograms=exe com bat pif sh py pl\n' > "$WINDIR/WIN.INI"

# Every kind of schedule, and the slow ones for a search by minutes: a time
# late in the day, a date weeks or years away (29 February), a task that
# never starts.
python3 - "$WINDIR/TIKORA.INI" <<'PY'
import sys
kinds = [
    "0xfff,0x3e,{h:02d}:{m:02d},00,0,7,0,/bin/true",   # weekdays
    "0xfff,0x00,{h:02d}:{m:02d},00,2,7,0,/bin/true",   # daily
    "0xfff,0x7f,00:{m:02d},00,1,7,0,/bin/true",        # hourly
    "0xfff,0x01,{h:02d}:{m:02d},00,3,7,0,/bin/true",   # weekly on Sunday
    "0000,0000,{h:02d}:{m:02d},{d:02d},4,7,0,/bin/true",  # monthly
    "0x02,0000,23:59,29,0,7,0,/bin/true",              # 29 February
    "0x800,0x00,{h:02d}:{m:02d},25,0,7,1,/bin/true",   # once, on 25 December
    "0xfff,0x7f,25:00,00,0,7,0,/bin/true",             # never
]
with open(sys.argv[1], "w") as f:
    f.write("[Tasks]\n")
    for i in range(10000):
        f.write(f"Task {i:05d}=" + kinds[i % len(kinds)].format(h=i % 24, m=(i * 7) % 60, d=i % 28 + 1) + "\n")
PY

names=("--list" "--check")
progs=("$tikora")
[ -n "${OTHER:-}" ] && progs+=("$OTHER")
run_once() {  # program index, option index
  local t0 t1
  t0=$EPOCHREALTIME
  "${progs[$1]}" "${names[$2]}" >/dev/null 2>&1 || true
  t1=$EPOCHREALTIME
  echo $(( ${t1/./} - ${t0/./} )) >>"$work/t$1.$2"
}
for p in "${!progs[@]}"; do for o in 0 1; do run_once "$p" "$o"; : >"$work/t$p.$o"; done; done
for _ in $(seq 1 "$rounds"); do
  for p in "${!progs[@]}"; do for o in 0 1; do run_once "$p" "$o"; done; done
done

median() { sort -n "$1" | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
status=0
echo "10,000 tasks, TZ=$TZ, $rounds interleaved rounds; median wall time per run"
for p in "${!progs[@]}"; do
  list=$(median "$work/t$p.0")
  check=$(median "$work/t$p.1")
  ratio=$(echo "$list / $check" | bc -l)
  printf '%s: --list %.0f ms, --check %.0f ms: %.2fx (goal at most %dx)\n' \
    "${progs[$p]}" "$(echo "$list / 1000" | bc -l)" "$(echo "$check / 1000" | bc -l)" "$ratio" "$goal"
  if [ "$p" -eq 0 ] && [ "$(echo "$ratio > $goal" | bc)" -eq 1 ]; then status=1; fi
done
exit $status
