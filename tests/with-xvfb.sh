#!/usr/bin/env bash
# Runs a command against a private Xvfb display; exit 77 (skipped) when Xvfb
# is missing, so a machine without it says why instead of failing.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "Xvfb is not installed: skipping $*" >&2
  exit 77
fi
for n in $(seq 90 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xpid=$!
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$xpid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    export DISPLAY=":$n"
    unset QT_QPA_PLATFORM
    "$@"
    rc=$?
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
    exit $rc
  fi
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
done
echo "could not start Xvfb" >&2
exit 1
