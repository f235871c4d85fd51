#!/usr/bin/env bash
# Runs a command in a private headless weston session: a Wayland compositor
# that lists no windows to its clients, and here without Xwayland, so the
# command sees WAYLAND_DISPLAY and XDG_RUNTIME_DIR but no DISPLAY. Exit 77
# (skipped) when weston is not installed.
set -u
if ! command -v weston >/dev/null 2>&1; then
  echo "weston is not installed: skipping $*" >&2
  exit 77
fi
rt=$(mktemp -d /tmp/with-weston-XXXXXX)
chmod 700 "$rt"
# exec all the way down: $wpid is weston itself, so the end below reaches it.
(cd / && exec env -i PATH=/usr/bin:/bin HOME=/ XDG_RUNTIME_DIR="$rt" \
   weston --backend=headless-backend.so --socket=wayland-1 --idle-time=0 >"$rt.log" 2>&1) &
wpid=$!
for _ in $(seq 1 200); do
  [ -S "$rt/wayland-1" ] && break
  kill -0 "$wpid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -S "$rt/wayland-1" ]; then
  echo "headless weston did not come up:" >&2
  cat "$rt.log" >&2
  kill "$wpid" 2>/dev/null
  rm -rf "$rt" "$rt.log"
  exit 1
fi
export XDG_RUNTIME_DIR=$rt WAYLAND_DISPLAY=wayland-1
unset DISPLAY QT_QPA_PLATFORM
"$@"
rc=$?
kill "$wpid" 2>/dev/null
wait "$wpid" 2>/dev/null
rm -rf "$rt" "$rt.log"
exit $rc
