#!/usr/bin/env bash
# A started task lives on its own: the real scheduler (its clock twenty
# times as fast, faketime) starts two tasks that write a line a second and
# is ended with SIGTERM; both go on writing. A second scheduler follows
# them: one ends while it runs, and it records that run's outcome as
# unknown (its process was not its to collect) and cuts its output to what
# is kept; then it is killed with SIGKILL, and the other task goes on and
# finishes. --list and --output, and a third scheduler, show each run as
# it ended: never running for good, never a failure, every line kept.
# Usage: survive_e2e_test.sh <path of the Tikora program>
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1
[ -n "${DISPLAY:-}" ] || { echo "no X display for the end-to-end run" >&2; exit 77; }
e2e_home survive
also_end() { for f in "$tmp"/*.pid; do [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null; done; }
printf '[windows]\nprograms=sh\n' > "$WINDIR/WIN.INI"
state=$(state_dir)

speed=20
start_scheduler() {
  LD_PRELOAD=$libfaketime FAKETIME="@$1 x$speed" "$tikora" >>"$tmp/stdout" 2>>"$tmp/stderr" &
  pid=$!
}
logged() { grep -qF -- "$1" "$log" 2>/dev/null; }
running() { [ -s "$tmp/$1.pid" ] && kill -0 "$(cat "$tmp/$1.pid")" 2>/dev/null; }
lines() { local n; n=$(grep -c '^line ' "$state/$1.output" 2>/dev/null); echo "${n:-0}"; }
more_lines() { [ "$(lines "$1")" -gt "$2" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }
ended() { gone "$(cat "$tmp/$1.pid")"; }
recorded() { grep -q "^$1 $2" "$state/last-runs" 2>/dev/null; }
started_times() { [ "$(grep -c 'Tikora started' "$log")" -eq "$1" ]; }
list_row() { env -u DISPLAY "$tikora" --list | grep " $1 "; }
record() { grep "^$1 " "$state/last-runs"; }

# A task that writes a head of 100 KB (more than is kept), then a line a
# second for a while, with the real clock: writes.sh NAME COUNT.
cat > "$tmp/writes.sh" <<'EOF'
echo $$ > "$(dirname "$0")/$1.pid"
yes = | head -c 100000
i=1
while [ $i -le "$2" ]; do echo "line $i"; i=$((i + 1)); sleep 1; done
echo "$1 done"
EOF
task() { echo "$1=0xfff,0x7f,08:15,00,2,7,0,env -u LD_PRELOAD -u FAKETIME sh $tmp/writes.sh $1 $2"; }
# The first line of what is kept of a task's whole output.
cut_line() {
  local n
  n=$({ yes = | head -c 100000; for i in $(seq 1 "$2"); do echo "line $i"; done; echo "$1 done"; } | wc -c)
  echo "[Tikora kept the last 65536 of $n bytes; the first $((n - 65536)) were cut.]"
}
cat > "$WINDIR/TIKORA.INI" <<EOF
[Options]
ErrorLevel=2
[Tasks]
$(task Short 12)
$(task Ticker 75)
EOF

# The first scheduler starts both and is ended with SIGTERM.
start_scheduler "2026-12-16 08:13:50"
wait_for 60 logged "Task \`Ticker' successfully started." || fail "the tasks were not started"
wait_for 20 more_lines Ticker 1 ||
  fail "Ticker wrote no lines: $(cat "$state/Ticker.output" 2>&1 | tail -3)"
kill -TERM "$pid"
stopped=$pid
pid=
wait_for 10 gone "$stopped" || fail "SIGTERM did not end the scheduler"
wait "$stopped"; rc=$?
[ "$rc" -eq 0 ] || fail "exit status $rc after SIGTERM"
logged "* Tikora terminated. *" || fail "the first scheduler's end was not logged"
for t in Short Ticker; do running $t || fail "$t did not outlive the scheduler"; done
before=$(lines Ticker)
wait_for 10 more_lines Ticker "$before" ||
  fail "Ticker wrote nothing after the scheduler ended"
list_row Ticker | grep -q "2026-12-16 08:15 running" || fail "--list without a scheduler: $(list_row Ticker)"
out=$(env -u DISPLAY "$tikora" --output Ticker)
echo "$out" | grep -q "^line 2$" || fail "--output of a running task shows not what it wrote so far"

# The second follows them, sees Short end, and is killed.
start_scheduler "2026-12-16 08:20:00"
wait_for 30 started_times 2 || fail "the second scheduler did not start"
wait_for 30 ended Short || fail "Short did not end"
wait_for 60 recorded Short "[0-9]* unknown$" ||
  fail "the second scheduler did not record Short's end: $(record Short)"
[ "$(head -1 "$state/Short.output")" = "$(cut_line Short 12)" ] ||
  fail "Short's output was not cut to what is kept: $(head -1 "$state/Short.output" | cut -c1-100)"
[ "$(tail -1 "$state/Short.output")" = "Short done" ] || fail "Short's output lost its end"
record Ticker | grep -q " running [0-9]* [0-9]*$" || fail "Ticker's record while it runs: $(record Ticker)"
running Ticker || fail "Ticker ended early"
kill -KILL "$pid"; wait "$pid" 2>/dev/null; pid=

# Ticker finishes with no scheduler left.
running Ticker || fail "Ticker did not outlive SIGKILL of the scheduler"
wait_for 90 ended Ticker || fail "Ticker did not finish"
list_row Ticker | grep -q "2026-12-16 08:15 unknown" || fail "--list after Ticker ended: $(list_row Ticker)"
list_row Short | grep -q "2026-12-16 08:15 unknown" || fail "--list of Short: $(list_row Short)"
out=$(env -u DISPLAY "$tikora" --output Ticker)
[ "$(echo "$out" | head -1)" = "$(cut_line Ticker 75)" ] ||
  fail "--output Ticker's first line: $(echo "$out" | head -1 | cut -c1-100)"
[ "$(echo "$out" | grep -c '^line ')" -eq 75 ] || fail "--output Ticker lost lines"
[ "$(echo "$out" | tail -1)" = "Ticker done" ] || fail "--output Ticker lost its end"

# A third scheduler records Ticker's end and cuts its output.
start_scheduler "2026-12-16 08:30:00"
wait_for 30 recorded Ticker "[0-9]* unknown$" ||
  fail "the third scheduler did not end Ticker's run: $(record Ticker)"
[ "$(cat "$state/Ticker.output")" = "$out" ] || fail "Ticker's output file is not what --output showed"
kill -TERM "$pid"; wait "$pid"; pid=
grep -E "Task .(Short|Ticker). (failed|killed)" "$log" && fail "a run that outlived its scheduler was reported as failed"
grep -q "completed" "$log" && fail "a run whose end no scheduler saw was logged as completed"
echo "ok: two tasks outlived SIGTERM and SIGKILL of their scheduler; their ends recorded as unknown, every line kept"
