#!/usr/bin/env bash
# The real scheduler when its display goes away under it: the X server
# (Xvfb under tests/with-xvfb.sh) or the Wayland compositor it is a native
# client of (headless sway under tests/with-sway.sh). It ends at once, as
# it must without a display, but orderly: the log names the lost display and
# then holds the usual closing entry, and the exit status says it failed.
# Usage: display_loss_e2e_test.sh <path of the Tikora program>
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  display=$WAYLAND_DISPLAY
  # sway names its socket after its process: sway-ipc.<uid>.<pid>.sock
  server=$(basename "${SWAYSOCK:-}" | sed -n 's/^sway-ipc\.[0-9]*\.\([0-9]*\)\.sock$/\1/p')
else
  display=${DISPLAY:-} server=${XVFB_PID:-}
fi
[ -n "$display" ] && [ -n "$server" ] || { echo "no display whose server the test may end" >&2; exit 77; }
e2e_home lostdisplay

printf '%s\n' "[Options]" "ErrorLevel=0" "[Tasks]" > "$WINDIR/TIKORA.INI"
"$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
wait_for 20 grep -qs '\* Tikora started\. \*' "$log" || fail "the scheduler did not start"
sleep 1

kill -KILL "$server"
ended=
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || { ended=1; break; }; sleep 0.1; done
[ -n "$ended" ] || fail "the scheduler outlived its display by 10 s"
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 1 ] || fail "exit status $rc after the display went (1 expected)"
[ "$(tail -2 "$log" | cut -c27- | tr -d '\r')" = "Lost the display $display.
* Tikora terminated. *" ] || fail "the log does not end with the lost display and the closing entry"
echo "ok"
