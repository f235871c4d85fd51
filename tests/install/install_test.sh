#!/usr/bin/env bash
# Installs the built kit into a temporary prefix and checks what a user
# gets: the tree, the installed programs running from there, C callers built
# against the installed library with pkg-config and with CMake, and the
# desktop entries and manual pages checked by their own tools.
# Usage: install_test.sh BUILD-DIR LIBDIR VERSION
set -u
build=$1 libdir=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for tool in cmake cc pkg-config readelf desktop-file-validate man appstreamcli; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipping" >&2; exit 77; }
done
tmp=$(mktemp -d /tmp/tikora-install-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
p=$tmp/prefix
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

cmake --install "$build" --prefix "$p" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

# The tree.
programs=(tikora rollfile haltweb)
[ -e "$build/servertools/wbsrv-host/wbsrv-host" ] && programs+=(wbsrv-host)
sizes=(16 22 24 32 48 64 128 256)
expected=(include/nudgeweb.h
          "$libdir/libnudgeweb.so.$version" "$libdir/libnudgeweb.so.1" "$libdir/libnudgeweb.so"
          "$libdir/pkgconfig/nudgeweb.pc" "$libdir/cmake/nudgeweb/nudgeweb-config.cmake"
          share/tikora/TIKORA31.HLP share/tikora/TIKORA30.HLP
          share/applications/tikora.desktop share/applications/haltweb.desktop
          share/metainfo/example.tikora.tikora.metainfo.xml
          share/icons/hicolor/scalable/apps/tikora.svg share/icons/hicolor/32x32/apps/haltweb.xpm
          share/man/man3/nudgeweb.3)
for prog in "${programs[@]}"; do expected+=("bin/$prog" "share/man/man1/$prog.1"); done
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/tikora.png"); done
ext=share/gnome-shell/extensions/tikora-windows@tikora.org
for f in extension.js windowlist.js metadata.json org.tikora.WindowList.xml; do expected+=("$ext/$f"); done
for f in "${expected[@]}"; do [ -e "$p/$f" ] || fail "$f is not installed"; done
# GNOME Shell takes an extension whose metadata names its directory, in the
# form the shell here loads (43 and 44: `imports`; 45 on: ES modules).
grep -q '"uuid": "tikora-windows@tikora.org"' "$p/$ext/metadata.json" || fail "$ext/metadata.json: no uuid"
if shell=$(gnome-shell --version 2>/dev/null); then
  major=$(echo "$shell" | grep -o '[0-9]*' | head -1)
  grep -q "\"$major\"" "$p/$ext/metadata.json" ||
    fail "$ext is not the form for $shell: $(grep shell-version "$p/$ext/metadata.json")"
  if [ "$major" -lt 45 ]; then grep -q '^export ' "$p/$ext/extension.js" && fail "$ext: ES module for $shell"
  else grep -q '^export default' "$p/$ext/extension.js" || fail "$ext: no ES module for $shell"; fi
fi
case "$libdir" in lib/*-*-*) ;; *) fail "the library directory $libdir is not lib/<multiarch>" ;; esac

# bin/ holds the programs and nothing else.
for f in "$p"/bin/*; do
  name=${f##*/}
  [[ " ${programs[*]} " == *" $name "* ]] || fail "bin/$name is installed but is no program of the kit"
  [ -x "$f" ] && [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || fail "bin/$name is not an executable"
done

# Each icon is as large as its directory says.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }
for s in "${sizes[@]}"; do
  f=$p/share/icons/hicolor/${s}x${s}/apps/tikora.png
  [ -f "$f" ] && [ "$(png_size "$f")" = "${s}x${s}" ] || fail "tikora.png in ${s}x${s} is $(png_size "$f")"
done

# The library's name for the loader, and its two links.
soname=$(readelf -d "$p/$libdir/libnudgeweb.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libnudgeweb.so.1 ] || fail "SONAME is '$soname', not libnudgeweb.so.1"
[ "$(readlink "$p/$libdir/libnudgeweb.so.1")" = "libnudgeweb.so.$version" ] || fail "libnudgeweb.so.1 link"
[ "$(readlink "$p/$libdir/libnudgeweb.so")" = libnudgeweb.so.1 ] || fail "libnudgeweb.so link"

# The installed programs answer from there, without a display or the build
# tree on any path.
clean=(env -u DISPLAY -u LD_LIBRARY_PATH PATH=/usr/bin:/bin)
out=$("${clean[@]}" "$p/bin/tikora" --version 2>"$tmp/err")
rc=$?
[ $rc -eq 0 ] || fail "tikora --version: exit status $rc ($(cat "$tmp/err"))"
grep -qi "tikora" <<<"$out" && grep -q "1\.0" <<<"$out" || fail "tikora --version printed: $out"
"${clean[@]}" "$p/bin/rollfile" -h >"$tmp/usage" 2>"$tmp/err"
rc=$?
[ $rc -eq 255 ] || fail "rollfile -h: exit status $rc, not 255"
cmp -s "$tmp/usage" "$root/tests/servertools/expected/usage.txt" || fail "rollfile -h: not the usage text: $(cat "$tmp/usage")"
[ -s "$tmp/err" ] && fail "rollfile -h wrote to stderr: $(cat "$tmp/err")"

# A caller built with pkg-config and the caller built with CMake both reach
# the installed library; without a display no server is found.
check_caller() {  # what, program
  out=$("${clean[@]}" "$2" 2>&1) || { fail "$1: the caller failed: $out"; return; }
  grep -qx "posted=0" <<<"$out" || fail "$1: NUDGEWEB without a server: $out"
  lib=$(sed -n 's/^library=//p' <<<"$out")
  [ "${lib##*/}" = libnudgeweb.so.1 ] && [ "$(realpath "$lib")" = "$(realpath "$p/$libdir/libnudgeweb.so.1")" ] ||
    fail "$1: not the installed library: $out"
  grep -qx "ordinal2=NUDGEWEB" <<<"$out" || fail "$1: ordinal 2 is not NUDGEWEB: $out"
}
export PKG_CONFIG_PATH=$p/$libdir/pkgconfig
pc_libdir=$(pkg-config --variable=libdir nudgeweb)
[ "$(cd "$pc_libdir" 2>/dev/null && pwd -P)" = "$(cd "$p/$libdir" && pwd -P)" ] || fail "nudgeweb.pc names libdir $pc_libdir"
[ "$(pkg-config --modversion nudgeweb)" = "$version" ] || fail "nudgeweb.pc version $(pkg-config --modversion nudgeweb)"
# shellcheck disable=SC2046  # pkg-config's words are the compiler's arguments
if cc -Wall -Werror -o "$tmp/caller" "$here/caller/caller.c" $(pkg-config --cflags --libs nudgeweb) \
      -Wl,-rpath,"$pc_libdir" 2>"$tmp/cc.log"; then
  check_caller pkg-config "$tmp/caller"
else
  fail "cc with pkg-config: $(cat "$tmp/cc.log")"
fi
if cmake -S "$here/caller" -B "$tmp/cmake-caller" -DCMAKE_PREFIX_PATH="$p" \
         -DCMAKE_BUILD_RPATH="$p/$libdir" >"$tmp/cmake.log" 2>&1 &&
   cmake --build "$tmp/cmake-caller" >>"$tmp/cmake.log" 2>&1; then
  check_caller find_package "$tmp/cmake-caller/caller"
else
  fail "find_package(nudgeweb): $(tail -20 "$tmp/cmake.log")"
fi

# Desktop entries: valid, and what they name is installed (the scheduler's
# by its full path, which KDE Plasma checks before it lends its window list).
for entry in "$p"/share/applications/*.desktop; do
  out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate ${entry##*/}: $out"
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  case $exec in
    /*) [ "$exec" = "$p/bin/${exec##*/}" ] && [ -x "$exec" ] || fail "${entry##*/}: Exec=$exec is not the installed program" ;;
    *) [ -x "$p/bin/$exec" ] || fail "${entry##*/}: Exec=$exec is not installed in bin/" ;;
  esac
  compgen -G "$p/share/icons/hicolor/*/apps/$icon.*" >/dev/null || fail "${entry##*/}: no icon $icon"
done

# What software centres list: the AppStream descriptions, valid and holding
# together with the menu entries they start (validate-tree reads both), the
# newest release the version being installed.
out=$(appstreamcli validate-tree --no-net "$p" 2>&1) || fail "appstreamcli validate-tree: $out"
for info in "$p"/share/metainfo/*.metainfo.xml; do
  [ -f "$info" ] || continue
  newest=$(sed -n 's|^ *<release version="\([^"]*\)".*|\1|p' "$info" | head -1)
  [ "$newest" = "$version" ] || fail "${info##*/}: the newest release is '$newest', not $version"
done

# Starting with the session: the installed program writes a valid autostart
# entry that starts it by name where the search path finds it, else by its
# full path, and removes the entry again.
for row in "by-name $p/bin:/usr/bin:/bin tikora" "by-path /usr/bin:/bin $p/bin/tikora"; do
  read -r name path exec <<<"$row"
  cfg=$tmp/config-$name
  entry=$cfg/autostart/tikora.desktop
  out=$(env -u DISPLAY XDG_CONFIG_HOME="$cfg" PATH="$path" "$p/bin/tikora" --autostart on 2>&1) ||
    fail "autostart on ($name): $out"
  if [ -f "$entry" ]; then
    v=$(desktop-file-validate "$entry" 2>&1) && [ -z "$v" ] || fail "autostart entry ($name): $v"
    grep -qx "Exec=$exec" "$entry" || fail "autostart entry ($name): $(grep '^Exec=' "$entry"), not Exec=$exec"
  else
    fail "autostart on ($name) wrote no $entry: $out"
  fi
  out=$(env -u DISPLAY XDG_CONFIG_HOME="$cfg" PATH="$path" "$p/bin/tikora" --autostart off 2>&1) ||
    fail "autostart off ($name): $out"
  [ -e "$entry" ] && fail "autostart off ($name) left $entry"
done

# Manual pages: one per program, each rendered without a warning.
for page in "$p"/share/man/man1/*.1 "$p"/share/man/man3/*.3; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" >"$tmp/page" 2>"$tmp/warnings"
  [ -s "$tmp/warnings" ] && fail "man --warnings ${page##*/}: $(cat "$tmp/warnings")"
  grep -q "^NAME" "$tmp/page" || fail "${page##*/} renders no NAME section"
done

[ $failed -eq 0 ] && echo "ok: installed and checked under $p"
exit $failed
