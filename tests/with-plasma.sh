#!/usr/bin/env bash
# Runs a command in a KDE Plasma session: plasmashell's panel with its
# system tray inside a private KWin session (tests/with-kwin.sh, whose
# variables the command sees too); exit 77 (skipped) when plasmashell or
# KWin is not installed. The command also sees PLASMA_PID, plasmashell's
# process, for a test that ends the panel.
#
# KWin's permission checks are off here: the command may click the desktop
# through KWin's fake input (tests/support/kwin_click.cpp).
set -u
if ! command -v plasmashell >/dev/null 2>&1; then
  echo "plasmashell is not installed: skipping $*" >&2
  exit 77
fi
if [ -z "${IN_PLASMA_SESSION:-}" ]; then
  unset KWIN_WITH_DESKTOP_ENTRY
  IN_PLASMA_SESSION=1 exec "$(dirname "$0")/with-kwin.sh" "$0" "$@"
fi
# Inside KWin's session: plasmashell and what the bus starts for it (kded5,
# which serves the tray's watcher) share KWin's private home, where the
# session does not lock.
home=$XDG_RUNTIME_DIR/home
log=$XDG_RUNTIME_DIR/plasmashell.log
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
HOME=$home XDG_CONFIG_HOME=$home/.config dbus-update-activation-environment --all 2>/dev/null
(cd / && HOME=$home XDG_CONFIG_HOME=$home/.config exec plasmashell --no-respawn >"$log" 2>&1) &
export PLASMA_PID=$!
# The first start builds the default panel; its system tray is up once it
# has put its host's name on the bus (about 20 s).
for _ in $(seq 1 900); do
  busctl --user list --no-legend 2>/dev/null | grep -q '^org\.kde\.StatusNotifierHost-' && break
  kill -0 "$PLASMA_PID" 2>/dev/null || break
  sleep 0.1
done
if ! busctl --user list --no-legend 2>/dev/null | grep -q '^org\.kde\.StatusNotifierHost-'; then
  echo "plasmashell's system tray did not come up:" >&2
  cat "$log" >&2
  kill "$PLASMA_PID" 2>/dev/null
  exit 1
fi
"$@"
rc=$?
# Everything the session's bus started ends with it (kded5 would outlive
# it); KWin itself is ended by with-kwin.sh.
kill "$PLASMA_PID" 2>/dev/null
for p in $(busctl --user list --no-legend 2>/dev/null | awk '$2 ~ /^[0-9]+$/ {print $2}' | sort -u); do
  case "$(cat /proc/$p/comm 2>/dev/null)" in
    kwin_wayland|Xwayland|dbus-daemon) ;;
    *) kill "$p" 2>/dev/null ;;
  esac
done
exit $rc
