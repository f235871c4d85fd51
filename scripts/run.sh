#!/usr/bin/env bash
# Installs what is missing, builds, and starts the scheduler on the desktop:
# a Wayland session (as a native client) or an X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
wayland_socket="${XDG_RUNTIME_DIR:-/nonexistent}/${WAYLAND_DISPLAY:-none}"
if [ -n "${WAYLAND_DISPLAY:-}" ] && { [ -S "$WAYLAND_DISPLAY" ] || [ -S "$wayland_socket" ]; }; then
  exec build/scheduler/tikora "$@"
fi
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo "Tikora needs an X display and none is reachable (DISPLAY='${DISPLAY:-}'); to try it without one: Xvfb :5 & DISPLAY=:5 scripts/run.sh" >&2
  exit 1
fi
exec build/scheduler/tikora "$@"
