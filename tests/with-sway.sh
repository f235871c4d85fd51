#!/usr/bin/env bash
# Runs a command in a private headless sway session (a wlroots compositor)
# with Xwayland and its own session bus; exit 77 (skipped) when sway or
# Xwayland is not installed. The command sees WAYLAND_DISPLAY, DISPLAY (the
# session's Xwayland), XDG_RUNTIME_DIR, SWAYSOCK and DBUS_SESSION_BUS_ADDRESS.
# sway refuses to run as root: as root, the compositor runs as nobody and
# lets root's clients in (the socket's mode does not stop root; Xwayland is
# told to accept root).
set -u
for prog in sway Xwayland dbus-daemon; do
  if ! command -v "$prog" >/dev/null 2>&1; then
    echo "$prog is not installed: skipping $*" >&2
    exit 77
  fi
done
if [ -z "${IN_SWAY_BUS:-}" ]; then
  # One bus for the compositor's clients and the command.
  IN_SWAY_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

as=()
if [ "$(id -u)" = 0 ]; then
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  # wlroots makes the X socket directory itself, owned by whoever runs it.
  mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
fi
rt=$(mktemp -d /tmp/with-sway-XXXXXX)
cfg=$rt.config
printf '%s\n' 'xwayland force' > "$cfg"
chmod 644 "$cfg"
chmod 700 "$rt"
[ ${#as[@]} -gt 0 ] && chown nobody:nogroup "$rt"
swaylog=$rt.log
# exec all the way down: $spid is sway itself, so the end below reaches it.
(cd / && exec env -i PATH=/usr/bin:/bin HOME=/ XDG_RUNTIME_DIR="$rt" WLR_BACKENDS=headless \
   WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as[@]}" sway -V -c "$cfg" >"$swaylog" 2>&1) &
spid=$!
cleanup() {
  kill "$spid" 2>/dev/null
  wait "$spid" 2>/dev/null
  # sway restarts an Xwayland that ends before it, and Xwayland is handed
  # to pid 1: it goes after sway, by its display.
  if [ -n "${xdisplay:-}" ]; then
    pkill -f "^Xwayland $xdisplay " 2>/dev/null
    for _ in $(seq 1 50); do pgrep -f "^Xwayland $xdisplay " >/dev/null || break; sleep 0.1; done
    pkill -KILL -f "^Xwayland $xdisplay " 2>/dev/null
  fi
  rm -rf "$rt" "$cfg" "$swaylog"
}
xdisplay=
for _ in $(seq 1 200); do
  xdisplay=$(grep -o 'Starting Xwayland on :[0-9]*' "$swaylog" 2>/dev/null | grep -o ':[0-9]*$')
  [ -n "$xdisplay" ] && [ -S "$rt/wayland-1" ] && break
  kill -0 "$spid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$xdisplay" ] || [ ! -S "$rt/wayland-1" ]; then
  echo "headless sway did not come up:" >&2
  cat "$swaylog" >&2
  cleanup
  exit 1
fi
export XDG_RUNTIME_DIR=$rt WAYLAND_DISPLAY=wayland-1 DISPLAY=$xdisplay
export SWAYSOCK=$(ls "$rt"/sway-ipc.*.sock 2>/dev/null | head -1)
unset QT_QPA_PLATFORM
# Xwayland answers once it has started; let root's clients in.
for _ in $(seq 1 100); do
  env -u XAUTHORITY "${as[@]}" xhost +si:localuser:root >/dev/null 2>&1 && break
  sleep 0.05
done
"$@"
rc=$?
cleanup
exit $rc
