#!/usr/bin/env bash
# Tikora's status item in a real KDE Plasma panel (plasmashell under KWin,
# tests/with-plasma.sh), clicked as a person would through KWin's fake
# input: a left click shows the exported system menu at the tray (Help
# among its items, a submenu that opens), not a window of Tikora's own;
# opening the menu stops the flashing a soft error started; and once the
# panel has gone, Tikora shows its small window although KDE's daemon still
# says a tray host is registered.
# Usage: plasma_tray_test.sh <Tikora> <kwin_click>
# With PLASMA_SHOTS=<directory> the screenshots are kept there.
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1
click=$2
[ -n "${PLASMA_PID:-}" ] || { echo "no Plasma session for the run (tests/with-plasma.sh)" >&2; exit 77; }
for prog in spectacle busctl dbus-monitor compare convert; do
  command -v $prog >/dev/null || { echo "FAIL: $prog is not installed (scripts/deps.sh)" >&2; exit 1; }
done
e2e_home plasma
monpid=
also_end() { [ -n "$monpid" ] && kill "$monpid" 2>/dev/null; }
kwinlog=$XDG_RUNTIME_DIR.log  # KWin's output (tests/with-kwin.sh): its scripts print there
shots=${PLASMA_SHOTS:-$tmp/shots}
mkdir -p "$shots"

shot() { timeout 60 spectacle -b -n -f -o "$shots/$1.png" >/dev/null 2>&1 && [ -s "$shots/$1.png" ] || fail "no screenshot $1"; }
# The bounding box (WxH+X+Y) of what changed between two screenshots,
# within the rectangle given (WxH+X+Y).
changed() {
  convert "$shots/$1.png" "$shots/$2.png" -compose difference -composite -crop "$3" +repage \
    -colorspace gray -threshold 8% -format '%@' info:
}
# The windows KWin manages, one per line: pid|caption.
windows() {
  local mark=list$RANDOM$RANDOM
  printf '%s\n' "var cs = workspace.clientList();" \
    "for (var i = 0; i < cs.length; i++) print('$mark ' + cs[i].pid + '|' + cs[i].caption);" \
    "print('$mark end');" > "$tmp/$mark.js"
  local id
  id=$(busctl --user call org.kde.KWin /Scripting org.kde.kwin.Scripting loadScript ss "$tmp/$mark.js" "$mark" | awk '{print $2}')
  busctl --user call org.kde.KWin "/$id" org.kde.kwin.Script run >/dev/null
  for _ in $(seq 1 50); do grep -q "$mark end" "$kwinlog" && break; sleep 0.1; done
  busctl --user call org.kde.KWin /Scripting org.kde.kwin.Scripting unloadScript s "$mark" >/dev/null
  grep "$mark " "$kwinlog" | grep -v "$mark end" | sed "s/.*$mark //"
}
item() { busctl --user list --no-legend 2>/dev/null | grep -o '^org\.kde\.StatusNotifierItem-[0-9]*-[0-9]*' | head -1; }
registered() {
  busctl --user get-property org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.kde.StatusNotifierWatcher \
    RegisteredStatusNotifierItems 2>/dev/null | grep -q "$(item)/"
}
status() { busctl --user get-property "$svc" /StatusNotifierItem org.kde.StatusNotifierItem Status; }
layout() { busctl --user call "$svc" /MenuBar com.canonical.dbusmenu GetLayout iias -- 0 -1 0; }

# A task that cannot start: with ErrorLevel 1 (soft) its failure flashes.
# The clock runs ten times as fast: a scan within some 20 s of the start
# fails the task (the minute after next, whatever the start took).
printf '%s\n' "[Options]" "ErrorLevel=1" "[Tasks]" "Bad=0xfff,0x7f,08:17,00,2,7,0,/nonexistent/program" \
  > "$WINDIR/TIKORA.INI"

shot before
LD_PRELOAD=$libfaketime FAKETIME="@2026-12-16 08:14:55 x10" "$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
wait_for 30 registered || fail "the status item was not registered with the tray"
svc=$(item)
sleep 2  # the panel draws the new item
shot item
# The item is what appeared in the panel (the bottom 44 pixels): the
# leftmost change, as wide as the panel's icons are high.
box=$(changed before item 1024x44+0+724)
read -r w h x y <<<"$(echo "$box" | tr 'x+' '  ')"
[ -n "$h" ] && [ "$h" -gt 8 ] && [ "$h" -lt 44 ] || fail "no item appeared in the panel (changed: $box)"
ix=$((x + h / 2)) iy=$((724 + y + h / 2))
windows | grep -q "^$pid|" && fail "Tikora shows a window beside its tray item: $(windows)"

wait_for 60 sh -c "busctl --user get-property $svc /StatusNotifierItem org.kde.StatusNotifierItem Status | grep -q NeedsAttention" \
  || fail "a soft error did not ask for attention: $(status)"

# What Plasma asks of the item and its menu from here on.
dbus-monitor --session "type='method_call',destination='$svc'" "type='error'" >"$tmp/calls" 2>&1 &
monpid=$!
sleep 1
# A left click on the item, then the pointer moves onto the menu's last
# item, Help, which the menu shows just above the panel, and rests there.
"$click" --hold 6 "$ix" "$iy" left $((ix + 20)) $((724 - 40)) move $((ix + 30)) $((724 - 20)) move \
  $((ix + 40)) $((724 - 16)) move &
clicker=$!
sleep 5
shot menu
wait "$clicker"
grep -q 'member=Activate' "$tmp/calls" || fail "Plasma did not activate the item on a left click: $(cat "$tmp/calls")"
menu=$(changed item menu 1024x724+0+0)
read -r mw mh mx my <<<"$(echo "$menu" | tr 'x+' '  ')"
[ -n "$mh" ] && [ "$mh" -gt 200 ] || fail "no menu showed above the tray (changed: $menu)"
[ $((my + mh)) -gt 650 ] || fail "the menu is not at the panel (changed: $menu)"
windows | grep -q "^$pid|" && fail "the click opened a window of Tikora's own: $(windows)"
layout | grep -qF '"label" s "_Help"' || fail "the exported menu has no Help: $(layout)"
help=$(layout | grep -o '(ia{sv}av) [0-9]* [0-9]* "children-display" s "submenu" "enabled" b true "label" s "_Help"' \
  | awk '{print $2}')
[ -n "$help" ] || fail "Help is not a submenu in the exported menu: $(layout)"
grep -A2 -E 'member=(GetLayout|AboutToShow)' "$tmp/calls" | grep -q "int32 $help\$" \
  || fail "Plasma's menu did not open Help (id $help): $(cat "$tmp/calls")"
# Opening the menu was the click on the icon: the flashing stopped.
wait_for 10 sh -c "busctl --user get-property $svc /StatusNotifierItem org.kde.StatusNotifierItem Status | grep -q Active" \
  || fail "opening the menu did not stop the flashing: $(status)"
"$click" 500 200 left  # closes the menu

# --- the panel goes
kill "$PLASMA_PID"
wait_for 20 sh -c "! busctl --user list --no-legend | grep -q '^org\.kde\.StatusNotifierHost-'" || fail "the panel did not go"
saysHost=$(busctl --user get-property org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.kde.StatusNotifierWatcher \
  IsStatusNotifierHostRegistered 2>/dev/null)
wait_for 20 sh -c "$(declare -f windows); kwinlog='$kwinlog' tmp='$tmp' windows | grep -q '^$pid|Tikora\$'" \
  || fail "no window titled Tikora once the panel had gone (the watcher says: $saysHost): $(windows)"
shot nopanel
echo "ok (item at $ix,$iy; menu $menu; the watcher says $saysHost without a panel)"
