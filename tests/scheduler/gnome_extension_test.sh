#!/usr/bin/env bash
# `tikora --gnome-extension on|off` in a real GNOME Shell session
# (tests/with-gnome.sh, with the extension installed but off), as a user
# meets it: off and on while the shell runs it, with GNOME's users'
# extensions turned off, not installed, installed after the shell started
# (on from the next login), and on a session bus without GNOME Shell. The
# transcript (each command, its output, its exit status, and what the
# session then says) is compared with expected/gnome_extension.txt.
# Usage: gnome_extension_test.sh TIKORA EXTENSION_DIR
set -u
tikora=$1 built=$2
here=$(cd "$(dirname "$0")" && pwd)
uuid=tikora-windows@tikora.org
export XDG_DATA_DIRS=/usr/local/share:/usr/share LANG=C.UTF-8
tmp=$(mktemp -d /tmp/tikora-gnome-ext-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
transcript=$tmp/transcript

run() {
  echo "\$ tikora --gnome-extension $1" >> "$transcript"
  "$tikora" --gnome-extension "$1" > "$tmp/out" 2> "$tmp/err"
  echo "exit $?" >> "$tmp/err"
  sed 's/^/  out: /' "$tmp/out" >> "$transcript"
  sed 's/^/  err: /' "$tmp/err" >> "$transcript"
}
# Whether the shell itself serves the window list now.
served() {
  local list shell
  list=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetNameOwner org.tikora.WindowList 2>/dev/null)
  shell=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetNameOwner org.gnome.Shell 2>/dev/null)
  if [ -n "$list" ] && [ "$list" = "$shell" ]; then echo "  (the shell serves the window list)"
  else echo "  (no window list)"; fi >> "$transcript"
}
setting() {
  echo "  (enabled-extensions: $(gsettings get org.gnome.shell enabled-extensions))" >> "$transcript"
}

run off; served
run on; served
run on; served
run off; served
gsettings set org.gnome.shell disable-user-extensions true
run on; served
gsettings set org.gnome.shell disable-user-extensions false
run off; served
# The shell forgets it and its files go, as `gnome-extensions uninstall` does.
gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
  --method org.gnome.Shell.Extensions.UninstallExtension "$uuid" > /dev/null
run on
run off
# Copied in while the shell runs: known to it only at the next login.
cp -r "$built" "$XDG_DATA_HOME/gnome-shell/extensions/$uuid"
run on; setting; served
run off; setting
# A session bus without GNOME Shell, with settings of its own.
mkdir -p "$tmp/config"
echo "--- a session without GNOME Shell" >> "$transcript"
XDG_CONFIG_HOME=$tmp/config dbus-run-session -- bash -c "$(declare -f run setting); \
  transcript=$transcript tmp=$tmp tikora=$tikora; run on; setting" 2>/dev/null

sed -e "s|@DATA_HOME@|$XDG_DATA_HOME|g" "$here/expected/gnome_extension.txt" > "$tmp/expected"
if ! diff -u "$tmp/expected" "$transcript"; then
  echo "FAIL: the transcript differs from expected/gnome_extension.txt (above)" >&2
  exit 1
fi
echo "ok"
