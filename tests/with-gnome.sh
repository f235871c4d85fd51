#!/usr/bin/env bash
# Runs a command in a private headless GNOME Shell session (Wayland, a
# virtual 1280x800 monitor) with its Xwayland, its own session bus and a
# stand-in system bus; exit 77 (skipped) when GNOME Shell is not installed.
# The command sees WAYLAND_DISPLAY, DISPLAY and XAUTHORITY (the session's
# Xwayland), DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, the session's HOME,
# XDG_CONFIG_HOME and XDG_DATA_HOME (where its settings and extensions
# live), XDG_SESSION_TYPE=wayland and XDG_CURRENT_DESKTOP=GNOME.
#
# GNOME_EXTENSION_DIR=<dir>: an extension's directory (named for its uuid,
# as the build tree's gnome-shell/43/tikora-windows@tikora.org) is
# installed into the session's data home before the shell starts and
# enabled, and the command runs once its bus name answers; with
# GNOME_EXTENSION_ENABLED=0 it is installed but left off. Without
# GNOME_EXTENSION_DIR the session has no extension of the kit.
#
# The session is an ordinary user's: as root, the session (buses, dconf,
# the shell) and the command run as nobody, whose home is the session's
# (settings written by another user would lock the shell out of its own).
# The buses let root in too, for a look from outside.
set -u
for prog in gnome-shell Xwayland dbus-daemon dbus-send gsettings; do
  if ! command -v "$prog" >/dev/null 2>&1; then
    echo "$prog is not installed: skipping $*" >&2
    exit 77
  fi
done

as=()
if [ "$(id -u)" = 0 ]; then
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  # mutter makes its X sockets there, as whoever runs it.
  mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
fi
rt=$(mktemp -d /tmp/with-gnome-XXXXXX)
mkdir -p "$rt/run" "$rt/home/.config" "$rt/home/.local/share/gnome-shell/extensions" "$rt/home/.cache"
chmod 700 "$rt/run"
touch "$rt/home/.local/share/gnome-shell/lock-warning-shown"
ext_uuid=
if [ -n "${GNOME_EXTENSION_DIR:-}" ]; then
  ext_uuid=$(basename "$GNOME_EXTENSION_DIR")
  if [ ! -f "$GNOME_EXTENSION_DIR/metadata.json" ]; then
    echo "GNOME_EXTENSION_DIR=$GNOME_EXTENSION_DIR holds no metadata.json" >&2
    rm -rf "$rt"
    exit 2
  fi
  cp -r "$GNOME_EXTENSION_DIR" "$rt/home/.local/share/gnome-shell/extensions/$ext_uuid"
fi

# Both buses let any user in (the command may be root); the system bus is
# a stand-in that allows everything, or the shell's calls to logind and
# friends go unanswered and time out.
bus_config() {  # type listen-address extra-elements
  cat <<CONFIG
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$1</type>
  <keep_umask/>
  <listen>$2</listen>
  <auth>EXTERNAL</auth>
  $3
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONFIG
}
bus_config system "unix:path=$rt/system_bus_socket" "" > "$rt/system.conf"
bus_config session "unix:path=$rt/run/bus" "<standard_session_servicedirs/>" > "$rt/session.conf"
[ ${#as[@]} -gt 0 ] && chown -R nobody:nogroup "$rt"

session_env=(PATH=/usr/bin:/bin HOME="$rt/home" XDG_RUNTIME_DIR="$rt/run"
  XDG_CONFIG_HOME="$rt/home/.config" XDG_DATA_HOME="$rt/home/.local/share" XDG_CACHE_HOME="$rt/home/.cache"
  XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME
  DBUS_SESSION_BUS_ADDRESS="unix:path=$rt/run/bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$rt/system_bus_socket")
# Starts a process of the session in the background, as its user, with
# only the session's environment; exec all the way down, so $! is it.
in_session() {
  (cd / && exec env -i "${session_env[@]}" "${as[@]}" "$@") &
}

log=$rt.log
pids=()
cleanup() {
  # The shell ends its Xwayland; programs the session bus started end
  # with the bus. The headless shell crashes as it ends on a signal: bash's
  # word of that is no news.
  {
    for pid in ${shell_pid:-} "${pids[@]}"; do
      kill "$pid"
      for _ in $(seq 1 50); do kill -0 "$pid" || break; sleep 0.1; done
      kill -KILL "$pid"
      wait "$pid"
    done
  } 2>/dev/null
  rm -rf "$rt" "$log"
}
fail() {
  echo "$1" >&2
  cat "$log" >&2
  cleanup
  exit 1
}
wait_for() {  # tries(0.1 s) command...
  local tries=$1
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

in_session dbus-daemon --nofork --config-file="$rt/system.conf" >>"$log" 2>&1
pids+=($!)
in_session dbus-daemon --nofork --config-file="$rt/session.conf" >>"$log" 2>&1
pids+=($!)
wait_for 50 test -S "$rt/run/bus" && wait_for 50 test -S "$rt/system_bus_socket" ||
  fail "the session's buses did not come up:"

# Settings before the shell reads them (dconf, started by the bus, keeps
# them in the session's config home).
settings() {
  env -i "${session_env[@]}" "${as[@]}" gsettings set "$@" >>"$log" 2>&1 || fail "gsettings set $* failed:"
}
if [ -n "$ext_uuid" ] && [ "${GNOME_EXTENSION_ENABLED:-1}" != 0 ]; then
  settings org.gnome.shell enabled-extensions "['$ext_uuid']"
fi
settings org.gnome.shell welcome-dialog-last-shown-version "'999'"
settings org.gnome.desktop.session idle-delay 0

wl=wayland-gnome
in_session gnome-shell --headless --wayland --virtual-monitor 1280x800 --wayland-display="$wl" >>"$log" 2>&1
shell_pid=$!

bus_call() {  # destination path interface.method args...
  env -i "${session_env[@]}" "${as[@]}" dbus-send --session --print-reply --dest="$1" "$2" "$3" "${@:4}"
}
shell_answers() {
  kill -0 "$shell_pid" 2>/dev/null || return 2
  bus_call org.gnome.Shell /org/gnome/Shell org.freedesktop.DBus.Properties.Get \
    string:org.gnome.Shell string:ShellVersion
}
wait_for 300 shell_answers || fail "GNOME Shell did not come up:"

# Xwayland is the shell's child, started with it; its display and
# authority file are only on its command line.
xwayland_args() {
  local child
  for child in $(pgrep -P "$shell_pid" -x Xwayland); do
    tr '\0' '\n' < "/proc/$child/cmdline" && return 0
  done
  return 1
}
wait_for 100 xwayland_args || fail "GNOME Shell started no Xwayland:"
mapfile -t xargs_ < <(xwayland_args)
xdisplay= xauth=
for i in "${!xargs_[@]}"; do
  case "${xargs_[$i]}" in
    :[0-9]*) xdisplay=${xargs_[$i]} ;;
    -auth) xauth=${xargs_[$((i + 1))]} ;;
  esac
done
[ -n "$xdisplay" ] && [ -n "$xauth" ] || fail "no display or authority on Xwayland's command line: ${xargs_[*]}"

# Programs the bus starts (the shell's extension service behind
# gnome-extensions, its screencast ...) need the displays, as in a login
# session.
env -i "${session_env[@]}" "${as[@]}" dbus-update-activation-environment \
  WAYLAND_DISPLAY="$wl" DISPLAY="$xdisplay" XAUTHORITY="$xauth" >>"$log" 2>&1 ||
  fail "the session bus took no activation environment:"

if [ -n "$ext_uuid" ] && [ "${GNOME_EXTENSION_ENABLED:-1}" != 0 ] && [ "$ext_uuid" = tikora-windows@tikora.org ]; then
  served() {
    bus_call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetNameOwner \
      string:org.tikora.WindowList
  }
  wait_for 100 served || fail "the extension $ext_uuid does not serve org.tikora.WindowList:"
fi

export WAYLAND_DISPLAY=$wl DISPLAY=$xdisplay XAUTHORITY=$xauth
export DBUS_SESSION_BUS_ADDRESS="unix:path=$rt/run/bus" XDG_RUNTIME_DIR="$rt/run"
export XDG_CONFIG_HOME="$rt/home/.config" XDG_DATA_HOME="$rt/home/.local/share"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME HOME="$rt/home"
unset QT_QPA_PLATFORM DBUS_SYSTEM_BUS_ADDRESS
"${as[@]}" "$@"
rc=$?
if [ "$rc" != 0 ] && [ "$rc" != 77 ]; then
  { echo "--- the session's log, last lines:"; tail -n 40 "$log"; } >&2
fi
cleanup
exit $rc
