#!/usr/bin/env bash
# The real scheduler as a native client of a Wayland session, with System
# Logging, and a task whose window is an X11 one (xterm, through Xwayland):
# the task's window is the task's alone. It completes the task once, and is
# never also logged as a window the user opened or closed, whether the
# compositor lends its window list (where the Xwayland window is in it too)
# or lends none (the task then ends with its process tree).
# Usage: x11_task_e2e_test.sh <path of the Tikora program>
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1
[ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] || { echo "no Wayland session with Xwayland for the run" >&2; exit 77; }
command -v xterm >/dev/null || { echo "FAIL: xterm is not installed (scripts/deps.sh)" >&2; exit 1; }
e2e_home x11task
count() { grep -c -- "$1" "$log" 2>/dev/null; }

# The task's xterm lives two seconds; task commands run at the real pace
# (no fake clock for them).
printf '%s\n' "[Options]" "ErrorLevel=0" "SysLogging=1" "[Tasks]" \
  "XTask=0xfff,0x7f,08:16,00,2,1,0,env -u LD_PRELOAD -u FAKETIME xterm -T XTask -e sleep 2" > "$WINDIR/TIKORA.INI"
# Ten times as fast: the first scan (08:15) records its minute, the next
# one, about six seconds after the start, starts the task.
LD_PRELOAD=$libfaketime FAKETIME="@2026-12-16 08:14:45 x10" \
  "$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!

wait_for 60 grep -qs "Task \`XTask' successfully started\." "$log" || fail "the task was not started"
wait_for 30 grep -qs "Task \`XTask' completed\." "$log" || fail "the task did not complete"
# What could still come late for it: a notice of its window, the end of its process.
sleep 2
[ "$(count "Task \`XTask' completed\.")" = 1 ] || fail "the task was completed more than once"
grep -q "Application \`XTask'" "$log" && fail "the task's window was also logged as the user's"
echo "ok"
