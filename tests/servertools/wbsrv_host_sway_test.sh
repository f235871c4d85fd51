#!/usr/bin/env bash
# wbsrv-host's window on a tiling compositor (headless sway, through
# Xwayland, under tests/with-sway.sh): it floats, small, instead of being
# tiled over the workspace, and haltweb still reaches it there.
# Usage: wbsrv_host_sway_test.sh <wbsrv-host> <haltweb>
set -u
. "$(dirname "$0")/../support/e2e.sh"
host=$1 haltweb=$2
[ -n "${SWAYSOCK:-}" ] || { echo "no sway session for the run" >&2; exit 77; }
tmp=$(mktemp -d /tmp/wbsrv-sway-XXXXXX)
hpid=
trap '[ -n "$hpid" ] && kill "$hpid" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$tmp/host.log" >&2; exit 1; }

# Each wbsrv window as "name floating|tiled width height".
windows() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n, floating):
    if n.get("name") and n["name"].startswith("wbsrv"):
        print(n["name"].replace(" ", "_"), "floating" if floating else "tiled", n["rect"]["width"], n["rect"]["height"])
    for c in n.get("nodes", []): walk(c, floating)
    for c in n.get("floating_nodes", []): walk(c, True)
walk(json.load(sys.stdin), False)'
}

has_window() { windows | grep -q .; }
stopped() { ! kill -0 "$hpid" 2>/dev/null; }

"$host" -- sleep 60 >"$tmp/host.log" 2>&1 &
hpid=$!
wait_for 20 has_window || fail "wbsrv-host's window did not appear"
read -r name kind width height <<<"$(windows | head -1)"
[ "$kind" = floating ] || fail "$name is $kind, not floating"
[ "$width" -le 320 ] && [ "$height" -le 120 ] || fail "$name is ${width}x$height, not small"
"$haltweb" || fail "haltweb failed"
wait_for 20 stopped || fail "haltweb did not stop wbsrv-host"
hpid=
echo "ok: $name $kind ${width}x$height"
