# Shared by the end-to-end scripts that run the real scheduler (sourced).
# Each script sets pid to the scheduler's process (or leaves it empty while
# none runs); fail prints why and exits (a script may define its own).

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

# A private home for one run, all under $tmp: WINDIR, HOME and the state
# directory, with $log the scheduler's log, and the clock in UTC. On an X
# display the runtime directory is private too; a Wayland session's holds
# the compositor's socket and stays. At exit the scheduler ($pid) is killed,
# also_end runs where the script defines it, and $tmp goes.
# Usage: e2e_home NAME
e2e_home() {
  tmp=$(mktemp -d "/tmp/tikora-$1-XXXXXX")
  pid=
  trap e2e_end EXIT
  export WINDIR=$tmp/windows HOME=$tmp XDG_STATE_HOME=$tmp/state TZ=UTC
  if [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export XDG_RUNTIME_DIR=$tmp/run
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
  fi
  mkdir -p "$WINDIR"
  log=$WINDIR/tikora.log
}

e2e_end() {
  [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
  declare -F also_end >/dev/null && also_end
  rm -rf "$tmp"
}

# The log and the scheduler's error output (the run's stderr file), then out.
fail() {
  echo "FAIL: $*" >&2
  [ -f "$log" ] && cat "$log" >&2
  [ -f "$tmp/stderr" ] && grep -v '^info:' "$tmp/stderr" >&2
  exit 1
}

# The directory that holds the state of the task file in $WINDIR: its path
# without the first slash, the other slashes as dashes, and the bytes that
# do not belong in a file name (a dash among them) as %XX.
state_dir() {
  local path name= c i
  path=$(realpath -m "$WINDIR")/TIKORA.INI
  path=${path#/}
  for ((i = 0; i < ${#path}; i++)); do
    c=${path:i:1}
    case $c in
      /) name+=- ;;
      [A-Za-z0-9_.]) name+=$c ;;
      *) name+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  echo "$XDG_STATE_HOME/tikora/$name"
}
