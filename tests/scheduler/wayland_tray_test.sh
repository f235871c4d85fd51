#!/usr/bin/env bash
# Tikora as a native client of a wlroots session (headless sway, under
# tests/with-sway.sh). Beside a tray (waybar) it is a status item and no
# window: the item exports the system menu, a choice from it runs the
# command, and a soft error asks for attention. Without a tray it is one
# small ordinary window titled "Tikora".
# Usage: wayland_tray_test.sh <path of the Tikora program>
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1
[ -n "${WAYLAND_DISPLAY:-}" ] || { echo "no Wayland session for the run" >&2; exit 77; }
for prog in waybar swaymsg busctl; do
  command -v $prog >/dev/null || { echo "FAIL: $prog is not installed (scripts/deps.sh)" >&2; exit 1; }
done
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 \
  || { echo "FAIL: Qt's Wayland platform is not installed (qt6-wayland, scripts/deps.sh)" >&2; exit 1; }
e2e_home tray
barpid=
also_end() { [ -n "$barpid" ] && kill "$barpid" 2>/dev/null; }
tree() { swaymsg -t get_tree; }
item() { busctl --user list 2>/dev/null | grep -o 'org\.kde\.StatusNotifierItem-[0-9]*-[0-9]*' | head -1; }
has_item() { [ -n "$(item)" ]; }
item_property() { busctl --user get-property "$svc" /StatusNotifierItem org.kde.StatusNotifierItem "$1"; }
layout() { busctl --user call "$svc" /MenuBar com.canonical.dbusmenu GetLayout iias -- 0 -1 0; }
# The dbusmenu id of the item whose label is $1 (from the flat layout text).
menu_id() { layout | grep -o "(ia{sv}av) [0-9]* [0-9]* \"enabled\" b [a-z]* \"label\" s \"$1\"" | awk '{print $2}'; }

# A task that cannot start: with ErrorLevel 1 (soft) its failure flashes.
# The clock runs ten times as fast: the first scan (08:15) records its
# minute, the next one, about six seconds after the start, fails the task.
printf '%s\n' "[Options]" "ErrorLevel=1" "SysLogging=1" "[Tasks]" "Bad=0xfff,0x7f,08:16,00,2,7,0,/nonexistent/program" > "$WINDIR/TIKORA.INI"

# --- beside a tray
mkdir -p "$tmp/bar"
echo '{"layer":"top","modules-right":["tray"]}' > "$tmp/bar/config"
waybar -c "$tmp/bar/config" >"$tmp/waybar.log" 2>&1 &
barpid=$!
wait_for 20 busctl --user status org.kde.StatusNotifierWatcher >/dev/null 2>&1 || fail "waybar's tray did not come up"
LD_PRELOAD=$libfaketime FAKETIME="@2026-12-16 08:14:55 x10" "$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
wait_for 20 has_item || fail "no status item was registered"
svc=$(item)
item_property Status | grep -q '"Active"' || fail "the item's status is not Active: $(item_property Status)"
item_property Menu | grep -q '"/MenuBar"' || fail "the item names no exported menu"
for label in _Tasks... _Options... _About...; do
  layout | grep -qF "\"label\" s \"$label\"" || fail "the exported menu lacks $label: $(layout)"
done
tree | grep -q '"name": "Tikora"' && fail "a desktop-icon window stands beside the tray item"

# The task's failure, a soft error, asks for attention.
wait_for 30 sh -c "busctl --user get-property $svc /StatusNotifierItem org.kde.StatusNotifierItem Status | grep -q NeedsAttention" \
  || fail "a soft error did not ask for attention: $(item_property Status)"
# The whole menu goes out, Help too: a submenu of its eight items (its
# count once made it a separator), read one level at a time as waybar's
# menu does.
help=$(layout | grep -o '(ia{sv}av) [0-9]* [0-9]* "children-display" s "submenu" "enabled" b true "label" s "_Help"' \
  | awk '{print $2}')
[ -n "$help" ] || fail "Help is not a submenu of the exported menu: $(layout)"
helpmenu=$(busctl --user call "$svc" /MenuBar com.canonical.dbusmenu GetLayout iias -- "$help" 1 0)
[ $(($(echo "$helpmenu" | grep -o '(ia{sv}av)' | wc -l) - 1)) -ge 8 ] || fail "Help holds too few items: $helpmenu"
# Opening the menu (waybar's menu sends "opened" for the whole menu when it
# shows it) is the click on the icon: the flashing stops.
busctl --user call "$svc" /MenuBar com.canonical.dbusmenu Event isvu -- 0 opened s "" 0
wait_for 10 sh -c "busctl --user get-property $svc /StatusNotifierItem org.kde.StatusNotifierItem Status | grep -q '\"Active\"'" \
  || fail "opening the menu did not stop the flashing: $(item_property Status)"
# A choice from the exported menu runs the command: About opens its dialog.
about=$(menu_id _About...)
[ -n "$about" ] || fail "About has no menu id"
busctl --user call "$svc" /MenuBar com.canonical.dbusmenu Event isvu -- "$about" clicked s "" 0
wait_for 10 sh -c "swaymsg -t get_tree | grep -q '\"name\": \"About Tikora\"'" || fail "About from the tray opened no dialog"
# While that modal dialog is up the menu offers nothing, and a choice from
# it opens no second dialog.
layout | grep -qF '"enabled" b false "label" s "_Tasks..."' || fail "Tasks can be chosen under About: $(layout)"
busctl --user call "$svc" /MenuBar com.canonical.dbusmenu Event isvu -- "$(layout | grep -o '(ia{sv}av) [0-9]* [0-9]* "enabled" b false "label" s "_Tasks..."' | awk '{print $2}')" clicked s "" 0
busctl --user call "$svc" /MenuBar com.canonical.dbusmenu Event isvu -- 0 opened s "" 0
sleep 1
tree | grep -q '"name": "Tikora Tasks"' && fail "the task list opened under the modal About"
swaymsg '[title="About Tikora"] kill' >/dev/null
sleep 0.5
grep -q "About Tikora" "$log" && fail "the program's own dialog was logged as another program's window"

kill "$pid"; wait "$pid" 2>/dev/null
pid=

# --- without a tray
kill "$barpid"; wait "$barpid" 2>/dev/null; barpid=
wait_for 10 sh -c '! busctl --user status org.kde.StatusNotifierWatcher >/dev/null 2>&1' || fail "the tray did not go"
printf '%s\n' "[Options]" "ErrorLevel=1" "[Tasks]" > "$WINDIR/TIKORA.INI"
"$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
wait_for 20 sh -c "swaymsg -t get_tree | grep -q '\"name\": \"Tikora\"'" || fail "no window titled Tikora without a tray"
[ "$(tree | grep -c '"name": "Tikora"')" = 1 ] || fail "more than one window titled Tikora"
width=$(swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n):
    if n.get("name") == "Tikora" and n.get("pid"): print(n["window_rect"]["width"]); return
    for c in n.get("nodes", []) + n.get("floating_nodes", []): walk(c)
walk(json.load(sys.stdin))')
[ -n "$width" ] && [ "$width" -lt 300 ] || fail "the window is not small: width '$width'"
echo "ok (window width $width)"
