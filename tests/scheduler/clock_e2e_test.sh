#!/usr/bin/env bash
# The real scheduler on an X display with its clock running twenty times
# fast (faketime): a task's program really runs; a task added for a minute
# that passed while the table was empty is not started; and closing on
# SIGTERM ends the program even when every log entry fails.
# Usage: clock_e2e_test.sh <path of the Tikora program>
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1
[ -n "${DISPLAY:-}" ] || { echo "no X display for the end-to-end run" >&2; exit 77; }
command -v xdotool >/dev/null || { echo "FAIL: xdotool is not installed (scripts/deps.sh)" >&2; exit 1; }
e2e_home clock


# Replaces TIKORA.INI whole, as an editor that renames would.
write_ini() { printf '%s\n' "[Options]" "ErrorLevel=2" "[Tasks]" "$@" > "$WINDIR/ini.new" && mv "$WINDIR/ini.new" "$WINDIR/TIKORA.INI"; }
# Any change of WIN.INI makes the scheduler reload its tasks.
round=0
touch_winini() { round=$((round + 1)); printf '[tests]\nround=%d\n' "$round" > "$WINDIR/win.new" && mv "$WINDIR/win.new" "$WINDIR/WIN.INI"; }
task() { echo "$1=0xfff,0x7f,$2,00,2,7,0,touch $tmp/$3"; }  # daily at HH:MM

# The fake clock starts at 08:13:50 and runs twenty times as fast as the
# real one: a scan every three seconds.
fake_start=$(date -u -d '2026-12-16 08:13:50' +%s)
speed=20
fake_now() { echo $((fake_start + ($(date +%s) - real_start) * speed)); }
fake_reached() { [ "$(fake_now)" -ge "$1" ]; }
hhmm() { date -u -d "@$1" +%H:%M; }
# SIGTERM to the scheduler; fails with $1 unless it ends within 10 s, and
# leaves its exit status in rc.
stop_scheduler() {
  kill -TERM "$pid"
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$1"
  rc=0
  wait "$pid" || rc=$?
  pid=
}

touch_winini
write_ini "$(task Make 08:15 made.txt)"
real_start=$(date +%s)
LD_PRELOAD=$libfaketime FAKETIME="@2026-12-16 08:13:50 x$speed" \
  "$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!

# The start's minute (08:13) counts as scanned; the scan a little after
# 08:15:00 starts the task.
wait_for 60 test -e "$tmp/made.txt" || fail "the task's program did not create made.txt"
grep -q "Task \`Make' successfully started\." "$log" || fail "the start was not logged"

# All tasks deleted: only a bogus entry is left, whose report shows that the
# table was reloaded (and is empty now).
write_ini "Bogus1=not a task line"
touch_winini
wait_for 30 grep -q "Ignoring bogus task Bogus1\." "$log" || fail "the emptied table was not reloaded"
emptied=$(grep "Ignoring bogus task Bogus1\." "$log" | tail -1 | cut -c12-16)
past_epoch=$(( $(date -u -d "2026-12-16 $emptied" +%s) + 60 ))
past=$(hhmm $past_epoch)

# Scans go on while the table is empty, past the minute of the task to come.
wait_for 60 fake_reached $((past_epoch + 130)) || fail "the fake clock did not advance"

# A task for that past minute, and one a little ahead that shows the scans
# have gone on after the reload.
later=$(hhmm $(( $(fake_now) + 150 )))
write_ini "$(task Past "$past" past.txt)" "$(task Later "$later" later.txt)" "Bogus2=not a task line"
touch_winini
wait_for 30 grep -q "Ignoring bogus task Bogus2\." "$log" || fail "the new tasks were not loaded"
wait_for 60 test -e "$tmp/later.txt" || fail "the task at $later did not run"
[ ! -e "$tmp/past.txt" ] || fail "the task at $past, a minute passed while the table was empty, was started"

stop_scheduler "SIGTERM did not end the scheduler"
[ "$rc" -eq 0 ] || fail "exit status $rc after SIGTERM (fast clock)"
grep -q "\* Tikora terminated\. \*" "$log" || fail "no orderly end logged"

# At the real clock's pace, started ten seconds before 08:15: the task
# due 08:15 (in the minute after the start's) starts within about a second
# of 08:15:00, as timer 1 keeps to the wall-clock minute; the one due in
# the start's minute does not start.
rm -f "$tmp"/*.txt "$log"
write_ini "$(task Soon 08:15 soon.txt)" "$(task AtStart 08:14 atstart.txt)"
LD_PRELOAD=$libfaketime FAKETIME="@2026-12-16 08:14:50" "$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
wait_for 40 test -e "$tmp/soon.txt" || fail "the task due 08:15, in the minute after the start's, did not run"
started=$(grep "Task \`Soon' successfully started\." "$log" | cut -c12-19)
case $started in
  08:15:0[0-2]) ;;
  *) fail "the task due 08:15 started at '$started', not within about a second of 08:15:00" ;;
esac
[ ! -e "$tmp/atstart.txt" ] || fail "the task due in the start's minute was started"
stop_scheduler "SIGTERM did not end the scheduler (real clock)"

# A log that cannot be written, problems loud: the start entry's box is up
# when SIGTERM comes; the closing entry goes to stderr and the program ends.
rm -f "$WINDIR"/*.INI "$log"
printf '%s\n' "[Options]" "ErrorLevel=0" "LogFileName=$tmp/gone/tikora.log" > "$WINDIR/TIKORA.INI"
"$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
# Before the icon is shown the only window named Tikora is that box.
wait_for 30 sh -c 'xdotool search --onlyvisible --name "^Tikora\$" >/dev/null 2>&1' ||
  fail "no box about the log came up"
stop_scheduler "a failing log kept the scheduler from ending on SIGTERM"
[ "$rc" -eq 0 ] || fail "exit status $rc after SIGTERM: $(cat "$tmp/stderr")"
grep -q "Not good. Couldn't open your log file $tmp/gone/tikora.log" "$tmp/stderr" ||
  fail "the failed closing entry is not on stderr"
grep -q "lost entry: .*\* Tikora terminated\. \*" "$tmp/stderr" || fail "stderr does not name the lost entry"
echo "ok: made.txt created, the task at $past not started, $later started; the task due 08:15 started at $started; SIGTERM ends a scheduler whose log fails"
