#!/usr/bin/env bash
# Runs a command in a private KWin session (KDE Plasma's compositor, on a
# virtual screen) with Xwayland and its own session bus; exit 77 (skipped)
# when KWin or Xwayland is not installed. The command sees WAYLAND_DISPLAY,
# DISPLAY (the session's Xwayland), XDG_RUNTIME_DIR and
# DBUS_SESSION_BUS_ADDRESS.
#
# KWin offers its window list only to programs whose installed desktop entry
# asks for it. With KWIN_WITH_DESKTOP_ENTRY=<program>, the session finds a
# desktop entry for that program (made from the kit's own, with the program
# as Exec) in a data directory of its own; with KWIN_WITHOUT_LIST=1 it finds
# none, so no program gets the list (as on GNOME, or in a Plasma session
# without the kit installed); with neither, KWin's permission checks are off.
#
# The packaged KWin carries a file capability that some sandboxes refuse to
# execute; a copy without it (KWin checks its own name, so the copy keeps
# it) runs anywhere and needs nothing the capability gives.
set -u
for prog in kwin_wayland Xwayland dbus-daemon; do
  if ! command -v "$prog" >/dev/null 2>&1; then
    echo "$prog is not installed: skipping $*" >&2
    exit 77
  fi
done
if [ -z "${IN_KWIN_BUS:-}" ]; then
  IN_KWIN_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
rt=$(mktemp -d /tmp/with-kwin-XXXXXX)
chmod 700 "$rt"
mkdir -p "$rt/bin" "$rt/home/.config" "$rt/data/applications"
# KWin locks an idle session after a few minutes, and a locked session
# takes no screenshots and gives every click to the lock screen.
printf '%s\n' '[Daemon]' 'Autolock=false' 'LockOnResume=false' > "$rt/home/.config/kscreenlockerrc"
cp /usr/bin/kwin_wayland "$rt/bin/kwin_wayland"
perm=(KWIN_WAYLAND_NO_PERMISSION_CHECKS=1)
[ -n "${KWIN_WITHOUT_LIST:-}" ] && perm=()
if [ -n "${KWIN_WITH_DESKTOP_ENTRY:-}" ]; then
  perm=()
  sed "s|^Exec=.*|Exec=$KWIN_WITH_DESKTOP_ENTRY|" "$here/../scheduler/tikora.desktop" \
    > "$rt/data/applications/tikora.desktop"
fi
# KWin starts the session script once Xwayland is up; the script hands the
# session's display names out and waits to be ended.
cat > "$rt/session" <<SESSION
#!/bin/sh
echo "\$WAYLAND_DISPLAY \$DISPLAY" > "$rt/displays.tmp" && mv "$rt/displays.tmp" "$rt/displays"
exec sleep 100000
SESSION
chmod 755 "$rt/session"
log=$rt.log
(cd / && exec env -i PATH=/usr/bin:/bin HOME="$rt/home" XDG_RUNTIME_DIR="$rt" \
   XDG_DATA_DIRS="$rt/data:/usr/local/share:/usr/share" XDG_CACHE_HOME="$rt/home/.cache" \
   DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" "${perm[@]}" \
   "$rt/bin/kwin_wayland" --virtual --xwayland --socket wayland-kwin \
   --exit-with-session "$rt/session" >"$log" 2>&1) &
kpid=$!
cleanup() {
  kill "$kpid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$kpid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$kpid" 2>/dev/null
  wait "$kpid" 2>/dev/null
  rm -rf "$rt" "$log"
}
for _ in $(seq 1 300); do
  [ -f "$rt/displays" ] && break
  kill -0 "$kpid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -f "$rt/displays" ]; then
  echo "KWin did not come up:" >&2
  cat "$log" >&2
  cleanup
  exit 1
fi
read -r wl xd < "$rt/displays"
export XDG_RUNTIME_DIR=$rt WAYLAND_DISPLAY=$wl DISPLAY=$xd
export XDG_DATA_DIRS="$rt/data:/usr/local/share:/usr/share"
unset QT_QPA_PLATFORM XAUTHORITY
"$@"
rc=$?
cleanup
exit $rc
