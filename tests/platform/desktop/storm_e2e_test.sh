#!/usr/bin/env bash
# The real scheduler while another program floods the display with windows
# (created, named, mapped and destroyed as fast as the X server takes them)
# for 15 s around the scan that starts a task: the task still starts within
# its minute, the program keeps its X connection, and its resident memory
# afterwards is within 50 MB of what it was before.
# Usage: storm_e2e_test.sh <Tikora program> <window_storm program>
set -u
. "$(dirname "$0")/../../support/e2e.sh"
tikora=$1
storm=$2
[ -n "${DISPLAY:-}" ] || { echo "no X display for the end-to-end run" >&2; exit 77; }
e2e_home storm
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }
# Sleeps until $1 seconds (real) have passed since the scheduler started.
until_second() { local left=$(( $1 - ($(date +%s) - real_start) )); [ "$left" -le 0 ] || sleep "$left"; }

# The clock runs at its own speed from 08:14:28: the first scan (08:15:28)
# records its minute, the second (08:16:28) starts the task due at 08:16.
printf '%s\n' "[Options]" "ErrorLevel=2" "[Tasks]" "Storm=0xfff,0x7f,08:16,00,2,7,0,touch $tmp/made.txt" \
  > "$WINDIR/TIKORA.INI"
real_start=$(date +%s)
LD_PRELOAD=$libfaketime FAKETIME="@2026-12-16 08:14:28" "$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!

until_second 100
kill -0 "$pid" 2>/dev/null || fail "the scheduler ended early"
before=$(rss_kb)
# 08:16:14 to 08:16:29 on the scheduler's clock: around the second scan.
until_second 106
made=$("$storm" 15) || fail "the storm client failed: $made"
sleep 8
kill -0 "$pid" 2>/dev/null || fail "the scheduler did not survive the storm"
after=$(rss_kb)

[ -e "$tmp/made.txt" ] || fail "the task due at 08:16 did not run ($made windows in the storm)"
started=$(grep "Task \`Storm' successfully started\." "$log" | head -1)
case "$started" in
  *" 08:16:"*) ;;
  *) fail "the task due at 08:16 started late: '$started' ($made windows in the storm)" ;;
esac
grep -q "connection broke" "$tmp/stderr" && fail "the scheduler lost its X connection"
[ $((after - before)) -le 51200 ] ||
  fail "resident memory rose from $before kB to $after kB ($made windows in the storm)"

kill -TERM "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not end the scheduler"
pid=
echo "ok: $made windows in 15 s; the task started in its minute ($started); RSS $before kB before, $after kB after"
