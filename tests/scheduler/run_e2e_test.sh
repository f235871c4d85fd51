#!/usr/bin/env bash
# The real scheduler, started by the README's run command on an X display,
# starts a task that falls due and logs it; SIGTERM ends it the orderly way.
# Without a display the run command says so in one line.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d /tmp/tikora-e2e-XXXXXX)
trap 'kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
export WINDIR=$tmp/windows HOME=$tmp XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$WINDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
pid=

fail() { echo "FAIL: $*" >&2; [ -f "$WINDIR/tikora.log" ] && cat "$WINDIR/tikora.log" >&2; exit 1; }

# No display: one clear line, no toolkit noise. Installing what is missing
# may talk first (apt's "debconf: delaying package configuration" when
# another install runs), so the run command's last line is the message.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/scripts/run.sh" 2>&1 >/dev/null)
[ $? -ne 0 ] || fail "run.sh without a display succeeded"
case "$(printf '%s\n' "$out" | tail -n 1)" in
  "Tikora needs an X display"*Xvfb*) ;;
  *) fail "unclear message without a display: $out" ;;
esac
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/build/scheduler/tikora" 2>&1 >/dev/null)
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "the program itself: expected one line, got: $out"

[ -n "${DISPLAY:-}" ] || { echo "no X display for the end-to-end run" >&2; exit 77; }

# Tasks one, two, three and four minutes ahead: whichever minute the second
# scan (two minutes after the start) lands in has its task.
now=$(date +%s)
{
  echo "[Options]"
  echo "ErrorLevel=2"
  echo "[Tasks]"
  for s in 61 121 181 241; do
    hm=$(date -d "@$((now + s))" +%H:%M)
    echo "Due $hm=0xfff,0x7f,$hm,00,0,7,0,sh -c \"echo ran at $hm >> $tmp/ran\""
  done
} > "$WINDIR/TIKORA.INI"

"$root/scripts/run.sh" >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
for _ in $(seq 1 300); do
  grep -q "successfully started" "$WINDIR/tikora.log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the scheduler ended early: $(cat "$tmp/stderr")"
  sleep 1
done
grep -q "^[A-Z][a-z][a-z] [A-Z][a-z][a-z] [0-9][0-9] ..:..:.. [0-9]\{4\}: \* Tikora started\. \*"$'\r'"$" \
  "$WINDIR/tikora.log" || fail "no start line"
task=$(grep -o "Task \`Due ..:..' successfully started\." "$WINDIR/tikora.log" | head -1)
[ -n "$task" ] || fail "no task was started within five minutes"
for _ in $(seq 1 50); do [ -s "$tmp/ran" ] && break; sleep 0.1; done
grep -q "^ran at " "$tmp/ran" || fail "the task's program did not run"

kill -TERM "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not end the scheduler"
wait "$pid"
rc=$?
[ $rc -eq 0 ] || fail "exit status $rc after SIGTERM"
tail -1 "$WINDIR/tikora.log" | grep -q "\* Tikora terminated\. \*" || fail "no orderly end logged"
grep -q "^ShowLogWindow=0" "$WINDIR/TIKORA.INI" || fail "closing did not record ShowLogWindow"
echo "ok: $task"
