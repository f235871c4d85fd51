#!/usr/bin/env bash
# Builds the Debian package from the build tree into a scratch directory and
# checks it: lintian reports no error, the dependencies were found, and the
# files Debian wants compressed, fixed or present are so.
# Usage: package_test.sh BUILD-DIR CPACK
set -u
build=$1 cpack=$2
for tool in lintian dpkg-deb dpkg-shlibdeps file readelf appstreamcli; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipping" >&2; exit 77; }
done
tmp=$(mktemp -d /tmp/tikora-package-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

(cd "$build" && "$cpack" -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
debs=("$tmp"/out/tikora_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: not one package: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}

lintian --fail-on error --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 ||
  fail "lintian: $(grep -v '^running with root' "$tmp/lintian.log")"
grep '^W:' "$tmp/lintian.log"  # the warnings, for whoever reads the log

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tikora ] || fail "Package: $(field Package)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
case "$(field Depends)" in *libqt6widgets6*libxcb1*) ;; *) fail "Depends: $(field Depends)" ;; esac
# GNOME shows tray items only through its AppIndicator extension; it is only
# suggested, since it brings GNOME Shell itself onto other desktops.
[ "$(field Suggests)" = gnome-shell-extension-appindicator ] || fail "Suggests: $(field Suggests)"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './triggers' || fail "no ldconfig trigger"

dpkg-deb -x "$deb" "$tmp/root"
u=$tmp/root/usr
[ -f "$u/share/doc/tikora/copyright" ] || fail "no copyright file"
gzip -t "$u/share/doc/tikora/changelog.Debian.gz" 2>/dev/null || fail "no compressed changelog.Debian.gz"
pages=$(find "$u/share/man" -type f | sort)
[ -n "$pages" ] || fail "no manual pages"
for page in $pages; do
  case "$page" in *.gz) gzip -t "$page" || fail "${page##*/} is not gzip" ;; *) fail "${page##*/} is not compressed" ;; esac
done
# KDE Plasma lends its window list by the entry's Exec: the installed program's own path.
grep -qx 'Exec=/usr/bin/tikora' "$u/share/applications/tikora.desktop" ||
  fail "tikora.desktop: $(grep '^Exec=' "$u/share/applications/tikora.desktop")"
# Software centres find the AppStream description where the package puts it,
# and it holds together with the menu entry it names.
[ -f "$u/share/metainfo/example.tikora.tikora.metainfo.xml" ] || fail "no AppStream description in /usr/share/metainfo"
out=$(appstreamcli validate-tree --no-net "$tmp/root" 2>&1) || fail "appstreamcli validate-tree: $out"
[ -f "$u/share/gnome-shell/extensions/tikora-windows@tikora.org/extension.js" ] || fail "no GNOME Shell extension"
grep -qx 'prefix=/usr' "$u"/lib/*/pkgconfig/nudgeweb.pc || fail "nudgeweb.pc: $(head -1 "$u"/lib/*/pkgconfig/nudgeweb.pc)"
for f in "$u"/bin/*; do
  file -b "$f" | grep -q 'stripped$' && ! file -b "$f" | grep -q 'not stripped' || fail "${f##*/} is not stripped"
done

[ $failed -eq 0 ] && echo "ok: $(basename "$deb")"
exit $failed
