#!/usr/bin/env bash
# The real scheduler with its Windows directory on a small disk that fills
# up (a tmpfs; the test is skipped where it cannot be mounted), its clock
# running twenty times fast. While the disk is full no part of an entry
# stays in the log, the failure is reported (in the log, once space is
# back), and a one-shot task whose entry cannot be removed is not logged as
# deleted and keeps its entry. Once space is back the entries of the full
# stretch come first, in order, and none is lost.
# Usage: fulldisk_e2e_test.sh <path of the Tikora program>
set -u
. "$(dirname "$0")/../support/e2e.sh"
tikora=$1
[ -n "${DISPLAY:-}" ] || { echo "no X display for the end-to-end run" >&2; exit 77; }
tmp=$(mktemp -d /tmp/tikora-fulldisk-XXXXXX)
disk=$tmp/disk
mkdir -p "$disk"
pid=
mounted=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$pid" ] && wait "$pid" 2>/dev/null
  [ -n "$mounted" ] && umount "$disk"
  rm -rf "$tmp"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=512k tmpfs "$disk" 2>"$tmp/mount.err"; then
  echo "cannot mount a small tmpfs here ($(cat "$tmp/mount.err")): skipping the full-disk run" >&2
  exit 77
fi
mounted=1
export WINDIR=$disk/windows HOME=$tmp XDG_RUNTIME_DIR=$tmp/run TZ=UTC
mkdir -p "$WINDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
log=$WINDIR/tikora.log
ini=$WINDIR/TIKORA.INI

fail() { echo "FAIL: $*" >&2; [ -f "$log" ] && cat -A "$log" | tail -n 40 | cut -c 1-160 >&2; [ -f "$tmp/stderr" ] && cat "$tmp/stderr" >&2; exit 1; }

started() { grep -q "Task \`$1' successfully started\." "$log" 2>/dev/null; }

# Every entry whole: the time text, ": ", the message, CR LF; nothing after
# the last line end.
whole_lines() {
  [ ! -s "$log" ] && return 0
  [ "$(tail -c 1 "$log" | od -An -c | tr -d ' ')" = '\n' ] || { echo "the log ends inside a line"; return 1; }
  local bad
  bad=$(grep -nav $'^[A-Z][a-z][a-z] [A-Z][a-z][a-z] [0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9]\\{4\\}: .*\r$' "$log")
  [ -z "$bad" ] || { echo "not whole entries: $bad"; return 1; }
}

# A task at every minute from 08:15 to 08:34, and a one-shot one at 08:22.
{
  echo "[Options]"
  echo "ErrorLevel=2"
  echo "[Tasks]"
  for m in $(seq 15 34); do echo "T$m=0xfff,0x7f,08:$m,00,2,7,0,true"; done
  echo "oneshot=0xfff,0x7f,08:22,00,2,7,1,true"
} > "$ini"

fake_start=$(date -u -d '2026-12-16 08:13:50' +%s)
speed=20
fake_now() { echo $((fake_start + ($(date +%s) - real_start) * speed)); }
fake_reached() { [ "$(fake_now)" -ge "$1" ]; }
real_start=$(date +%s)
LD_PRELOAD=$libfaketime FAKETIME="@2026-12-16 08:13:50 x$speed" \
  "$tikora" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!

# Right after an entry, with the next one a minute (three seconds) away: an
# entry of another writer leaves 25 bytes in the log's last page, and the
# rest of the disk is filled.
wait_for 90 grep -qs "Task \`T16' completed\." "$log" || fail "the task at 08:16 did not run"
size=$(stat -c %s "$log")
pad=$(( (4096 - 25 - size % 4096 + 8192) % 4096 ))
[ "$pad" -ge 40 ] || pad=$((pad + 4096))
printf 'Wed Dec 16 08:16:55 2026: %s\r\n' "$(head -c $((pad - 28)) /dev/zero | tr '\0' x)" >> "$log"
dd if=/dev/zero of="$disk/filler" bs=4k >/dev/null 2>&1
[ "$(df --output=avail "$disk" | tail -1 | tr -d ' ')" -eq 0 ] || fail "the disk did not fill: $(df "$disk")"
# Past the one-shot task and a few more minutes of entries.
wait_for 90 fake_reached "$(date -u -d '2026-12-16 08:25:10' +%s)" || fail "the fake clock did not advance"
msg=$(whole_lines) || fail "while the disk is full: $msg"
grep -q "^oneshot=" "$ini" || fail "the one-shot entry went although the disk is full"
full_size=$(stat -c %s "$log")

rm -f "$disk/filler"
wait_for 90 started T28 || fail "no entry was written once space was back"
# The log is the one file that changed on the disk meanwhile, and whole.
msg=$(whole_lines) || fail "after space came back: $msg"
[ "$(stat -c %s "$log")" -gt "$full_size" ] || fail "nothing was added to the log"

grep -q "Not good\. Couldn't write your log file (No space left on device)\." "$log" ||
  fail "the write failure was not reported"
[ "$(grep -c "Couldn't write your log file" "$log")" -eq 1 ] || fail "the failure was reported more than once"
grep -q "Task \`oneshot' deleted\." "$log" && fail "the one-shot task was logged as deleted while its entry stayed"
grep -q "Couldn't delete task \`oneshot' (No space left on device)\." "$log" ||
  fail "the failed removal of the one-shot task was not reported with its reason"
grep -q "^oneshot=" "$ini" || fail "the one-shot entry is gone"

# Every task from 08:15 to 08:28 started and logged once, in order.
order=$(grep -o "Task \`T[0-9]*' successfully started\." "$log" | sed 's/^Task `T\([0-9]*\).*/\1/' | head -14 | tr '\n' ' ')
[ "$order" = "15 16 17 18 19 20 21 22 23 24 25 26 27 28 " ] || fail "starts logged: $order"

kill -TERM "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not end the scheduler"
wait "$pid"
pid=
echo "ok: a full disk left whole entries only, reported once, kept the one-shot task and lost no entry"
