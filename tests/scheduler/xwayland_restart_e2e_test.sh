#!/usr/bin/env bash
# The real scheduler as a native client of a Wayland session whose
# Xwayland ends and is started anew by the compositor (headless sway under
# tests/with-sway.sh, KWin under tests/with-kwin.sh): the scheduler stays
# idle meanwhile instead of spinning on the dead connection, and takes up
# the new Xwayland, whose windows System Logging then sees.
# Usage: xwayland_restart_e2e_test.sh <path of the Tikora program> <path of notification_standin>
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1 standin=$2
[ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] || { echo "no Wayland session with Xwayland for the run" >&2; exit 77; }
for prog in xterm xhost; do
  command -v $prog >/dev/null || { echo "FAIL: $prog is not installed (scripts/deps.sh)" >&2; exit 1; }
done
e2e_home xrestart
notes=
also_end() { [ -n "$notes" ] && kill "$notes" 2>/dev/null; }
count() { grep -c -- "$1" "$log" 2>/dev/null; }
xserver() { pgrep -f "Xwayland $DISPLAY " | head -1; }
# CPU time the scheduler has used, in clock ticks.
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# A server that runs as another user lets root's clients in only when told
# (tests/with-sway.sh did so for the first one).
let_root_in() {
  local server=$1
  [ "$(id -u)" = 0 ] && [ "$(stat -c %U "/proc/$server")" != root ] || return 0
  env -u XAUTHORITY setpriv --reuid="$(stat -c %u "/proc/$server")" --regid="$(stat -c %g "/proc/$server")" \
    --clear-groups xhost +si:localuser:root >/dev/null 2>&1
}

# KWin reports Xwayland's end as a notification: a server takes it, rather
# than one started on demand that outlives the session waiting for the name.
"$standin" "$tmp/notes" body >"$tmp/standin.out" 2>&1 &
notes=$!
wait_for 10 grep -q ready "$tmp/standin.out" || fail "the stand-in notification server did not start"

printf '%s\n' "[Options]" "ErrorLevel=0" "SysLogging=1" "[Tasks]" > "$WINDIR/TIKORA.INI"
"$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
wait_for 20 grep -qs '\* Tikora started\. \*' "$log" || fail "the scheduler did not start"
xterm -T before -e sleep 1 2>/dev/null &
wait_for 20 grep -qs "Application \`before' opened by user\." "$log" || fail "an X11 window was not seen at all"

# Xwayland ends; the compositor starts another on the same display.
old=$(xserver)
[ -n "$old" ] || fail "no Xwayland serves $DISPLAY"
kill -KILL "$old"
new=
wait_for 20 sh -c "pgrep -f 'Xwayland $DISPLAY ' | grep -qvx $old" || fail "the compositor started no new Xwayland"
new=$(xserver)
wait_for 20 let_root_in "$new" || fail "the new Xwayland does not let this user in"

# Idle while it waits: a scheduler polling the dead connection spends a
# whole core (about 300 ticks in 3 s), one at rest next to nothing.
sleep 1
before=$(cpu)
sleep 3
spent=$(( $(cpu) - before ))
ticks=$(getconf CLK_TCK)
[ "$spent" -lt $(( ticks / 2 )) ] || fail "the scheduler spent $spent clock ticks (of $ticks a second) in 3 s after Xwayland ended"

# A window on the new Xwayland is seen, once.
xterm -T after -e sleep 1 2>/dev/null &
wait_for 60 grep -qs "Application \`after' terminated by user\." "$log" || fail "a window on the new Xwayland was not seen"
[ "$(count "Application \`after' opened by user\.")" = 1 ] || fail "the window on the new Xwayland was not logged once"
echo "ok: $spent clock ticks of CPU in 3 s after Xwayland ended"
