#!/usr/bin/env bash
# The real scheduler in a Wayland session with Xwayland (headless sway under
# tests/with-sway.sh, KWin under tests/with-kwin.sh): a task whose native
# window closes is completed at once although its wrapper goes on; a user's
# native window is logged as opened and terminated; an Xwayland window is
# logged once, not twice.
# Usage: wayland_e2e_test.sh <path of the Tikora program> <path of native_window>
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1 native=$2
[ -n "${WAYLAND_DISPLAY:-}" ] || { echo "no Wayland session for the run" >&2; exit 77; }
for prog in xterm; do
  command -v $prog >/dev/null || { echo "FAIL: $prog is not installed (scripts/deps.sh)" >&2; exit 1; }
done
e2e_home wayland
# The task's wrapper leads its own process group: the group goes with it.
also_end() { for g in $(pgrep -f "$tmp/"); do kill -- -"$g" 2>/dev/null; done; }
count() { grep -c -- "$1" "$log" 2>/dev/null; }

# The task: a wrapper that opens a native window for two seconds, notes when
# the window is gone and then keeps running for a long while. The window's
# app_id is the program's name, which is what tells it for the task's where
# the compositor does not name the window's process. Task commands
# run at the real pace (no fake clock for them).
cat > "$tmp/wrapper.sh" <<WRAP
#!/bin/sh
$native natask native_window 2
touch $tmp/window-gone
sleep 100
WRAP
chmod +x "$tmp/wrapper.sh"
printf '%s\n' "[Options]" "ErrorLevel=0" "SysLogging=1" "[Tasks]" \
  "Wrapped=0xfff,0x7f,08:16,00,2,7,0,env -u LD_PRELOAD -u FAKETIME $tmp/wrapper.sh" > "$WINDIR/TIKORA.INI"

# A native client, as on any Wayland session. Ten times as fast: the first scan (08:15) records its minute, the next
# one, about six seconds after the start, starts the task.
LD_PRELOAD=$libfaketime FAKETIME="@2026-12-16 08:14:45 x10" \
  "$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!

wait_for 60 grep -q "Task \`Wrapped' successfully started\." "$log" || fail "the task was not started"
wait_for 30 test -e "$tmp/window-gone" || fail "the task's window did not close"
wait_for 1 grep -q "Task \`natask' completed\." "$log" \
  || fail "no completion within a second of the task's window closing"
pgrep -f "$tmp/wrapper.sh" >/dev/null || fail "the wrapper ended: the test proves nothing"
[ "$(count 'opened by user')" = 0 ] || fail "the task's window was taken for a user's"

# A user's native window, and one through Xwayland.
"$native" usernative org.example.user 1 2>/dev/null &
wait_for 20 grep -q "Application \`usernative' terminated by user\." "$log" || fail "the native window's end was not logged"
[ "$(count "Application \`usernative' opened by user\.")" = 1 ] || fail "the native window's opening was not logged once"
xterm -T userxterm -e sleep 1 2>/dev/null &
wait_for 20 grep -q "Application \`userxterm' terminated by user\." "$log" || fail "the Xwayland window's end was not logged"
sleep 1
[ "$(count "Application \`userxterm' opened by user\.")" = 1 ] || fail "the Xwayland window's opening was not logged once"
[ "$(count "Application \`userxterm' terminated by user\.")" = 1 ] || fail "the Xwayland window's end was not logged once"
grep -q 'natask\|usernative\|userxterm' "$tmp/stdout" && fail "window titles leaked to the scheduler's output"
echo "ok"
