#!/usr/bin/env bash
# The real scheduler with System Logging in a KDE Plasma session (KWin under
# tests/with-kwin.sh, with Plasma's shell started here): the desktop and the
# panel that plasmashell puts up while the scheduler runs are the desktop's
# own surfaces, not windows the user opened, and are not logged; a user's
# window opened after them is.
# Usage: plasma_surfaces_e2e_test.sh <path of the Tikora program> <path of native_window>
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1 native=$2
[ -n "${WAYLAND_DISPLAY:-}" ] || { echo "no Wayland session for the run" >&2; exit 77; }
for prog in plasmashell busctl dbus-update-activation-environment; do
  command -v $prog >/dev/null || { echo "FAIL: $prog is not installed (scripts/deps.sh)" >&2; exit 1; }
done
e2e_home plasma
shell=
also_end() { [ -n "$shell" ] && kill "$shell" 2>/dev/null; }
bus_has() { busctl --user list 2>/dev/null | grep -q "$1"; }

printf '%s\n' "[Options]" "ErrorLevel=0" "SysLogging=1" "[Tasks]" > "$WINDIR/TIKORA.INI"
"$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
wait_for 20 grep -q '\* Tikora started\. \*' "$log" || fail "the scheduler did not start"

# Plasma's shell, as a Plasma session starts it. Its panel's tray is a
# status-notifier host: once it is on the bus, the desktop and the panel
# have been put up.
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
dbus-update-activation-environment --all 2>/dev/null
plasmashell --no-respawn >"$tmp/plasmashell.log" 2>&1 &
shell=$!
wait_for 120 bus_has 'org\.kde\.StatusNotifierHost' || fail "Plasma's panel did not come up"

# A user's window after them: once it is logged, so would they be.
"$native" usermarker org.example.marker 1 2>/dev/null &
wait_for 20 grep -q "Application \`usermarker' opened by user\." "$log" || fail "the user's window was not logged"
grep -q 'Plasma' "$log" && fail "Plasma's own surfaces were logged as the user's windows"
echo "ok"
