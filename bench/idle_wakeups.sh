#!/usr/bin/env bash
# How often an idle Tikora wakes up, against cron, which wakes once a
# minute: the context switches of all their threads (voluntary and not)
# counted over the same minutes, side by side. Tikora runs on a private
# Xvfb with a session bus and no tray, its tasks not due in the window,
# nothing flashing. Goal: at most 2 wakeups a minute.
#   bench/idle_wakeups.sh [tikora program] [minutes]
# OTHER=/path/to/another/tikora measures an older build in the same minutes.
# WARMUP=<seconds> (default 40) lets the programs settle before counting
# (Qt's pixmap cache flushes once, 30 s after the icon is made).
# WITH_WM=<command> runs a window manager on the display too (openbox).
# cron: a running one is measured; else `cron -f` is started (as root).
# Exit status 1 when Tikora misses the goal.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tikora="${1:-$here/build/scheduler/tikora}"
minutes="${2:-3}"
warmup="${WARMUP:-40}"
goal=2
[ -x "$tikora" ] || { echo "not built: $tikora (cmake --build build --target Tikora)" >&2; exit 1; }
[ -z "${OTHER:-}" ] || [ -x "$OTHER" ] || { echo "OTHER is not a program: $OTHER" >&2; exit 1; }
for p in Xvfb dbus-daemon; do
  command -v $p >/dev/null || { echo "$p is not installed" >&2; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private display; Xvfb tells its number through a pipe.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/displayfd" >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 n <"$work/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$n"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
if [ -n "${WITH_WM:-}" ]; then
  $WITH_WM >/dev/null 2>&1 &
  pids+=($!)
  sleep 2
fi
# A session bus, as a desktop session has, with no tray on it.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus" 4>"$work/bus.pid"
pids+=("$(cat "$work/bus.pid")")
export DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")"
export XDG_RUNTIME_DIR="$work/run" TZ=UTC
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# cron: the one running, else one of our own in the foreground.
cron_pid=$(pgrep -x -o cron || true)
if [ -z "$cron_pid" ]; then
  command -v cron >/dev/null || { echo "cron is not installed (Debian: apt-get install cron)" >&2; exit 1; }
  [ "$(id -u)" -eq 0 ] || { echo "no cron runs, and starting one needs root" >&2; exit 1; }
  cron -f >/dev/null 2>&1 &
  cron_pid=$!
  pids+=("$cron_pid")
fi

# One scheduler with its own Windows directory: a few tasks, none due soon.
start_tikora() {
  local name=$1 program=$2
  local windir="$work/$name"
  mkdir -p "$windir"
  printf '[windows]\nprograms=exe com bat pif sh py pl\n' >"$windir/WIN.INI"
  printf '%s\n' "[Options]" "ErrorLevel=1" "Logging=1" "[Tasks]" \
    "Backup=0xfff,0x7f,03:00,00,2,7,0,true" "Weekly=0xfff,0x02,04:30,00,3,7,0,true" \
    "Monthly=0000,0000,05:00,01,4,7,0,true" >"$windir/TIKORA.INI"
  WINDIR="$windir" HOME="$work/$name-home" XDG_STATE_HOME="$work/$name-state" \
    "$program" >"$work/$name.out" 2>&1 &
  pids+=($!)
  echo $!
}
names=("tikora" "cron")
procs=("$(start_tikora tikora "$tikora")" "$cron_pid")
if [ -n "${OTHER:-}" ]; then
  names+=("other tikora")
  procs+=("$(start_tikora other "$OTHER")")
fi

# Context switches of each thread of a process: "tid name voluntary
# nonvoluntary" lines. A voluntary one is a sleep ended by a wakeup; a
# nonvoluntary one, a preemption, which a busy machine adds.
threads() {
  local t
  for t in /proc/"$1"/task/*; do
    echo "${t##*/} $(cat "$t/comm" 2>/dev/null) $(awk '/^voluntary_ctxt/ { v = $2 } /^nonvoluntary_ctxt/ { n = $2 }
      END { print v + 0, n + 0 }' "$t/status" 2>/dev/null)"
  done
}
switches() { threads "$1" | awk '{ s += $3 + $4 } END { print s + 0 }'; }
# Each thread's switches between two snapshots, by name, voluntary+not (a
# thread made meanwhile counts from zero).
by_thread() {
  awk 'NR == FNR { v[$1] = $3; n[$1] = $4; next } { printf "%s=%d+%d ", $2, $3 - v[$1], $4 - n[$1] }' "$1" "$2"
}

sleep "$warmup"
for i in "${!procs[@]}"; do
  kill -0 "${procs[$i]}" 2>/dev/null || { echo "${names[$i]} ended early: $(cat "$work"/*.out 2>/dev/null)" >&2; exit 1; }
done
declare -a before after
for i in "${!procs[@]}"; do
  threads "${procs[$i]}" >"$work/before$i"
  before[$i]=$(switches "${procs[$i]}")
done
t0=$EPOCHREALTIME
sleep $((minutes * 60))
t1=$EPOCHREALTIME
for i in "${!procs[@]}"; do
  threads "${procs[$i]}" >"$work/after$i"
  after[$i]=$(switches "${procs[$i]}")
done

span=$(echo "(${t1/./} - ${t0/./}) / 60000000" | bc -l)
per() { echo "(${after[$1]} - ${before[$1]}) / $span" | bc -l; }
cron_rate=$(per 1)
echo "display $DISPLAY${WITH_WM:+ under $WITH_WM} with a session bus and no tray; ${warmup} s to settle, then $(printf '%.2f' "$span") minutes counted"
for i in "${!procs[@]}"; do
  rate=$(per "$i")
  ratio=$(echo "if ($cron_rate > 0) $rate / $cron_rate else 0" | bc -l)
  printf '%-14s %6d switches  %7.2f a minute  %6.2fx cron   threads: %s\n' "${names[$i]}" \
    $((after[i] - before[i])) "$rate" "$ratio" "$(by_thread "$work/before$i" "$work/after$i")"
done
tikora_rate=$(per 0)
if [ "$(echo "$tikora_rate <= $goal" | bc -l)" -eq 1 ]; then
  printf 'goal met: %.2f wakeups a minute, at most %d\n' "$tikora_rate" "$goal"
else
  printf 'goal missed: %.2f wakeups a minute, more than %d\n' "$tikora_rate" "$goal"
  exit 1
fi
