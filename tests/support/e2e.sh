# Shared by the end-to-end scripts that run the real scheduler (sourced).
# Each script sets pid to the scheduler's process (or leaves it empty while
# none runs) and defines fail, which prints why and exits.

# The fake clock's library itself, not the faketime command: that one would
# stay the parent of the program, and a signal meant for the scheduler
# would end it instead.
libfaketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -1)
[ -n "$libfaketime" ] || { echo "FAIL: faketime is not installed (scripts/deps.sh)" >&2; exit 1; }

# Waits up to $1 seconds (real) for the command after it to succeed; false
# when it never does. A scheduler that ends meanwhile fails the test at once.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    [ -z "${pid:-}" ] || kill -0 "$pid" 2>/dev/null || fail "the scheduler ended early"
    sleep 0.1
  done
}
