#!/usr/bin/env bash
# Runs a command against a private Xvfb display; exit 77 (skipped) when Xvfb
# is missing, so a machine without it says why instead of failing. The
# command sees DISPLAY and XVFB_PID (the server's process).
# WITH_WM=<command>: a window manager runs on that display too. The command
# starts once the display is up and counts as ready when it has announced
# itself in the root window's _NET_SUPPORTING_WM_CHECK; the test is skipped
# when the manager's program is not installed.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: skipping $*" >&2
  exit 77
fi
wm=()
if [ -n "${WITH_WM:-}" ]; then
  read -r -a wm <<<"$WITH_WM"
  if ! command -v "${wm[0]}" >/dev/null 2>&1; then
    echo "window manager ${wm[0]} is not installed: skipping $*" >&2
    exit 77
  fi
  if ! command -v xprop >/dev/null 2>&1; then
    echo "xprop (x11-utils) is not installed, so the window manager cannot be awaited: skipping $*" >&2
    exit 77
  fi
fi

# Starts the manager on $DISPLAY and waits (up to 10 s) until it has taken
# over; sets wmpid. Fails when it exits or never announces itself.
start_wm() {
  "${wm[@]}" >/dev/null 2>&1 &
  wmpid=$!
  for _ in $(seq 1 200); do
    kill -0 "$wmpid" 2>/dev/null || break
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  echo "window manager '$WITH_WM' did not come up on $DISPLAY" >&2
  kill "$wmpid" 2>/dev/null
  wait "$wmpid" 2>/dev/null
  return 1
}

# Xvfb picks a free display itself and tells its number through a pipe:
# tests that start at the same moment never share (or steal) a display.
fifo=$(mktemp -u /tmp/with-xvfb-XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xpid=$!
n=""
read -r -t 20 n <"$fifo"
rm -f "$fifo"
if [ -n "$n" ] && kill -0 "$xpid" 2>/dev/null; then
  # XVFB_PID: for a test that ends the server under the program it runs.
  export DISPLAY=":$n" XVFB_PID=$xpid
  unset QT_QPA_PLATFORM
  wmpid=""
  if [ ${#wm[@]} -gt 0 ] && ! start_wm; then
    rc=1
  else
    "$@"
    rc=$?
  fi
  if [ -n "$wmpid" ]; then
    kill "$wmpid" 2>/dev/null
    wait "$wmpid" 2>/dev/null
  fi
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  exit $rc
fi
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
echo "could not start Xvfb" >&2
exit 1
