#!/usr/bin/env bash
# The real scheduler on a Wayland session whose compositor lists no windows
# and that has no X display (headless weston, under tests/with-weston.sh):
# it starts, and a task is completed when its whole process tree has ended,
# not when the program it started returned.
# Usage: wayland_nolist_test.sh <path of the Tikora program>
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1
[ -n "${WAYLAND_DISPLAY:-}" ] || { echo "no Wayland session for the run" >&2; exit 77; }
e2e_home nolist

# The program the task starts returns at once and leaves a child behind
# that runs three seconds (at the real pace) before it notes its end.
printf '%s\n' "[Options]" "ErrorLevel=0" "[Tasks]" \
  "Tree=0xfff,0x7f,08:16,00,2,7,0,env -u LD_PRELOAD -u FAKETIME sh -c \"(sleep 3; touch $tmp/tree-done) & exit 0\"" \
  > "$WINDIR/TIKORA.INI"
LD_PRELOAD=$libfaketime FAKETIME="@2026-12-16 08:14:45 x10" "$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
wait_for 60 grep -q "Task \`Tree' successfully started\." "$log" || fail "the task was not started"
# The started shell has long returned; its child still runs.
sleep 1.5
[ -e "$tmp/tree-done" ] && fail "the child ended too soon: the test proves nothing"
grep -q "Task \`Tree' completed\." "$log" && fail "completed while the task's child still ran"
wait_for 20 test -e "$tmp/tree-done" || fail "the task's child never ended"
wait_for 2 grep -q "Task \`Tree' completed\." "$log" || fail "no completion once the task's tree had ended"
echo "ok"
