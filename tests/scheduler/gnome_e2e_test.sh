#!/usr/bin/env bash
# The real scheduler in a headless GNOME Shell session (tests/with-gnome.sh,
# with the kit's extension on) and its Xwayland: a task whose native window
# closes is completed at once although its wrapper goes on; show code 7
# minimizes a native task window; a user's native window is logged opened
# and terminated once each; an xterm task and a user's xterm are logged as
# on X11; through the AppIndicator extension the status item exports the
# whole system menu. Then the kit's extension is turned off while the
# scheduler runs: a task completes when its process tree has ended.
# Usage: gnome_e2e_test.sh <path of the Tikora program> <path of native_window>
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1 native=$2
[ -n "${WAYLAND_DISPLAY:-}" ] || { echo "no Wayland session for the run" >&2; exit 77; }
for prog in xterm busctl gdbus gnome-extensions; do
  command -v $prog >/dev/null || { echo "FAIL: $prog is not installed (scripts/deps.sh)" >&2; exit 1; }
done
indicator=ubuntu-appindicators@ubuntu.com
[ -d "/usr/share/gnome-shell/extensions/$indicator" ] \
  || { echo "FAIL: the AppIndicator extension is not installed (gnome-shell-extension-appindicator, scripts/deps.sh)" >&2; exit 1; }
e2e_home gnome
# A task's wrapper leads its own process group: the group goes with it.
also_end() { for g in $(pgrep -f "$tmp/"); do kill -- -"$g" 2>/dev/null; done; }
count() { grep -c -- "$1" "$log" 2>/dev/null; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }
shell_windows() {
  gdbus call --session -d org.tikora.WindowList -o /org/tikora/WindowList -m org.tikora.WindowList.GetWindows
}
# Whether the shell's window titled $1 is minimized (the record's eighth field).
minimized() {
  shell_windows | grep -Eq "'$1', '[^']*', uint32 [0-9]+, (true|false), uint32 [0-9]+, (true|false), true"
}
item() { busctl --user list 2>/dev/null | grep -o 'org\.kde\.StatusNotifierItem-[0-9]*-[0-9]*' | head -1; }
has_item() { [ -n "$(item)" ]; }
layout() { busctl --user call "$svc" "$menu" com.canonical.dbusmenu GetLayout iias -- 0 -1 0; }
listed() { busctl --user status org.tikora.WindowList >/dev/null 2>&1; }

# The tasks (real pace: no fake clock for them), all at 08:16. A wrapper
# that opens a native window for three seconds, notes when it is gone and
# runs on; a native window left open, shown minimized (7); an xterm.
wrapper() {  # file title seconds-after
  printf '%s\n' "#!/bin/sh" "$native $2 native_window 3" "date +%s.%N > $1.gone" "sleep $3" > "$1"
  chmod +x "$1"
}
wrapper "$tmp/wrapper.sh" natask 100
wrapper "$tmp/later.sh" latertask 4
plain="env -u LD_PRELOAD -u FAKETIME"
printf '%s\n' "[Options]" "ErrorLevel=0" "SysLogging=1" "[Tasks]" \
  "Wrapped=0xfff,0x7f,08:16,00,2,1,0,$plain $tmp/wrapper.sh" \
  "Mini=0xfff,0x7f,08:16,00,2,7,0,$plain $native mintask mini_window 30" \
  "XTask=0xfff,0x7f,08:16,00,2,1,0,$plain xterm -T xtask -e sleep 3" \
  "Later=0xfff,0x7f,08:21,00,2,1,0,$plain $tmp/later.sh" > "$WINDIR/TIKORA.INI"

gnome-extensions enable "$indicator" || fail "the AppIndicator extension could not be enabled"
wait_for 20 busctl --user status org.kde.StatusNotifierWatcher >/dev/null 2>&1 || fail "the AppIndicator extension serves no tray"
listed || fail "the kit's extension does not serve the window list"

# Ten times as fast: the first scan (08:15) records its minute, the next
# one, about six seconds after the start, starts the 08:16 tasks.
LD_PRELOAD=$libfaketime FAKETIME="@2026-12-16 08:14:45 x10" "$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!

# --- the face: the status item, through the AppIndicator extension
wait_for 20 has_item || fail "no status item was registered"
svc=$(item)
menu=$(busctl --user get-property "$svc" /StatusNotifierItem org.kde.StatusNotifierItem Menu | awk '{print $2}' | tr -d '"')
[ -n "$menu" ] && [ "$menu" != / ] || fail "the item names no exported menu"
for label in _Tasks... _Options... Logging Info... _About... _Help; do
  layout | grep -qF "\"label\" s \"$label\"" || fail "the exported menu lacks $label: $(layout)"
done
echo "exported menu: $(layout | grep -o '"label" s "[^"]*"' | cut -d'"' -f4 | paste -sd'|')"

# --- a native task window closing while its wrapper runs
wait_for 60 grep -q "Task \`Wrapped' successfully started\." "$log" || fail "the task was not started"
until grep -q "Task \`natask' completed\." "$log"; do
  kill -0 "$pid" 2>/dev/null || fail "the scheduler ended early"
  [ -e "$tmp/wrapper.sh.gone" ] && { gone=$(cat "$tmp/wrapper.sh.gone"); [ -n "$gone" ] || gone=; }
  if [ -n "${gone:-}" ] && awk -v e="$(elapsed "$(now)" "$gone")" 'BEGIN { exit !(e > 10) }'; then
    fail "no completion within 10 s of the task's window closing"
  fi
  sleep 0.02
done
seen=$(now)
[ -n "${gone:-}" ] || { wait_for 5 test -s "$tmp/wrapper.sh.gone"; gone=$(cat "$tmp/wrapper.sh.gone"); }
echo "completed $(elapsed "$seen" "$gone") s after the task's window closed, its wrapper running"
pgrep -f "$tmp/wrapper.sh" >/dev/null || fail "the wrapper ended: the test proves nothing"
[ "$(count 'natask')" = 1 ] || fail "the task's window was logged more than once"

# --- show code 7 on a native task window
wait_for 20 minimized mintask || fail "show code 7 did not minimize the native task window: $(shell_windows)"
echo "show code 7: mintask is minimized"
grep -q "mintask' opened by user" "$log" && fail "the task's native window was taken for a user's"

# --- an xterm task, as on X11
wait_for 30 grep -q "Task \`xtask' completed\." "$log" || fail "the xterm task did not complete"
sleep 1
[ "$(count "Task \`xtask' completed\.")" = 1 ] || fail "the xterm task completed more than once"
[ "$(count "xtask' terminated by user")" = 0 ] || fail "the xterm task's window was also logged as a user's"

# --- a user's native window and a user's xterm
"$native" usernative org.example.user 1 2>/dev/null &
wait_for 20 grep -q "Application \`usernative' terminated by user\." "$log" || fail "the native window's end was not logged"
xterm -T userxterm -e sleep 1 2>/dev/null &
wait_for 20 grep -q "Application \`userxterm' terminated by user\." "$log" || fail "the Xwayland window's end was not logged"
sleep 1
for w in usernative userxterm; do
  [ "$(count "Application \`$w' opened by user\.")" = 1 ] || fail "$w's opening was not logged once"
  [ "$(count "Application \`$w' terminated by user\.")" = 1 ] || fail "$w's end was not logged once"
done

# --- the kit's extension turned off while the scheduler runs
grep -q "Task \`Later' successfully started" "$log" && fail "the 08:21 task started before the extension was off: the run is too slow"
gnome-extensions disable tikora-windows@tikora.org || fail "the kit's extension could not be disabled"
wait_for 10 sh -c '! busctl --user status org.tikora.WindowList >/dev/null 2>&1' || fail "the window list stayed"
wait_for 60 grep -q "Task \`Later' successfully started\." "$log" || fail "the later task was not started"
wait_for 30 grep -q "Task \`Later' completed\.\|Task \`latertask' completed\." "$log" || fail "the later task did not complete"
pgrep -f "$tmp/later.sh" >/dev/null && fail "without the window list the task completed while its tree ran"
test -e "$tmp/later.sh.gone" || fail "the later task's window never closed"
grep -q "latertask' opened by user\|latertask' terminated by user" "$log" && fail "a window was logged without the window list"
grep -q 'natask\|mintask\|usernative\|userxterm' "$tmp/stdout" && fail "window titles leaked to the scheduler's output"
echo "ok"
