#!/usr/bin/env bash
# The real scheduler on an X display with its clock running twenty times
# fast (faketime): how tasks end is logged with their last line of output,
# their output is kept within its cap and never reaches the scheduler's own
# streams, a program that fails after its window went is still reported,
# and runs missed while no scheduler ran are caught up once when asked.
# Usage: outcome_e2e_test.sh <path of the Tikora program>
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1
[ -n "${DISPLAY:-}" ] || { echo "no X display for the end-to-end run" >&2; exit 77; }
for p in xdotool xterm; do
  command -v $p >/dev/null || { echo "FAIL: $p is not installed (scripts/deps.sh)" >&2; exit 1; }
done
e2e_home outcome
also_end() { [ -s "$tmp/sleeper.pid" ] && kill "$(cat "$tmp/sleeper.pid")" 2>/dev/null; }
printf '[windows]\nprograms=sh\n' > "$WINDIR/WIN.INI"
state=$(state_dir)

logged() { grep -qF -- "$1" "$log" 2>/dev/null; }
count() { grep -cF -- "$1" "$log" 2>/dev/null; }

# Starts the scheduler with its clock at $1 running $speed times as fast.
speed=20
start_scheduler() {
  LD_PRELOAD=$libfaketime FAKETIME="@$1 x$speed" "$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
  pid=$!
}
stop_scheduler() {
  kill -TERM "$pid"
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not end the scheduler"
  local rc=0
  wait "$pid" || rc=$?
  pid=
  [ "$rc" -eq 0 ] || fail "exit status $rc after SIGTERM"
}
hwm_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status"; }
# A daily task at HH:MM; the clock of its program is the real one.
task() { echo "$1=0xfff,0x7f,$2,00,2,7,0,env -u LD_PRELOAD -u FAKETIME $3"; }

# --- How tasks end, and their output ---------------------------------------
# The clock starts at 08:13:50: the scan at 08:14 records its minute, the
# one at 08:15 starts the first three.
cat > "$WINDIR/TIKORA.INI" <<EOF
[Options]
ErrorLevel=2
[Tasks]
$(task Broken 08:15 'sh -c "echo first line; echo disk is full >&2; exit 3"')
$(task Killed 08:15 'sh -c "echo going down; kill -KILL $$"')
$(task Fine 08:15 'sh -c "echo all good"')
$(task Sleeper 08:15 'sh -c "echo $$ > '"$tmp"'/sleeper.pid; exec sleep 600"')
$(task Writer 08:17 'sh -c "yes | head -c 30000000; echo; echo writer done"')
$(task Term 08:18 'xterm -T OutcomeTerm -e sleep 600')
EOF
start_scheduler "2026-12-16 08:13:50"

wait_for 60 logged "Task \`Fine' completed." || fail "the successful task was not logged as completed"
wait_for 20 logged "Task \`Broken' failed with exit status 3: disk is full." || fail "no failure line for Broken"
wait_for 20 logged "Task \`Killed' killed by signal 9 (KILL): going down." || fail "no signal line for Killed"
[ "$(count "Task \`Broken' failed")" -eq 1 ] || fail "the failure was not logged exactly once"
[ "$(cat "$state/Broken.output")" = "$(printf 'first line\ndisk is full')" ] || fail "Broken's output: $(cat "$state/Broken.output")"

# The writer: its 30 MB pass through a scheduler that keeps 64 KiB of them.
before=$(hwm_kb)
wait_for 90 logged "Task \`Writer' completed." || fail "the writer did not complete"
after=$(hwm_kb)
[ $((after - before)) -lt 8192 ] || fail "the scheduler's peak memory grew by $((after - before)) KiB for 30 MB of output"
size=$(stat -c %s "$state/Writer.output")
[ "$size" -le $((65536 + 100)) ] || fail "the kept output is $size bytes"
head -1 "$state/Writer.output" | grep -q "^\[Tikora kept the last 65536 of 30000013 bytes; the first 29934477 were cut.\]$" ||
  fail "the kept output's first line: $(head -1 "$state/Writer.output")"
[ "$(tail -1 "$state/Writer.output")" = "writer done" ] || fail "the kept output does not end with the writer's end"
[ "$(stat -c %a "$state")" = 700 ] || fail "the state directory is $(stat -c %a "$state")"
[ "$(stat -c %a "$state/Writer.output")" = 600 ] || fail "the output file is $(stat -c %a "$state/Writer.output")"

# A program that fails after its window went: the window closing completes
# the task, the failure is reported all the same.
wait_for 60 sh -c 'xdotool search --name "^OutcomeTerm\$" >/dev/null 2>&1' || fail "the xterm window did not come up"
xdotool search --name "^OutcomeTerm\$" | while read -r w; do xdotool windowkill "$w"; done
wait_for 20 logged "Task \`OutcomeTerm' completed." || fail "the xterm window's end did not complete the task"
wait_for 20 logged "Task \`Term' failed with exit status" || fail "the xterm's failure after its window went was not reported"
grep -F "Task \`Term' failed" "$log" | grep -q "OutcomeTerm' completed" && fail "lines glued"
awk '/OutcomeTerm. completed/ { w = NR } /Term. failed/ { f = NR } END { exit !(w && f && w < f) }' "$log" ||
  fail "the failure is not logged after the window's completion"

# Nothing of any task's output reached the scheduler's own streams.
for word in "first line" "disk is full" "going down" "all good" "yyyy" "writer done"; do
  grep -qF "$word" "$tmp/stdout" "$tmp/stderr" && fail "task output '$word' reached the scheduler's streams"
done

# The terminal sees the outcomes, without a display.
list=$(env -u DISPLAY "$tikora" --list)
echo "$list" | grep -q "Broken .*2026-12-16 08:15 failed (3)" || fail "--list: $list"
echo "$list" | grep -q "Killed .*2026-12-16 08:15 signal KILL" || fail "--list: $list"
echo "$list" | grep -q "Fine .*2026-12-16 08:15 ok" || fail "--list: $list"
echo "$list" | grep -q "Sleeper .*2026-12-16 08:15 running" || fail "--list: $list"
[ "$(env -u DISPLAY "$tikora" --output Fine)" = "all good" ] || fail "--output Fine"
# Ends on SIGTERM while a task still runs and holds its output.
stop_scheduler
kill "$(cat "$tmp/sleeper.pid")" || fail "the sleeper did not run"

# --- Catch-up ----------------------------------------------------------------
# One scheduler ran on 2026-12-01; the next starts on Wednesday the 16th at
# 07:59:50: Daily was missed fifteen times, Thursday last on the 10th, Fifth
# on the 5th (more than 7 days ago), Later is not due yet, Once is a one-shot.
rm -f "$log"
cat > "$WINDIR/TIKORA.INI" <<EOF
[Options]
ErrorLevel=2
[Tasks]
$(task Daily 07:00 "touch $tmp/daily")
Thursday=0xfff,0x10,07:00,00,3,7,0,touch $tmp/thursday
Fifth=0000,0000,07:00,05,4,7,0,touch $tmp/fifth
Later=0000,0000,09:00,16,4,7,0,touch $tmp/later
Once=0xfff,0x7f,06:00,00,2,7,1,touch $tmp/once
EOF
env -u DISPLAY "$tikora" --catch-up on >/dev/null || fail "--catch-up on"
rm -f "$state/last-scan"
start_scheduler "2026-12-01 08:00:00"
wait_for 30 test -e "$state/last-scan" || fail "no scan was recorded"
stop_scheduler
cp "$state/last-scan" "$tmp/last-scan-dec-1"

start_scheduler "2026-12-16 07:59:50"
wait_for 30 logged "Task \`Once' deleted." || fail "the one-shot task was not removed after its late start"
logged "Task \`Daily' started late: due 2026-12-16 07:00." || fail "Daily was not started late"
logged "Task \`Thursday' started late: due 2026-12-10 07:00." || fail "Thursday was not started late"
logged "Task \`Once' started late: due 2026-12-16 06:00." || fail "Once was not started late"
grep -q "^Once=" "$WINDIR/TIKORA.INI" && fail "Once is still in TIKORA.INI"
[ "$(count "started late")" -eq 3 ] || fail "expected three late starts"
[ ! -e "$tmp/fifth" ] || fail "a run missed 11 days ago was started"
[ ! -e "$tmp/later" ] || fail "a task not due yet was started"
wait_for 10 test -e "$tmp/daily" || fail "Daily's program did not run"
# Killed, and the scan it recorded lost with it: the late starts are not repeated.
kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=
cp "$tmp/last-scan-dec-1" "$state/last-scan"
start_scheduler "2026-12-16 08:01:00"
wait_for 30 sh -c "[ \"\$(cat '$state/last-scan')\" != \"\$(cat '$tmp/last-scan-dec-1')\" ]" || fail "no scan after the restart"
sleep 1
[ "$(count "started late")" -eq 3 ] || fail "a run was started late twice after kill -9"
stop_scheduler

# Off: days missed again, nothing started late.
env -u DISPLAY "$tikora" --catch-up off >/dev/null || fail "--catch-up off"
start_scheduler "2026-12-19 12:00:00"
cp "$state/last-scan" "$tmp/before-off"
wait_for 30 sh -c "[ \"\$(cat '$state/last-scan')\" != \"\$(cat '$tmp/before-off')\" ]" || fail "no scan with catch-up off"
sleep 1
[ "$(count "started late")" -eq 3 ] || fail "a run was started late with catch-up off"
stop_scheduler
echo "ok: failures, signals and successes logged with their last lines; 30 MB kept as 64 KiB; xterm's failure after its window; catch-up once, not twice, off"
